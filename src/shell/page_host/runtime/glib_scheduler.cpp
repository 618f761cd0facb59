/*
 * Implements the scheduler on GLib's default main context. Each timed task becomes a custom source
 * with a ready time, and its callback data, a Pending, owns the task until GLib's destroy notify
 * deletes it. m_sources maps task ids to attached source ids, so cancel and the destructor can
 * remove them. Idle tasks hold only a weak view of m_alive and skip their task once the scheduler
 * is gone or marked dead.
 */
#include "shell/page_host/runtime/glib_scheduler.h"

#include <glib.h>

#include "shell/gtk/guard.h"

namespace shell::page_host::runtime {

struct GLibScheduler::Pending {
  GLibScheduler* owner;
  TaskId id;
  std::function<void()> task;
};

GLibScheduler::~GLibScheduler() {
  *m_alive = false;
  // Removing each source makes GLib delete its Pending, so no timed task runs with a dangling
  // owner.
  for (auto& [id, source] : m_sources) g_source_remove(source);
}

int64_t GLibScheduler::now_us() const { return g_get_monotonic_time(); }

int GLibScheduler::dispatch(void* data) {
  auto* pending = static_cast<Pending*>(data);
  // The entry goes before the task runs, so a task that cancels its own id finds nothing to
  // remove.
  pending->owner->m_sources.erase(pending->id);
  gtk::guarded([&] { pending->task(); });
  return G_SOURCE_REMOVE;
}

Scheduler::TaskId GLibScheduler::at(int64_t due_us, std::function<void()> task) {
  TaskId id = m_next++;
  // A source whose only readiness is its ready time: microsecond wake-ups,
  // where g_timeout_add rounds to milliseconds.
  static GSourceFuncs ready_time_funcs = {
      nullptr, nullptr,
      [](GSource*, GSourceFunc callback, gpointer data) -> gboolean { return callback(data); },
      nullptr, nullptr, nullptr};
  GSource* source = g_source_new(&ready_time_funcs, sizeof(GSource));
  g_source_set_ready_time(source, due_us);
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, dispatch, new Pending{this, id, std::move(task)},
                        [](gpointer data) { delete static_cast<Pending*>(data); });
  m_sources[id] = g_source_attach(source, nullptr);
  // Attaching gave the context its own reference; this drops the local one, so the source lives
  // until it fires or is removed.
  g_source_unref(source);
  return id;
}

void GLibScheduler::cancel(TaskId id) {
  auto it = m_sources.find(id);
  if (it == m_sources.end()) return;
  g_source_remove(it->second);
  m_sources.erase(it);
}

void GLibScheduler::soon(std::function<void()> task) {
  struct Idle {
    std::weak_ptr<bool> alive;
    std::function<void()> task;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* idle = static_cast<Idle*>(data);
        if (auto alive = idle->alive.lock(); alive && *alive) gtk::guarded([&] { idle->task(); });
        return G_SOURCE_REMOVE;
      },
      new Idle{m_alive, std::move(task)}, [](gpointer data) { delete static_cast<Idle*>(data); });
}

}  // namespace shell::page_host::runtime
