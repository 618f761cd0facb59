#pragma once

// The overlay at the top of the stacking order, as a screen-saver-level window
// is: an unmanaged window (no window manager places, stacks or decorates it,
// and it is on every workspace) that raises itself again whenever another
// window comes above it. It never raises itself over a screen locker or while
// the screen saver runs, and gives way to a window that keeps itself on top.
// Main thread only.
#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <optional>
#include <unordered_map>
#include <vector>

#include "host/x11/raise_policy.h"

namespace host::x11 {

class OverlayWindow;

class OverlayStacking {
 public:
  static OverlayStacking& instance();

  // Makes the window unmanaged and starts watching the stacking order. Later
  // calls for the same window do nothing. An OverlayWindow is unmanaged from
  // the start.
  void adopt(GtkWindow* overlay);
  void adopt(OverlayWindow* overlay);
  // Whether this native handle (a GtkWindow or an OverlayWindow) is the overlay.
  bool adopted(const void* handle) const { return handle && handle == m_handle; }
  // The window is going away: nothing is kept on top until the next adopt.
  void release(const void* handle);

  // Raises the overlay to the top unless that would cover a screen locker,
  // the screen saver runs, or the window above keeps itself on top.
  void keep_on_top();

  // Whether the overlay can be seen where the pointer is: the screen is
  // composited, no screen saver or locker is above it, and no window above it
  // holds the pointer.
  bool visible_at_pointer();

 private:
  struct WindowAbove {
    Window window;
    XWindowAttributes attributes;
  };
  // What the stacking order looks like from the overlay: whether it is viewable, and the viewable
  // windows above it, bottom to top.
  struct Stack {
    bool overlay_viewable = false;
    Window below = None;  // the sibling right under the overlay
    std::vector<WindowAbove> above;
  };
  // The last look at the stacking order while no structure event has come since, else a new one.
  const Stack& stack();
  bool overlay_viewable();
  std::vector<WindowAbove> windows_above(Window& below);
  enum class Locker { No, Yes, Undecided };
  Locker is_screen_locker(const WindowAbove& above);
  void look_again_later();
  bool screen_saver_active();
  bool keyboard_grabbed_by_another_client();
  void watch(const void* handle, Window overlay, const char* display_name);
  void handle(const XEvent& event, bool& restack);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
  void drain();
  void drain_later_if_queued();

  const void* m_handle = nullptr;
  Display* m_display = nullptr;  // our own connection, for the root's structure events
  Window m_root = 0;
  Window m_overlay = 0;
  bool m_saver_extension = false;
  int m_saver_event_base = 0;
  bool m_saver_on = false;  // kept by the extension's notify events
  std::optional<Stack> m_stack;
  bool m_drain_pending = false;
  RaisePolicy m_policy;
  struct LockerRecord {
    bool decided;
    bool locker;
    RaisePolicy::Clock::time_point first_seen;
  };
  // How long a new full-screen unmanaged window has to take the keyboard
  // before the overlay takes it for something other than a locker.
  static constexpr auto kLockerGrace = std::chrono::milliseconds(1000);
  std::unordered_map<Window, LockerRecord> m_lockers;  // per mapped window above the overlay
  bool m_look_again_pending = false;
};

// Reads a 32-bit CARDINAL property; false when it is not set. Xlib hands
// 32-bit items out as longs, sign-extended on 64-bit systems, so the value is
// cut back to 32 bits: "all workspaces" is 0xFFFFFFFF, whatever Xlib made of it.
bool read_cardinal32(Display* display, Window window, const char* name, unsigned long& value);

}  // namespace host::x11
