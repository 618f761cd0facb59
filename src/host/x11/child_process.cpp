#include "host/x11/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace host::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// More than any tool here prints; the rest is read and dropped.
constexpr std::size_t kOutputCap = 1 << 20;

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads both pipes to their end; false when the deadline passed first.
bool read_outputs(Pipe& out, Pipe& err, ProcessOutput& output, Clock::time_point deadline) {
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* targets[2] = {&output.standard_output, &output.standard_error};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    int ready = poll(fds, 2, milliseconds_until(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open_count;
      } else if (targets[i]->size() < kOutputCap) {
        targets[i]->append(buffer, std::min<std::size_t>(std::size_t(n), kOutputCap - targets[i]->size()));
      }
    }
  }
  return true;
}

bool wait_for(pid_t pid, int& status, Clock::time_point deadline) {
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

std::optional<ProcessOutput> run_child(const std::string& path, const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit,
                                       const std::vector<std::string>& extra_environment) {
  Pipe out, err;
  if (!out.open() || !err.open()) return std::nullopt;

  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // What is asked for wins over what the user has set (LC_ALL=C over a
  // translated locale): glibc reads the first of two entries of one name.
  auto overridden = [&](const char* entry) {
    std::string_view text(entry);
    std::string_view name = text.substr(0, text.find('='));
    return std::any_of(extra_environment.begin(), extra_environment.end(), [&](const std::string& extra) {
      return extra.size() > name.size() && extra.compare(0, name.size(), name) == 0 && extra[name.size()] == '=';
    });
  };
  for (char** e = environ; e && *e; ++e) {
    if (!overridden(*e)) envp.push_back(*e);
  }
  for (const auto& extra : extra_environment) envp.push_back(const_cast<char*>(extra.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  close(out.write);
  close(err.write);
  out.write = err.write = -1;

  auto deadline = Clock::now() + limit;
  ProcessOutput output;
  int status = 0;
  if (!read_outputs(out, err, output, deadline) || !wait_for(pid, status, deadline)) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  output.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return output;
}

std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace host::x11
