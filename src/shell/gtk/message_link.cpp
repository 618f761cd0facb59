/*
 * Moves newline-ended JSON between a nonblocking socket and two string buffers, driven by GLib fd
 * watches. send appends to m_out and writes at once, adding a writable watch only for what the
 * socket refused; on_writable drains that and drops the watch. on_readable pulls everything
 * available into m_in, hands each complete object line to m_on_message and keeps a trailing
 * partial line. On end of stream or failure it closes the socket and calls m_on_closed. m_alive is
 * shared with each running read callback and tells it the link was destroyed under it.
 */
#include "shell/gtk/message_link.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "shell/gtk/guard.h"

namespace shell::gtk {

MessageLink::MessageLink(int fd, std::function<void(const Message&)> on_message, std::function<void()> on_closed)
    : m_fd(fd), m_on_message(std::move(on_message)), m_on_closed(std::move(on_closed)) {
  fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  fcntl(m_fd, F_SETFD, FD_CLOEXEC);
  m_in_watch = g_unix_fd_add(m_fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, this);
}

MessageLink::~MessageLink() {
  *m_alive = false;
  close_socket();
}

void MessageLink::close_socket() {
  if (m_in_watch) g_source_remove(m_in_watch);
  if (m_out_watch) g_source_remove(m_out_watch);
  m_in_watch = m_out_watch = 0;
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_out.clear();
}

void MessageLink::send(const Message& message) {
  if (m_fd < 0) return;
  m_out += message.dump(-1, ' ', false, Message::error_handler_t::replace);
  m_out += '\n';
  // A failed socket is seen, and said, by the reader.
  if (m_out_watch || !write_pending() || m_out.empty()) return;
  m_out_watch = g_unix_fd_add(m_fd, G_IO_OUT, on_writable, this);
}

bool MessageLink::flush() {
  while (m_fd >= 0 && !m_out.empty()) {
    if (!write_pending()) return false;
    if (m_out.empty()) break;
    pollfd ready{m_fd, POLLOUT, 0};
    // Blocks with no timeout until the socket takes more; an interrupted poll is retried.
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
  }
  return m_fd >= 0;
}

// False when the socket failed.
bool MessageLink::write_pending() {
  while (!m_out.empty()) {
    ssize_t written = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
    if (written > 0) {
      m_out.erase(0, std::size_t(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write or any error other than EAGAIN counts as failure; a full socket does not.
    return written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// False when the other end has gone.
bool MessageLink::read_available() {
  char buffer[16384];
  for (;;) {
    ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got > 0) {
      m_in.append(buffer, std::size_t(got));
      if (m_in.size() > kMaxLine && m_in.find('\n') == std::string::npos) return false;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // End of stream (zero bytes) and errors other than EAGAIN report the peer gone; an emptied
    // nonblocking socket keeps the link.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

gboolean MessageLink::on_writable(int, GIOCondition, gpointer data) {
  auto* self = static_cast<MessageLink*>(data);
  bool more = false;
  guarded([&] { more = self->write_pending() && !self->m_out.empty(); });
  if (!more) self->m_out_watch = 0;
  return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean MessageLink::on_readable(int, GIOCondition, gpointer data) {
  auto* self = static_cast<MessageLink*>(data);
  gboolean keep = G_SOURCE_CONTINUE;
  guarded([&] {
    // Holding its own reference keeps the flag readable even if a handler destroys this link.
    std::shared_ptr<bool> alive = self->m_alive;
    bool open = self->read_available();
    std::size_t start = 0;
    for (std::size_t end; (end = self->m_in.find('\n', start)) != std::string::npos; start = end + 1) {
      Message message = Message::parse(self->m_in.begin() + long(start), self->m_in.begin() + long(end), nullptr, false);
      if (!message.is_object()) continue;
      // A copy: the handler may end the link, and with it the handler it holds.
      auto handler = self->m_on_message;
      handler(message);
      if (!*alive) {
        keep = G_SOURCE_REMOVE;
        return;
      }
    }
    // Only consumed lines go: with one full line and half of another in m_in, the full line's
    // bytes and its newline are erased and the half stays for the next read.
    self->m_in.erase(0, start);
    if (open) return;
    // The source is this call's own: it ends with the return value.
    self->m_in_watch = 0;
    keep = G_SOURCE_REMOVE;
    self->close_socket();
    auto closed = std::move(self->m_on_closed);
    if (closed) closed();
  });
  return keep;
}

}  // namespace shell::gtk
