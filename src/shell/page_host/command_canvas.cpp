#include "shell/page_host/command_canvas.h"

#include <cstdio>

namespace shell::page_host {

CommandCanvas::CommandCanvas() {
  // The commands are valid only during the flush: a frame's worth is a few thousand doubles to copy.
  m_buffer.set_on_flush([this](const double* ops, std::size_t count) { m_frame.insert(m_frame.end(), ops, ops + count); });
}

std::vector<cairo_rectangle_int_t> CommandCanvas::replay(cairo_t* cr) {
  if (m_frame.empty()) return {};
  auto damage = m_replayer.replay(cr, m_frame.data(), m_frame.size(), m_buffer.strings());
  m_frame.clear();
  damage = m_changes.changed(cairo_get_target(cr), damage);
  if (!m_replayer.fault().empty()) {
    static bool said = false;
    if (!said) std::fprintf(stderr, "[glimra] a frame's drawing could not be read: %s\n", m_replayer.fault().c_str());
    said = true;
  }
  return damage;
}

}  // namespace shell::page_host
