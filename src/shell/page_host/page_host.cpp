#include "shell/page_host/page_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "shell/script_object.h"

namespace shell::page_host {
namespace {

int64_t since_us(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

// A page that hears no event still has its window placed, this many frames late.
constexpr int kFramesHeldForEvents = 4;
// Beyond this many rectangles held, the whole image is put.
constexpr std::size_t kHeldRects = 32;
// Frames that draw in a row before failing frames count as over.
constexpr int kGoodFramesToRecover = 10;

}  // namespace

PageHost::PageHost(Parts parts) : m_parts(std::move(parts)), m_stats(m_parts.name) {
  m_wanted_position = m_window->position();
  m_wanted_size = m_window->size();
}

PageHost::~PageHost() { stop(); }

Result<void> PageHost::start() {
  stop();
  runtime::PageRuntime::Hooks hooks{m_parts.on_message, [this] { paint(); }};
  auto made = runtime::PageRuntime::create(m_parts.name, *m_parts.scheduler, *m_parts.storage, viewport(), hooks);
  if (!made) return made.error();
  m_runtime = std::move(made).value();
  m_runtime->frames().set_interval_us(m_window->refresh_interval_us());
  m_runtime->frames().set_running(m_shown);

  m_canvas = m_parts.make_canvas();
  JSCValue* native = m_canvas->native_object(m_runtime->js().get());
  m_runtime->expose("canvas", native);
  g_object_unref(native);
  JSCValue* resize = m_runtime->js().function("resizeCanvas", [this](GPtrArray* args) -> JSCValue* {
    resize_canvas(int(runtime::number_argument(args, 0)), int(runtime::number_argument(args, 1)));
    return nullptr;
  });
  m_runtime->expose("resizeCanvas", resize);
  g_object_unref(resize);

  if (auto shell_object = m_runtime->start_script(script_object_source(), "glimra://shell/script-object.js");
      !shell_object) {
    stop();
    return error("the shell's script object does not run: " + shell_object.error().message);
  }
  if (auto page = m_runtime->start_script(m_parts.script, "glimra://" + m_parts.name + "/page.js"); !page) {
    stop();
    return error("the page's script does not run: " + page.error().message);
  }
  return ok();
}

void PageHost::stop() {
  m_runtime.reset();
  m_canvas.reset();
  drop_image();
  take_geometry();
  if (m_frames_failing && m_parts.on_drawing) m_parts.on_drawing(true);
  m_frames_failing = false;
  m_good_frames = 0;
}

void PageHost::drop_image() {
  if (m_cr) cairo_destroy(m_cr);
  if (m_image) cairo_surface_destroy(m_image);
  m_cr = nullptr;
  m_image = nullptr;
}

void PageHost::show() {
  m_shown = true;
  m_window->show();
  if (m_runtime) m_runtime->frames().set_running(true);
}

void PageHost::hide() {
  m_shown = false;
  take_geometry();
  m_window->hide();
  if (m_runtime) m_runtime->frames().set_running(false);
}

void PageHost::move(int x, int y) {
  m_wanted_position = {x, y};
  want_geometry();
}

void PageHost::resize(int width, int height) {
  m_wanted_size = {uint32_t(std::max(width, 1)), uint32_t(std::max(height, 1))};
  want_geometry();
}

// The frames drawn before the page has heard where the window now is are drawn for the old place:
// they are held, and the window stays where they belong.
void PageHost::want_geometry() {
  m_geometry_pending = m_wanted_position != m_window->position() || m_wanted_size != m_window->size();
  m_geometry_armed = false;
  m_frames_held = 0;
  bool on_screen = m_runtime && m_shown && m_window->visible();
  if (m_geometry_pending && !on_screen) take_geometry();
  if (m_runtime) m_runtime->set_viewport(viewport());
}

void PageHost::take_geometry() {
  if (!m_geometry_pending) return;
  m_window->move(m_wanted_position.x, m_wanted_position.y);
  m_window->resize(int(m_wanted_size.width), int(m_wanted_size.height));
  m_geometry_pending = false;
}

// Events come in through here; those queued after a move or resize come after it.
void PageHost::evaluate(const std::string& script) {
  if (!m_runtime) return;
  m_runtime->evaluate(script);
  if (m_geometry_pending) m_geometry_armed = true;
  // The pointer's place comes 60 times a second: the frame drawn with it costs no wake-up of its own.
  if (m_runtime) m_runtime->frames().run_if_due_soon();
}

// CSS pixels are the window's logical pixels: physical over the monitor's scale.
runtime::Viewport PageHost::viewport() const {
  double scale = std::max(1.0, m_window->scale_factor());
  return runtime::Viewport{double(m_wanted_size.width) / scale, double(m_wanted_size.height) / scale, scale};
}

// Setting a canvas's size clears it, as in a browser; every pixel of the new image may differ from
// what the window shows.
void PageHost::resize_canvas(int width, int height) {
  drop_image();
  if (m_canvas) m_canvas->reset();
  m_held_damage.clear();
  if (width <= 0 || height <= 0) return;
  m_image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  m_cr = cairo_create(m_image);
  m_held_damage.push_back({0, 0, width, height});
}

void PageHost::hold(const std::vector<cairo_rectangle_int_t>& damage) {
  m_held_damage.insert(m_held_damage.end(), damage.begin(), damage.end());
  if (m_held_damage.size() > kHeldRects && m_image) {
    m_held_damage = {{0, 0, cairo_image_surface_get_width(m_image), cairo_image_surface_get_height(m_image)}};
  }
}

// A frame's changes are put on the window with the frame drawn for its place and size; what a
// frame changed but could not put yet is held for the next, so that the window never keeps
// pixels the image no longer has.
void PageHost::paint() {
  note_frame_outcome();
  if (!m_cr || !m_canvas) {
    take_geometry();  // nothing drawn, nothing to keep in step with
    return;
  }
  auto started = std::chrono::steady_clock::now();
  hold(m_canvas->replay(m_cr));
  cairo_surface_flush(m_image);
  bool drawn_for_wanted = !m_geometry_pending || m_geometry_armed || ++m_frames_held >= kFramesHeldForEvents;
  // Until the page has sized its canvas to the window, the image would not fit it.
  bool fits = uint32_t(cairo_image_surface_get_width(m_image)) == m_wanted_size.width &&
              uint32_t(cairo_image_surface_get_height(m_image)) == m_wanted_size.height;
  if (drawn_for_wanted && fits) {
    std::vector<cairo_rectangle_int_t> damage;
    damage.swap(m_held_damage);
    if (m_geometry_pending) {
      m_window->present_at(m_wanted_position, m_wanted_size, m_image, damage);
      m_geometry_pending = false;
    } else if (!damage.empty()) {
      m_window->present(m_image, damage);
    }
  }
  if (m_stats.enabled()) m_stats.add(m_runtime->frames().last_callbacks_us(), since_us(started));
}

// A page whose frames fail draws nothing; the shell shows the system pointer meanwhile. It is said
// once, and failing frames count as over only after a few frames in a row have drawn.
void PageHost::note_frame_outcome() {
  if (m_runtime->frames().last_frame_failed()) {
    m_good_frames = 0;
    if (m_frames_failing) return;
    m_frames_failing = true;
    if (!m_said_failing) {
      std::fprintf(stderr, "[glimra] the %s page's frames fail and draw nothing: the system pointer is shown\n",
                   m_parts.name.c_str());
      m_said_failing = true;
    }
    if (m_parts.on_drawing) m_parts.on_drawing(false);
    return;
  }
  if (!m_frames_failing || ++m_good_frames < kGoodFramesToRecover) return;
  m_frames_failing = false;
  if (m_parts.on_drawing) m_parts.on_drawing(true);
}

}  // namespace shell::page_host
