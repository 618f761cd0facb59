// Tasks handed to the main loop by other threads: each runs once, on the loop's thread, in the
// order each thread handed them over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "shell/gtk/cross_thread_tasks.h"

namespace {

TEST(CrossThreadTasks, TasksFromOtherThreadsRunOnTheLoopOnceEachInTheirOrder) {
  shell::gtk::CrossThreadTasks tasks;
  constexpr int kThreads = 3, kEach = 2000;
  const auto loop_thread = std::this_thread::get_id();
  std::map<int, std::vector<int>> ran;  // touched on the loop's thread only
  std::atomic<bool> elsewhere{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(tasks.post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) elsewhere = true;
          ran[t].push_back(i);
        }));
      }
    });
  }
  auto count = [&] {
    std::size_t n = 0;
    for (auto& [t, list] : ran) n += list.size();
    return n;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count() < std::size_t(kThreads * kEach) && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  for (auto& poster : posters) poster.join();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(elsewhere);
  ASSERT_EQ(count(), std::size_t(kThreads * kEach));
  for (auto& [t, list] : ran) {
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(list[std::size_t(i)], i) << "thread " << t;
  }
  // Nothing left to wake the loop for.
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

}  // namespace
