#include "shell/page_host/canvas/replayer.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "shell/page_host/canvas/opcodes.h"

namespace shell::page_host::canvas {
namespace {

constexpr double k_tau = 2 * std::numbers::pi;
// Browsers stop saving states somewhere past a thousand; a page that never restores stops here.
constexpr std::size_t k_max_depth = 1024;
// A transform this close to singular collapses every shape to nothing.
constexpr double k_min_determinant = 1e-12;
// Antialiasing touches the pixels around the geometry.
constexpr double k_antialias_px = 1;
const std::string k_default_font = "normal|400|10|sans-serif";

bool all_finite(const double* a, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(a[i])) return false;
  return true;
}

cairo_line_cap_t cap_of(double v) {
  switch (static_cast<int>(v)) {
    case 1: return CAIRO_LINE_CAP_ROUND;
    case 2: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

cairo_line_join_t join_of(double v) {
  switch (static_cast<int>(v)) {
    case 1: return CAIRO_LINE_JOIN_ROUND;
    case 2: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_MITER;
  }
}

void set_rgba(cairo_t* cr, const Rgba& c, double alpha) {
  cairo_set_source_rgba(cr, c.r / 255, c.g / 255, c.b / 255, alpha);
}

// The canvas's sweep: a whole turn at most, otherwise from a0 round to a1 in the direction asked.
// An end behind the start comes after less than a turn, and an end whole turns behind it after a
// whole turn: pages draw circles with arc(x, y, r, 0, 2π, true). The end is worked out in single
// precision, as browsers hold the angles, so that an end a rounding away from whole turns behind
// gives the same tiny or whole sweep as theirs. The result lies on the side of a0 that cairo's
// direction wants, so cairo moves it no further.
double arc_end(double a0, double a1, bool ccw) {
  if (!ccw && a1 - a0 >= k_tau) return a0 + k_tau;
  if (ccw && a0 - a1 >= k_tau) return a0 - k_tau;
  const auto start = static_cast<float>(a0), end = static_cast<float>(a1);
  constexpr auto tau = static_cast<float>(k_tau);
  if (!ccw && start > end) return a0 + static_cast<double>(tau - std::fmod(start - end, tau));
  if (ccw && start < end) return a0 - static_cast<double>(tau - std::fmod(end - start, tau));
  return a1;
}

}  // namespace

template <class Draw>
void Replayer::on_own_path(Draw&& draw) {
  cairo_path_t* kept = m_path_empty ? nullptr : cairo_copy_path(m_cr);
  cairo_new_path(m_cr);
  draw();
  cairo_new_path(m_cr);
  if (kept) {
    cairo_append_path(m_cr, kept);
    cairo_path_destroy(kept);
  }
}

void Replayer::reset() {
  if (m_cr) {
    for (std::size_t i = 0; i < m_stack.size(); i++) cairo_restore(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
    cairo_reset_clip(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    cairo_set_line_width(m_cr, 1);
    cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(m_cr, 10);
  }
  m_stack.clear();
  m_overflow = 0;
  m_state = ReplayState{};
  m_path_empty = true;
}

std::vector<cairo_rectangle_int_t> Replayer::replay(cairo_t* cr, const double* ops, std::size_t count,
                                                    const InternTable& strings) {
  if (cr != m_cr) {
    m_cr = nullptr;
    reset();
    m_cr = cr;
    reset();
    m_runs.clear();
  }
  cairo_surface_t* target = cairo_get_target(cr);
  m_damage.begin(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
  m_fault.clear();
  for (std::size_t i = 0; i < count;) {
    const int argc = op_argc(ops[i]);
    if (argc < 0) {
      m_fault = "unknown opcode " + std::to_string(ops[i]) + " at " + std::to_string(i);
      break;
    }
    if (count - i - 1 < static_cast<std::size_t>(argc)) {
      m_fault = "command cut short at " + std::to_string(i);
      break;
    }
    const double* args = ops + i + 1;
    // The script filters what the canvas ignores; a stream from elsewhere gets the same treatment.
    if (all_finite(args, argc) && !execute(static_cast<int>(ops[i]), args, strings)) break;
    i += 1 + static_cast<std::size_t>(argc);
  }
  if (!m_fault.empty()) reset();
  return m_damage.take();
}

bool Replayer::execute(int op, const double* a, const InternTable& strings) {
  ReplayState& s = m_state;
  cairo_t* cr = m_cr;
  switch (static_cast<Op>(op)) {
    case Op::Save:
      if (m_stack.size() >= k_max_depth) {
        m_overflow++;
      } else {
        m_stack.push_back(s);
        cairo_save(cr);
      }
      break;
    case Op::Restore:
      if (m_overflow > 0) {
        m_overflow--;
      } else if (!m_stack.empty()) {
        s = m_stack.back();
        m_stack.pop_back();
        cairo_restore(cr);
      }
      break;
    case Op::Reset:
      reset();
      break;
    case Op::SetTransform: {
      cairo_matrix_t m;
      cairo_matrix_init(&m, a[0], a[1], a[2], a[3], a[4], a[5]);
      set_matrix(m);
      break;
    }
    case Op::Transform: {
      cairo_matrix_t m;
      cairo_matrix_init(&m, a[0], a[1], a[2], a[3], a[4], a[5]);
      apply(m);
      break;
    }
    case Op::Translate: {
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, a[0], a[1]);
      apply(m);
      break;
    }
    case Op::Scale: {
      cairo_matrix_t m;
      cairo_matrix_init_scale(&m, a[0], a[1]);
      apply(m);
      break;
    }
    case Op::Rotate: {
      cairo_matrix_t m;
      cairo_matrix_init_rotate(&m, a[0]);
      apply(m);
      break;
    }
    case Op::BeginPath:
      cairo_new_path(cr);
      m_path_empty = true;
      break;
    case Op::ClosePath:
      if (!s.degenerate) cairo_close_path(cr);
      break;
    case Op::MoveTo:
      if (!s.degenerate) cairo_move_to(cr, a[0], a[1]);
      m_path_empty = false;
      break;
    case Op::LineTo:
      if (!s.degenerate) cairo_line_to(cr, a[0], a[1]);
      m_path_empty = false;
      break;
    case Op::QuadraticCurveTo:
      if (!s.degenerate) quadratic(a[0], a[1], a[2], a[3]);
      m_path_empty = false;
      break;
    case Op::BezierCurveTo:
      if (!s.degenerate) {
        if (!cairo_has_current_point(cr)) cairo_move_to(cr, a[0], a[1]);
        cairo_curve_to(cr, a[0], a[1], a[2], a[3], a[4], a[5]);
      }
      m_path_empty = false;
      break;
    case Op::Arc:
      if (!s.degenerate) arc(a[0], a[1], a[2], a[3], a[4], a[5] != 0);
      m_path_empty = false;
      break;
    case Op::Ellipse:
      if (!s.degenerate) ellipse(a);
      m_path_empty = false;
      break;
    case Op::Rect:
      if (!s.degenerate) cairo_rectangle(cr, a[0], a[1], a[2], a[3]);
      m_path_empty = false;
      break;
    case Op::Fill:
      paint(false, a[0]);
      break;
    case Op::Stroke:
      paint(true, 0);
      break;
    case Op::Clip:
      if (!s.degenerate) {
        cairo_set_fill_rule(cr, a[0] == 1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip_preserve(cr);
        s.clip = std::make_shared<const ClipPath>(s.clip, device_path(), cairo_get_fill_rule(cr));
      }
      break;
    case Op::ClearRect:
      clear_rect(a[0], a[1], a[2], a[3]);
      break;
    case Op::FillRect:
      fill_rect(a[0], a[1], a[2], a[3]);
      break;
    case Op::FillText: {
      const std::string* text = strings.find(a[0]);
      if (!text) {
        m_fault = "no string " + std::to_string(a[0]);
        return false;
      }
      fill_text(a[0], *text, a[1], a[2], a[3], strings);
      break;
    }
    case Op::FillColor:
      s.fill = {a[0], a[1], a[2], a[3]};
      break;
    case Op::StrokeColor:
      s.stroke = {a[0], a[1], a[2], a[3]};
      break;
    case Op::LineWidth:
      if (a[0] > 0) {
        s.line_width = a[0];
        cairo_set_line_width(cr, a[0]);
      }
      break;
    case Op::LineCap:
      cairo_set_line_cap(cr, cap_of(a[0]));
      break;
    case Op::LineJoin:
      s.miter_join = join_of(a[0]) == CAIRO_LINE_JOIN_MITER;
      cairo_set_line_join(cr, join_of(a[0]));
      break;
    case Op::MiterLimit:
      if (a[0] > 0) {
        s.miter_limit = a[0];
        cairo_set_miter_limit(cr, a[0]);
      }
      break;
    case Op::GlobalAlpha:
      if (a[0] >= 0 && a[0] <= 1) s.global_alpha = a[0];
      break;
    case Op::ShadowColor:
      s.shadow = {a[0], a[1], a[2], a[3]};
      break;
    case Op::ShadowBlur:
      if (a[0] >= 0) s.shadow_blur = a[0];
      break;
    case Op::ShadowOffset:
      s.shadow_dx = a[0];
      s.shadow_dy = a[1];
      break;
    case Op::Font:
      if (!strings.find(a[0])) {
        m_fault = "no string " + std::to_string(a[0]);
        return false;
      }
      s.font = a[0];
      break;
  }
  return true;
}

void Replayer::set_matrix(const cairo_matrix_t& m) {
  const double det = m.xx * m.yy - m.xy * m.yx;
  m_state.degenerate = !(std::fabs(det) >= k_min_determinant);
  // cairo refuses a singular matrix for good, so it keeps the last one that could be inverted.
  if (!m_state.degenerate) cairo_set_matrix(m_cr, &m);
}

// The canvas's transform(m): m applies to the points first, then the current transform.
void Replayer::apply(const cairo_matrix_t& m) {
  if (m_state.degenerate) return;
  cairo_matrix_t current;
  cairo_get_matrix(m_cr, &current);
  cairo_matrix_t next;
  cairo_matrix_multiply(&next, &m, &current);
  set_matrix(next);
}

void Replayer::arc(double x, double y, double r, double a0, double a1, bool ccw) {
  const double end = arc_end(a0, a1, ccw);
  if (ccw)
    cairo_arc_negative(m_cr, x, y, r, a0, end);
  else
    cairo_arc(m_cr, x, y, r, a0, end);
}

void Replayer::ellipse(const double* a) {
  const double x = a[0], y = a[1], rx = a[2], ry = a[3], rotation = a[4], a0 = a[5], a1 = a[6];
  const bool ccw = a[7] != 0;
  if (rx == 0 || ry == 0) {
    // A flat ellipse is a line through the points its sweep passes: its ends and the quarter turns
    // between them, where the line turns back. cairo cannot scale by zero.
    const double c = std::cos(rotation), sn = std::sin(rotation);
    const double end = arc_end(a0, a1, ccw);
    const auto point_at = [&](double t) {
      const double px = rx * std::cos(t), py = ry * std::sin(t);
      cairo_line_to(m_cr, x + px * c - py * sn, y + px * sn + py * c);
    };
    constexpr double quarter = std::numbers::pi / 2;
    point_at(a0);
    if (ccw) {
      for (double t = std::ceil(a0 / quarter - 1) * quarter; t > end; t -= quarter) point_at(t);
    } else {
      for (double t = std::floor(a0 / quarter + 1) * quarter; t < end; t += quarter) point_at(t);
    }
    point_at(end);
    return;
  }
  cairo_matrix_t saved;
  cairo_get_matrix(m_cr, &saved);
  cairo_translate(m_cr, x, y);
  cairo_rotate(m_cr, rotation);
  cairo_scale(m_cr, rx, ry);
  arc(0, 0, 1, a0, a1, ccw);
  cairo_set_matrix(m_cr, &saved);
}

// A quadratic curve is the cubic with control points two thirds of the way to its own.
void Replayer::quadratic(double cx, double cy, double x, double y) {
  if (!cairo_has_current_point(m_cr)) cairo_move_to(m_cr, cx, cy);
  double x0, y0;
  cairo_get_current_point(m_cr, &x0, &y0);
  cairo_curve_to(m_cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y),
                 x, y);
}

// Extents cairo gives in user space, asked with the identity transform so they come in device pixels.
template <class Extents>
Box Replayer::in_device_space(Extents extents) {
  cairo_matrix_t saved;
  cairo_get_matrix(m_cr, &saved);
  cairo_identity_matrix(m_cr);
  Box b;
  extents(m_cr, &b.x0, &b.y0, &b.x1, &b.y1);
  cairo_set_matrix(m_cr, &saved);
  return b;
}

Box Replayer::device_path_box() { return in_device_space(cairo_path_extents); }

Box Replayer::device_clip_box() { return in_device_space(cairo_clip_extents); }

cairo_path_t* Replayer::device_path() {
  cairo_matrix_t saved;
  cairo_get_matrix(m_cr, &saved);
  cairo_identity_matrix(m_cr);
  cairo_path_t* path = cairo_copy_path(m_cr);
  cairo_set_matrix(m_cr, &saved);
  return path;
}

// The device box of a user-space box under the current transform.
Box Replayer::device_box_of(double x0, double y0, double x1, double y1) {
  Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const double xs[2] = {x0, x1};
  const double ys[2] = {y0, y1};
  for (double ux : xs) {
    for (double uy : ys) {
      double dx = ux, dy = uy;
      cairo_user_to_device(m_cr, &dx, &dy);
      b.x0 = std::min(b.x0, dx);
      b.y0 = std::min(b.y0, dy);
      b.x1 = std::max(b.x1, dx);
      b.y1 = std::max(b.y1, dy);
    }
  }
  return b;
}

void Replayer::mark(const Box& box) {
  const Box b = box.meet(device_clip_box());
  if (!b.empty()) m_damage.add(b.x0, b.y0, b.x1, b.y1);
}

void Replayer::paint(bool stroke, double fill_rule) {
  const ReplayState& s = m_state;
  const Rgba& color = stroke ? s.stroke : s.fill;
  const double alpha = color.a * s.global_alpha;
  if (s.degenerate || alpha <= 0 || m_path_empty) return;
  cairo_set_fill_rule(m_cr, fill_rule == 1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  Box shape = device_path_box();
  if (stroke) {
    // Half the line width on each side, further where miter joins or square caps reach.
    const double reach = s.line_width / 2 * (s.miter_join ? std::max(s.miter_limit, std::numbers::sqrt2)
                                                          : std::numbers::sqrt2);
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    shape = shape.grown(reach * std::hypot(m.xx, m.xy), reach * std::hypot(m.yx, m.yy));
  }
  shape = shape.grown(k_antialias_px, k_antialias_px);

  // Masks take the path in device space, as cairo holds it (in 24.8 fixed point): a shape that
  // moves by less than cairo can tell is the same shape.
  cairo_matrix_t m;
  cairo_get_matrix(m_cr, &m);
  cairo_matrix_t device;
  cairo_matrix_init_identity(&device);
  cairo_path_t* path = device_path();
  if (stroke) {
    m_zero.read(path, cairo_get_line_cap(m_cr));
    if (m_zero.strokes_nothing()) {
      cairo_path_destroy(path);
      return;
    }
  }
  shape_key(stroke, m, path);
  if (s.casts_shadow()) {
    // A shadow's mask is its shape's, drawn in the shape's alpha, blurred and moved; the shadow's
    // colour is applied when painting.
    m_shadow_key = m_key;
    m_shadow_key.insert(m_shadow_key.end(), {s.shadow_blur, s.shadow_dx, s.shadow_dy, color.a});
    if (m_shadow.begin(device, shape, s.shadow_blur, s.shadow_dx, s.shadow_dy, m_shadow_key)) {
      if (cairo_t* mask = m_shadow.drawing()) {
        cairo_set_source_rgba(mask, 0, 0, 0, color.a);
        draw_into(mask, path, stroke, m);
      }
      mark(finish_shadow());
    }
  }
  if (s.clip) m_key.insert(m_key.end(), s.clip->key.begin(), s.clip->key.end());
  if (m_coverage.begin(device, shape, s.clip.get(), m_key)) {
    if (cairo_t* mask = m_coverage.drawing()) draw_into(mask, path, stroke, m);
    m_coverage.finish(m_cr, color.r / 255, color.g / 255, color.b / 255, alpha);
  } else {
    draw_direct(stroke, color, alpha, path, m);
  }
  cairo_path_destroy(path);
  mark(shape);
}

void Replayer::draw_direct(bool stroke, const Rgba& color, double alpha, const cairo_path_t* path,
                           const cairo_matrix_t& m) {
  if (stroke && m_zero.changes_stroke()) {
    // The stroke and its own square caps are one shape: drawn together, then painted in the alpha.
    on_own_path([&] {
      cairo_save(m_cr);
      cairo_identity_matrix(m_cr);
      cairo_push_group(m_cr);
      set_rgba(m_cr, color, 1);
      draw_into(m_cr, path, true, m);
      cairo_pop_group_to_source(m_cr);
      cairo_paint_with_alpha(m_cr, alpha);
      cairo_restore(m_cr);
    });
    return;
  }
  set_rgba(m_cr, color, alpha);
  if (stroke)
    cairo_stroke_preserve(m_cr);
  else
    cairo_fill_preserve(m_cr);
}

// The canvas's path in device space, filled or stroked with the canvas's style under the transform
// `m`, on a mask's context whose transform places device pixels in the mask.
void Replayer::draw_into(cairo_t* mask, const cairo_path_t* path, bool stroke, const cairo_matrix_t& m) {
  cairo_append_path(mask, stroke ? m_zero.path(path) : path);
  cairo_set_fill_rule(mask, cairo_get_fill_rule(m_cr));
  if (stroke) {
    // The pen is the line width under the transform's linear part; the path is placed already.
    cairo_matrix_t pen = m;
    pen.x0 = pen.y0 = 0;
    cairo_matrix_t placed;
    cairo_get_matrix(mask, &placed);
    cairo_transform(mask, &pen);
    const double width = cairo_get_line_width(m_cr);
    cairo_set_line_width(mask, width);
    cairo_set_line_cap(mask, cairo_get_line_cap(m_cr));
    cairo_set_line_join(mask, cairo_get_line_join(m_cr));
    cairo_set_miter_limit(mask, cairo_get_miter_limit(m_cr));
    cairo_stroke(mask);
    if (m_zero.changes_stroke()) {
      cairo_set_matrix(mask, &placed);
      m_zero.add_squares(mask, pen, width);
      cairo_set_fill_rule(mask, CAIRO_FILL_RULE_WINDING);
      cairo_fill(mask);
    }
  } else {
    cairo_fill(mask);
  }
}

// What decides a shape's coverage besides the clip: the device path and how it is drawn; for a
// stroke, the pen, which the transform's linear part shapes.
void Replayer::shape_key(bool stroke, const cairo_matrix_t& m, const cairo_path_t* path) {
  m_key.assign({static_cast<double>(stroke ? ShapeKind::Stroke : ShapeKind::Fill),
                static_cast<double>(cairo_get_fill_rule(m_cr))});
  if (stroke) {
    m_key.insert(m_key.end(), {m.xx, m.yx, m.xy, m.yy, cairo_get_line_width(m_cr),
                               static_cast<double>(cairo_get_line_cap(m_cr)),
                               static_cast<double>(cairo_get_line_join(m_cr)), cairo_get_miter_limit(m_cr)});
  }
  append_path_key(m_key, path);
}

Box Replayer::finish_shadow() {
  const ReplayState& s = m_state;
  return m_shadow.finish(m_cr, s.shadow.r / 255, s.shadow.g / 255, s.shadow.b / 255, s.shadow.a * s.global_alpha,
                         s.clip != nullptr);
}

void Replayer::clear_rect(double x, double y, double w, double h) {
  if (m_state.degenerate) return;
  on_own_path([&] {
    cairo_rectangle(m_cr, x, y, w, h);
    const Box shape = device_path_box();
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    mark(shape.grown(k_antialias_px, k_antialias_px));
  });
}

void Replayer::fill_rect(double x, double y, double w, double h) {
  const bool was_empty = m_path_empty;
  on_own_path([&] {
    cairo_rectangle(m_cr, x, y, w, h);
    m_path_empty = false;
    paint(false, 0);
  });
  m_path_empty = was_empty;
}

// The laid-out run for a font and text of the stream, found by their ids so that a frame's
// texts cost no string building.
const TextRun& Replayer::text_run(double text_id, const std::string& text, const InternTable& strings) {
  const auto font_id = static_cast<std::uint64_t>(m_state.font + 1);
  const std::uint64_t key = font_id << 32 | static_cast<std::uint64_t>(text_id);
  const auto found = m_runs.find(key);
  if (found != m_runs.end()) return *found->second;
  const std::string* font = m_state.font < 0 ? &k_default_font : strings.find(m_state.font);
  const TextRun& run = m_text.run(font ? *font : k_default_font, text);
  m_runs.emplace(key, &run);
  return run;
}

void Replayer::fill_text(double text_id, const std::string& text, double x, double y, double squeeze,
                         const InternTable& strings) {
  const ReplayState& s = m_state;
  const double alpha = s.fill.a * s.global_alpha;
  if (s.degenerate || alpha <= 0 || !(squeeze > 0)) return;
  const TextRun& run = text_run(text_id, text, strings);
  const TextMeasure& m = run.measure;

  cairo_matrix_t saved;
  cairo_get_matrix(m_cr, &saved);
  cairo_translate(m_cr, x, y);
  if (squeeze != 1) cairo_scale(m_cr, squeeze, 1);
  const Box shape =
      device_box_of(-m.left, -m.ascent, m.right, m.descent).grown(k_antialias_px, k_antialias_px);
  on_own_path([&] {
    if (s.casts_shadow()) {
      cairo_matrix_t here;
      cairo_get_matrix(m_cr, &here);
      // A run's layout lives as long as the replayer: its address names its font and text.
      m_shadow_key.assign({static_cast<double>(ShapeKind::Text), here.xx, here.yx, here.xy, here.yy, here.x0, here.y0,
                           static_cast<double>(reinterpret_cast<std::uintptr_t>(run.layout)), s.shadow_blur,
                           s.shadow_dx, s.shadow_dy, s.fill.a});
      if (m_shadow.begin(here, shape, s.shadow_blur, s.shadow_dx, s.shadow_dy, m_shadow_key)) {
        if (cairo_t* mask = m_shadow.drawing()) {
          cairo_move_to(mask, 0, -run.baseline);
          pango_cairo_layout_path(mask, run.layout);
          cairo_set_source_rgba(mask, 0, 0, 0, s.fill.a);
          cairo_fill(mask);
        }
        mark(finish_shadow());
      }
    }
    set_rgba(m_cr, s.fill, alpha);
    cairo_move_to(m_cr, 0, -run.baseline);
    pango_cairo_show_layout(m_cr, run.layout);
  });
  mark(shape);
  cairo_set_matrix(m_cr, &saved);
}

}  // namespace shell::page_host::canvas
