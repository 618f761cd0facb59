// The overlay's window messages on X11. The shell's native window object is a
// GtkWindow, or the OverlayWindow of a page the program hosts itself, which
// is unmanaged, unfocusable and on every workspace from the start. The
// screen-saver level makes it an unmanaged window kept at the
// top of the stacking order (above menus and full-screen windows, on every
// workspace); lower levels map onto the window manager's keep-above. Sticky is
// all workspaces, an empty input shape is click-through, no focus is a
// non-activating panel, and "on the active Space" is whether the overlay can
// be seen at the pointer.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <mutex>
#include <string>

#include "host/accessibility.h"
#include "host/common/objc_classes.h"
#include "host/objc_runtime.h"
#include "host/open_tool.h"
#include "host/x11/overlay_stacking.h"
#include "host/x11/overlay_window.h"

namespace host {

namespace {

constexpr NSInteger kScreenSaverLevel = 1000;
constexpr NSUInteger kCanJoinAllSpaces = 1;
constexpr NSUInteger kNonactivatingPanel = 128;
constexpr unsigned long kAllWorkspaces = 0xFFFFFFFFul;

// An OverlayWindow is no GObject: it is told apart first, by the registry of
// live ones, before GTK looks into the object.
x11::OverlayWindow* as_overlay_window(id object) { return x11::OverlayWindow::from_handle(object); }
GtkWindow* as_window(id object) {
  if (!object || as_overlay_window(object)) return nullptr;
  return GTK_IS_WINDOW(object) ? GTK_WINDOW(object) : nullptr;
}

void set_click_through(GtkWindow* window, bool through) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (through) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(widget, nullptr);
  }
}

}  // namespace

void objc_msgSend_void_NSInteger(id receiver, SEL selector, NSInteger value) {
  if (auto* overlay = as_overlay_window(receiver)) {
    // Below the screen-saver level an unmanaged window has nothing to ask a
    // window manager for.
    if (selector->name != "setLevel:" || value < kScreenSaverLevel) return;
    auto& stacking = x11::OverlayStacking::instance();
    stacking.adopt(overlay);
    stacking.keep_on_top();
    return;
  }
  GtkWindow* window = as_window(receiver);
  if (!window) return;
  if (selector->name != "setLevel:") return;
  if (value >= kScreenSaverLevel) {
    auto& stacking = x11::OverlayStacking::instance();
    stacking.adopt(window);
    if (stacking.adopted(window)) {
      stacking.keep_on_top();
      return;
    }
  }
  gtk_window_set_keep_above(window, value >= kScreenSaverLevel ? TRUE : FALSE);
}

void objc_msgSend_void_NSUInteger(id receiver, SEL selector, NSUInteger value) {
  GtkWindow* window = as_window(receiver);
  if (!window) return;
  if (selector->name == "setCollectionBehavior:") {
    // An unmanaged window is on every workspace already.
    if (x11::OverlayStacking::instance().adopted(window)) return;
    if (value & kCanJoinAllSpaces) {
      gtk_window_stick(window);
    } else {
      gtk_window_unstick(window);
    }
  } else if (selector->name == "setStyleMask:") {
    bool nonactivating = (value & kNonactivatingPanel) != 0;
    gtk_window_set_accept_focus(window, nonactivating ? FALSE : TRUE);
    gtk_window_set_focus_on_map(window, nonactivating ? FALSE : TRUE);
    gtk_window_set_decorated(window, FALSE);
  }
}

void objc_msgSend_void_BOOL(id receiver, SEL selector, BOOL value) {
  if (auto* overlay = as_overlay_window(receiver)) {
    if (selector->name == "setIgnoresMouseEvents:") overlay->set_click_through(value);
    return;
  }
  GtkWindow* window = as_window(receiver);
  if (!window) return;
  const std::string& name = selector->name;
  if (name == "setIgnoresMouseEvents:") {
    set_click_through(window, value);
  } else if (name == "setFloatingPanel:") {
    if (!x11::OverlayStacking::instance().adopted(window)) gtk_window_set_keep_above(window, value ? TRUE : FALSE);
  } else if (name == "setBecomesKeyOnlyIfNeeded:") {
    if (value) gtk_window_set_accept_focus(window, FALSE);
  }
  // setHidesOnDeactivate: X11 windows do not hide when another program is active.
}

BOOL objc_msgSend_BOOL(id receiver, SEL selector) {
  if (auto* overlay = as_overlay_window(receiver)) {
    if (selector->name != "isOnActiveSpace") return NO;
    auto& stacking = x11::OverlayStacking::instance();
    if (stacking.adopted(overlay)) return stacking.visible_at_pointer();
    return overlay->composited() && overlay->visible();
  }
  GtkWindow* window = as_window(receiver);
  if (!window || selector->name != "isOnActiveSpace") return NO;
  auto& stacking = x11::OverlayStacking::instance();
  if (stacking.adopted(window)) return stacking.visible_at_pointer();
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !GDK_IS_X11_WINDOW(gdk_window)) return YES;
  Display* display = GDK_WINDOW_XDISPLAY(gdk_window);
  unsigned long desktop = 0, current = 0;
  // Without a window manager that numbers workspaces there is one workspace.
  if (!x11::read_cardinal32(display, GDK_WINDOW_XID(gdk_window), "_NET_WM_DESKTOP", desktop)) return YES;
  if (!x11::read_cardinal32(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", current)) return YES;
  return desktop == kAllWorkspaces || desktop == current;
}

CGSConnectionID _CGSDefaultConnection() { return 1; }

// X11 honours a client's pointer hiding whatever program is active, so the
// property has nothing to change here.
CGError CGSSetConnectionProperty(CGSConnectionID, CGSConnectionID, CFStringRef, CFTypeRef) { return kCGErrorSuccess; }

// Any X11 client may read other clients' window titles.
bool AXIsProcessTrusted() { return true; }

// Linux has no settings pane at such an address, and Debian's `open` is
// openvt: nothing is started.
bool run_open_tool(const std::string&) { return true; }

}  // namespace host
