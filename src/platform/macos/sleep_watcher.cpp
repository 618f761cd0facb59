#include "platform/macos/sleep_watcher.h"

#include <cstdint>
#include <cstdio>

#include "platform/macos/sys_payload.h"

namespace glimra {

std::atomic<host::io_connect_t> ROOT_POWER_PORT{0};

namespace {

void allow_power_change(host::io_connect_t port, void* message_argument) {
  (void)host::IOAllowPowerChange(port, reinterpret_cast<intptr_t>(message_argument));
}

void emit_sys(void* refcon, const SysPayload& payload) {
  if (refcon) (void)static_cast<SleepWatcherRecord*>(refcon)->app.emit("sys", payload);
}

}  // namespace

void on_power_message(void* refcon, host::io_service_t, host::natural_t message_type, void* message_argument) {
  host::io_connect_t port = ROOT_POWER_PORT.load(std::memory_order_acquire);
  switch (message_type) {
    case host::kIOMessageCanSystemSleep:
      allow_power_change(port, message_argument);
      break;
    case host::kIOMessageSystemWillSleep:
      // The pages hear of it first; the emit does not wait for them.
      emit_sys(refcon, will_sleep_payload());
      allow_power_change(port, message_argument);
      break;
    case host::kIOMessageSystemHasPoweredOn:
      emit_sys(refcon, did_wake_payload());
      break;
    default:
      break;
  }
}

void run_sleep_watcher(shell::AppHandle app) {
  // The record belongs to the registration for the rest of the process.
  auto* record = new SleepWatcherRecord{std::move(app)};
  host::IONotificationPortRef notification_port = nullptr;
  host::io_object_t notifier = 0;
  host::io_connect_t root_port = host::IORegisterForSystemPower(record, &notification_port, on_power_message, &notifier);
  if (root_port == 0 || !notification_port) {
    std::fputs("[glimra] sleep watcher: IORegisterForSystemPower failed\n", stderr);
    delete record;
    return;
  }
  ROOT_POWER_PORT.store(root_port, std::memory_order_release);
  host::CFRunLoopAddSource(host::CFRunLoopGetCurrent(), host::IONotificationPortGetRunLoopSource(notification_port),
                           host::kCFRunLoopCommonModes);
  std::fputs("[glimra] sleep watcher active\n", stderr);
  host::CFRunLoopRun();
}

}  // namespace glimra
