/*
 * Ids are positions in m_strings, handed out in order of first use; the map finds the id of a
 * known string.
 */
#include "shell/page_host/canvas/intern_table.h"

namespace shell::page_host::canvas {

std::size_t InternTable::intern(std::string_view text) {
  auto [it, added] = m_ids.try_emplace(std::string(text), m_strings.size());
  if (added) m_strings.push_back(it->first);
  return it->second;
}

const std::string* InternTable::find(double id) const {
  if (!(id >= 0 && id < static_cast<double>(m_strings.size()))) return nullptr;
  const auto index = static_cast<std::size_t>(id);
  // Fractions such as 1.5 name no string.
  if (static_cast<double>(index) != id) return nullptr;
  return &m_strings[index];
}

}  // namespace shell::page_host::canvas
