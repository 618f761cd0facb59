#pragma once

#include <map>
#include <memory>

#include "shell/page_host/runtime/scheduler.h"

namespace shell::page_host::runtime {

// Timers as GLib sources with a ready time on the monotonic clock, so that a
// frame is woken to the microsecond and nothing polls in between.
class GLibScheduler : public Scheduler {
 public:
  GLibScheduler() = default;
  ~GLibScheduler() override;
  GLibScheduler(const GLibScheduler&) = delete;
  GLibScheduler& operator=(const GLibScheduler&) = delete;

  int64_t now_us() const override;
  TaskId at(int64_t due_us, std::function<void()> task) override;
  void cancel(TaskId id) override;
  void soon(std::function<void()> task) override;

 private:
  struct Pending;
  static int dispatch(void* data);

  TaskId m_next = 1;
  std::map<TaskId, unsigned> m_sources;
  // Idle tasks outlive nothing: once the scheduler is gone they do not run.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace shell::page_host::runtime
