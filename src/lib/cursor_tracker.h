#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lib/overlay_extent.h"
#include "shell/app.h"

namespace glimra {

// Keeps the overlay on the pointer's monitor and tells the pages where the
// pointer is. Its state lives as long as its thread and survives off periods.
class CursorTracker {
 public:
  explicit CursorTracker(shell::AppHandle app) : m_app(std::move(app)) {}

  // One tick after its sleep: the gates, pointer visibility, monitor refresh,
  // level re-apply, placement and the "cursor" event.
  void tick();

  uint64_t counted_ticks() const { return m_tick; }

 private:
  shell::AppHandle m_app;
  uint64_t m_tick = 0;
  std::vector<shell::Monitor> m_monitors;
  std::optional<shell::PhysicalPosition> m_applied_monitor;
  std::optional<OverlayRect> m_applied_rect;
  // Placements handed to the main thread that it has not carried out yet.
  std::shared_ptr<std::atomic<int>> m_placing = std::make_shared<std::atomic<int>>(0);
  // The last "cursor" sent, and how many in a row since then said the same without waking the
  // main loop for it.
  shell::Json m_last_cursor;
  int m_unhurried_in_row = 0;
};

// A "cursor" that repeats the last one waits for the main loop's next wake-up (the page's next
// frame, at most 33 ms away while the character is shown; the pointer watchdog's tick, a quarter of
// a second, while it is not), but never more of them in a row than this: about half a second.
inline constexpr int kMaxUnhurriedCursorsInRow = 30;

// The tracker thread's body: a tick every 16 ms, for ever.
[[noreturn]] void run_cursor_tracker(shell::AppHandle app);

// The "cursor" payload: the pointer's position on its monitor and the overlay window's origin
// there ("ox", "oy"), both in the overlay page's CSS pixels.
shell::Json cursor_payload(double x, double y, double ox, double oy);

}  // namespace glimra
