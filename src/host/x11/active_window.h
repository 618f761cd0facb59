#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace host::x11 {

// What X tells about the window in front (_NET_ACTIVE_WINDOW).
struct ActiveWindow {
  std::string instance;  // WM_CLASS, both parts; empty when not set
  std::string class_name;
  std::string title;     // _NET_WM_NAME or WM_NAME, as valid UTF-8
  std::string gtk_application_id;  // _GTK_APPLICATION_ID, when the toolkit sets it
  std::string executable;          // the file name of the process's program (_NET_WM_PID), when known
};

// None when the window manager names no active window.
std::optional<ActiveWindow> read_active_window(Display* display);

// Text properties longer than this are cut (at a character boundary).
inline constexpr std::size_t kMaxTitleBytes = 64 * 1024;

// The bytes as valid UTF-8, invalid sequences replaced by U+FFFD, cut to at
// most max_bytes without splitting a character.
std::string valid_utf8(std::string_view bytes, std::size_t max_bytes = kMaxTitleBytes);

}  // namespace host::x11
