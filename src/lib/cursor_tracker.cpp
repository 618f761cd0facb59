#include "lib/cursor_tracker.h"

#include <chrono>
#include <thread>

#include "host/core_graphics.h"
#include "lib/app_state.h"
#include "platform/macos/overlay_level.h"

namespace glimra {
namespace {

const shell::Monitor* monitor_holding(const std::vector<shell::Monitor>& monitors, double px, double py) {
  for (const auto& m : monitors) {
    double x = m.position.x, y = m.position.y;
    if (x <= px && px < x + double(m.size.width) && y <= py && py < y + double(m.size.height)) return &m;
  }
  return nullptr;
}

// Hides only a visible pointer, so that the tracker never stacks hides of its own.
void show_system_pointer(bool shown, const AppState& state) {
  bool visible = host::CGCursorIsVisible();
  if (!shown && visible) {
    host::CGDisplayHideCursor(host::CGMainDisplayID());
    // A switch-off may have restored the pointer while we hid it: undo our hide.
    if (!state.enabled.load()) host::CGDisplayShowCursor(host::CGMainDisplayID());
  } else if (shown && !visible) {
    host::CGDisplayShowCursor(host::CGMainDisplayID());
  }
}

}  // namespace

shell::Json cursor_payload(double x, double y, double ox, double oy) {
  return shell::Json{{"x", x}, {"y", y}, {"ox", ox}, {"oy", oy}};
}

void CursorTracker::tick() {
  auto state = m_app.state<AppState>();
  if (!state->enabled.load()) return;
  auto overlay = m_app.get_window("overlay");
  if (!overlay) return;

  allow_background_cursor_hiding();

  if (m_tick % 60 == 0 || m_monitors.empty()) {
    auto listed = overlay->available_monitors();
    if (listed && !listed.value().empty()) m_monitors = std::move(listed).value();
  }
  if (m_tick % 15 == 0) (void)post_apply_overlay_level(m_app, *overlay);
  ++m_tick;

  std::optional<shell::CursorPosition> pointer;
  if (!m_monitors.empty()) {
    if (auto read = overlay->cursor_position()) pointer = read.value();
  }
  const shell::Monitor* holding = pointer ? monitor_holding(m_monitors, pointer->x, pointer->y) : nullptr;
  // The character is drawn only on a monitor we know, while its page runs and the overlay is on
  // the active workspace; anywhere else the system pointer is shown, so the user always has one.
  bool drawn = holding && OVERLAY_ON_ACTIVE_SPACE.load(std::memory_order_relaxed) && overlay->page_running();
  show_system_pointer(!drawn, *state);
  if (!pointer) return;

  double px = pointer->x, py = pointer->y;
  const shell::Monitor& monitor = holding ? *holding : m_monitors.front();

  // The window holds what the page draws near the pointer and follows it; it moves and resizes
  // only when that changes, and the level is applied again when it goes to another monitor.
  OverlayRect rect = overlay_rect(m_monitors, monitor, px, py, state->overlay_extent.get());
  const double scale = monitor.scale_factor;
  shell::Json cursor = cursor_payload((px - monitor.position.x) / scale, (py - monitor.position.y) / scale,
                                      (rect.origin.x - monitor.position.x) / scale,
                                      (rect.origin.y - monitor.position.y) / scale);
  if (m_applied_rect == rect && m_placing->load() == 0) {
    // A pointer at rest is still told 60 times a second. Waking the main thread for each costs about
    // as much as all the frames of a character at rest, and tells the page nothing new.
    bool same = cursor == m_last_cursor;
    if (same && m_unhurried_in_row < kMaxUnhurriedCursorsInRow) {
      ++m_unhurried_in_row;
      (void)m_app.emit_unhurried("cursor", cursor);
    } else {
      m_unhurried_in_row = 0;
      m_last_cursor = cursor;
      (void)m_app.emit("cursor", cursor);
    }
  } else {
    m_unhurried_in_row = 0;
    m_last_cursor = cursor;
    // The new place and the event that tells the page of it reach the main thread as one task, so
    // that the page host has both before the page draws its next frame and shows that frame with
    // the window's new place and size. Until that task has run, later events follow it the same
    // way: delivered ahead of it, they would give the page the new origin in the old window.
    m_placing->fetch_add(1);
    auto placed = m_app.run_on_main_thread(
        [app = m_app, window = *overlay, rect, cursor = std::move(cursor), placing = m_placing] {
          (void)window.set_position(rect.origin);
          (void)window.set_size(rect.size);
          (void)app.emit("cursor", cursor);
          placing->fetch_sub(1);
        });
    if (!placed) m_placing->fetch_sub(1);
  }
  if (!m_applied_monitor || *m_applied_monitor != monitor.position) (void)post_apply_overlay_level(m_app, *overlay);
  m_applied_monitor = monitor.position;
  m_applied_rect = rect;
}

void run_cursor_tracker(shell::AppHandle app) {
  CursorTracker tracker(std::move(app));
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
    tracker.tick();
  }
}

}  // namespace glimra
