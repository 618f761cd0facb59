#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace shell {

struct QueuedEvent {
  std::string name;
  std::string payload_json;
};

// Events waiting for delivery, in order of emission. An event of a coalesced
// name replaces the one of that name still waiting, in its place; the others
// are held up to the capacity, beyond which they are dropped, so a storm of
// events costs bounded memory.
class EventQueue {
 public:
  EventQueue(const std::set<std::string>& coalesced, std::size_t capacity)
      : m_coalesced(&coalesced), m_capacity(capacity) {}

  // False when the event was dropped because the queue is full.
  bool push(std::string name, std::string payload_json);
  std::vector<QueuedEvent> take();
  bool empty() const { return m_events.empty(); }
  std::size_t size() const { return m_events.size(); }

 private:
  const std::set<std::string>* m_coalesced;
  std::size_t m_capacity;
  std::vector<QueuedEvent> m_events;
  std::map<std::string, std::size_t> m_waiting;  // coalesced name -> its place
};

}  // namespace shell
