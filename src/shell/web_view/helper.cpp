/*
 * Entry point of the web-view helper process, started with a link descriptor and either a window
 * label or a storage path. It checks its arguments, ties its life to the parent, and initialises
 * GTK on X11. Then it either reads legacy storage once and reports the items over the link, or
 * serves one window, where the first "open" message builds a ViewWindow and later messages go to
 * it. Both paths run the GTK main loop until the link ends or the work is done, then exit the
 * process.
 */
#include "shell/web_view/helper.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/fatal_signals.h"
#include "shell/gtk/message_link.h"
#include "shell/gtk/accessibility_bus.h"
#include "shell/gtk/toolkit_gl.h"
#include "shell/page_items_json.h"
#include "shell/panic.h"
#include "shell/web_view/legacy_storage.h"
#include "shell/web_view/view_window.h"
#include "shell/web_view/web_context.h"

namespace shell::web_view {
namespace {

using Message = gtk::MessageLink::Message;

struct Arguments {
  int link_fd = -1;
  std::string window;
  std::string read_storage;
};

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments parsed;
  // Arguments come in name-value pairs; a trailing name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--link-fd") {
      char* end = nullptr;
      long fd = std::strtol(value, &end, 10);
      // The whole value must be digits and the number not negative.
      if (!end || *end || fd < 0) return std::nullopt;
      parsed.link_fd = int(fd);
    } else if (name == "--window") {
      parsed.window = value;
    } else if (name == "--read-storage") {
      parsed.read_storage = value;
    } else {
      return std::nullopt;
    }
  }
  // A link descriptor is required, and exactly one of --window and --read-storage.
  if (parsed.link_fd < 0 || parsed.window.empty() == parsed.read_storage.empty()) return std::nullopt;
  return parsed;
}

void set_default_icon(const Image& icon) {
  if (icon.rgba.empty()) return;
  // The pixbuf wraps icon.rgba's bytes with no destroy function: RGBA with alpha, 8 bits a
  // channel, rows of width*4 bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                               int(icon.height), int(icon.width * 4), nullptr, nullptr);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

const WindowConfig* find_window(const Context& context, const std::string& label) {
  for (const auto& window : context.windows) {
    // Page-host windows are never served here.
    if (window.label == label && !window.page_host) return &window;
  }
  return nullptr;
}

[[noreturn]] void serve_window(const Context& context, const WindowConfig& config, int fd) {
  std::unique_ptr<ViewWindow> window;
  std::unique_ptr<gtk::MessageLink> link;
  // The window's send callback captures link by reference, so it is valid only while link lives.
  // Messages before an "open" are dropped, and the link's end quits the main loop.
  link = std::make_unique<gtk::MessageLink>(
      fd,
      [&](const Message& message) {
        if (!window) {
          if (message.value("t", "") == "open") {
            window = std::make_unique<ViewWindow>(context, config, message,
                                                  [&link](const Message& told) { link->send(told); });
          }
          return;
        }
        (void)window->handle(message);
      },
      [] { gtk_main_quit(); });
  gtk_main();
  // The program has let go of the window: the display takes it down with the connection, and the
  // web engine's processes end with theirs.
  exit_process(0);
}

[[noreturn]] void read_storage(const Context& context, const std::string& web_data, int fd) {
  gtk::MessageLink link(fd, [](const Message&) {}, [] { gtk_main_quit(); });
  // The one answer is a "legacy" message with items or failed=true. It is flushed before the loop
  // quits, so exiting does not lose it.
  LegacyStorage reader(context, web_data, [&link](std::optional<LegacyStorage::Items> items) {
    Message told = {{"t", "legacy"}};
    if (items) {
      told["items"] = items_to_json(*items);
    } else {
      told["failed"] = true;
    }
    link.send(told);
    (void)link.flush();
    gtk_main_quit();
  });
  gtk_main();
  exit_process(0);
}

}  // namespace

int run_helper(int argc, char** argv, const std::function<Context()>& build_context) {
  auto arguments = parse(argc, argv);
  if (!arguments) {
    std::fputs("[glimra] the web-view helper is started by Glimra itself\n", stderr);
    return 2;
  }
  // Ends with the program, whatever becomes of the link.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent of pid 1 means the program ended before the death signal was set, so the signal would
  // never come.
  if (getppid() == 1) return 0;
  g_set_prgname("glimra");
  gdk_set_allowed_backends("x11");
  gtk::keep_toolkit_off_gl();
  gtk::keep_toolkit_off_missing_accessibility_bus();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("[glimra] the web-view helper cannot open the display\n", stderr);
    return 1;
  }
  report_fatal_signals();
  Context context = build_context();
  set_default_icon(context.default_window_icon);
  // Compiled before the main loop runs: compiling waits on that loop.
  (void)WebContext::own_filter();
  // Never returns.
  if (!arguments->read_storage.empty()) read_storage(context, arguments->read_storage, arguments->link_fd);
  const WindowConfig* config = find_window(context, arguments->window);
  if (!config) {
    std::fprintf(stderr, "[glimra] the web-view helper has no window `%s`\n", arguments->window.c_str());
    return 2;
  }
  serve_window(context, *config, arguments->link_fd);
}

}  // namespace shell::web_view
