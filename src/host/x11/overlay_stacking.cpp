#include "host/x11/overlay_stacking.h"

#include <X11/Xatom.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>

#include "host/x11/overlay_window.h"
#include "host/x11/x_errors.h"

namespace host::x11 {

OverlayStacking& OverlayStacking::instance() {
  static OverlayStacking keeper;
  return keeper;
}

bool read_cardinal32(Display* display, Window window, const char* name, unsigned long& value) {
  Atom atom = XInternAtom(display, name, True);
  if (atom == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int rc = XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data);
  bool found = rc == Success && type == XA_CARDINAL && format == 32 && count == 1 && data;
  if (found) value = static_cast<unsigned long>(*reinterpret_cast<long*>(data)) & 0xFFFFFFFFul;
  if (data) XFree(data);
  return found;
}

void OverlayStacking::adopt(GtkWindow* overlay) {
  if (!overlay || adopted(overlay)) return;
  GtkWidget* widget = GTK_WIDGET(overlay);
  gtk_widget_realize(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return;
  // Override-redirect takes effect at the next map.
  bool mapped = gtk_widget_get_mapped(widget);
  if (mapped) gtk_widget_unmap(widget);
  gdk_window_set_override_redirect(gdk_window, TRUE);
  if (mapped) gtk_widget_map(widget);
  watch(overlay, GDK_WINDOW_XID(gdk_window), DisplayString(GDK_WINDOW_XDISPLAY(gdk_window)));
}

void OverlayStacking::adopt(OverlayWindow* overlay) {
  if (!overlay || adopted(overlay)) return;
  watch(overlay, overlay->xid(), DisplayString(overlay->display()));
}

void OverlayStacking::release(const void* handle) {
  if (!adopted(handle)) return;
  m_handle = nullptr;
  m_overlay = 0;
  m_lockers.clear();
  m_stack.reset();
}

void OverlayStacking::watch(const void* handle, Window overlay, const char* display_name) {
  m_handle = handle;
  m_overlay = overlay;
  m_stack.reset();
  if (m_display) return;
  m_display = XOpenDisplay(display_name);
  if (!m_display) return;
  // Windows vanish between an event and our look at them.
  tolerate_errors_on(m_display);
  m_root = DefaultRootWindow(m_display);
  int error_base = 0;
  m_saver_extension = XScreenSaverQueryExtension(m_display, &m_saver_event_base, &error_base);
  if (m_saver_extension) {
    // Told when the saver starts and stops, so that no look at the stacking order has to ask.
    XScreenSaverSelectInput(m_display, m_root, ScreenSaverNotifyMask);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    m_saver_on = info && XScreenSaverQueryInfo(m_display, m_root, info) && info->state == ScreenSaverOn;
    if (info) XFree(info);
  }
  XSelectInput(m_display, m_root, SubstructureNotifyMask);
  XFlush(m_display);
  // Every move of the overlay comes back here as an event. GLib takes a source's descriptor out of
  // the poll while the source runs and puts it back after, and each of the two wakes the loop again
  // for nothing: a source that may recurse keeps it.
  GSource* watch = g_unix_fd_source_new(ConnectionNumber(m_display), G_IO_IN);
  g_source_set_callback(watch, G_SOURCE_FUNC(on_readable), this, nullptr);
  g_source_set_can_recurse(watch, TRUE);
  g_source_attach(watch, nullptr);
  g_source_unref(watch);
}

gboolean OverlayStacking::on_readable(gint, GIOCondition, gpointer self) {
  static_cast<OverlayStacking*>(self)->drain();
  return G_SOURCE_CONTINUE;
}

void OverlayStacking::drain() {
  bool restack = false;
  while (XPending(m_display) > 0) {
    XEvent event;
    XNextEvent(m_display, &event);
    handle(event, restack);
  }
  if (restack) keep_on_top();
}

void OverlayStacking::drain_later_if_queued() {
  // Round trips read whatever events came before their replies into Xlib's
  // queue, where the descriptor no longer shows them.
  if (m_drain_pending || XEventsQueued(m_display, QueuedAlready) == 0) return;
  m_drain_pending = true;
  g_idle_add(
      [](gpointer self) -> gboolean {
        auto* keeper = static_cast<OverlayStacking*>(self);
        keeper->m_drain_pending = false;
        keeper->drain();
        return G_SOURCE_REMOVE;
      },
      this);
}

void OverlayStacking::handle(const XEvent& event, bool& restack) {
  // Every event on this connection is a change of the stacking order or of the saver, but for the
  // overlay moved or resized in its place (it follows the pointer and what the page draws).
  bool in_place = event.type == ConfigureNotify && event.xconfigure.window == m_overlay && m_stack &&
                  event.xconfigure.above == m_stack->below;
  if (!in_place) m_stack.reset();
  if (m_saver_extension && event.type == m_saver_event_base + ScreenSaverNotify) {
    // A cycling saver is still on.
    m_saver_on = reinterpret_cast<const XScreenSaverNotifyEvent&>(event).state != ScreenSaverOff;
    return;
  }
  switch (event.type) {
    case MapNotify:
      // A new window starts at the top of the stack: a popup, a menu, a
      // tooltip. The overlay itself maps where it was created, below windows
      // made after it.
      restack = true;
      break;
    case ConfigureNotify:
      // Only a window restacked right above the overlay has come over it;
      // moves and resizes of windows below it change nothing.
      if (event.xconfigure.window != m_overlay && event.xconfigure.above == m_overlay) restack = true;
      break;
    case CirculateNotify:
      if (event.xcirculate.window != m_overlay && event.xcirculate.place == PlaceOnTop) restack = true;
      break;
    case UnmapNotify:
    case DestroyNotify: {
      Window gone = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
      if (gone == m_overlay) break;
      // A locker or a window the overlay gave way to may have been the one
      // in front: whatever stands above it now is looked at afresh.
      m_policy.forget(gone);
      m_lockers.erase(gone);
      restack = true;
      break;
    }
    default:
      break;
  }
}

// The order changes only with a structure event on the root, which every map, unmap, restack, move
// and resize of a top-level window sends, our own raise included: while none has come (none waits
// in the connection either), the last look still holds and no round trip is needed.
const OverlayStacking::Stack& OverlayStacking::stack() {
  if (m_display && XEventsQueued(m_display, QueuedAfterReading) > 0) {
    m_stack.reset();
    drain_later_if_queued();
  }
  if (!m_stack) {
    Stack fresh;
    fresh.overlay_viewable = overlay_viewable();
    if (fresh.overlay_viewable) fresh.above = windows_above(fresh.below);
    m_stack = std::move(fresh);
    drain_later_if_queued();
  }
  return *m_stack;
}

bool OverlayStacking::overlay_viewable() {
  if (!m_display || !m_overlay) return false;
  XWindowAttributes attributes;
  return XGetWindowAttributes(m_display, m_overlay, &attributes) && attributes.map_state == IsViewable;
}

std::vector<OverlayStacking::WindowAbove> OverlayStacking::windows_above(Window& below) {
  std::vector<WindowAbove> above;
  Window root_return = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(m_display, m_root, &root_return, &parent, &children, &count)) return above;
  bool past_overlay = false;
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == m_overlay) {
      past_overlay = true;
      below = i > 0 ? children[i - 1] : None;
      continue;
    }
    if (!past_overlay) continue;
    WindowAbove entry{children[i], {}};
    if (XGetWindowAttributes(m_display, children[i], &entry.attributes) && entry.attributes.map_state == IsViewable &&
        entry.attributes.c_class == InputOutput) {
      above.push_back(entry);
    }
  }
  if (children) XFree(children);
  return above;
}

bool OverlayStacking::screen_saver_active() { return m_saver_extension && m_saver_on; }

bool OverlayStacking::keyboard_grabbed_by_another_client() {
  int rc = XGrabKeyboard(m_display, m_root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (rc == GrabSuccess) {
    XUngrabKeyboard(m_display, CurrentTime);
    XFlush(m_display);
  }
  return rc == AlreadyGrabbed || rc == GrabFrozen;
}

OverlayStacking::Locker OverlayStacking::is_screen_locker(const WindowAbove& above) {
  auto known = m_lockers.find(above.window);
  if (known != m_lockers.end() && known->second.decided) return known->second.locker ? Locker::Yes : Locker::No;
  // A locker covers the whole screen with an unmanaged window and holds the
  // keyboard. Only windows of that shape are asked about the grab, since the
  // question is a short grab of our own.
  const XWindowAttributes& a = above.attributes;
  Screen* screen = DefaultScreenOfDisplay(m_display);
  bool covers_screen = a.x <= 0 && a.y <= 0 && a.x + a.width >= WidthOfScreen(screen) &&
                       a.y + a.height >= HeightOfScreen(screen);
  if (!a.override_redirect || !covers_screen) {
    m_lockers[above.window] = LockerRecord{true, false, {}};
    return Locker::No;
  }
  auto now = RaisePolicy::Clock::now();
  if (known == m_lockers.end()) known = m_lockers.emplace(above.window, LockerRecord{false, false, now}).first;
  if (keyboard_grabbed_by_another_client()) {
    known->second = LockerRecord{true, true, {}};
    return Locker::Yes;
  }
  // Many lockers map their window first and take the keyboard a moment later.
  if (now - known->second.first_seen < kLockerGrace) return Locker::Undecided;
  known->second.decided = true;
  return Locker::No;
}

void OverlayStacking::look_again_later() {
  if (m_look_again_pending) return;
  m_look_again_pending = true;
  g_timeout_add(
      guint(std::chrono::duration_cast<std::chrono::milliseconds>(kLockerGrace).count()) + 50,
      [](gpointer self) -> gboolean {
        auto* keeper = static_cast<OverlayStacking*>(self);
        keeper->m_look_again_pending = false;
        keeper->keep_on_top();
        return G_SOURCE_REMOVE;
      },
      this);
}

void OverlayStacking::keep_on_top() {
  if (!m_display) return;
  const Stack& stacked = stack();
  if (!stacked.overlay_viewable || screen_saver_active()) return;
  // Copied: a look at a window below may read events that make the next look a new one.
  std::vector<WindowAbove> above = stacked.above;
  if (above.empty()) return;
  for (const WindowAbove& window : above) {
    Locker locker = is_screen_locker(window);
    if (locker == Locker::Undecided) look_again_later();
    if (locker != Locker::No) return;
  }
  if (!m_policy.may_raise_over(above.back().window, RaisePolicy::Clock::now())) return;
  XRaiseWindow(m_display, m_overlay);
  XFlush(m_display);
  m_stack.reset();
  drain_later_if_queued();
}

bool OverlayStacking::visible_at_pointer() {
  if (!m_handle) return true;
  if (!gdk_screen_is_composited(gdk_screen_get_default())) return false;
  if (!m_display) return false;
  const Stack& stacked = stack();
  if (!stacked.overlay_viewable || screen_saver_active()) return false;
  std::vector<WindowAbove> above = stacked.above;
  if (above.empty()) return true;
  Window root = 0, child = 0;
  int px = 0, py = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(m_display, m_root, &root, &child, &px, &py, &wx, &wy, &mask)) return true;
  drain_later_if_queued();
  for (const WindowAbove& window : above) {
    if (is_screen_locker(window) != Locker::No) return false;
    const XWindowAttributes& a = window.attributes;
    int border = a.border_width;
    if (px >= a.x && px < a.x + a.width + 2 * border && py >= a.y && py < a.y + a.height + 2 * border) return false;
  }
  return true;
}

}  // namespace host::x11
