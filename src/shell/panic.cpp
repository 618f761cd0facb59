#include "shell/panic.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace shell {
namespace {

std::mutex g_hook_mutex;
PanicHook g_hook;  // empty means the default reporter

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
  {
    std::lock_guard lock(g_hook_mutex);
    hook = g_hook;
  }
  PanicInfo info{message, t_thread_name};
  if (hook) {
    hook(info);
  } else {
    default_panic_report(info);
  }
  if (t_is_worker) throw WorkerPanic{};
  exit_process(101);
}

}  // namespace shell
