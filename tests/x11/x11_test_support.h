#pragma once

// Support for the X11 host layer's tests: a private X server for the tests
// that need a live display (they skip without Xvfb), child processes the
// tests start and end, and a running shell application on the test backend.
#include <gio/gio.h>
#include <sys/types.h>

#include <atomic>
#include <thread>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/app_state.h"
#include "shell/app.h"
#include "shell/test/test_platform.h"

namespace glimra::x11_testing {

// A process this test started; ended by its id when the object goes.
class Child {
 public:
  explicit Child(std::vector<std::string> argv);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool running() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

// A message bus of our own (dbus-daemon), ended with the object; address is
// empty when none could be started.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  std::string address;

 private:
  pid_t m_pid = -1;
};

// One D-Bus object of a service owned on a bus, served on a thread of its
// own; each method call is answered by `answer` (null: an error reply).
class FakeService {
 public:
  using Answer = std::function<GVariant*(const std::string& method, GVariant* parameters)>;
  FakeService(const std::string& address, const std::string& name, const std::string& path,
              const std::string& introspection_xml, Answer answer);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;
  bool serving() const { return m_serving; }

 private:
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
  Answer m_answer;
  GMainContext* m_context;
  GMainLoop* m_loop = nullptr;
  GDBusConnection* m_connection = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_ready{false};
  bool m_serving = false;
};

// The private X server's display name (":N"), started on first use and set
// as DISPLAY for the process and its children; none without Xvfb.
std::optional<std::string> private_display();

// Runs a command line through /bin/sh; true when it exits with 0.
bool shell_command(const std::string& command);

// The application against the test shell: real configuration, no setup hook.
class ShellApp {
 public:
  ShellApp();
  shell::AppHandle handle() const { return m_app->handle(); }
  // Pumps the main-thread queue until pred holds or the time is up.
  bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Payloads of this event since the last take, pumping first.
  std::vector<std::string> take(const std::string& event);
  std::shared_ptr<AppState> state;

 private:
  std::unique_ptr<shell::App> m_app;
  shell::testing::TestPlatform* m_platform = nullptr;
};

// A new folder under /tmp whose name begins with `prefix`.
std::string temporary_folder(const std::string& prefix);

// GTK started for web views on the private display, with data, cache and runtime folders of the
// test's own and no session bus: GIO would launch one on the private display, and the
// accessibility bus with it, both outliving the test and keeping its X server alive.
bool start_gtk_for_web_views();

}  // namespace glimra::x11_testing

#define GLIMRA_REQUIRE_DISPLAY()                                           \
  do {                                                                     \
    if (!glimra::x11_testing::private_display()) GTEST_SKIP() << "no Xvfb"; \
  } while (0)
