/*
 * Declares the Mach call that fills a host_cpu_load_info with tick counts per processor state,
 * indexed by the CPU_STATE constants.
 */
#pragma once

// Mach host statistics: the processors' load ticks, summed over all of them.
#include <cstdint>

#include "host/mach_types.h"

namespace host {

using host_t = uint32_t;
using host_flavor_t = int;
using host_info64_t = integer_t*;
using mach_msg_type_number_t = natural_t;

inline constexpr host_flavor_t HOST_CPU_LOAD_INFO = 3;
inline constexpr int CPU_STATE_USER = 0;
inline constexpr int CPU_STATE_SYSTEM = 1;
inline constexpr int CPU_STATE_IDLE = 2;
inline constexpr int CPU_STATE_NICE = 3;
inline constexpr int CPU_STATE_MAX = 4;

struct host_cpu_load_info {
  natural_t cpu_ticks[CPU_STATE_MAX];
};
// The buffer length in integer_t units that host_statistics64 expects; with a 4-byte natural_t and
// int, 16 bytes / 4 = 4.
inline constexpr mach_msg_type_number_t HOST_CPU_LOAD_INFO_COUNT = sizeof(host_cpu_load_info) / sizeof(integer_t);

host_t mach_host_self();
kern_return_t host_statistics64(host_t host, host_flavor_t flavor, host_info64_t host_info_out,
                                mach_msg_type_number_t* host_info_out_count);

}  // namespace host
