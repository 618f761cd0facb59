/*
 * Starts threads with pthreads so that a body's panic or exception never leaves its thread:
 * run_guarded catches it, makes sure it was reported through panic, and returns false.
 * spawn_thread hands a detached thread a heap ThreadStart that the thread frees when it ends,
 * unless a test hook replaces the start. run_on_thread_with_stack keeps ThreadStart on the
 * caller's stack and joins before reading panicked.
 */
#include "shell/thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "shell/panic.h"

namespace shell {
namespace {

struct ThreadStart {
  std::function<void()> body;
  bool panicked = false;
};

// Runs a thread body so that nothing escapes it: a panic has reported itself
// already, and an exception is reported through the panic hook.
bool run_guarded(const std::function<void()>& body) {
  mark_worker_thread("<unnamed>");
  try {
    body();
    return true;
  } catch (const WorkerPanic&) {
    return false;
  } catch (const std::exception& e) {
    try {
      // Any WorkerPanic that panic throws here is swallowed, so reporting ends the body instead of
      // escaping the thread.
      panic(e.what());
    } catch (const WorkerPanic&) {
    }
    return false;
  } catch (...) {
    try {
      panic("a thread ended with an unknown exception");
    } catch (const WorkerPanic&) {
    }
    return false;
  }
}

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  start->panicked = !run_guarded(start->body);
  return nullptr;
}

void* detached_main(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  run_guarded(start->body);
  return nullptr;
}

std::string os_error(int code) { return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")"; }

}  // namespace

namespace {
SpawnHook g_spawn_hook;
}

void set_spawn_hook_for_tests(SpawnHook hook) { g_spawn_hook = std::move(hook); }

Result<void> spawn_thread(std::function<void()> body) {
  if (g_spawn_hook) return g_spawn_hook(std::move(body));
  auto* start = new ThreadStart{std::move(body)};
  pthread_t thread;
  int rc = pthread_create(&thread, nullptr, detached_main, start);
  if (rc != 0) {
    // The thread never started, so start is still ours to free.
    delete start;
    return error("failed to spawn thread: " + os_error(rc));
  }
  pthread_detach(thread);
  return ok();
}

Result<bool> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  ThreadStart start{std::move(body)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // The thread is created only when the stack size was accepted; either failure yields the same
  // error form.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return error(os_error(rc));
  // Joining before return keeps the stack-held ThreadStart alive for the whole run.
  pthread_join(thread, nullptr);
  return !start.panicked;
}

}  // namespace shell
