// A missing bus is tried again after a growing delay, not on every call: its users ask for it
// several times a second.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/x11/logind.h"
#include "host/x11/retry_delay.h"

namespace {

using namespace std::chrono_literals;
using host::x11::RetryDelay;

// A socket where a bus should be, that counts the connections and closes each at once: to the
// client, a bus that cannot be reached.
class RefusingBus {
 public:
  RefusingBus() {
    static int made = 0;
    m_path = "/tmp/glimra-refusing-bus-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    unlink(m_path.c_str());
    m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    m_path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_fd, 16) != 0) return;
    m_thread = std::thread([this] {
      for (;;) {
        int client = accept(m_fd, nullptr, nullptr);
        if (client < 0) return;
        ++m_connections;
        close(client);
      }
    });
  }
  ~RefusingBus() {
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    if (m_thread.joinable()) m_thread.join();
    unlink(m_path.c_str());
  }
  std::string address() const { return "unix:path=" + m_path; }
  int connections() const { return m_connections; }

 private:
  std::string m_path;
  int m_fd = -1;
  std::thread m_thread;
  std::atomic<int> m_connections{0};
};

TEST(BusRetry, AMissingSystemBusIsTriedOnceAndAgainOnlyAfterTheDelay) {
  RefusingBus refusing;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", refusing.address().c_str(), 1);
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(host::x11::logind::system_bus(), nullptr);
  EXPECT_EQ(refusing.connections(), 1);

  auto deadline = started + 20s;
  while (refusing.connections() < 2 && std::chrono::steady_clock::now() < deadline) {
    EXPECT_EQ(host::x11::logind::system_bus(), nullptr);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(refusing.connections(), 2);
  EXPECT_GE(std::chrono::steady_clock::now() - started, RetryDelay::kFirst);
  // The delay has grown: the calls right after the second try make none.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(host::x11::logind::system_bus(), nullptr);
  EXPECT_EQ(refusing.connections(), 2);

  // Another address is another bus: tried at once.
  RefusingBus other;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", other.address().c_str(), 1);
  EXPECT_EQ(host::x11::logind::system_bus(), nullptr);
  EXPECT_EQ(other.connections(), 1);
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TEST(BusRetry, TheDelayDoublesUpToAMinuteAndASuccessStartsItAgain) {
  RetryDelay retry;
  auto now = RetryDelay::Clock::time_point{} + 1h;
  EXPECT_TRUE(retry.due(now));
  const int expected_s[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
  for (int seconds : expected_s) {
    retry.failed(now);
    EXPECT_FALSE(retry.due(now + std::chrono::seconds(seconds) - 1ms)) << seconds;
    now += std::chrono::seconds(seconds);
    EXPECT_TRUE(retry.due(now)) << seconds;
  }
  retry.succeeded();
  retry.failed(now);
  EXPECT_TRUE(retry.due(now + 1s));
}

}  // namespace
