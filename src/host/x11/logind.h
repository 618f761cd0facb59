#pragma once

#include <gio/gio.h>

#include <string>

// systemd-logind on the system bus: the power notifications and inhibitors.
namespace host::x11::logind {

inline constexpr const char* kService = "org.freedesktop.login1";
inline constexpr const char* kPath = "/org/freedesktop/login1";
inline constexpr const char* kManager = "org.freedesktop.login1.Manager";
inline constexpr int kCallTimeoutMs = 2000;

// The process's system-bus connection (shared, not to be unreferenced), or
// null when there is no system bus. The bus going away does not end the
// process; the next call after it connects again.
GDBusConnection* system_bus();

// Takes a "delay" inhibitor on sleep: logind waits, within its own limit, for
// the descriptor to be closed before the system sleeps. -1 without logind; then
// `failure`, when given, says what was missing.
int take_sleep_delay_inhibitor(GDBusConnection* bus, std::string* failure = nullptr);

}  // namespace host::x11::logind
