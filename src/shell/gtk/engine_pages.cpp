#include "shell/gtk/engine_pages.h"

#include <sys/mman.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace shell::gtk {
namespace {

#ifndef MADV_PAGEOUT
constexpr int MADV_PAGEOUT = 21;
#endif

// Libraries only the web views use: the engine's own (not JavaScriptCore,
// which runs the overlay), its speech synthesis, and the GL driver it loads.
constexpr std::array<std::string_view, 6> kEngineOnly = {"libwebkit2gtk-", "libLLVM", "swrast_dri", "libflite",
                                                         "libEGL_mesa", "libGLX_mesa"};

bool engine_only(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (auto prefix : kEngineOnly) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

std::size_t release_engine_pages() {
  std::ifstream maps("/proc/self/maps");
  std::size_t asked = 0;
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode >> path;
    if (path.empty() || !engine_only(path)) continue;
    // Written pages (relocations, data) are the program's own; only what the file holds goes back.
    if (perms.size() < 4 || perms[1] == 'w') continue;
    auto dash = range.find('-');
    if (dash == std::string::npos) continue;
    auto start = std::uintptr_t(std::stoull(range.substr(0, dash), nullptr, 16));
    auto end = std::uintptr_t(std::stoull(range.substr(dash + 1), nullptr, 16));
    if (end <= start) continue;
    // Advice only: an older kernel that lacks it leaves the pages where they are.
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT) == 0) asked += end - start;
  }
  return asked;
}

}  // namespace shell::gtk
