#pragma once

// A transparent window is see-through only where a compositing manager blends
// it; without one X fills it black and it hides the whole desktop under it.
// Such a window is therefore mapped only while the screen is composited: a
// show while there is none is remembered and carried out when a compositing
// manager starts, and a compositing manager that stops takes the window off
// the screen until one is back. The window itself is reached through the two
// functions, so the rule is the same for every kind of window.
#include <functional>
#include <utility>

namespace shell {

class MapWhileComposited {
 public:
  MapWhileComposited(std::function<void(bool mapped)> set_mapped, std::function<bool()> composited)
      : m_set_mapped(std::move(set_mapped)), m_composited(std::move(composited)) {}

  void show();
  void hide();
  // The screen's compositing manager has started or stopped.
  void screen_changed();
  bool wanted() const { return m_wanted; }

 private:
  std::function<void(bool)> m_set_mapped;
  std::function<bool()> m_composited;
  bool m_wanted = false;
};

}  // namespace shell
