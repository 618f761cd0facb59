#include "shell/gtk/x_connection_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace shell::gtk {
namespace {

// Every connection of the process fails at once when the server goes: one line for them all.
std::atomic<bool> g_reported{false};

int on_io_error(Display*) {
  if (!g_reported.exchange(true)) {
    constexpr const char* kLine = "[glimra] the connection to the X server was lost\n";
    ssize_t written = ::write(STDERR_FILENO, kLine, std::strlen(kLine));
    (void)written;
  }
  // Other threads may still be inside Xlib: end without running exit handlers.
  ::_exit(1);
}

}  // namespace

void report_x_connection_loss() { XSetIOErrorHandler(on_io_error); }

}  // namespace shell::gtk
