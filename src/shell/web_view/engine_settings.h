#pragma once

#include <webkit2/webkit2.h>

namespace shell::web_view {

// Memory-pressure limits for the web processes of a small program that runs all day.
WebKitMemoryPressureSettings* make_memory_pressure_settings();

// How the web processes rasterise, set in the environment they inherit; a value the user set is
// kept. Must run before the first web process starts.
void choose_rendering_environment();

// The rendering path and features of every web view (see the .cpp for the measurements).
void apply_engine_settings(WebKitSettings* settings);

}  // namespace shell::web_view
