#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/page_host/runtime/frame_clock.h"
#include "shell/page_host/runtime/js_context.h"
#include "shell/page_host/runtime/scheduler.h"
#include "shell/page_host/runtime/timers.h"
#include "shell/page_host/storage/page_storage.h"
#include "shell/result.h"

namespace shell::page_host::runtime {

// The window's size in CSS pixels and its device pixel ratio.
struct Viewport {
  double width = 0;
  double height = 0;
  double device_pixel_ratio = 1;
  bool operator==(const Viewport&) const = default;
};

// One hosted page's script world: a context with a browser's globals, its
// timers and frames, its storage and the shell's message handler. Made anew
// for every load of the page.
class PageRuntime {
 public:
  struct Hooks {
    // A message the page posted to the shell: from the main loop, in order, never inside the page's own call.
    std::function<void(const std::string&)> on_message;
    // After each frame's callbacks.
    std::function<void()> after_frame;
  };

  static Result<std::unique_ptr<PageRuntime>> create(const std::string& page_name, Scheduler& scheduler,
                                                     storage::PageStorage& storage, Viewport viewport, Hooks hooks);
  ~PageRuntime();
  PageRuntime(const PageRuntime&) = delete;
  PageRuntime& operator=(const PageRuntime&) = delete;

  JsContext& js() { return *m_js; }
  FrameClock& frames() { return *m_frames; }
  Timers& timers() { return *m_timers; }

  // Adds a member to globalThis.__glimraHost, the object the page's start-up script is given.
  void expose(const char* name, JSCValue* value);
  // A script of the page's start-up: what it throws is the error.
  Result<void> start_script(const std::string& code, const std::string& uri);
  // A script from the shell (an event delivery, a command's answer); what it throws is reported.
  void evaluate(const std::string& code);
  void set_viewport(Viewport viewport);

 private:
  PageRuntime(Scheduler& scheduler, storage::PageStorage& storage, std::unique_ptr<JsContext> js, Hooks hooks);
  Result<void> install(Viewport viewport);
  JSCValue* native_host();
  void post(std::string message);
  void collect_all_garbage_now_and_then();
  bool call_shell(const std::string& method, const std::string& arguments_json);

  Scheduler& m_scheduler;
  storage::PageStorage& m_storage;
  std::unique_ptr<JsContext> m_js;
  Hooks m_hooks;
  int64_t m_origin_us;
  int64_t m_last_full_collection_us = 0;
  std::unique_ptr<Timers> m_timers;
  std::unique_ptr<FrameClock> m_frames;
  JSCValue* m_host = nullptr;
  JSCValue* m_controls = nullptr;
  JSCValue* m_call_shell = nullptr;
  // The window moves with the pointer many times a second; the page hears only a change.
  std::optional<Viewport> m_viewport;
  std::deque<std::string> m_outbox;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace shell::page_host::runtime
