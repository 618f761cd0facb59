#include "shell/panic.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace shell {
namespace {

std::mutex g_hook_mutex;
PanicHook g_hook;  // empty means the default reporter
FatalNotice g_notice;

thread_local bool t_is_worker = false;
thread_local std::string t_thread_name = "main";

}  // namespace

void default_panic_report(const PanicInfo& info) {
  std::string text = "thread '" + info.thread + "' panicked:\n" + info.message + "\n";
  // One write, so that reports of two threads do not interleave.
  ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
  (void)written;
}

PanicHook take_panic_hook() {
  std::lock_guard lock(g_hook_mutex);
  PanicHook taken = g_hook ? std::move(g_hook) : PanicHook(default_panic_report);
  g_hook = nullptr;
  return taken;
}

void set_panic_hook(PanicHook hook) {
  std::lock_guard lock(g_hook_mutex);
  g_hook = std::move(hook);
}

void set_fatal_notice(FatalNotice notice) {
  std::lock_guard lock(g_hook_mutex);
  g_notice = std::move(notice);
}

void mark_worker_thread(std::string name) {
  t_is_worker = true;
  t_thread_name = std::move(name);
}

void exit_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

void panic(const std::string& message) {
  PanicHook hook;
  FatalNotice notice;
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
    notice = g_notice;
  }
  PanicInfo info{message, t_thread_name};
  if (hook) {
    hook(info);
  } else {
    default_panic_report(info);
  }
  if (t_is_worker) throw WorkerPanic{};
  if (notice) {
    try {
      notice(message);
    } catch (...) {
      // The report is written; the process ends as it would without a notice.
    }
  }
  exit_process(101);
}

}  // namespace shell
