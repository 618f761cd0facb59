/*
 * Keeps the pointer hidden only while the main loop keeps ticking, using one X connection of its
 * own. The constructor, run once by instance(), checks XFixes, schedules on_tick on GLib's default
 * main context and starts a detached thread running watch(). on_tick stamps m_last_tick and clears
 * a stall, and watch() sets m_stalled once a second passes without a tick. All state sits under
 * m_mutex, and set_wanted, on_tick and watch() all end in apply_locked.
 */
#include "host/x11/pointer_watchdog.h"

#include <X11/extensions/Xfixes.h>
#include <glib-unix.h>
#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "host/x11/x_display.h"

namespace host::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// The main loop ticks four times a second; four missed ticks are a stall.
constexpr auto kTickInterval = std::chrono::milliseconds(250);
constexpr auto kStallAfter = std::chrono::milliseconds(1000);

class PointerWatchdog {
 public:
  static PointerWatchdog& instance() {
    // Never deleted, since the detached thread keeps using this object until the process ends.
    static PointerWatchdog* watchdog = new PointerWatchdog();  // lives as long as its thread
    return *watchdog;
  }

  void set_wanted(bool hidden) {
    std::lock_guard lock(m_mutex);
    m_wanted = hidden;
    apply_locked();
  }

 private:
  PointerWatchdog() : m_last_tick(Clock::now()) {
    shared_display();  // Xlib is initialised for threads before any other connection opens
    m_display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    // Without XFixes nothing can be hidden, so the connection is dropped.
    if (m_display && !XFixesQueryExtension(m_display, &event_base, &error_base)) {
      XCloseDisplay(m_display);
      m_display = nullptr;
    }
    // With no display, no timer or thread starts; set_wanted still records the wish, and
    // apply_locked returns early.
    if (!m_display) return;
    g_timeout_add(guint(kTickInterval.count()), on_tick, this);
    install_test_stall();
    std::thread([this] { watch(); }).detach();
  }

  static gboolean on_tick(gpointer data) {
    auto* self = static_cast<PointerWatchdog*>(data);
    std::lock_guard lock(self->m_mutex);
    self->m_last_tick = Clock::now();
    if (self->m_stalled) {
      self->m_stalled = false;
      self->apply_locked();
    }
    return G_SOURCE_CONTINUE;
  }

  void watch() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      // Example: the last tick was at 10.0 s, so the deadline is 11.0 s; at 11.0 s or later this
      // counts as a stall.
      auto deadline = m_last_tick + kStallAfter;
      if (Clock::now() >= deadline) {
        if (!m_stalled) {
          m_stalled = true;
          apply_locked();
        }
        // Asleep until the main loop ticks again.
        m_tick.wait_for(lock, kTickInterval, [this, deadline] { return m_last_tick + kStallAfter > deadline; });
      } else {
        // Only a new tick pushes the deadline, so each wake recomputes it from m_last_tick.
        m_tick.wait_until(lock, deadline);
      }
    }
  }

  void apply_locked() {
    // Wanted but stalled gives hide=false, so the pointer is shown. Comparing with m_applied keeps
    // repeated calls from sending X requests.
    bool hide = m_wanted && !m_stalled;
    if (!m_display || hide == m_applied) return;
    if (hide) {
      XFixesHideCursor(m_display, DefaultRootWindow(m_display));
    } else {
      XFixesShowCursor(m_display, DefaultRootWindow(m_display));
    }
    XFlush(m_display);
    m_applied = hide;
  }

  static void install_test_stall() {
    const char* stall = std::getenv("GLIMRA_TEST_STALL_MAIN_MS");
    if (!stall || !*stall) return;
    // Kept static so the captureless lambda can read it. A non-numeric value parses to 0.
    static const guint stall_ms = guint(std::strtoul(stall, nullptr, 10));
    // The handler runs on the default main context, so its sleep blocks that loop's ticks.
    g_unix_signal_add(SIGUSR2, +[](gpointer) -> gboolean {
      g_usleep(gulong(stall_ms) * 1000);
      return G_SOURCE_CONTINUE;
    }, nullptr);
  }

  std::mutex m_mutex;
  std::condition_variable m_tick;
  Display* m_display = nullptr;
  Clock::time_point m_last_tick;
  bool m_wanted = false;
  bool m_stalled = false;
  bool m_applied = false;
};

}  // namespace

void set_pointer_hidden(bool hidden) { PointerWatchdog::instance().set_wanted(hidden); }

}  // namespace host::x11
