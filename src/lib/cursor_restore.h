#pragma once

namespace glimra {

// Makes the system pointer visible again: eight shows on the main display,
// each undoing one outstanding hide of this process. Safe on any thread and
// inside the panic hook: it allocates nothing and takes no lock.
void restore_system_cursor();

}  // namespace glimra
