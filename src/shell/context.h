#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.h"

namespace shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;
};

struct WindowConfig {
  std::string label;
  std::string page;  // "index.html": served as "/index.html"
  std::string title;
  bool create = true;
  bool visible = false;
  std::optional<PhysicalPosition> position;  // logical points; none: centred
  double width = 800;                        // logical points
  double height = 600;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool focus = true;  // focused when first shown
  bool focusable = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop = true;
  // The page runs in the program's page host, not a web view.
  bool page_host = false;
};

// One embedded page file: its bytes as a Brotli stream.
struct Asset {
  std::string_view path;
  const uint8_t* data;
  std::size_t size;
};

struct AssetTable {
  const Asset* entries = nullptr;
  std::size_t count = 0;
};

// What the pages of each window may call among the shell's own commands
// ("shell:<facility>|<name>"). The application's own commands are open to every page.
struct Permissions {
  std::map<std::string, std::set<std::string>> by_window;  // label -> command names
  bool allows(const std::string& window, const std::string& command) const;
};

// Everything the application tells the shell about itself, fixed at start-up.
struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;
  Permissions permissions;
  bool script_object = true;           // every page receives window.__SHELL__
  std::optional<std::string> content_security_policy;
  Image default_window_icon;
  AssetTable assets;
  // The scripts of the pages that run in the page host, under their page's path ("/index.html").
  AssetTable hosted_pages;
  // Events only the program itself sends; a page that emits one is refused.
  std::set<std::string> native_events;
  // Events of which only the newest pending one matters to a page.
  std::set<std::string> coalesced_events;
  // Events that carry a state: a page loaded again after its web process
  // ended gets the last one once more when it listens.
  std::set<std::string> state_events;
};

}  // namespace shell
