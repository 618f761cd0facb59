#include "lib/cursor_restore.h"

#include "host/core_graphics.h"

namespace glimra {

void restore_system_cursor() {
  for (int i = 0; i < 8; ++i) host::CGDisplayShowCursor(host::CGMainDisplayID());
  // A run of more than eight switch-ons leaves hides outstanding: show until none is.
  while (!host::CGCursorIsVisible()) host::CGDisplayShowCursor(host::CGMainDisplayID());
}

}  // namespace glimra
