#include "shell/gtk/engine_settings.h"

#include <cstring>

namespace shell::gtk {
namespace {

// The pages hold a few hundred kilobytes of script and one canvas; the engine's own floor is far
// higher. Above half the limit the engine drops its caches, above four fifths it also collects.
constexpr guint kMemoryLimitMb = 256;
constexpr double kConservativeShare = 0.5;
constexpr double kStrictShare = 0.8;
constexpr double kPollSeconds = 10;

void enable_feature(WebKitSettings* settings, const char* identifier) {
  WebKitFeatureList* list = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(list); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(list, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), identifier) == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(list);
}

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

// Measured with bench/desktop.sh on a display without a GPU (1440 x 900, pointer moving): the
// tree went from about 120 % of a core to about 77 % with both.
// - Layers painted by the CPU: the pages damage a few small boxes a frame, which the CPU paints
//   at once, where the GL painter goes through a renderer, its worker and a texture per tile.
// - The software GL renderer working in the calling thread: with one thread per core it wakes
//   them all for every frame to composite a few boxes.
void choose_rendering_environment() {
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  g_setenv("LP_NUM_THREADS", "0", FALSE);
  // Shaders compiled for a few boxes a frame are not worth a cache in the user's home.
  g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
}

// Measured with bench/desktop.sh on a display without a GPU (the software GL renderer):
// - accelerated compositing stays on: without it the engine's non-composited path blends each
//   update over what it kept, so a transparent page can never erase a pixel and the character
//   leaves trails;
// - compositing only what the page damaged takes the overlay's web process from about 320 % of a
//   core to about 90 %, since the page repaints a small box;
// - the canvas drawn in software: accelerated, every frame uploads and composites a canvas of the
//   monitor's size (about 320 % again, and 100 MB more).
// Page cache, WebGL and media are features the pages do not use.
void apply_engine_settings(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  enable_feature(settings, "UseDamagingInformationForCompositing");
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
}

}  // namespace shell::gtk
