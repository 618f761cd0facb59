#include "lib/overlay_extent.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "shell/app.h"

namespace glimra {
namespace {

constexpr const char* kCommand = "glimra_overlay_extent";
// Far beyond any monitor, small enough that pixel arithmetic stays exact.
constexpr double kLimit = 1e6;

shell::Error invalid(const std::string& member, const std::string& why) {
  return shell::invalid_argument(member, kCommand, why);
}

shell::Result<double> number(const shell::Json& value, const std::string& member, double lowest) {
  if (!value.is_number()) return invalid(member, "expected a number");
  double v = value.get<double>();
  if (!std::isfinite(v) || v < lowest || v > kLimit) return invalid(member, "outside the screen");
  return v;
}

}  // namespace

shell::Result<OverlayExtent> parse_overlay_extent(const shell::Json& args) {
  OverlayExtent extent;
  double* around[] = {&extent.character.left, &extent.character.top, &extent.character.right,
                      &extent.character.bottom};
  const char* names[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i) {
    auto it = args.find(names[i]);
    if (it == args.end()) return invalid(names[i], "missing required key " + std::string(names[i]));
    auto v = number(*it, names[i], 0);
    if (!v) return v.error();
    *around[i] = v.value();
  }
  auto particles = args.find("particles");
  if (particles == args.end() || particles->is_null()) return extent;
  if (!particles->is_array() || particles->size() != 4) return invalid("particles", "expected null or [x0, y0, x1, y1]");
  double box[4];
  for (int i = 0; i < 4; ++i) {
    auto v = number((*particles)[i], "particles", -kLimit);
    if (!v) return v.error();
    box[i] = v.value();
  }
  if (box[0] > box[2] || box[1] > box[3]) return invalid("particles", "an empty box");
  extent.particles = OverlayExtent::Box{box[0], box[1], box[2], box[3]};
  return extent;
}

void OverlayExtentStore::set(const OverlayExtent& extent) {
  std::lock_guard lock(m_mutex);
  m_extent = extent;
}

std::optional<OverlayExtent> OverlayExtentStore::get() const {
  std::lock_guard lock(m_mutex);
  return m_extent;
}

namespace {

struct Bounds {
  double x0, y0, x1, y1;
};

Bounds bounds_of(const shell::Monitor& m) {
  return {double(m.position.x), double(m.position.y), double(m.position.x) + m.size.width,
          double(m.position.y) + m.size.height};
}

// Sharing an edge or overlapping; a shared corner alone counts too.
bool touching(const Bounds& a, const Bounds& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

Bounds reach_of(const std::vector<shell::Monitor>& monitors, const shell::Monitor& monitor) {
  Bounds reach = bounds_of(monitor);
  std::vector<bool> joined(monitors.size(), false);
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      if (joined[i] || monitors[i].scale_factor != monitor.scale_factor) continue;
      Bounds b = bounds_of(monitors[i]);
      if (!touching(reach, b)) continue;
      joined[i] = grew = true;
      reach = {std::min(reach.x0, b.x0), std::min(reach.y0, b.y0), std::max(reach.x1, b.x1), std::max(reach.y1, b.y1)};
    }
  }
  return reach;
}

}  // namespace

OverlayRect overlay_rect(const std::vector<shell::Monitor>& monitors, const shell::Monitor& monitor, double px,
                         double py, const std::optional<OverlayExtent>& extent) {
  if (!extent) return OverlayRect{monitor.position, monitor.size};
  const double mx0 = monitor.position.x, my0 = monitor.position.y;
  const Bounds reach = reach_of(monitors, monitor);

  // Whole pixels from the pointer's pixel, so that the character keeps its place in the window
  // while the window follows the pointer.
  const double s = monitor.scale_factor;
  const double fx = std::floor(px), fy = std::floor(py);
  double x0 = fx - std::ceil(extent->character.left * s), y0 = fy - std::ceil(extent->character.top * s);
  double x1 = fx + std::ceil(extent->character.right * s) + 1, y1 = fy + std::ceil(extent->character.bottom * s) + 1;
  if (const auto& p = extent->particles) {
    x0 = std::min(x0, mx0 + std::floor(p->x0 * s));
    y0 = std::min(y0, my0 + std::floor(p->y0 * s));
    x1 = std::max(x1, mx0 + std::ceil(p->x1 * s));
    y1 = std::max(y1, my0 + std::ceil(p->y1 * s));
  }
  x0 = std::clamp(x0, reach.x0, reach.x1 - 1);
  y0 = std::clamp(y0, reach.y0, reach.y1 - 1);
  x1 = std::clamp(x1, x0 + 1, reach.x1);
  y1 = std::clamp(y1, y0 + 1, reach.y1);
  return OverlayRect{shell::PhysicalPosition{int32_t(x0), int32_t(y0)},
                     shell::PhysicalSize{uint32_t(x1 - x0), uint32_t(y1 - y0)}};
}

}  // namespace glimra
