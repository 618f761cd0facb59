#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "shell/page_host/runtime/js_context.h"
#include "shell/page_host/runtime/scheduler.h"

namespace shell::page_host::runtime {

// requestAnimationFrame: one frame per display refresh while callbacks wait
// and the page is on screen, none otherwise (no timer runs while nothing asks
// for a frame, as a hidden browser tab gets none).
class FrameClock {
 public:
  static constexpr int64_t kDefaultIntervalUs = 16667;

  // origin_us: the clock reading that performance.now() counts from.
  FrameClock(Scheduler& scheduler, JsContext& js, int64_t origin_us, std::function<void()> after_frame);
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  uint64_t request(JSCValue* callback);
  void cancel(uint64_t id);
  void set_interval_us(int64_t interval_us);
  // Frames every `every`-th display refresh (1: every refresh). Going back to
  // every refresh brings a frame that waits further out forward at once.
  void set_every(int every);
  int every() const { return m_every; }
  void set_running(bool running);
  // Something else has woken the main thread (an event for the page): a frame due within a refresh
  // runs now, in the same wake-up, rather than in one of its own a few milliseconds later.
  void run_if_due_soon();
  bool running() const { return m_running; }
  uint64_t frames() const { return m_frames; }
  // How long the last frame's callbacks ran, in real microseconds.
  int64_t last_callbacks_us() const { return m_last_callbacks_us; }
  // Whether a callback of the last frame threw: its drawing did not end as the page meant.
  bool last_frame_failed() const { return m_last_failed; }

 private:
  void schedule();
  void reschedule();
  void tick();

  Scheduler& m_scheduler;
  JsContext& m_js;
  int64_t m_origin_us;
  std::function<void()> m_after_frame;
  std::vector<std::pair<uint64_t, JSCValue*>> m_waiting;
  std::optional<Scheduler::TaskId> m_task;
  int64_t m_due_us = 0;
  int64_t m_last_us = 0;  // when the last frame was due: the next is due an interval later
  int64_t m_ran_us = INT64_MIN / 2;
  int64_t m_interval_us = kDefaultIntervalUs;
  int m_every = 1;
  bool m_running = false;
  uint64_t m_next = 1;
  uint64_t m_frames = 0;
  int64_t m_last_callbacks_us = 0;
  bool m_last_failed = false;
};

}  // namespace shell::page_host::runtime
