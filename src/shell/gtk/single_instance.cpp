/*
 * Uses an X selection as a per-display lock: claim tries to become its owner through a hidden
 * window, and when another client owns it, sends that owner a reopen client message instead. The
 * winning instance keeps its window and a GDK event filter that turns those messages into
 * m_on_reopen calls until it is destroyed.
 */
#include "shell/gtk/single_instance.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "shell/gtk/guard.h"

namespace shell::gtk {

SingleInstance::SingleInstance(GdkDisplay* display, const std::string& identifier) : m_display(display) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  // For identifier app these are _app_INSTANCE and _app_REOPEN; every launch with the same
  // identifier on the display shares them.
  m_selection = XInternAtom(x, ("_" + identifier + "_INSTANCE").c_str(), False);
  m_reopen = XInternAtom(x, ("_" + identifier + "_REOPEN").c_str(), False);
}

SingleInstance::~SingleInstance() {
  // Only a First claim created the window and added the filter, so otherwise nothing is held.
  if (m_window == 0) return;
  gdk_window_remove_filter(nullptr, filter, this);
  XDestroyWindow(gdk_x11_display_get_xdisplay(m_display), m_window);
}

SingleInstance::Claim SingleInstance::claim() {
  Display* x = gdk_x11_display_get_xdisplay(m_display);
  Window owner = XGetSelectionOwner(x, m_selection);
  if (owner == None) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    Window window = XCreateWindow(x, DefaultRootWindow(x), -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                  CWOverrideRedirect, &attributes);
    XSetSelectionOwner(x, m_selection, window, CurrentTime);
    // Reading the owner back catches a launch that set it between our check and our set.
    owner = XGetSelectionOwner(x, m_selection);
    if (owner == window) {
      m_window = window;
      gdk_window_add_filter(nullptr, filter, this);
      return Claim::First;
    }
    // Another launch took it a moment before us.
    XDestroyWindow(x, window);
    // The other owner has already gone again, so there is no one left to ask.
    if (owner == None) return Claim::AlreadyRunning;
  }
  return send_reopen(owner) ? Claim::ReopenSent : Claim::AlreadyRunning;
}

bool SingleInstance::send_reopen(unsigned long owner) {
  Display* x = gdk_x11_display_get_xdisplay(m_display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = owner;
  event.xclient.message_type = m_reopen;
  event.xclient.format = 32;
  // The owner may end between the look-up and the send: that error is ours to take.
  gdk_x11_display_error_trap_push(m_display);
  Status sent = XSendEvent(x, owner, False, NoEventMask, &event);
  // Forces any error from the send to arrive before the trap is popped.
  XSync(x, False);
  bool failed = gdk_x11_display_error_trap_pop(m_display) != 0;
  return sent != 0 && !failed;
}

GdkFilterReturn SingleInstance::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<SingleInstance*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != ClientMessage || event->xclient.window != self->m_window ||
      event->xclient.message_type != self->m_reopen) {
    return GDK_FILTER_CONTINUE;
  }
  guarded([&] {
    if (self->m_on_reopen) self->m_on_reopen();
  });
  return GDK_FILTER_REMOVE;
}

}  // namespace shell::gtk
