#pragma once

#include <cstdint>

#include "shell/json.h"

namespace glimra {

// The "sys" payload: a JSON object whose `t` names the kind.
using SysPayload = shell::Json;

SysPayload will_sleep_payload();
SysPayload did_wake_payload();
SysPayload cpu_payload(bool high, double load);
SysPayload audio_payload(int32_t vol, bool muted);
SysPayload battery_payload(int32_t level, bool charging);

}  // namespace glimra
