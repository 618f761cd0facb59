/*
 * Finds the web-view helper executable and starts it as a child joined to this process by a Unix
 * socket pair, whose helper end sits at a fixed descriptor named on the helper's command line.
 * start builds the argument list and environment, spawns through a GSubprocessLauncher and wraps
 * the program's end of the socket in a MessageLink. The destructor drops that link and then sends
 * the helper SIGTERM.
 */
#include "shell/gtk/web_view_process.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace shell::gtk {
namespace {

constexpr const char* kHelperName = "glimra-web-view";
// Relative to the program's own folder, in order.
constexpr const char* kHelperPlaces[] = {".", "../libexec/glimra"};
// The helper's end of the link, as it sees it.
constexpr int kHelperLinkFd = 3;

}  // namespace

Result<std::string> web_view_helper_path() {
  std::error_code failure;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
  if (failure) return error("the program's own path cannot be read: " + failure.message());
  for (const char* place : kHelperPlaces) {
    // Each place is tried in array order and the first executable file wins: a program at
    // /x/bin/glimra looks for /x/bin/glimra-web-view, then /x/libexec/glimra/glimra-web-view.
    std::filesystem::path candidate = (self.parent_path() / place / kHelperName).lexically_normal();
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return error(std::string(kHelperName) + " is missing beside " + self.string());
}

Result<std::unique_ptr<WebViewProcess>> WebViewProcess::start(const std::vector<std::string>& arguments,
                                                              std::function<void(const Message&)> on_message,
                                                              std::function<void()> on_ended,
                                                              const std::string& startup_id) {
  auto path = web_view_helper_path();
  if (!path) return path.error();
  int ends[2];
  // Both ends close on exec, so only the descriptor handed over at kHelperLinkFd reaches the
  // helper.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return error(std::string("no socket for the web-view helper: ") + g_strerror(errno));
  }
  std::string link_fd = std::to_string(kHelperLinkFd);
  // These pointers borrow from path and link_fd, which stay alive until the spawn below.
  std::vector<const char*> argv{path.value().c_str(), "--link-fd", link_fd.c_str()};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  // The launcher takes ownership of the helper's end, so it is not closed here, even when the
  // spawn fails.
  g_subprocess_launcher_take_fd(launcher, ends[1], kHelperLinkFd);
  // An empty id removes DESKTOP_STARTUP_ID, so the program's own value is not passed on.
  if (startup_id.empty()) {
    g_subprocess_launcher_unsetenv(launcher, "DESKTOP_STARTUP_ID");
  } else {
    g_subprocess_launcher_setenv(launcher, "DESKTOP_STARTUP_ID", startup_id.c_str(), TRUE);
  }
  GError* failure = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &failure);
  g_object_unref(launcher);
  if (!process) {
    std::string why = failure ? failure->message : "unknown error";
    g_clear_error(&failure);
    close(ends[0]);
    return error("the web-view helper cannot start: " + why);
  }
  std::unique_ptr<WebViewProcess> started(new WebViewProcess());
  started->m_process = process;
  started->m_link = std::make_unique<MessageLink>(ends[0], std::move(on_message), std::move(on_ended));
  return started;
}

WebViewProcess::~WebViewProcess() {
  m_link.reset();
  // GLib reaps the process when it ends, with or without this object.
  if (m_process) {
    g_subprocess_send_signal(m_process, SIGTERM);
    g_object_unref(m_process);
  }
}

}  // namespace shell::gtk
