#include <fstream>
#include <string>

#include "host/mach_host.h"
#include "host/x11/proc_stat.h"

namespace host {
namespace {
constexpr host_t kHost = 1;
}  // namespace

host_t mach_host_self() { return kHost; }

kern_return_t host_statistics64(host_t host, host_flavor_t flavor, host_info64_t host_info_out,
                                mach_msg_type_number_t* host_info_out_count) {
  if (host != kHost || flavor != HOST_CPU_LOAD_INFO || !host_info_out || !host_info_out_count ||
      *host_info_out_count < HOST_CPU_LOAD_INFO_COUNT) {
    return KERN_FAILURE;
  }
  std::ifstream in("/proc/stat");
  std::string first_line;
  if (!std::getline(in, first_line)) return KERN_FAILURE;
  auto ticks = x11::cpu_ticks_from_proc_stat(first_line);
  if (!ticks) return KERN_FAILURE;
  auto* info = reinterpret_cast<host_cpu_load_info*>(host_info_out);
  for (int i = 0; i < CPU_STATE_MAX; ++i) info->cpu_ticks[i] = (*ticks)[i];
  *host_info_out_count = HOST_CPU_LOAD_INFO_COUNT;
  return KERN_SUCCESS;
}

}  // namespace host
