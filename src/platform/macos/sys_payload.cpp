#include "platform/macos/sys_payload.h"

namespace glimra {

SysPayload will_sleep_payload() { return SysPayload{{"t", "willsleep"}}; }
SysPayload did_wake_payload() { return SysPayload{{"t", "didwake"}}; }
SysPayload cpu_payload(bool high, double load) { return SysPayload{{"high", high}, {"load", load}, {"t", "cpu"}}; }
SysPayload audio_payload(int32_t vol, bool muted) { return SysPayload{{"muted", muted}, {"t", "audio"}, {"vol", vol}}; }
SysPayload battery_payload(int32_t level, bool charging) {
  return SysPayload{{"charging", charging}, {"level", level}, {"t", "battery"}};
}

}  // namespace glimra
