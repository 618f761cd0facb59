/*
 * Adapts an owned x11 OverlayWindow to the PageWindow interface by forwarding each call to it,
 * converting only between the two sides' position, size and scale types. overlay() gives callers
 * the underlying window for x11-specific calls.
 */
#pragma once

#include <memory>

#include "host/x11/overlay_window.h"
#include "shell/page_host/page_window.h"

namespace shell::gtk {

// A hosted page's window as the x11 host's plain overlay window.
class OverlayPageWindow : public page_host::PageWindow {
 public:
  explicit OverlayPageWindow(std::unique_ptr<host::x11::OverlayWindow> window) : m_window(std::move(window)) {}

  void show() override { m_window->show(); }
  void hide() override { m_window->hide(); }
  bool visible() const override { return m_window->visible(); }
  void move(int x, int y) override { m_window->move(x, y); }
  void resize(int width, int height) override { m_window->resize(width, height); }
  PhysicalPosition position() const override { return {m_window->position().x, m_window->position().y}; }
  PhysicalSize size() const override {
    return {uint32_t(m_window->size().width), uint32_t(m_window->size().height)};
  }
  double scale_factor() const override { return double(m_window->scale_factor()); }
  int64_t refresh_interval_us() const override { return m_window->refresh_interval_us(); }
  void present(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage) override {
    m_window->present(image, damage);
  }
  void present_at(PhysicalPosition at, PhysicalSize size, cairo_surface_t* image,
                  const std::vector<cairo_rectangle_int_t>& damage) override {
    m_window->present_at({at.x, at.y}, {int(size.width), int(size.height)}, image, damage);
  }
  // The handle is the OverlayWindow object itself, not an X window id, and stays valid as long as
  // this wrapper owns it.
  void* native_handle() override { return m_window.get(); }
  host::x11::OverlayWindow& overlay() { return *m_window; }

 private:
  std::unique_ptr<host::x11::OverlayWindow> m_window;
};

}  // namespace shell::gtk
