// The page host's canvas: replaying recorded frames of the overlay page (bench/fixtures/canvas-*.json,
// made by bench/record-canvas-frames.js) onto the backing image, one frame per iteration.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/page_host/canvas/intern_table.h"
#include "shell/page_host/canvas/replayer.h"

namespace {

namespace canvas = shell::page_host::canvas;

struct Recording {
  int width = 0;
  int height = 0;
  canvas::InternTable strings;
  std::vector<std::vector<double>> frames;
};

Recording load(const std::string& name) {
  std::ifstream file(std::string(GLIMRA_SOURCE_DIR) + "/bench/fixtures/canvas-" + name + ".json");
  const nlohmann::json j = nlohmann::json::parse(file);
  Recording r;
  r.width = j.at("width");
  r.height = j.at("height");
  for (const auto& s : j.at("strings")) r.strings.intern(s.get<std::string>());
  for (const auto& f : j.at("frames")) r.frames.push_back(f.get<std::vector<double>>());
  return r;
}

void replay_frames(benchmark::State& state, const std::string& name) {
  const Recording r = load(name);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height);
  cairo_t* cr = cairo_create(image);
  canvas::Replayer replayer;
  std::size_t i = 0;
  std::size_t damaged = 0;
  for (auto _ : state) {
    const auto& frame = r.frames[i++ % r.frames.size()];
    const auto damage = replayer.replay(cr, frame.data(), frame.size(), r.strings);
    damaged += damage.size();
    benchmark::DoNotOptimize(damage.data());
  }
  state.counters["rects_per_frame"] = benchmark::Counter(static_cast<double>(damaged) / state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(image);
}

void BM_canvas_replay_idle_character(benchmark::State& state) { replay_frames(state, "idle"); }
void BM_canvas_replay_confetti_burst(benchmark::State& state) { replay_frames(state, "confetti"); }

BENCHMARK(BM_canvas_replay_idle_character)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_canvas_replay_confetti_burst)->Unit(benchmark::kMicrosecond);

}  // namespace
