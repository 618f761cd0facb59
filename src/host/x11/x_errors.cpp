/*
 * Keeps a list of displays whose protocol errors are swallowed, behind one process-wide handler
 * installed on first use. Errors on other displays go to the handler that was installed before it.
 */
#include "host/x11/x_errors.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace host::x11 {
namespace {

std::mutex g_mutex;
std::vector<Display*> g_tolerant;
XErrorHandler g_previous = nullptr;

int on_error(Display* display, XErrorEvent* error) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard lock(g_mutex);
    // Errors on tolerated displays are ignored by returning 0 at once.
    if (std::find(g_tolerant.begin(), g_tolerant.end(), display) != g_tolerant.end()) return 0;
    previous = g_previous;
  }
  // The earlier handler runs only after the lock is released, so it never runs while the mutex is
  // held.
  return previous ? previous(display, error) : 0;
}

}  // namespace

void tolerate_errors_on(Display* display) {
  if (!display) return;
  static std::once_flag installed;
  std::call_once(installed, [] {
    XErrorHandler previous = XSetErrorHandler(on_error);
    std::lock_guard lock(g_mutex);
    g_previous = previous;
  });
  std::lock_guard lock(g_mutex);
  // Adding the same display again changes nothing.
  if (std::find(g_tolerant.begin(), g_tolerant.end(), display) == g_tolerant.end()) g_tolerant.push_back(display);
}

}  // namespace host::x11
