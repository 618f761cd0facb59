#include "shell/page_host/canvas/zero_length.h"

#include <algorithm>
#include <cstddef>

namespace shell::page_host::canvas {
namespace {

// One subpath of a cairo path: its data from `begin` to `end`, and what it holds.
struct Subpath {
  int begin = 0;
  int end = 0;
  bool has_segment = false;
  bool closed = false;
  bool on_one_point = true;
  double x = 0, y = 0;
};

}  // namespace

void ZeroLengthParts::read(const cairo_path_t* path, cairo_line_cap_t cap) {
  m_single_point = false;
  m_rewritten = false;
  m_squares.clear();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any_point = false;
  std::vector<Subpath> zero;  // the subpaths that stay on their point and have a segment or a close
  Subpath current;
  const auto finish = [&](int end) {
    current.end = end;
    if (current.begin < end && current.on_one_point && (current.has_segment || current.closed)) zero.push_back(current);
  };
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t& d = path->data[i];
    if (d.header.type == CAIRO_PATH_MOVE_TO) {
      finish(i);
      current = Subpath{i, i, false, false, true, path->data[i + 1].point.x, path->data[i + 1].point.y};
    } else if (d.header.type == CAIRO_PATH_CLOSE_PATH) {
      current.closed = true;
    } else {
      current.has_segment = true;
    }
    for (int p = 1; p < d.header.length; p++) {
      const double px = path->data[i + p].point.x, py = path->data[i + p].point.y;
      if (px != current.x || py != current.y) current.on_one_point = false;
      if (!any_point) {
        x0 = x1 = px;
        y0 = y1 = py;
        any_point = true;
      }
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
    }
  }
  finish(path->num_data);
  m_single_point = any_point && x0 == x1 && y0 == y1;
  if (zero.empty() || m_single_point) return;

  // What cairo draws of them by itself: round caps' dots, and nothing for butt caps. Square caps
  // are drawn apart; a subpath closed after its segments gets no caps at all.
  std::vector<const Subpath*> dropped;
  for (const Subpath& s : zero) {
    const bool closed_after_segment = s.closed && s.has_segment;
    if (cap == CAIRO_LINE_CAP_SQUARE && !closed_after_segment) m_squares.insert(m_squares.end(), {s.x, s.y});
    if (closed_after_segment || cap == CAIRO_LINE_CAP_SQUARE) dropped.push_back(&s);
  }
  if (dropped.empty()) return;
  m_kept.clear();
  int from = 0;
  for (const Subpath* s : dropped) {
    m_kept.insert(m_kept.end(), path->data + from, path->data + s->begin);
    from = s->end;
  }
  m_kept.insert(m_kept.end(), path->data + from, path->data + path->num_data);
  m_view = {CAIRO_STATUS_SUCCESS, m_kept.data(), static_cast<int>(m_kept.size())};
  m_rewritten = true;
}

void ZeroLengthParts::add_squares(cairo_t* cr, const cairo_matrix_t& pen, double width) const {
  const double h = width / 2;
  const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  for (std::size_t i = 0; i + 1 < m_squares.size(); i += 2) {
    cairo_new_sub_path(cr);
    for (const auto& c : corners) {
      double dx = c[0], dy = c[1];
      cairo_matrix_transform_distance(&pen, &dx, &dy);
      cairo_line_to(cr, m_squares[i] + dx, m_squares[i + 1] + dy);
    }
    cairo_close_path(cr);
  }
}

}  // namespace shell::page_host::canvas
