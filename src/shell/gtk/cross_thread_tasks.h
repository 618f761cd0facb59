#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace shell::gtk {

// Tasks that other threads hand to the main loop, run there in the order they came. The pointer
// tracker hands one over 60 times a second. A GLib idle source wakes the main thread from inside
// the main context's lock, so the woken thread often waits on that lock for the poster at once
// (a second sleep and wake-up each time); here the poster lets go of the queue before it wakes the
// main thread, and the main thread takes each batch of tasks in one wake-up.
class CrossThreadTasks {
 public:
  CrossThreadTasks();  // on the default main context
  ~CrossThreadTasks();
  CrossThreadTasks(const CrossThreadTasks&) = delete;
  CrossThreadTasks& operator=(const CrossThreadTasks&) = delete;

  // False when the wake-up cannot be made (no descriptor): the caller posts another way. A task
  // posted without a wake-up runs when the loop next wakes for anything else (or for a later task
  // that wakes it), after those posted before it.
  bool post(std::function<void()> task, bool wake = true);

 private:
  static gboolean prepare(GSource* source, gint* timeout);
  static gboolean dispatch(GSource* source, GSourceFunc, gpointer);
  void run_all();

  int m_wake = -1;  // an eventfd: readable while tasks wait
  GSource* m_source = nullptr;
  std::mutex m_mutex;
  std::deque<std::function<void()>> m_tasks;
  bool m_woken = false;  // a wake-up is written and not yet read
  std::deque<std::function<void()>> m_running;  // taken from the queue, not run yet: the loop's thread only
};

}  // namespace shell::gtk
