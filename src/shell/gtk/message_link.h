#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace shell::gtk {

// JSON messages, one a line, both ways over a stream socket, in the GLib main loop: the program
// and its web-view helper speak through one. Writes never block: what the socket cannot take yet
// waits in order. A line that is not a JSON object is dropped; one larger than kMaxLine ends the
// link, as does the other end closing or failing.
class MessageLink {
 public:
  using Message = nlohmann::json;
  static constexpr std::size_t kMaxLine = 64u << 20;

  // Takes the socket. on_message and on_closed may end the link from inside; on_closed is called
  // once, only when the other end goes.
  MessageLink(int fd, std::function<void(const Message&)> on_message, std::function<void()> on_closed);
  ~MessageLink();
  MessageLink(const MessageLink&) = delete;
  MessageLink& operator=(const MessageLink&) = delete;

  void send(const Message& message);
  // Waits until what was sent has left, for a process about to end; false if the socket failed.
  bool flush();
  bool open() const { return m_fd >= 0; }

 private:
  static gboolean on_readable(int fd, GIOCondition condition, gpointer self);
  static gboolean on_writable(int fd, GIOCondition condition, gpointer self);
  bool read_available();
  bool write_pending();
  void close_socket();

  int m_fd;
  guint m_in_watch = 0;
  guint m_out_watch = 0;  // only while output waits
  std::string m_in;
  std::string m_out;
  std::function<void(const Message&)> m_on_message;
  std::function<void()> m_on_closed;
  // Cleared when the link ends, so that a callback that ended it stops the loop that called it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace shell::gtk
