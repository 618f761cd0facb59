#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <string>

namespace shell::gtk {

// One instance per X display, found without the session bus: the running
// instance owns an X selection named after the application; a later launch
// asks the owner to reopen through a client message on its window.
class SingleInstance {
 public:
  enum class Claim { First, ReopenSent, AlreadyRunning };

  SingleInstance(GdkDisplay* display, const std::string& identifier);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the selection, or reaches the instance that holds it.
  Claim claim();
  // Called on the main thread for each reopen asked by a later launch. Only after claim() gave First.
  void on_reopen(std::function<void()> handler) { m_on_reopen = std::move(handler); }

 private:
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer self);
  bool send_reopen(unsigned long owner);

  GdkDisplay* m_display;
  unsigned long m_selection = 0;
  unsigned long m_reopen = 0;
  unsigned long m_window = 0;
  std::function<void()> m_on_reopen;
};

}  // namespace shell::gtk
