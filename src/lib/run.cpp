#include "lib/run.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "config/context.h"
#include "config/embedded.h"
#include "lib/app_state.h"
#include "lib/commands.h"
#include "lib/cursor_restore.h"
#include "lib/setup.h"
#include "lib/switch.h"
#include "shell/thread.h"

namespace glimra {

void restore_cursor_panic_hook(const shell::PanicHook& previous, const shell::PanicInfo& info) {
  restore_system_cursor();
  previous(info);
}

void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event) {
  switch (event.kind) {
    case shell::RunEvent::Kind::ExitRequested:
    case shell::RunEvent::Kind::Exit:
      restore_system_cursor();
      break;
    case shell::RunEvent::Kind::Reopen:
      on_reopen(app);
      break;
    default:
      break;
  }
}

shell::Builder configure_application(std::shared_ptr<AppState> state) {
  shell::Builder builder;
  builder.manage(std::move(state)).invoke_handler(dispatch_command).global_shortcut_handler(on_global_shortcut).setup(setup_app);
  return builder;
}

void run() {
  run_with_context([] { return build_generated_context(embedded_pages()); });
}

void run_with_context(std::function<shell::Context()> build_context) {
  std::fputs("[glimra] starting up\n", stderr);

  auto previous = std::make_shared<shell::PanicHook>(shell::take_panic_hook());
  shell::set_panic_hook([previous](const shell::PanicInfo& info) { restore_cursor_panic_hook(*previous, info); });

  auto builder = configure_application(std::make_shared<AppState>());

  std::optional<shell::Context> context;
  auto finished = shell::run_on_thread_with_stack(8 * 1024 * 1024, [&context, &build_context] {
    context.emplace(build_context());
  });
  if (!finished) shell::panic("unable to create thread with 8MiB stack: " + finished.error().message);
  if (!finished.value() || !context) {
    std::fputs("[glimra] the generated application context panicked during creation\n", stderr);
    shell::exit_process(101);
  }

  auto app = builder.build(std::move(*context));
  if (!app) shell::panic("error while building Glimra: " + app.error().message);
  app.value().run(on_run_event);
  // The event loop ends the process itself.
  shell::exit_process(0);
}

}  // namespace glimra
