// The pages' web context on a live display: a page of ours reaches no server
// but our own scheme, whatever it asks for.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "shell/web_view/web_context.h"
#include "x11_test_support.h"

namespace {

// A listening socket on 127.0.0.1 that counts the connections made to it.
class CountingServer {
 public:
  CountingServer() {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(m_socket, 16) != 0) return;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      while (!m_stop) {
        pollfd waiting{m_socket, POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0) continue;
        int client = accept(m_socket, nullptr, nullptr);
        if (client < 0) continue;
        ++connections;
        close(client);
      }
    });
  }
  ~CountingServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    close(m_socket);
  }

  int port = 0;
  std::atomic<int> connections{0};

 private:
  int m_socket = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Each way a page could reach a server, and what it learnt.
std::string page_reaching(int port) {
  std::string server = "127.0.0.1:" + std::to_string(port);
  return R"(<!doctype html><script>
const outcome = (what, promise) => promise.then(() => what + " reached", () => what + " refused");
const image = new Promise((reached, refused) => {
  const img = new Image(); img.onload = reached; img.onerror = refused; img.src = "http://)" + server + R"(/image.png";
});
const socket = new Promise((reached, refused) => {
  const ws = new WebSocket("ws://)" + server + R"(/socket"); ws.onopen = reached; ws.onerror = refused;
});
Promise.all([outcome("fetch", fetch("http://)" + server + R"(/data")), outcome("image", image),
             outcome("socket", socket)])
  .then(all => window.webkit.messageHandlers.shell.postMessage(all.join(", ")));
</script>)";
}

TEST(OwnSchemeFilter, APageReachesNoServerOutsideOurScheme) {
  GLIMRA_REQUIRE_DISPLAY();
  ASSERT_TRUE(glimra::x11_testing::start_gtk_for_web_views());
  CountingServer server;
  ASSERT_NE(server.port, 0);

  shell::Context context;
  context.identity.identifier = "app.glimra.FilterTest";
  context.script_object = false;
  shell::web_view::WebContext web(context);
  std::string heard;
  WebKitWebView* view = web.create_view([&heard](const std::string& text) { heard = text; });
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, page_reaching(server.port).c_str(), "glimra://app/");

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (heard.empty() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  EXPECT_EQ(heard, "fetch refused, image refused, socket refused");
  EXPECT_EQ(server.connections.load(), 0);
  gtk_widget_destroy(window);
}

}  // namespace
