// The event path's cost: an emit from a worker thread, and the delivery of a
// drained burst to a listening page (the script text the backend evaluates).
#include <benchmark/benchmark.h>

#include "config/context.h"
#include "config/embedded.h"
#include "lib/app_state.h"
#include "lib/run.h"
#include "shell/test/test_platform.h"
#include "shell/thread.h"

namespace {

struct Running {
  Running() {
    shell::set_spawn_hook_for_tests([](std::function<void()>) -> shell::Result<void> { return shell::ok(); });
    auto built = glimra::configure_application(std::make_shared<glimra::AppState>())
                     .build(glimra::build_generated_context(glimra::embedded_pages()));
    app = std::make_unique<shell::App>(std::move(built).value());
    app->run(glimra::on_run_event);
    platform = shell::testing::TestPlatform::current();
    platform->page_message("overlay", R"({"kind":"invoke","id":1,"cmd":"shell:event|listen","args":{"event":"cursor"}})");
    platform->pump();
  }
  std::unique_ptr<shell::App> app;
  shell::testing::TestPlatform* platform;
};

void BM_EmitAndDeliverCursorBurst(benchmark::State& state) {
  Running running;
  auto handle = running.app->handle();
  const int burst = int(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < burst; ++i) (void)handle.emit("cursor", shell::Json{{"x", 412.5 + i}, {"y", 88.0}});
    running.platform->pump();
    running.platform->emitted.clear();
    running.platform->scripts["overlay"].clear();
  }
  state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BM_EmitAndDeliverCursorBurst)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
