// A throw-away client of the overlay's X window for the end-to-end tests of
// how compositing managers draw it: an OverlayWindow holding one opaque disc
// of a colour on a transparent square, shown and kept until the client is
// ended. Prints the window's id once it is created.
//
//   overlay_window_client X Y SIZE RRGGBB
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/x11/overlay_window.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: overlay_window_client X Y SIZE RRGGBB\n", stderr);
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  int x = std::atoi(argv[1]), y = std::atoi(argv[2]), size = std::atoi(argv[3]);
  unsigned long rgb = std::strtoul(argv[4], nullptr, 16);
  auto made = host::x11::OverlayWindow::create("overlay window client");
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message.c_str());
    return 1;
  }
  auto window = std::move(made).value();
  window->move(x, y);
  window->resize(size, size);

  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, double((rgb >> 16) & 0xFF) / 255, double((rgb >> 8) & 0xFF) / 255, double(rgb & 0xFF) / 255);
  cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 2, 0, 2 * G_PI);
  cairo_fill(cr);
  cairo_destroy(cr);
  window->present(image, {{0, 0, size, size}});
  window->show();
  std::printf("0x%lx\n", window->xid());
  std::fflush(stdout);

  g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  window.reset();
  cairo_surface_destroy(image);
  return 0;
}
