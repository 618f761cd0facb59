#include "shell/page_host/page_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "shell/script_object.h"

namespace shell::page_host {
namespace {

int64_t since_us(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

PageHost::PageHost(Parts parts) : m_parts(std::move(parts)), m_stats(m_parts.name) {}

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
  m_window->hide();
  if (m_runtime) m_runtime->frames().set_running(false);
}

void PageHost::move(int x, int y) {
  m_window->move(x, y);
  if (m_runtime) m_runtime->set_viewport(viewport());
}

void PageHost::resize(int width, int height) {
  m_window->resize(width, height);
  if (m_runtime) m_runtime->set_viewport(viewport());
}

void PageHost::evaluate(const std::string& script) {
  if (m_runtime) m_runtime->evaluate(script);
}

// CSS pixels are the window's logical pixels: physical over the monitor's scale.
runtime::Viewport PageHost::viewport() const {
  double scale = std::max(1.0, m_window->scale_factor());
  PhysicalSize size = m_window->size();
  return runtime::Viewport{double(size.width) / scale, double(size.height) / scale, scale};
}

// Setting a canvas's size clears it, as in a browser.
void PageHost::resize_canvas(int width, int height) {
  drop_image();
  if (m_canvas) m_canvas->reset();
  if (width <= 0 || height <= 0) return;
  m_image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  m_cr = cairo_create(m_image);
}

void PageHost::paint() {
  if (!m_cr || !m_canvas) return;
  auto started = std::chrono::steady_clock::now();
  std::vector<cairo_rectangle_int_t> damage = m_canvas->replay(m_cr);
  cairo_surface_flush(m_image);
  // Until the page has sized its canvas to a resized window, the image would not fit it.
  PhysicalSize window = m_window->size();
  bool fits = uint32_t(cairo_image_surface_get_width(m_image)) == window.width &&
              uint32_t(cairo_image_surface_get_height(m_image)) == window.height;
  if (fits && !damage.empty()) m_window->present(m_image, damage);
  if (m_stats.enabled()) m_stats.add(m_runtime->frames().last_callbacks_us(), since_us(started));
}

}  // namespace shell::page_host
