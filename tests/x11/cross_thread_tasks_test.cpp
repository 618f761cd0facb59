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

// The loop sleeps through a task posted without a wake-up; the next task posted with one wakes it,
// and the two run in the order they were posted.
TEST(CrossThreadTasks, ATaskPostedWithoutAWakeUpWaitsForTheNextOne) {
  using Clock = std::chrono::steady_clock;
  shell::gtk::CrossThreadTasks tasks;
  const auto start = Clock::now();
  std::vector<std::pair<char, Clock::duration>> ran;  // on the loop's thread only
  // Nothing else wakes the loop before this, long after both posts.
  guint fallback = g_timeout_add_seconds(20, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the loop is asleep by now
    tasks.post([&] { ran.emplace_back('u', Clock::now() - start); }, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tasks.post([&] { ran.emplace_back('h', Clock::now() - start); });
  });
  while (ran.size() < 2 && Clock::now() - start < std::chrono::seconds(30)) g_main_context_iteration(nullptr, TRUE);
  poster.join();
  g_source_remove(fallback);
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].first, 'u');
  EXPECT_EQ(ran[1].first, 'h');
  // Not woken when it was posted, a second in: only with the second task, half a second later.
  EXPECT_GE(ran[0].second, std::chrono::milliseconds(1400));
  EXPECT_LT(ran[1].second, std::chrono::seconds(15));
}

}  // namespace
