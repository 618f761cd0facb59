#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/page_host/frame_stats.h"
#include "shell/page_host/page_canvas.h"
#include "shell/page_host/page_window.h"
#include "shell/page_host/runtime/page_runtime.h"
#include "shell/page_host/storage/page_storage.h"
#include "shell/result.h"

namespace shell::page_host {

// One page run in the program itself: its scripts in a JavaScriptCore
// context with a browser's facilities, its canvas drawn with cairo into a
// backing image, and that image put on a plain window after every frame.
class PageHost {
 public:
  struct Parts {
    std::string name;    // the window's label, in diagnostics
    std::string script;  // the page's modules, bundled
    std::unique_ptr<PageWindow> window;
    std::function<std::unique_ptr<PageCanvas>()> make_canvas;
    storage::PageStorage* storage = nullptr;
    runtime::Scheduler* scheduler = nullptr;
    // A message the page posted to the shell, from the main loop, in order.
    std::function<void(const std::string&)> on_message;
  };

  explicit PageHost(Parts parts);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Starts the page in a fresh context: the browser's globals, the shell's
  // script object, then the page's script. An error leaves no page running.
  Result<void> start();
  void stop();
  bool running() const { return m_runtime != nullptr; }

  void show();
  void hide();
  // Whether the window is on screen (a wanted show may wait for a compositing manager).
  bool visible() const { return m_window->visible(); }
  // A move may take the window to a monitor of another scale: the page hears of it as a resize.
  void move(int x, int y);
  void resize(int width, int height);
  PhysicalPosition position() const { return m_window->position(); }
  PhysicalSize size() const { return m_window->size(); }
  double scale_factor() const { return m_window->scale_factor(); }
  void* native_window() { return m_window->native_handle(); }
  // A script from the shell; nothing when the page is not running.
  void evaluate(const std::string& script);

  runtime::PageRuntime* runtime() { return m_runtime.get(); }
  cairo_surface_t* image() const { return m_image; }

 private:
  runtime::Viewport viewport() const;
  void resize_canvas(int width, int height);
  void drop_image();
  void paint();

  Parts m_parts;
  std::unique_ptr<PageWindow>& m_window = m_parts.window;
  std::unique_ptr<PageCanvas> m_canvas;
  std::unique_ptr<runtime::PageRuntime> m_runtime;
  cairo_surface_t* m_image = nullptr;
  cairo_t* m_cr = nullptr;
  bool m_shown = false;
  FrameStats m_stats;
};

}  // namespace shell::page_host
