// An input storm against a page that cannot keep up: what the event bus holds
// meanwhile. The figure to watch is rss_growth_MiB, which must stay small
// whatever the storm's length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>

#include "config/context.h"
#include "config/embedded.h"
#include "lib/app_state.h"
#include "lib/run.h"
#include "shell/test/test_platform.h"
#include "shell/thread.h"

namespace {

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_StormWhileThePageIsBusy(benchmark::State& state) {
  shell::set_spawn_hook_for_tests([](std::function<void()>) -> shell::Result<void> { return shell::ok(); });
  auto built = glimra::configure_application(std::make_shared<glimra::AppState>())
                   .build(glimra::build_generated_context(glimra::embedded_pages()));
  auto app = std::make_unique<shell::App>(std::move(built).value());
  app->run(glimra::on_run_event);
  auto* platform = shell::testing::TestPlatform::current();
  int id = 0;
  for (const char* name : {"cursor", "input"}) {
    platform->page_message("overlay", R"({"kind":"invoke","id":)" + std::to_string(++id) +
                                          R"(,"cmd":"shell:event|listen","args":{"event":")" + name + "\"}}");
  }
  platform->pump();
  auto handle = app->handle();
  const int rounds = int(state.range(0));
  double growth = 0;
  for (auto _ : state) {
    platform->hold_scripts = true;
    double before = resident_mib();
    for (int round = 0; round < rounds; ++round) {
      for (int i = 0; i < 1000; ++i) {
        (void)handle.emit("cursor", shell::Json{{"x", 412.5 + i}, {"y", 88.0}});
        (void)handle.emit("input", shell::Json{{"type", 25}, {"button", 0}, {"clickState", 1}});
      }
      platform->pump();
      platform->emitted.clear();  // the test backend's own record, not the bus
    }
    growth = std::max(growth, resident_mib() - before);
    platform->hold_scripts = false;
    platform->complete_scripts();
    platform->pump();
    platform->scripts["overlay"].clear();
  }
  state.counters["rss_growth_MiB"] = growth;
  state.SetItemsProcessed(state.iterations() * rounds * 2000);
}
BENCHMARK(BM_StormWhileThePageIsBusy)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
