#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/web_view/engine_settings.h"

// Each threshold setter refuses a value on the wrong side of the other's current one, with only a
// warning: the order decides whether both limits take effect.
TEST(EngineSettings, BothMemoryPressureSharesTakeEffect) {
  WebKitMemoryPressureSettings* settings = shell::web_view::make_memory_pressure_settings();
  EXPECT_EQ(webkit_memory_pressure_settings_get_memory_limit(settings), 256u);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_conservative_threshold(settings), 0.5);
  EXPECT_DOUBLE_EQ(webkit_memory_pressure_settings_get_strict_threshold(settings), 0.8);
  webkit_memory_pressure_settings_free(settings);
}

TEST(EngineSettings, TheRenderingEnvironmentKeepsWhatTheUserSet) {
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  unsetenv("MESA_SHADER_CACHE_DISABLE");
  setenv("LP_NUM_THREADS", "4", 1);
  shell::web_view::choose_rendering_environment();
  EXPECT_STREQ(std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING"), "1");
  EXPECT_STREQ(std::getenv("MESA_SHADER_CACHE_DISABLE"), "true");
  EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "4");
  unsetenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING");
  unsetenv("MESA_SHADER_CACHE_DISABLE");
  unsetenv("LP_NUM_THREADS");
}
