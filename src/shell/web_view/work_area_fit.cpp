/*
 * Fits a fixed-size window to the work area of the monitor it is on, or will appear on. monitor_of
 * chooses the window's own monitor once it is mapped, otherwise the one under the pointer, then
 * the primary monitor or the first. frame_height measures the window manager's decorations only on
 * a mapped window. height_in_work_area caps a wanted height, and keep_in_work_area moves a mapped
 * window up or down so that its frame stays inside.
 */
#include "shell/web_view/work_area_fit.h"

#include <algorithm>

namespace shell::web_view {
namespace {

GdkMonitor* monitor_of(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkWindow* own = gtk_widget_get_window(window);
  // Before mapping, the window has no position of its own, so the pointer's monitor stands in for
  // where it will be centred.
  if (own && gtk_widget_get_mapped(window)) return gdk_display_get_monitor_at_window(display, own);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer) {
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    if (GdkMonitor* under = gdk_display_get_monitor_at_point(display, x, y)) return under;
  }
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary ? primary : gdk_display_get_monitor(display, 0);
}

// The title bar and borders the window manager adds above and below the window's content.
int frame_height(GtkWidget* window) {
  GdkWindow* own = gtk_widget_get_window(window);
  if (!own || !gtk_widget_get_mapped(window)) return 0;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(own, &frame);
  // Clamped at zero in case the frame extents report less than the window's own height.
  return std::max(0, frame.height - gdk_window_get_height(own));
}

GdkRectangle work_area_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

}  // namespace

int height_in_work_area(GtkWidget* window, int wanted) {
  GdkMonitor* monitor = monitor_of(window);
  if (!monitor) return wanted;
  int room = work_area_of(monitor).height - frame_height(window);
  // Example: a work area 1040 high and a frame of 40 leave room 1000, so a wanted 1200 becomes
  // 1000. A room of zero or less returns the wanted height unchanged.
  return room > 0 ? std::min(wanted, room) : wanted;
}

void keep_in_work_area(GtkWidget* window, int height) {
  GdkWindow* own = gtk_widget_get_window(window);
  GdkMonitor* monitor = own && gtk_widget_get_mapped(window) ? monitor_of(window) : nullptr;
  if (!monitor) return;
  GdkRectangle area = work_area_of(monitor), frame{};
  gdk_window_get_frame_extents(own, &frame);
  int framed = frame_height(window) + height;
  // Example: an area at y 0 that is 1000 high, a frame at y 900 and framed 600 give min(900, 400)
  // = 400, so the window moves up to 400. A frame taller than the area makes the upper bound fall
  // below area.y, and top becomes area.y.
  int top = std::max(area.y, std::min(frame.y, area.y + area.height - framed));
  // The window moves only when its top changes, and its x stays as it was.
  if (top != frame.y) gtk_window_move(GTK_WINDOW(window), frame.x, top);
}

}  // namespace shell::web_view
