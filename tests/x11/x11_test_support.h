#pragma once

// Support for the X11 host layer's tests: a private X server for the tests
// that need a live display (they skip without Xvfb), child processes the
// tests start and end, and a running shell application on the test backend.
#include <sys/types.h>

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

}  // namespace glimra::x11_testing

#define GLIMRA_REQUIRE_DISPLAY()                                           \
  do {                                                                     \
    if (!glimra::x11_testing::private_display()) GTEST_SKIP() << "no Xvfb"; \
  } while (0)
