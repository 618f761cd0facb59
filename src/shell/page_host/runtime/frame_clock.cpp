#include "shell/page_host/runtime/frame_clock.h"

#include <algorithm>
#include <chrono>

namespace shell::page_host::runtime {

FrameClock::FrameClock(Scheduler& scheduler, JsContext& js, int64_t origin_us, std::function<void()> after_frame)
    : m_scheduler(scheduler), m_js(js), m_origin_us(origin_us), m_after_frame(std::move(after_frame)) {
  m_last_us = origin_us - m_interval_us;
}

FrameClock::~FrameClock() {
  if (m_task) m_scheduler.cancel(*m_task);
  for (auto& [id, callback] : m_waiting) g_object_unref(callback);
}

uint64_t FrameClock::request(JSCValue* callback) {
  uint64_t id = m_next++;
  m_waiting.emplace_back(id, JSC_VALUE(g_object_ref(callback)));
  schedule();
  return id;
}

void FrameClock::cancel(uint64_t id) {
  auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const auto& w) { return w.first == id; });
  if (it == m_waiting.end()) return;
  g_object_unref(it->second);
  m_waiting.erase(it);
}

void FrameClock::set_interval_us(int64_t interval_us) {
  if (interval_us <= 0 || interval_us == m_interval_us) return;
  m_interval_us = interval_us;
  reschedule();
}

void FrameClock::set_every(int every) {
  every = std::max(1, every);
  if (every == m_every) return;
  m_every = every;
  reschedule();
}

void FrameClock::reschedule() {
  if (!m_task) return;
  m_scheduler.cancel(*m_task);
  m_task.reset();
  schedule();
}

void FrameClock::set_running(bool running) {
  m_running = running;
  if (running) {
    schedule();
  } else if (m_task) {
    m_scheduler.cancel(*m_task);
    m_task.reset();
  }
}

// The next frame comes one interval after the last one; a frame that is late
// runs at once rather than being made up for.
void FrameClock::schedule() {
  if (m_task || !m_running || m_waiting.empty()) return;
  m_due_us = std::max(m_scheduler.now_us(), m_last_us + m_interval_us * m_every);
  m_task = m_scheduler.at(m_due_us, [this] { tick(); });
}

// Frames keep the times they were due at, so one run early leaves the rate as it was; half a
// refresh at least between two keeps events that come close together from running two at once.
void FrameClock::run_if_due_soon() {
  if (!m_task) return;
  int64_t now = m_scheduler.now_us();
  if (m_due_us - now > m_interval_us || now - m_ran_us < m_interval_us / 2) return;
  m_scheduler.cancel(*m_task);
  tick();
}

void FrameClock::tick() {
  m_task.reset();
  m_last_us = m_due_us;
  m_ran_us = m_scheduler.now_us();
  ++m_frames;
  // Callbacks asked for during this frame wait for the next one.
  auto callbacks = std::move(m_waiting);
  m_waiting.clear();
  auto started = std::chrono::steady_clock::now();
  // A frame run ahead of its time is stamped with the time it runs at, never one still to come.
  double stamp = double(std::min(m_due_us, m_ran_us) - m_origin_us) / 1000.0;
  m_last_failed = false;
  for (auto& [id, callback] : callbacks) {
    // A call that threw gives nothing back.
    if (JSCValue* result = m_js.call_with_number(callback, stamp)) {
      g_object_unref(result);
    } else {
      m_last_failed = true;
    }
    g_object_unref(callback);
  }
  m_last_callbacks_us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  if (m_after_frame) m_after_frame();
  schedule();
}

}  // namespace shell::page_host::runtime
