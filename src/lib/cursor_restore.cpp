#include "lib/cursor_restore.h"

#include "host/core_graphics.h"

namespace glimra {

void restore_system_cursor() {
  for (int i = 0; i < 8; ++i) host::CGDisplayShowCursor(host::CGMainDisplayID());
}

}  // namespace glimra
