#pragma once

#include <exception>
#include <string>

#include "shell/panic.h"

namespace shell::gtk {

// No exception may cross a GTK or WebKit callback: each callback body runs in
// this guard, which turns an escaping exception into a panic.
template <class Fn>
void guarded(Fn&& fn) {
  try {
    fn();
  } catch (const WorkerPanic&) {
    throw;
  } catch (const std::exception& e) {
    panic(e.what());
  } catch (...) {
    panic("an unknown exception reached the event loop");
  }
}

}  // namespace shell::gtk
