#include "x11_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "config/context.h"
#include "config/embedded.h"
#include "host/x11/child_process.h"

extern char** environ;

namespace glimra::x11_testing {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

std::optional<std::string> start_xvfb() {
  if (!host::x11::find_on_path("Xvfb")) return std::nullopt;
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // -terminate: the server ends when its last client, this process, has gone;
  // ending it while the tap's thread still reads it would end us first.
  pid_t pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                     "-terminate"},
                    &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (pid > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return std::nullopt;
  return ":" + number;
}

// No test reaches the machine's own system bus: without one the power
// calls fail as they should, and the logind tests bring their own bus.
const bool g_no_system_bus = [] {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/glimra-tests/system_bus_socket", 1);
  return true;
}();

}  // namespace

Child::Child(std::vector<std::string> argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  m_pid = spawn(argv, &actions);
  posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() { end(m_pid); }

std::optional<std::string> private_display() {
  // Never the caller's own display: these tests type, click and change the layout.
  static std::optional<std::string> display = []() -> std::optional<std::string> {
    auto started = start_xvfb();
    if (!started) return std::nullopt;
    setenv("DISPLAY", started->c_str(), 1);
    // Held for the life of the process, so that the server lasts as long.
    if (!XOpenDisplay(started->c_str())) return std::nullopt;
    return started;
  }();
  return display;
}

bool shell_command(const std::string& command) { return std::system(command.c_str()) == 0; }

ShellApp::ShellApp() : state(std::make_shared<AppState>()) {
  shell::Builder builder;
  builder.manage(state);
  auto built = builder.build(build_generated_context(embedded_pages()));
  if (!built) throw std::runtime_error(built.error().message);
  m_app = std::make_unique<shell::App>(std::move(built).value());
  m_platform = shell::testing::TestPlatform::current();
  m_app->run([](const shell::AppHandle&, const shell::RunEvent&) {});
  m_platform->pump();
  m_platform->emitted.clear();
}

bool ShellApp::wait_for(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    m_platform->pump();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> ShellApp::take(const std::string& event) { return m_platform->take_emitted(event); }

}  // namespace glimra::x11_testing
