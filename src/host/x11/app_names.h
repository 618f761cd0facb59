#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::x11 {

// The scriptable browsers' names, as the tab reader addresses them, for the
// WM_CLASS that the Linux builds of those browsers set. None for others.
std::optional<std::string> browser_name(std::string_view instance, std::string_view class_name);

// A browser window's title without the browser's name that it appends
// ("Page - Google Chrome" -> "Page").
std::string tab_title(std::string_view browser, std::string_view window_title);

// An application's name: a browser's as above, else its desktop entry's
// (localised) Name, else the WM_CLASS class, else the instance. None without any.
std::optional<std::string> application_name(std::string_view instance, std::string_view class_name);

}  // namespace host::x11
