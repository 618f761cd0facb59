/*
 * Keeps events in emission order until take hands over the whole batch and empties the queue.
 */
#include "shell/event_queue.h"

namespace shell {

bool EventQueue::push(std::string name, std::string payload_json) {
  if (m_coalesced->count(name)) {
    auto [place, added] = m_waiting.try_emplace(name, m_events.size());
    if (!added) {
      m_events[place->second].payload_json = std::move(payload_json);
      return true;
    }
  } else if (m_events.size() >= m_capacity + m_waiting.size()) {
    return false;
  }
  m_events.push_back({std::move(name), std::move(payload_json)});
  return true;
}

std::vector<QueuedEvent> EventQueue::take() {
  std::vector<QueuedEvent> taken;
  taken.swap(m_events);
  m_waiting.clear();
  return taken;
}

}  // namespace shell
