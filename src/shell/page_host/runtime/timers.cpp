/*
 * Keeps each page timer as a scheduler task plus a held reference to its callback, under an id
 * from an increasing counter. Firing, clearing and destruction each drop both the entry and the
 * reference.
 */
#include "shell/page_host/runtime/timers.h"

#include <algorithm>
#include <cmath>

namespace shell::page_host::runtime {

Timers::~Timers() {
  for (auto& [id, timer] : m_timers) {
    m_scheduler.cancel(timer.task);
    g_object_unref(timer.callback);
  }
}

uint64_t Timers::set(JSCValue* callback, double delay_ms) {
  uint64_t id = m_next++;
  // NaN, infinities and negative delays become 0; a delay of 2.5 ms gives 2500 µs.
  double delay = std::isfinite(delay_ms) ? std::max(0.0, delay_ms) : 0.0;
  auto task = m_scheduler.at(m_scheduler.now_us() + int64_t(delay * 1000), [this, id] { fire(id); });
  m_timers[id] = Timer{task, JSC_VALUE(g_object_ref(callback))};
  return id;
}

void Timers::clear(uint64_t id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  m_scheduler.cancel(it->second.task);
  g_object_unref(it->second.callback);
  m_timers.erase(it);
}

void Timers::fire(uint64_t id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return;
  JSCValue* callback = it->second.callback;
  // Erased before the call, so a callback that clears its own id or sets new timers leaves this
  // entry alone; the local pointer keeps the callback alive until it returns.
  m_timers.erase(it);
  if (JSCValue* result = m_js.call(callback, {})) g_object_unref(result);
  g_object_unref(callback);
}

}  // namespace shell::page_host::runtime
