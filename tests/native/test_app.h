#pragma once

// A running Glimra against the test shell and the simulated host: the real
// configuration, setup and handlers, with worker threads captured instead of
// started, so that a test decides what runs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/context.h"
#include "config/embedded.h"
#include "host/core_graphics.h"
#include "host/sim/sim_cursor.h"
#include "host/sim/sim_log.h"
#include "host/sim/sim_window.h"
#include "lib/app_state.h"
#include "lib/run.h"
#include "shell/test/test_platform.h"
#include "shell/thread.h"

namespace glimra::testing {

inline shell::Context real_context() { return build_generated_context(embedded_pages()); }

class TestApp {
 public:
  // Builds and runs the application; setup runs inside run (the test backend
  // returns once the windows exist and setup has finished).
  explicit TestApp(shell::Context context = real_context(), bool start = true) {
    host::sim::clear_calls();
    host::sim::reset_cursor();
    host::sim::reset_windows();
    shell::set_spawn_hook_for_tests([this](std::function<void()> body) -> shell::Result<void> {
      if (fail_spawn_at >= 0 && int(spawned.size()) == fail_spawn_at) {
        return shell::error("failed to spawn thread: Resource temporarily unavailable (os error 11)");
      }
      spawned.push_back(std::move(body));
      return shell::ok();
    });
    state = std::make_shared<AppState>();
    auto built = configure_application(state).build(std::move(context));
    if (!built) throw std::runtime_error(built.error().message);
    app = std::make_unique<shell::App>(std::move(built).value());
    platform = shell::testing::TestPlatform::current();
    if (start) run();
  }

  ~TestApp() { shell::set_spawn_hook_for_tests(nullptr); }

  void run() {
    app->run(on_run_event);
    platform->pump();
  }

  shell::AppHandle handle() const { return app->handle(); }

  // A command call as a page makes it; returns the settle script the page got.
  std::string invoke(const std::string& window, const std::string& command, const std::string& args_json = "{}") {
    std::string message = R"({"kind":"invoke","id":)" + std::to_string(++m_next_id) + R"(,"cmd":")" + command +
                          R"(","args":)" + args_json + "}";
    auto before = platform->scripts[window].size();
    platform->page_message(window, message);
    platform->pump();
    auto& scripts = platform->scripts[window];
    for (auto i = before; i < scripts.size(); ++i) {
      if (scripts[i].find("__settle(" + std::to_string(m_next_id) + ",") != std::string::npos) return scripts[i];
    }
    return "";
  }

  int show_calls() const { return int(host::sim::count_calls("CGDisplayShowCursor 1")); }
  int hide_calls() const { return int(host::sim::count_calls("CGDisplayHideCursor 1")); }

  std::unique_ptr<shell::App> app;
  std::shared_ptr<AppState> state;
  shell::testing::TestPlatform* platform = nullptr;
  std::vector<std::function<void()>> spawned;
  int fail_spawn_at = -1;

 private:
  int m_next_id = 0;
};

}  // namespace glimra::testing
