#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "shell/result.h"
#include "shell/types.h"

namespace shell::gtk {

// Global shortcuts as X11 key grabs on the root window. A grab is made for
// each lock-key state (Caps Lock, Num Lock) so that they do not break it, and
// is answered at once: a key another client holds is refused, naming the
// chord. A held chord is one press and one release.
class GlobalKeys {
 public:
  explicit GlobalKeys(std::function<void(const Shortcut&, ShortcutState)> on_event);
  ~GlobalKeys();

  Result<void> grab(const Shortcut& shortcut);
  Result<void> ungrab(const Shortcut& shortcut);

 private:
  static int filter(void* xevent, void* gdk_event, void* self);
  std::function<void(const Shortcut&, ShortcutState)> m_on_event;
  std::vector<Shortcut> m_grabbed;
  std::vector<Shortcut> m_held;  // pressed and not yet released
  bool m_filter_installed = false;
};

}  // namespace shell::gtk
