/*
 * Keeps timed tasks in a map keyed by id and idle tasks in a deque, with a clock that moves only
 * through advance_to or advance_ms. advance_to first drains the idle tasks. It then keeps running
 * the earliest timed task due by the target, setting the clock to that task's due time and
 * draining idle tasks after each run. On equal due times the lowest id runs first, because the map
 * iterates in id order and only a strictly earlier time replaces the pick.
 */
#pragma once

#include <deque>
#include <map>
#include <utility>

#include "shell/page_host/runtime/scheduler.h"

namespace test {

// A scheduler whose clock moves only when the test says: tasks run in the
// order of their due time, idle tasks first.
class ManualScheduler : public shell::page_host::runtime::Scheduler {
 public:
  explicit ManualScheduler(int64_t start_us = 1'000'000) : m_now(start_us) {}

  int64_t now_us() const override { return m_now; }
  TaskId at(int64_t due_us, std::function<void()> task) override {
    TaskId id = m_next++;
    m_tasks.emplace(id, std::make_pair(due_us, std::move(task)));
    return id;
  }
  void cancel(TaskId id) override { m_tasks.erase(id); }
  void soon(std::function<void()> task) override { m_soon.push_back(std::move(task)); }

  void run_soon() {
    while (!m_soon.empty()) {
      auto task = std::move(m_soon.front());
      m_soon.pop_front();
      task();
    }
  }
  void advance_to(int64_t until_us) {
    run_soon();
    for (;;) {
      auto next = m_tasks.end();
      for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->second.first <= until_us && (next == m_tasks.end() || it->second.first < next->second.first)) next = it;
      }
      if (next == m_tasks.end()) break;
      // max keeps the clock from going back when a task was scheduled for a time already past.
      m_now = std::max(m_now, next->second.first);
      auto task = std::move(next->second.second);
      m_tasks.erase(next);
      task();
      run_soon();
    }
    m_now = std::max(m_now, until_us);
  }
  void advance_ms(double ms) { advance_to(m_now + int64_t(ms * 1000)); }
  std::size_t waiting() const { return m_tasks.size(); }
  std::size_t idle_waiting() const { return m_soon.size(); }

 private:
  int64_t m_now;
  TaskId m_next = 1;
  std::map<TaskId, std::pair<int64_t, std::function<void()>>> m_tasks;
  std::deque<std::function<void()>> m_soon;
};

}  // namespace test
