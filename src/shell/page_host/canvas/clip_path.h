#pragma once

#include <cairo.h>

#include <memory>
#include <vector>

namespace shell::page_host::canvas {

// One clip() in force, in device pixels, inside the clips before it; shared by the saved states
// that hold it.
struct ClipPath {
  ClipPath(std::shared_ptr<const ClipPath> outer, cairo_path_t* device_path, cairo_fill_rule_t rule);
  ~ClipPath();
  ClipPath(const ClipPath&) = delete;
  ClipPath& operator=(const ClipPath&) = delete;

  // Clips `cr`, whose device pixel (0, 0) is the canvas's (x, y), as these clips clip the canvas.
  void apply(cairo_t* cr, int x, int y) const;

  std::shared_ptr<const ClipPath> outer;
  cairo_path_t* path;  // owned
  cairo_fill_rule_t rule;
  std::vector<double> key;  // the paths and rules of this clip and the outer ones, for a mask's key
};

// Appends a path's verbs and points to a mask's key.
void append_path_key(std::vector<double>& key, const cairo_path_t* path);

}  // namespace shell::page_host::canvas
