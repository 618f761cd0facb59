#include "shell/gtk/cross_thread_tasks.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "shell/gtk/guard.h"

namespace shell::gtk {
namespace {

struct TaskSource {
  GSource source;
  CrossThreadTasks* owner;
};

}  // namespace

CrossThreadTasks::CrossThreadTasks() {
  m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wake < 0) return;
  static GSourceFuncs funcs = {&CrossThreadTasks::prepare, nullptr, &CrossThreadTasks::dispatch, nullptr, nullptr, nullptr};
  m_source = g_source_new(&funcs, sizeof(TaskSource));
  reinterpret_cast<TaskSource*>(m_source)->owner = this;
  g_source_add_unix_fd(m_source, m_wake, G_IO_IN);
  g_source_set_priority(m_source, G_PRIORITY_DEFAULT);
  // GLib takes a source's descriptor out of the poll while the source runs and puts it back after,
  // and each of the two wakes the loop again for nothing: a source that may recurse keeps it.
  g_source_set_can_recurse(m_source, TRUE);
  g_source_attach(m_source, nullptr);
}

CrossThreadTasks::~CrossThreadTasks() {
  if (m_source) {
    g_source_destroy(m_source);
    g_source_unref(m_source);
  }
  if (m_wake >= 0) close(m_wake);
}

bool CrossThreadTasks::post(std::function<void()> task, bool wake) {
  if (!m_source) return false;
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    wake = wake && !std::exchange(m_woken, true);
  }
  if (wake) {
    uint64_t one = 1;
    (void)!write(m_wake, &one, sizeof one);
  }
  return true;
}

// Every time the loop wakes: tasks that were posted without a wake-up are ready then.
gboolean CrossThreadTasks::prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  CrossThreadTasks* self = reinterpret_cast<TaskSource*>(source)->owner;
  std::lock_guard lock(self->m_mutex);
  return !self->m_tasks.empty();
}

gboolean CrossThreadTasks::dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<TaskSource*>(source)->owner->run_all();
  return G_SOURCE_CONTINUE;
}

// The tasks waiting now, in order; a loop run inside one of them goes on with the rest in order.
void CrossThreadTasks::run_all() {
  uint64_t count = 0;
  (void)!read(m_wake, &count, sizeof count);
  {
    std::lock_guard lock(m_mutex);
    for (auto& task : m_tasks) m_running.push_back(std::move(task));
    m_tasks.clear();
    m_woken = false;
  }
  while (!m_running.empty()) {
    auto task = std::move(m_running.front());
    m_running.pop_front();
    guarded([&] { task(); });
  }
}

}  // namespace shell::gtk
