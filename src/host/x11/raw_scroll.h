#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace host::x11 {

// A scroll valuator of a device, as XInput2 describes it.
struct ScrollAxis {
  bool vertical = true;
  double increment = 1.0;  // valuator units per scroll unit (one wheel step)
  bool absolute = false;   // reports positions, not movements
};

// Smooth scrolling from raw valuator motion (touchpads, high-resolution
// wheels): turns each motion into scroll units, as wheel steps count them.
class RawScroll {
 public:
  using Axes = std::map<int, std::map<int, ScrollAxis>>;  // device -> valuator number -> axis

  void set_axes(Axes axes);
  bool device_scrolls(int device, bool vertical) const;

  // One raw motion of a device: valuator number and value, in the event's
  // order. None when no scroll axis moved; else the vertical scroll units
  // (positive: down), which are none for a purely horizontal movement.
  std::optional<std::optional<double>> motion(int device, const std::vector<std::pair<int, double>>& valuators);

 private:
  Axes m_axes;
  std::map<std::pair<int, int>, double> m_absolute_values;  // last value of absolute valuators
};

// Whether a raw button event counts as a press of its own: emulated wheel
// steps stand for valuator scrolling reported as such, but the emulated
// presses of the other buttons are a touch screen's taps.
bool counts_as_button(uint32_t logical_button, bool emulated);

}  // namespace host::x11
