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
    // False once the page's frames fail, so that it draws nothing; true again once they draw.
    std::function<void(bool drawing)> on_drawing;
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
  // The window's new place and size. The page hears of a new size at once (as a resize), and the
  // window takes both with the first frame drawn after the events that followed them, which tell
  // the page where it now is: what the screen shows is always drawn for the window as it stands.
  // While nothing is on screen they are taken at once.
  void move(int x, int y);
  void resize(int width, int height);
  // The window's place and size as they stand on screen.
  PhysicalPosition position() const { return m_window->position(); }
  PhysicalSize size() const { return m_window->size(); }
  // False while the page's frames fail.
  bool drawing() const { return !m_frames_failing; }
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
  void want_geometry();
  void take_geometry();
  void hold(const std::vector<cairo_rectangle_int_t>& damage);
  void note_frame_outcome();

  Parts m_parts;
  std::unique_ptr<PageWindow>& m_window = m_parts.window;
  std::unique_ptr<PageCanvas> m_canvas;
  std::unique_ptr<runtime::PageRuntime> m_runtime;
  cairo_surface_t* m_image = nullptr;
  cairo_t* m_cr = nullptr;
  bool m_shown = false;
  // The place and size asked for; the window takes them with the frame drawn for them.
  PhysicalPosition m_wanted_position;
  PhysicalSize m_wanted_size;
  bool m_geometry_pending = false;
  bool m_geometry_armed = false;  // events reached the page after the request
  int m_frames_held = 0;
  // What changed in the image since it was last put on the window.
  std::vector<cairo_rectangle_int_t> m_held_damage;
  bool m_frames_failing = false;
  int m_good_frames = 0;
  bool m_said_failing = false;
  FrameStats m_stats;
};

}  // namespace shell::page_host
