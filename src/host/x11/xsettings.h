#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <X11/Xlib.h>

namespace host::x11 {

// The integer settings of an XSETTINGS blob (the _XSETTINGS_SETTINGS property
// that the desktop's settings daemon publishes), by name. A malformed blob
// gives what could be read before the fault.
std::map<std::string, int32_t> parse_xsettings_integers(std::string_view blob);

// The blob published for the display's default screen; empty without a daemon.
std::string read_xsettings(Display* display);

}  // namespace host::x11
