#pragma once

#include <cstddef>

namespace shell::gtk {

// Once the last web view has ended, the web engine's and the GL driver's
// code stays mapped in the program although nothing runs it until the
// settings window opens again (about 50 MB on a desktop where no other program
// maps them). Hands those pages back to the kernel, which reads them in again
// when they are next used. Returns the bytes of the mappings it asked for.
std::size_t release_engine_pages();

}  // namespace shell::gtk
