#pragma once

// IOKit system power notifications: the program registers with the root power
// domain, hears that the system will sleep or has woken, and allows sleep.
#include <cstdint>

#include "host/cf_run_loop.h"
#include "host/mach_types.h"

namespace host {

using IOReturn = kern_return_t;
using io_object_t = uint32_t;
using io_service_t = io_object_t;
using io_connect_t = io_object_t;

inline constexpr IOReturn kIOReturnSuccess = 0;
inline constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BC);
inline constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xE00002C2);

inline constexpr natural_t kIOMessageCanSystemSleep = 0xE0000270;
inline constexpr natural_t kIOMessageSystemWillSleep = 0xE0000280;
inline constexpr natural_t kIOMessageSystemWillNotSleep = 0xE0000290;
inline constexpr natural_t kIOMessageSystemHasPoweredOn = 0xE0000300;
inline constexpr natural_t kIOMessageSystemWillPowerOn = 0xE0000320;

struct IONotificationPort;
using IONotificationPortRef = IONotificationPort*;
using IOServiceInterestCallback = void (*)(void* refcon, io_service_t service, natural_t message_type,
                                          void* message_argument);

// The root power domain's port, or 0 when registration fails; the notification
// port and notifier are written on success.
io_connect_t IORegisterForSystemPower(void* refcon, IONotificationPortRef* the_port_ref,
                                      IOServiceInterestCallback callback, io_object_t* notifier);
// Lets the sleep that the notification with this id announced go ahead.
IOReturn IOAllowPowerChange(io_connect_t kernel_port, intptr_t notification_id);
// The port's run-loop source; owned by the port.
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify);

}  // namespace host
