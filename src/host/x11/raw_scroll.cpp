/*
 * Holds each device's scroll valuators. motion() turns one raw event into vertical scroll units,
 * making absolute valuators relative through the last value kept per device and valuator.
 */
#include "host/x11/raw_scroll.h"

namespace host::x11 {

void RawScroll::set_axes(Axes axes) {
  m_axes = std::move(axes);
  // Remembered positions may not fit the new axes, so they are dropped.
  m_absolute_values.clear();
}

bool RawScroll::device_scrolls(int device, bool vertical) const {
  auto it = m_axes.find(device);
  if (it == m_axes.end()) return false;
  for (const auto& [number, axis] : it->second) {
    if (axis.vertical == vertical) return true;
  }
  return false;
}

std::optional<std::optional<double>> RawScroll::motion(int device,
                                                       const std::vector<std::pair<int, double>>& valuators) {
  auto axes = m_axes.find(device);
  if (axes == m_axes.end()) return std::nullopt;
  bool scrolled = false;
  std::optional<double> vertical;
  for (const auto& [number, value] : valuators) {
    auto axis = axes->second.find(number);
    if (axis == axes->second.end()) continue;
    double delta = value;
    if (axis->second.absolute) {
      // A valuator's first value has no previous one, so it gives delta 0. Example: 100 then 130
      // with increment 15 gives 30/15 = 2 units.
      auto [last, first] = m_absolute_values.try_emplace({device, number}, value);
      delta = first ? 0.0 : value - last->second;
      last->second = value;
    }
    if (delta == 0.0) continue;
    scrolled = true;
    // Several vertical axes in one event add up.
    if (axis->second.vertical) vertical = vertical.value_or(0.0) + delta / axis->second.increment;
  }
  if (!scrolled) return std::nullopt;
  // A horizontal-only motion gives a present outer value with an empty inner one.
  return vertical;
}

bool counts_as_button(uint32_t logical_button, bool emulated) {
  // Buttons 4 to 7 are wheel steps. Only the emulated ones are dropped, since the valuators
  // already report that scrolling.
  bool wheel = logical_button >= 4 && logical_button <= 7;
  return !(wheel && emulated);
}

}  // namespace host::x11
