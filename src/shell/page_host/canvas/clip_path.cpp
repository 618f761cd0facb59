/*
 * A clip's key is the outer key, then its fill rule, then its path data, so equal chains of clips
 * give equal keys.
 */
#include "shell/page_host/canvas/clip_path.h"

#include <utility>

namespace shell::page_host::canvas {

ClipPath::ClipPath(std::shared_ptr<const ClipPath> outer_clips, cairo_path_t* device_path, cairo_fill_rule_t fill_rule)
    : outer(std::move(outer_clips)), path(device_path), rule(fill_rule) {
  if (outer) key = outer->key;
  key.push_back(rule);
  append_path_key(key, path);
}

ClipPath::~ClipPath() { cairo_path_destroy(path); }

void ClipPath::apply(cairo_t* cr, int x, int y) const {
  if (outer) outer->apply(cr, x, y);
  cairo_matrix_t saved;
  cairo_get_matrix(cr, &saved);
  cairo_matrix_t at;
  // Translating by (-x, -y) puts canvas pixel (x, y) at cr's device origin; the caller's matrix is
  // restored afterwards.
  cairo_matrix_init_translate(&at, -x, -y);
  cairo_set_matrix(cr, &at);
  cairo_new_path(cr);
  cairo_append_path(cr, path);
  cairo_set_fill_rule(cr, rule);
  cairo_clip(cr);
  cairo_set_matrix(cr, &saved);
}

void append_path_key(std::vector<double>& key, const cairo_path_t* path) {
  // Steps by each element's header length: a line-to adds its type and one x, y pair, a curve-to
  // its type and three pairs.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    key.push_back(d->header.type);
    for (int k = 1; k < d->header.length; k++) key.insert(key.end(), {d[k].point.x, d[k].point.y});
  }
}

}  // namespace shell::page_host::canvas
