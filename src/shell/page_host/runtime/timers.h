#pragma once

#include <cstdint>
#include <map>

#include "shell/page_host/runtime/js_context.h"
#include "shell/page_host/runtime/scheduler.h"

namespace shell::page_host::runtime {

// setTimeout and clearTimeout: each timer holds its callback until it runs or
// is cleared.
class Timers {
 public:
  Timers(Scheduler& scheduler, JsContext& js) : m_scheduler(scheduler), m_js(js) {}
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // The id the page clears it by (never 0, as in a browser).
  uint64_t set(JSCValue* callback, double delay_ms);
  void clear(uint64_t id);
  std::size_t pending() const { return m_timers.size(); }

 private:
  struct Timer {
    Scheduler::TaskId task;
    JSCValue* callback;
  };
  void fire(uint64_t id);

  Scheduler& m_scheduler;
  JsContext& m_js;
  std::map<uint64_t, Timer> m_timers;
  uint64_t m_next = 1;
};

}  // namespace shell::page_host::runtime
