#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shell::page_host::canvas {

// The strings a page's command stream names by number: fonts and texts, each given an id on
// its first use and kept for the page's life (a page draws a handful of glyphs and fonts).
class InternTable {
 public:
  // The id of `text`, adding it if it is new.
  std::size_t intern(std::string_view text);
  // The string of an id, or nullptr for an id never given out.
  const std::string* find(double id) const;
  std::size_t size() const { return m_strings.size(); }

 private:
  std::vector<std::string> m_strings;
  std::unordered_map<std::string, std::size_t> m_ids;
};

}  // namespace shell::page_host::canvas
