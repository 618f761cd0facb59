#include "platform/macos/system_probe.h"

#include <thread>

#include "host/mach_host.h"
#include "host/process.h"
#include "platform/macos/tool_output.h"

namespace glimra {
namespace {

std::optional<std::string> tool_text(const char* path, std::vector<std::string> arguments) {
  auto output = host::run_process(path, arguments, kToolTimeLimit);
  if (!output) return std::nullopt;
  // The exit status and standard error say nothing the output does not.
  return decode_tool_output(output->standard_output);
}

}  // namespace

void SystemProbe::run_cycle() {
  cpu_step();
  audio_step();
  if (m_cycle % BATTERY_EVERY == 0) battery_step();
  ++m_cycle;
}

void SystemProbe::cpu_step() {
  host::host_cpu_load_info info{};
  host::mach_msg_type_number_t count = host::HOST_CPU_LOAD_INFO_COUNT;
  if (host::host_statistics64(host::mach_host_self(), host::HOST_CPU_LOAD_INFO, reinterpret_cast<host::host_info64_t>(&info),
                              &count) != host::KERN_SUCCESS) {
    return;
  }
  uint64_t busy = uint64_t(info.cpu_ticks[host::CPU_STATE_USER]) + info.cpu_ticks[host::CPU_STATE_SYSTEM] +
                  info.cpu_ticks[host::CPU_STATE_NICE];
  uint64_t total = busy + info.cpu_ticks[host::CPU_STATE_IDLE];
  if (m_has_cpu_sample && total > m_prev_total) {
    double load = double(busy - m_prev_busy) / double(total - m_prev_total);
    bool high = load > CPU_HIGH_LOAD;
    if (m_last_high != high) {
      emit(cpu_payload(high, load));
      m_last_high = high;
    }
  }
  m_prev_busy = busy;
  m_prev_total = total;
  m_has_cpu_sample = true;
}

void SystemProbe::audio_step() {
  auto text = tool_text("/usr/bin/osascript", {"-e", "get volume settings"});
  if (!text) return;
  auto reading = parse_volume_settings(*text);
  if (!reading) return;
  if (!m_last_muted || reading->vol != m_last_vol || reading->muted != *m_last_muted) {
    emit(audio_payload(reading->vol, reading->muted));
    m_last_vol = reading->vol;
    m_last_muted = reading->muted;
  }
}

void SystemProbe::battery_step() {
  auto text = tool_text("/usr/bin/pmset", {"-g", "batt"});
  if (!text) return;
  auto reading = parse_battery_report(*text);
  if (!reading) return;
  if (!m_last_charging || reading->level != m_last_level || reading->charging != *m_last_charging) {
    emit(battery_payload(reading->level, reading->charging));
    m_last_level = reading->level;
    m_last_charging = reading->charging;
  }
}

void run_system_probe(shell::AppHandle app) {
  SystemProbe probe(std::move(app));
  for (;;) {
    std::this_thread::sleep_for(PROBE_PERIOD);
    probe.run_cycle();
  }
}

}  // namespace glimra
