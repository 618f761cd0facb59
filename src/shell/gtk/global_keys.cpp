#include "shell/gtk/global_keys.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "shell/gtk/guard.h"
#include "shell/key_codes.h"

namespace shell::gtk {
namespace {

constexpr unsigned kNumLockMask = Mod2Mask;
constexpr unsigned kLockVariants[] = {0, LockMask, kNumLockMask, LockMask | kNumLockMask};

unsigned modifier_mask(const Modifiers& m) {
  return (m.control ? ControlMask : 0u) | (m.shift ? ShiftMask : 0u) | (m.alt ? Mod1Mask : 0u) |
         (m.super ? Mod4Mask : 0u);
}

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

GlobalKeys::GlobalKeys(std::function<void(const Shortcut&, ShortcutState)> on_event) : m_on_event(std::move(on_event)) {}

GlobalKeys::~GlobalKeys() {
  if (m_filter_installed) gdk_window_remove_filter(nullptr, reinterpret_cast<GdkFilterFunc>(filter), this);
}

Result<void> GlobalKeys::grab(const Shortcut& shortcut) {
  Display* display = x_display();
  if (!display) return error("global shortcuts need an X11 display");
  GdkDisplay* gdk_display = gdk_display_get_default();
  ::Window root = DefaultRootWindow(display);
  int keycode = int(x_keycode_from_key(shortcut.key_code));
  unsigned mods = modifier_mask(shortcut.modifiers);
  gdk_x11_display_error_trap_push(gdk_display);
  for (unsigned lock : kLockVariants) XGrabKey(display, keycode, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) {
    gdk_x11_display_error_trap_push(gdk_display);
    for (unsigned lock : kLockVariants) XUngrabKey(display, keycode, mods | lock, root);
    XSync(display, False);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return error("the shortcut is already taken by another program");
  }
  if (!m_filter_installed) {
    gdk_window_add_filter(nullptr, reinterpret_cast<GdkFilterFunc>(filter), this);
    m_filter_installed = true;
  }
  m_grabbed.push_back(shortcut);
  return ok();
}

Result<void> GlobalKeys::ungrab(const Shortcut& shortcut) {
  Display* display = x_display();
  if (!display) return error("global shortcuts need an X11 display");
  ::Window root = DefaultRootWindow(display);
  int keycode = int(x_keycode_from_key(shortcut.key_code));
  unsigned mods = modifier_mask(shortcut.modifiers);
  for (unsigned lock : kLockVariants) XUngrabKey(display, keycode, mods | lock, root);
  XFlush(display);
  std::erase(m_grabbed, shortcut);
  return ok();
}

int GlobalKeys::filter(void* xevent, void*, void* data) {
  auto* self = static_cast<GlobalKeys*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  unsigned state = event->xkey.state & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask);
  for (const auto& shortcut : self->m_grabbed) {
    if (int(x_keycode_from_key(shortcut.key_code)) != int(event->xkey.keycode)) continue;
    if (modifier_mask(shortcut.modifiers) != state) continue;
    Shortcut matched = shortcut;
    ShortcutState kind = event->type == KeyPress ? ShortcutState::Pressed : ShortcutState::Released;
    guarded([&] { self->m_on_event(matched, kind); });
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace shell::gtk
