/*
 * Keeps the simulated host's call log and one optional observer behind a single mutex, and hooks
 * the object runtime's calls into the same log during static initialization.
 */
#include "host/sim/sim_log.h"

#include <mutex>

#include "host/common/objc_classes.h"

namespace host::sim {
namespace {
std::mutex g_mutex;
// A function-local static, so the log is built on first use, even when that use comes from another
// static initializer.
std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}

// The object runtime's calls are recorded with the rest of the simulated host's.
const bool g_runtime_observed = [] {
  runtime::set_observer([](const std::string& call) { record_call(call); });
  return true;
}();
}  // namespace

namespace {
std::function<void(const std::string&)> g_observer;
}  // namespace

void record_call(std::string call) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(g_mutex);
    log().push_back(call);
    // The observer is copied under the lock and called after it is released, so it may read the
    // log or record more calls without deadlocking.
    observer = g_observer;
  }
  if (observer) observer(call);
}

void set_call_observer(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(g_mutex);
  g_observer = std::move(observer);
}

std::vector<std::string> calls() {
  std::lock_guard lock(g_mutex);
  return log();
}

std::vector<std::string> calls_starting_with(const std::string& prefix) {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> out;
  for (const auto& c : log()) {
    // rfind at position 0 is a starts-with test: the prefix "CGEventTapEnable" matches
    // "CGEventTapEnable true".
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

std::size_t count_calls(const std::string& exact) {
  std::lock_guard lock(g_mutex);
  std::size_t n = 0;
  for (const auto& c : log()) n += (c == exact);
  return n;
}

void clear_calls() {
  std::lock_guard lock(g_mutex);
  log().clear();
}

}  // namespace host::sim
