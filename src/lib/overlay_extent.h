#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"
#include "shell/types.h"

namespace glimra {

// What the overlay page needs its window to hold, in the page's CSS pixels: the character's box
// around the pointer (distances from the pointer's tip, each at least 0) and the box of the
// particles in flight on the monitor (relative to its top-left corner), if any.
struct OverlayExtent {
  struct Around {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Around&) const = default;
  };
  struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Box&) const = default;
  };
  Around character;
  std::optional<Box> particles;
  bool operator==(const OverlayExtent&) const = default;
};

// The arguments of the page's glimra_overlay_extent command:
// {"left","top","right","bottom": numbers, "particles": null or [x0, y0, x1, y1]}.
shell::Result<OverlayExtent> parse_overlay_extent(const shell::Json& args);

// The latest extent the page reported, shared by the main thread and the tracker.
class OverlayExtentStore {
 public:
  void set(const OverlayExtent& extent);
  std::optional<OverlayExtent> get() const;

 private:
  mutable std::mutex m_mutex;
  std::optional<OverlayExtent> m_extent;
};

// The overlay window's place: physical pixels of the virtual desktop.
struct OverlayRect {
  shell::PhysicalPosition origin;
  shell::PhysicalSize size;
  bool operator==(const OverlayRect&) const = default;
};

// The window for the pointer (physical pixels) on `monitor`, one of `monitors`: the character's
// box at the pointer joined with the particles' box. It stays within the monitor joined with the
// monitors of the same scale that touch it, directly or through one another, so that the
// character is whole at a seam where the page's pixels are the same on both sides. Before the
// page has said what it needs, the whole monitor.
OverlayRect overlay_rect(const std::vector<shell::Monitor>& monitors, const shell::Monitor& monitor, double px,
                         double py, const std::optional<OverlayExtent>& extent);

}  // namespace glimra
