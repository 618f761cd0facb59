#pragma once

#include <cstdint>
#include <functional>

namespace shell::page_host::runtime {

// Time and wake-ups for the hosted page: the GLib main loop's in the program,
// a hand-driven one in tests. Every task runs on the main thread, outside the
// call that scheduled it.
class Scheduler {
 public:
  using TaskId = uint64_t;
  virtual ~Scheduler() = default;
  // The monotonic clock, in microseconds.
  virtual int64_t now_us() const = 0;
  // Runs task once when the clock reaches due_us.
  virtual TaskId at(int64_t due_us, std::function<void()> task) = 0;
  // A task already run or cancelled is ignored.
  virtual void cancel(TaskId id) = 0;
  // Runs task as soon as the loop is idle, in the order asked.
  virtual void soon(std::function<void()> task) = 0;
};

}  // namespace shell::page_host::runtime
