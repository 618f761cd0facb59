/*
 * Keeps each frame's script and paint times, in microseconds, only when GLIMRA_FRAME_STATS is
 * exactly "1". Every 600 frames it prints their medians and 95th percentiles to stderr and starts
 * over.
 */
#include "shell/page_host/frame_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace shell::page_host {
namespace {

// Reorders values so the element at index q × (size − 1), truncated, is in place: 600 values at
// 0.95 give index 569. values must not be empty.
double quantile_ms(std::vector<int64_t>& values, double q) {
  auto nth = values.begin() + std::ptrdiff_t(q * double(values.size() - 1));
  std::nth_element(values.begin(), nth, values.end());
  return double(*nth) / 1000.0;
}

}  // namespace

FrameStats::FrameStats(std::string page_name) : m_page_name(std::move(page_name)) {
  const char* flag = std::getenv("GLIMRA_FRAME_STATS");
  // Any other value, such as "true" or "01", leaves the stats off.
  m_enabled = flag && std::strcmp(flag, "1") == 0;
}

void FrameStats::add(int64_t script_us, int64_t paint_us) {
  if (!m_enabled) return;
  m_script.push_back(script_us);
  m_paint.push_back(paint_us);
  if (m_script.size() < kFramesPerReport) return;
  std::fprintf(stderr,
               "[glimra] frames of the %s page: script median %.3f ms (95%% %.3f ms), paint median %.3f ms (95%% %.3f ms) over %zu frames\n",
               m_page_name.c_str(), quantile_ms(m_script, 0.5), quantile_ms(m_script, 0.95), quantile_ms(m_paint, 0.5),
               quantile_ms(m_paint, 0.95), m_script.size());
  // Both vectors grow together, so checking only m_script's size covers both.
  m_script.clear();
  m_paint.clear();
}

}  // namespace shell::page_host
