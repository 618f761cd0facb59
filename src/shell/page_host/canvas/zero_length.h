#pragma once

#include <cairo.h>

#include <vector>

namespace shell::page_host::canvas {

// How a stroke treats the parts of its path that have no length, as Chromium's canvas does, where
// cairo differs: a path that is one point strokes nothing; a subpath that stays on its point (a
// move and segments back to it, or a move and a close) gets its caps, a dot for round caps and a
// square upright in user space for square ones (cairo draws no square, its direction being
// unknown); one that also closes after its segments gets none.
class ZeroLengthParts {
 public:
  // Reads a stroke's device path; cheap when no part has zero length.
  void read(const cairo_path_t* device_path, cairo_line_cap_t cap);
  bool strokes_nothing() const { return m_single_point; }
  // The path to stroke: the one read, or that one without the parts whose caps are drawn apart or
  // not at all.
  const cairo_path_t* path(const cairo_path_t* read) const { return m_rewritten ? &m_view : read; }
  // Whether the stroke differs from cairo's stroke of the path read.
  bool changes_stroke() const { return m_rewritten || !m_squares.empty(); }
  // Adds the squares of side `width` in the user space of `pen` (the transform's linear part) to
  // the current path of `cr`, whose transform is device space.
  void add_squares(cairo_t* cr, const cairo_matrix_t& pen, double width) const;

 private:
  bool m_single_point = false;
  bool m_rewritten = false;
  std::vector<double> m_squares;  // x, y pairs
  std::vector<cairo_path_data_t> m_kept;
  cairo_path_t m_view{};
};

}  // namespace shell::page_host::canvas
