#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/page_host/canvas/box.h"
#include "shell/page_host/canvas/coverage_masks.h"
#include "shell/page_host/canvas/damage.h"
#include "shell/page_host/canvas/intern_table.h"
#include "shell/page_host/canvas/replay_state.h"
#include "shell/page_host/canvas/shadow.h"
#include "shell/page_host/canvas/text_runs.h"
#include "shell/page_host/canvas/zero_length.h"

namespace shell::page_host::canvas {

// Draws command streams from command-context.js onto a cairo context whose target is the canvas's
// backing image (ARGB32, premultiplied, device pixels), with the canvas's rules.
//
// The canvas's state (transform, styles, clip, path, saved states) lives on from one frame to the
// next, as in a browser: pass the same cairo context and string table for every frame of one
// canvas. A different context, or reset(), starts from a new canvas's state.
class Replayer {
 public:
  // The device-pixel rectangles the stream touched (cleared or painted, shadows included), clipped
  // to the surface. A stream that cannot be read (an unknown opcode, a command cut short, a string
  // id never given out) stops there: fault() says why, and the state is put back to a new canvas's.
  std::vector<cairo_rectangle_int_t> replay(cairo_t* cr, const double* ops, std::size_t count,
                                            const InternTable& strings);
  void reset();
  const std::string& fault() const { return m_fault; }

 private:
  bool execute(int op, const double* a, const InternTable& strings);
  void set_matrix(const cairo_matrix_t& m);
  void apply(const cairo_matrix_t& m);
  void arc(double x, double y, double r, double a0, double a1, bool ccw);
  void ellipse(const double* a);
  void quadratic(double cx, double cy, double x, double y);
  void paint(bool stroke, double fill_rule);
  void clear_rect(double x, double y, double w, double h);
  void fill_rect(double x, double y, double w, double h);
  void fill_text(double text_id, const std::string& text, double x, double y, double squeeze,
                 const InternTable& strings);
  const TextRun& text_run(double text_id, const std::string& text, const InternTable& strings);
  template <class Extents>
  Box in_device_space(Extents extents);
  Box device_path_box();
  Box device_clip_box();
  cairo_path_t* device_path();
  Box device_box_of(double x0, double y0, double x1, double y1);
  void mark(const Box& box);
  void draw_direct(bool stroke, const Rgba& color, double alpha, const cairo_path_t* path, const cairo_matrix_t& m);
  void draw_into(cairo_t* mask, const cairo_path_t* path, bool stroke, const cairo_matrix_t& m);
  enum class ShapeKind { Fill, Stroke, Text };
  void shape_key(bool stroke, const cairo_matrix_t& m, const cairo_path_t* path);
  Box finish_shadow();

  // Runs `draw` on a path of its own and puts the canvas's current path back afterwards.
  template <class Draw>
  void on_own_path(Draw&& draw);

  cairo_t* m_cr = nullptr;
  ReplayState m_state;
  std::vector<ReplayState> m_stack;
  std::size_t m_overflow = 0;  // saves past the depth limit, matched by restores that do nothing
  bool m_path_empty = true;
  Damage m_damage;
  ShadowMask m_shadow;
  CoverageMasks m_coverage;
  std::vector<double> m_key;         // the shape being drawn, as CoverageMasks keeps it
  std::vector<double> m_shadow_key;  // its shadow, as ShadowMask keeps it
  ZeroLengthParts m_zero;            // the stroke's parts without length
  TextRuns m_text;
  std::unordered_map<std::uint64_t, const TextRun*> m_runs;  // by font id and text id
  std::string m_fault;
};

}  // namespace shell::page_host::canvas
