#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/macos/sys_payload.h"
#include "shell/app.h"

namespace glimra {

inline constexpr std::chrono::seconds PROBE_PERIOD{2};
// Load strictly above this is high.
inline constexpr double CPU_HIGH_LOAD = 0.85;
// The battery is read in every fifth cycle, the first one included.
inline constexpr uint64_t BATTERY_EVERY = 5;
// How long one tool run may take before it is given up.
inline constexpr std::chrono::milliseconds kToolTimeLimit{5000};

// Processor load crossings, audio and battery changes, each as a "sys" event.
// The state lives as long as the probe's thread.
class SystemProbe {
 public:
  explicit SystemProbe(shell::AppHandle app) : m_app(std::move(app)) {}

  // One cycle after its sleep: the CPU and audio steps, the battery step when
  // it is due, and the cycle count.
  void run_cycle();

  void cpu_step();
  void audio_step();
  void battery_step();

  uint64_t cycle() const { return m_cycle; }

 private:
  void emit(const SysPayload& payload) { (void)m_app.emit("sys", payload); }

  shell::AppHandle m_app;
  uint64_t m_cycle = 0;
  bool m_has_cpu_sample = false;
  uint64_t m_prev_busy = 0;
  uint64_t m_prev_total = 0;
  std::optional<bool> m_last_high;
  int32_t m_last_vol = 0;
  std::optional<bool> m_last_muted;
  int32_t m_last_level = 0;
  std::optional<bool> m_last_charging;
};

// The system probe thread's body: CPU load, volume and battery become "sys" events.
[[noreturn]] void run_system_probe(shell::AppHandle app);

}  // namespace glimra
