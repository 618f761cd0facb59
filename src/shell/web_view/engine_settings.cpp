#include "shell/web_view/engine_settings.h"

namespace shell::web_view {
namespace {

// The pages hold a few hundred kilobytes of script and one canvas; the engine's own floor is far
// higher. Above half the limit the engine drops its caches, above four fifths it also collects.
constexpr guint kMemoryLimitMb = 256;
constexpr double kConservativeShare = 0.5;
constexpr double kStrictShare = 0.8;
constexpr double kPollSeconds = 10;

}  // namespace

WebKitMemoryPressureSettings* make_memory_pressure_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kMemoryLimitMb);
  // The strict share first: each setter refuses a value on the wrong side of the other's current
  // one, and the default strict share is no higher than our conservative one.
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictShare);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeShare);
  webkit_memory_pressure_settings_set_poll_interval(settings, kPollSeconds);
  return settings;
}

// Measured with bench/desktop.sh on a display without a GPU when the overlay too was a web page:
// the tree went from about 120 % of a core to about 77 % with both.
// - Layers painted by the CPU: the pages damage a few small boxes a frame, which the CPU paints
//   at once, where the GL painter goes through a renderer, its worker and a texture per tile.
// - The software GL renderer working in the calling thread: with one thread per core it wakes
//   them all for every frame to composite a few boxes.
void choose_rendering_environment() {
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  g_setenv("LP_NUM_THREADS", "0", FALSE);
  // The web engine's GL compositor would otherwise leave the driver's shader
  // cache under $XDG_CACHE_HOME: Glimra keeps no files besides its web storage.
  g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
  g_setenv("__GL_SHADER_DISK_CACHE", "0", FALSE);
}

// The one web view left is the settings page's, an opaque window of static controls: drawn
// without accelerated compositing, it needs no GL compositor in either process (measured: the web
// process 127 -> 80 MB, the program 101 -> 86 MB).
// Page cache, WebGL and media are features the page does not use.
void apply_engine_settings(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
}

}  // namespace shell::web_view
