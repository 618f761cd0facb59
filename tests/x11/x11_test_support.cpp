/*
 * Test helpers that start and stop processes, a private X server, a private message bus and a fake
 * D-Bus service, plus a driver for the shell application on its test platform. Processes are
 * started with posix_spawnp using the current environ, so anything set with setenv (DISPLAY and
 * the D-Bus addresses) reaches each child. Xvfb and dbus-daemon each report, through a pipe, the
 * display number or bus address they chose; the parent reads it up to a newline. The fake service
 * runs its own GLib main loop on a thread, and its constructor waits until that loop exists.
 */
#include "x11_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "config/context.h"
#include "config/embedded.h"
#include "host/x11/child_process.h"

// Passed to posix_spawnp so children see the process's current environment, including later setenv
// changes.
extern char** environ;

namespace glimra::x11_testing {
namespace {

// Looks up argv[0] on PATH and returns -1 when the spawn fails. The char pointers stay valid only
// while argv lives, which covers the call.
pid_t spawn(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// Non-positive ids (a failed spawn) are ignored. After SIGTERM it polls up to 200 × 10 ms, about 2
// s, for the exit; then it sends SIGKILL and waits without a limit.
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

// -displayfd makes Xvfb write its chosen display number and a newline to the pipe. For example
// "1\n" gives ":1".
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
  // The parent drops its write end so that a dying Xvfb ends the read with end-of-file instead of
  // the poll timeout.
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
  // Runs as a static initializer, before any test starts.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/glimra-tests/system_bus_socket", 1);
  return true;
}();

}  // namespace

// The child's output and errors go to /dev/null. On a failed spawn m_pid stays -1, so running() is
// false.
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

// Under a time limit: an X tool can wait for ever on a server that does not answer.
bool shell_command(const std::string& command) {
  // system returns 0 only for exit status 0. The command goes through the shell as written, so
  // callers must quote it. Input comes from /dev/null so no tool waits on the test's terminal.
  return std::system(("timeout 30 " + command + " </dev/null").c_str()) == 0;
}

// A failed build throws with its message. One pump after run, then clearing emitted, means take()
// sees only events raised after construction.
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

// It pumps before each check, so the predicate sees the results of queued work, and it checks at
// least once even with a zero limit.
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

namespace glimra::x11_testing {

PrivateBus::PrivateBus() {
  int fds[2];
  // If the pipe fails, m_pid stays -1 and address stays empty.
  if (pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string print = "--print-address=" + std::to_string(fds[1]);
  char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"), const_cast<char*>("--nofork"),
                  const_cast<char*>(print.c_str()), nullptr};
  // m_pid is reset here because its value after a failed spawn is not relied on.
  if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  pollfd p{fds[0], POLLIN, 0};
  char c = 0;
  while (m_pid > 0 && poll(&p, 1, 5000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
  close(fds[0]);
}

PrivateBus::~PrivateBus() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  // Waits for the exit without a time limit.
  waitpid(m_pid, nullptr, 0);
}

FakeService::FakeService(const std::string& address, const std::string& name, const std::string& path,
                         const std::string& introspection_xml, Answer answer)
    : m_answer(std::move(answer)), m_context(g_main_context_new()) {
  // The thread makes m_context its default, so the connection and the registered object dispatch
  // on this thread's loop. m_serving is written before the atomic m_ready is stored, so serving()
  // read after the constructor sees it.
  m_thread = std::thread([=, this] {
    g_main_context_push_thread_default(m_context);
    m_connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (m_connection) {
      // Without this, losing the connection would exit the whole test process.
      g_dbus_connection_set_exit_on_close(m_connection, FALSE);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_xml.c_str(), nullptr);
      static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
      // Only the first interface in the XML is registered, with this object as the callbacks'
      // data.
      bool registered = node && g_dbus_connection_register_object(m_connection, path.c_str(), node->interfaces[0],
                                                                   &vtable, this, nullptr, nullptr) > 0;
      if (node) g_dbus_node_info_unref(node);
      GVariant* reply = g_dbus_connection_call_sync(
          m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
          nullptr);
      guint32 owned = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &owned);
        g_variant_unref(reply);
      }
      // Serving needs both the object registration and a RequestName reply of 1, the bus's
      // primary-owner answer.
      m_serving = registered && owned == 1;
    }
    m_loop = g_main_loop_new(m_context, FALSE);
    m_ready = true;
    g_main_loop_run(m_loop);
    g_main_context_pop_thread_default(m_context);
  });
  while (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

FakeService::~FakeService() {
  // Quits the loop and joins the thread before the connection and context are released.
  g_main_loop_quit(m_loop);
  m_thread.join();
  if (m_connection) {
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
  }
  g_main_loop_unref(m_loop);
  g_main_context_unref(m_context);
}

void FakeService::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<FakeService*>(data);
  // A non-null reply goes to GDBus as the return value. A null one becomes the generic Failed
  // error.
  if (GVariant* reply = self->m_answer(method, parameters)) {
    g_dbus_method_invocation_return_value(invocation, reply);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "no answer");
  }
}

std::string temporary_folder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp fills in the XXXXXX in place. On failure the caller gets "/tmp" itself.
  return mkdtemp(pattern.data()) ? pattern : "/tmp";
}

bool start_gtk_for_web_views() {
  for (const char* place : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    // Each variable gets a separate new folder.
    setenv(place, temporary_folder("glimra-web-test").c_str(), 1);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  // False when GTK cannot open the display, so DISPLAY must already point at the private server.
  return gtk_init_check(nullptr, nullptr);
}

}  // namespace glimra::x11_testing
