#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "host/io_power.h"

// Control of the simulated power management.
namespace host::sim {

inline constexpr io_connect_t kSimRootPowerPort = 0x2203;

// Whether IORegisterForSystemPower succeeds.
void set_power_registration_available(bool available);
// Hands the message to the newest registration's callback, as the system does.
// False when nothing is registered.
bool deliver_power_message(natural_t message_type, intptr_t message_argument);

// What IOPMCopyAssertionsStatus answers: a failure, or a dictionary of counts
// (plus, optionally, one key whose value is text rather than a number).
void set_assertions_call_fails();
void set_assertions(std::map<std::string, int64_t> counts);
void set_assertion_text(const std::string& key, const std::string& text);

void reset_power();

}  // namespace host::sim
