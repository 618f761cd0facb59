/*
 * Turns each shortcut into root-window key grabs, one per lock-key combination, and reads the
 * resulting key events in a GDK filter that the first successful grab installs. A press that
 * matches a grabbed shortcut's key code and exact modifiers is reported once and recorded as held.
 * The key's release then ends the chord and is reported, while release and press pairs from
 * auto-repeat are swallowed. Callbacks run inside guarded, and the filter keeps a pointer to the
 * object until the destructor removes it.
 */
#include "shell/gtk/global_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "shell/gtk/guard.h"
#include "shell/gtk/shortcut_chord.h"

namespace shell::gtk {
namespace {

// Num Lock is taken to be on Mod2.
constexpr unsigned kNumLockMask = Mod2Mask;
// With these four grabs per shortcut, Caps Lock or Num Lock being on still matches.
constexpr unsigned kLockVariants[] = {0, LockMask, kNumLockMask, LockMask | kNumLockMask};

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

Error no_key_code(const Shortcut& shortcut) {
  return Error{"the shortcut key " + std::to_string(shortcut.key_code) + " has no X key code"};
}

// Without detectable auto-repeat a held key comes as release and press pairs
// with one time stamp: the release is a repeat when such a press follows.
bool is_repeat_release(Display* display, const XKeyEvent& release) {
  // QueuedAfterReading takes in pending input without blocking; with nothing queued no press
  // follows, so the release is real.
  if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(display, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

}  // namespace

GlobalKeys::GlobalKeys(std::function<void(const Shortcut&, ShortcutState)> on_event) : m_on_event(std::move(on_event)) {}

GlobalKeys::~GlobalKeys() {
  // The same function and data as when it was added, or GDK would keep calling filter with a
  // dangling self.
  if (m_filter_installed) gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(filter), this);
}

Result<void> GlobalKeys::grab(const Shortcut& shortcut) {
  Display* display = x_display();
  if (!display) return error("global shortcuts need an X11 display");
  auto keycode = x_keycode_of(display, shortcut.key_code);
  if (!keycode) return no_key_code(shortcut);
  GdkDisplay* gdk_display = gdk_display_get_default();
  ::Window root = DefaultRootWindow(display);
  unsigned mods = x_modifier_mask(shortcut.modifiers);
  // XGrabKey errors arrive asynchronously: the trap and XSync collect them here, so a key held by
  // another client makes the pop non-zero.
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned lock : kLockVariants) XGrabKey(display, *keycode, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    gdk_x11_display_error_trap_push(gdk_display);
    // Undoes the variants that did take; errors from those that never did are ignored.
    for (unsigned lock : kLockVariants) XUngrabKey(display, *keycode, mods | lock, root);
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    // X names no holder of a grab.
    return error("the shortcut " + chord_name(display, shortcut) +
                 " is already taken by another program or the window manager");
  }
  if (!m_filter_installed) {
    // A held chord is then one press and one release.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    // A null window means the filter sees the events of every window.
    gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(filter), this);
    m_filter_installed = true;
  }
  // Grabbing twice stores the shortcut twice; ungrab's erase removes every copy.
  m_grabbed.push_back(shortcut);
  return ok();
}

Result<void> GlobalKeys::ungrab(const Shortcut& shortcut) {
  Display* display = x_display();
  if (!display) return error("global shortcuts need an X11 display");
  auto keycode = x_keycode_of(display, shortcut.key_code);
  if (!keycode) return no_key_code(shortcut);
  ::Window root = DefaultRootWindow(display);
  unsigned mods = x_modifier_mask(shortcut.modifiers);
  for (unsigned lock : kLockVariants) XUngrabKey(display, *keycode, mods | lock, root);
  XFlush(display);
  std::erase(m_grabbed, shortcut);
  // A later release of that key then passes through unreported.
  std::erase(m_held, shortcut);
  return ok();
}

int GlobalKeys::filter(void* xevent, void*, void* data) {
  auto* self = static_cast<GlobalKeys*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  Display* display = event->xkey.display;
  if (event->type == KeyRelease) {
    // Modifiers may go up first: a release of the key ends its chord whatever is held.
    for (const auto& held : self->m_held) {
      if (x_keycode_of(display, held.key_code) != int(event->xkey.keycode)) continue;
      if (is_repeat_release(display, event->xkey)) {
        XEvent repeat;
        // The matching press is taken off the queue too, so the held chord sees neither.
        XNextEvent(display, &repeat);
        return GDK_FILTER_REMOVE;
      }
      // Copied before the erase, which leaves the reference dangling.
      Shortcut released = held;
      std::erase(self->m_held, released);
      // The callback may grab or ungrab, so the loop returns at once instead of going on.
      guarded([&] { self->m_on_event(released, ShortcutState::Released); });
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }
  // Only Control, Shift, Mod1 and Mod4 count, so lock bits drop out: Control+Shift with Caps Lock
  // on still gives Control|Shift.
  unsigned state = event->xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
  for (const auto& shortcut : self->m_grabbed) {
    if (x_keycode_of(display, shortcut.key_code) != int(event->xkey.keycode)) continue;
    // Exact equality: Control+Shift+K does not fire a Control+K shortcut.
    if (x_modifier_mask(shortcut.modifiers) != state) continue;
    // An auto-repeat of a held chord is not another press.
    if (std::find(self->m_held.begin(), self->m_held.end(), shortcut) != self->m_held.end()) return GDK_FILTER_REMOVE;
    Shortcut matched = shortcut;
    self->m_held.push_back(matched);
    guarded([&] { self->m_on_event(matched, ShortcutState::Pressed); });
    return GDK_FILTER_REMOVE;
  }
  // Keys that no shortcut matches go on to GDK.
  return GDK_FILTER_CONTINUE;
}

}  // namespace shell::gtk
