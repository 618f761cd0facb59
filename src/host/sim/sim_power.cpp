/*
 * Simulates IOKit power notifications and the assertions summary. IORegisterForSystemPower stores
 * one registration, replacing any earlier one, and deliver_power_message calls its callback
 * outside the lock. IOPMCopyAssertionsStatus builds a new dictionary from the counts and the
 * optional text a test has set, or fails when told to.
 */
#include "host/sim/sim_power.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "host/io_pm_assertions.h"
#include "host/sim/sim_log.h"
#include "host/sim/sim_run_loop.h"

namespace host {

// The port owns its run-loop source, so IONotificationPortGetRunLoopSource hands out an address
// inside it.
struct IONotificationPort {
  sim::SimRunLoopSource source{"power"};
};

namespace {

struct Registration {
  void* refcon;
  IOServiceInterestCallback callback;
};

std::mutex g_mutex;
bool g_registration_available = true;
std::optional<Registration> g_registration;
bool g_assertions_fail = false;
std::map<std::string, int64_t> g_assertion_counts;
std::optional<std::pair<std::string, std::string>> g_assertion_text;

}  // namespace

io_connect_t IORegisterForSystemPower(void* refcon, IONotificationPortRef* the_port_ref,
                                      IOServiceInterestCallback callback, io_object_t* notifier) {
  sim::record_call("IORegisterForSystemPower");
  std::lock_guard lock(g_mutex);
  // A refusal answers 0 and leaves the out-parameters unwritten, as the header says they are
  // written only on success.
  if (!g_registration_available) return 0;
  g_registration = Registration{refcon, callback};
  // Registrations live for the process, as the system's do.
  if (the_port_ref) *the_port_ref = new IONotificationPort();
  if (notifier) *notifier = 1;
  return sim::kSimRootPowerPort;
}

IOReturn IOAllowPowerChange(io_connect_t kernel_port, intptr_t notification_id) {
  sim::record_call("IOAllowPowerChange " + std::to_string(kernel_port) + " " + std::to_string(notification_id));
  // Any notification id is accepted; only the port number is checked, so no lock is taken.
  return kernel_port == sim::kSimRootPowerPort ? kIOReturnSuccess : kIOReturnBadArgument;
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
  return notify ? &notify->source : nullptr;
}

IOReturn IOPMCopyAssertionsStatus(CFDictionaryRef* assertions_status) {
  sim::record_call("IOPMCopyAssertionsStatus");
  std::lock_guard lock(g_mutex);
  if (g_assertions_fail || !assertions_status) return kIOReturnError;
  std::vector<CFTypeRef> values;
  std::vector<std::pair<std::string, CFTypeRef>> entries;
  for (const auto& [key, count] : g_assertion_counts) {
    values.push_back(cf::make_number(count));
    entries.emplace_back(key, values.back());
  }
  if (g_assertion_text) {
    values.push_back(cf::make_string(g_assertion_text->second));
    entries.emplace_back(g_assertion_text->first, values.back());
  }
  *assertions_status = cf::make_dictionary(entries);
  // The values made above are released once make_dictionary has been given them; for the counts
  // {"PreventUserIdleDisplaySleep": 1} the answer maps that key to the number 1.
  for (CFTypeRef value : values) CFRelease(value);
  return kIOReturnSuccess;
}

namespace sim {

void set_power_registration_available(bool available) {
  std::lock_guard lock(g_mutex);
  g_registration_available = available;
}

bool deliver_power_message(natural_t message_type, intptr_t message_argument) {
  std::optional<Registration> registration;
  {
    std::lock_guard lock(g_mutex);
    registration = g_registration;
  }
  if (!registration) return false;
  // The service is passed as 0; the argument travels as a pointer-sized value, so a test can pass
  // the id that the callback later gives to IOAllowPowerChange.
  registration->callback(registration->refcon, 0, message_type, reinterpret_cast<void*>(message_argument));
  return true;
}

void set_assertions_call_fails() {
  std::lock_guard lock(g_mutex);
  g_assertions_fail = true;
}

void set_assertions(std::map<std::string, int64_t> counts) {
  std::lock_guard lock(g_mutex);
  // Setting counts or text clears a configured failure; set_assertions keeps any text entry, and
  // set_assertion_text keeps the counts.
  g_assertions_fail = false;
  g_assertion_counts = std::move(counts);
}

void set_assertion_text(const std::string& key, const std::string& text) {
  std::lock_guard lock(g_mutex);
  g_assertions_fail = false;
  g_assertion_text = std::make_pair(key, text);
}

void reset_power() {
  std::lock_guard lock(g_mutex);
  g_registration_available = true;
  // The registration is forgotten, so deliveries return false; a port object handed out earlier is
  // not freed.
  g_registration.reset();
  g_assertions_fail = false;
  g_assertion_counts.clear();
  g_assertion_text.reset();
}

}  // namespace sim
}  // namespace host
