#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::x11 {

// What identifies the application of a window.
struct WindowIdentity {
  std::string instance;  // WM_CLASS, both parts
  std::string class_name;
  std::string gtk_application_id;
  std::string executable;  // the program's file name
};

// The parts of a desktop entry that name an application.
struct DesktopEntry {
  std::string id;  // without ".desktop"
  std::string name;
  std::string startup_wm_class;
  std::string program;  // the file name of Exec's program
  std::vector<std::string> categories;
};

// The scriptable browsers' names, as the tab reader addresses them, for the
// WM_CLASS of every Linux browser: each is read like the browser of its kind
// (Chromium and the browsers built on it like Google Chrome, Firefox's kin like
// Firefox, GNOME Web like Safari). None for other applications.
std::optional<std::string> browser_name(std::string_view instance, std::string_view class_name);

// A browser window's title without the browser's name that it appends
// ("Page - Google Chrome" -> "Page", "Page - Chromium" -> "Page").
std::string tab_title(std::string_view browser, std::string_view window_title);

// An application's name as its macOS counterpart is named: a browser's as
// above; a terminal emulator is "Terminal"; an application with a clear
// counterpart has its name; else its desktop entry's Name (found by the GTK
// application id, StartupWMClass, the window class or the program), else
// the WM_CLASS class, else the instance. None without any of them.
std::optional<std::string> application_name(const WindowIdentity& window, const std::vector<DesktopEntry>& entries);
// The same with this session's desktop entries; answers are kept for a
// bounded number of windows' identities.
std::optional<std::string> application_name(const WindowIdentity& window);

inline constexpr std::size_t kMaxCachedApplicationNames = 256;
std::size_t cached_application_names();
// How many times this session's desktop entries have been read.
std::size_t desktop_entry_reads();

}  // namespace host::x11
