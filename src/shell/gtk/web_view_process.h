#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/message_link.h"
#include "shell/result.h"

namespace shell::gtk {

// The program's web-view helper, started for one task (a window's page, or a read of the old web
// storage) and linked to the program by a socket. Ending this object ends the process, and with
// it the web engine's own processes.
class WebViewProcess {
 public:
  using Message = MessageLink::Message;

  // Starts the helper with `arguments` after its link's; on_ended is called when the helper ends
  // or drops the link by itself, and may end this object.
  static Result<std::unique_ptr<WebViewProcess>> start(const std::vector<std::string>& arguments,
                                                       std::function<void(const Message&)> on_message,
                                                       std::function<void()> on_ended,
                                                       const std::string& startup_id = "");
  ~WebViewProcess();
  WebViewProcess(const WebViewProcess&) = delete;
  WebViewProcess& operator=(const WebViewProcess&) = delete;

  void send(const Message& message) { m_link->send(message); }

 private:
  WebViewProcess() = default;

  GSubprocess* m_process = nullptr;
  std::unique_ptr<MessageLink> m_link;
};

// Where the helper is: beside the program in a build tree, under libexec when installed.
Result<std::string> web_view_helper_path();

}  // namespace shell::gtk
