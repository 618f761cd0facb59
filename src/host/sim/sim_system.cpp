/*
 * Simulates processor tick counters and command-line tools from tables a test fills.
 * host_statistics64 copies the configured ticks, and run_process looks up the joined command line.
 * A command line marked hanging blocks until its time bound or a release, then counts as cut off.
 */
#include "host/sim/sim_system.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "host/mach_host.h"
#include "host/sim/sim_log.h"

namespace host {
namespace {

constexpr host_t kSimHost = 0x103;

std::mutex g_mutex;
std::optional<std::array<uint32_t, 4>> g_ticks;
std::map<std::string, ProcessOutput> g_tools;
std::set<std::string> g_hanging;
std::condition_variable g_released;
uint64_t g_release_generation = 0;

}  // namespace

host_t mach_host_self() { return kSimHost; }

kern_return_t host_statistics64(host_t host, host_flavor_t flavor, host_info64_t host_info_out,
                                mach_msg_type_number_t* host_info_out_count) {
  sim::record_call("host_statistics64 " + std::to_string(flavor) + " " +
                   std::to_string(host_info_out_count ? *host_info_out_count : 0));
  std::lock_guard lock(g_mutex);
  // A count below 4 fails, as does having no ticks set; on success the count is written back as 4.
  if (host != kSimHost || flavor != HOST_CPU_LOAD_INFO || !host_info_out || !host_info_out_count ||
      *host_info_out_count < HOST_CPU_LOAD_INFO_COUNT || !g_ticks) {
    return KERN_FAILURE;
  }
  auto* info = reinterpret_cast<host_cpu_load_info*>(host_info_out);
  for (int i = 0; i < CPU_STATE_MAX; ++i) info->cpu_ticks[i] = (*g_ticks)[i];
  *host_info_out_count = HOST_CPU_LOAD_INFO_COUNT;
  return KERN_SUCCESS;
}

std::optional<ProcessOutput> run_process(const std::string& path, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit) {
  std::string command_line = path;
  // The lookup key is the path and arguments joined by spaces: "/usr/bin/tool -a" for the path
  // "/usr/bin/tool" and the argument "-a".
  for (const auto& argument : arguments) command_line += " " + argument;
  sim::record_call("run " + command_line + " (limit " + std::to_string(limit.count()) + " ms)");
  std::unique_lock lock(g_mutex);
  if (g_hanging.count(command_line)) {
    uint64_t generation = g_release_generation;
    // Waits on the generation it saw, so only a release made after this run started ends it early,
    // and spurious wakeups do not.
    g_released.wait_for(lock, limit, [generation] { return g_release_generation != generation; });
    // The lock is dropped before recording, because a call observer runs on this thread and may
    // call this file's setters.
    lock.unlock();
    sim::record_call("cut off " + command_line);
    return std::nullopt;
  }
  auto it = g_tools.find(command_line);
  // An unknown command line counts as a program that cannot be started.
  if (it == g_tools.end()) return std::nullopt;
  return it->second;
}

namespace sim {

void set_cpu_ticks(std::optional<std::array<uint32_t, 4>> ticks) {
  std::lock_guard lock(g_mutex);
  g_ticks = ticks;
}

void set_tool_output(const std::string& command_line, std::optional<ProcessOutput> output) {
  std::lock_guard lock(g_mutex);
  // Setting an answer clears any hanging mark, so later runs give the new output.
  g_hanging.erase(command_line);
  if (output) {
    g_tools[command_line] = *output;
  } else {
    g_tools.erase(command_line);
  }
}

void set_tool_stdout(const std::string& command_line, const std::string& standard_output) {
  set_tool_output(command_line, ProcessOutput{standard_output, "", 0});
}

void set_tool_hangs(const std::string& command_line) {
  std::lock_guard lock(g_mutex);
  g_tools.erase(command_line);
  g_hanging.insert(command_line);
}

void release_hanging_tools() {
  {
    std::lock_guard lock(g_mutex);
    ++g_release_generation;
  }
  g_released.notify_all();
}

void reset_system() {
  {
    std::lock_guard lock(g_mutex);
    g_ticks.reset();
    g_tools.clear();
    g_hanging.clear();
  }
  release_hanging_tools();
}

}  // namespace sim
}  // namespace host
