#include "shell/page_host/runtime/page_runtime.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "shell/page_host/runtime/browser_prelude.h"
#include "shell/page_host/runtime/full_collection.h"
#include "shell/script_object.h"

namespace shell::page_host::runtime {
namespace {

JSCValue* undefined() { return nullptr; }

// The slowest pace a page may ask for: every fourth refresh.
constexpr double kMaxFrameEvery = 4;

}  // namespace

Result<std::unique_ptr<PageRuntime>> PageRuntime::create(const std::string& page_name, Scheduler& scheduler,
                                                         storage::PageStorage& storage, Viewport viewport,
                                                         Hooks hooks) {
  auto js = JsContext::create(page_name);
  if (!js) return js.error();
  std::unique_ptr<PageRuntime> runtime(new PageRuntime(scheduler, storage, std::move(js).value(), std::move(hooks)));
  if (auto installed = runtime->install(viewport); !installed) return installed.error();
  return runtime;
}

PageRuntime::PageRuntime(Scheduler& scheduler, storage::PageStorage& storage, std::unique_ptr<JsContext> js,
                         Hooks hooks)
    : m_scheduler(scheduler),
      m_storage(storage),
      m_js(std::move(js)),
      m_hooks(std::move(hooks)),
      m_origin_us(scheduler.now_us()) {
  m_timers = std::make_unique<Timers>(m_scheduler, *m_js);
  m_frames = std::make_unique<FrameClock>(m_scheduler, *m_js, m_origin_us, [this] {
    collect_all_garbage_now_and_then();
    if (m_hooks.after_frame) m_hooks.after_frame();
  });
  m_last_full_collection_us = m_origin_us;
}

// After a frame, once a minute: a few milliseconds for a heap of a few megabytes, often enough that
// an idle page's garbage never piles up, and no wake-up of its own while no frames run.
void PageRuntime::collect_all_garbage_now_and_then() {
  constexpr int64_t kEveryUs = 60'000'000;
  int64_t now = m_scheduler.now_us();
  if (now - m_last_full_collection_us < kEveryUs) return;
  m_last_full_collection_us = now;
  collect_all_garbage(m_js->get());
}

PageRuntime::~PageRuntime() {
  *m_alive = false;
  // Callbacks held by timers and frames belong to the context: release them first.
  m_frames.reset();
  m_timers.reset();
  if (m_call_shell) g_object_unref(m_call_shell);
  if (m_controls) g_object_unref(m_controls);
  if (m_host) g_object_unref(m_host);
}

Result<void> PageRuntime::install(Viewport viewport) {
  m_host = native_host();
  jsc_context_set_value(m_js->get(), "__glimraHost", m_host);
  JSCValue* prelude = jsc_context_evaluate(m_js->get(), browser_prelude_source().c_str(), -1);
  if (m_js->report_exception() || !prelude || !jsc_value_is_function(prelude)) {
    if (prelude) g_object_unref(prelude);
    return error("the browser globals cannot be installed");
  }
  m_controls = m_js->call(prelude, {m_host});
  g_object_unref(prelude);
  if (!m_controls || !jsc_value_is_object(m_controls)) return error("the browser globals cannot be installed");
  m_call_shell = jsc_value_object_get_property(m_controls, "callShell");
  if (!jsc_value_is_function(m_call_shell)) return error("the browser globals cannot be installed");
  set_viewport(viewport);
  return ok();
}

JSCValue* PageRuntime::native_host() {
  JsContext& js = *m_js;
  JSCValue* host = jsc_value_new_object(js.get(), nullptr, nullptr);
  // Sets the host's property NAME to FUNCTION, whose reference it takes.
  auto set = [&](const char* name, JSCValue* function) {
    jsc_value_object_set_property(host, name, function);
    g_object_unref(function);
  };
  auto add = [&](const char* name, NativeFunction fn) { set(name, js.function(name, std::move(fn))); };
  // Asked for several times a frame: a plain number, no wrapper made for each answer.
  set("now", js.number_function("now", [this] { return double(m_scheduler.now_us() - m_origin_us) / 1000.0; }));
  add("setTimeout", [this](GPtrArray* args) -> JSCValue* {
    JSCValue* callback = argument(args, 0);
    if (!callback || !jsc_value_is_function(callback)) return m_js->number(0);
    return m_js->number(double(m_timers->set(callback, number_argument(args, 1))));
  });
  add("clearTimeout", [this](GPtrArray* args) {
    m_timers->clear(uint64_t(number_argument(args, 0)));
    return undefined();
  });
  add("requestFrame", [this](GPtrArray* args) -> JSCValue* {
    JSCValue* callback = argument(args, 0);
    if (!callback || !jsc_value_is_function(callback)) return m_js->number(0);
    return m_js->number(double(m_frames->request(callback)));
  });
  add("cancelFrame", [this](GPtrArray* args) {
    m_frames->cancel(uint64_t(number_argument(args, 0)));
    return undefined();
  });
  add("setFrameEvery", [this](GPtrArray* args) {
    double every = number_argument(args, 0);
    m_frames->set_every(every >= 1 && every <= kMaxFrameEvery ? int(every) : 1);
    return undefined();
  });
  add("log", [](GPtrArray* args) {
    std::string level = string_argument(args, 0);
    std::string text = string_argument(args, 1);
    std::fprintf(stderr, "[glimra] page %s: %s\n", level.c_str(), text.c_str());
    return undefined();
  });
  add("report", [this](GPtrArray* args) {
    if (JSCValue* thrown = argument(args, 0)) m_js->report_value(thrown);
    return undefined();
  });
  add("post", [this](GPtrArray* args) {
    post(string_argument(args, 0));
    return undefined();
  });
  add("storageSet", [this](GPtrArray* args) {
    m_storage.set_item(string_argument(args, 0), string_argument(args, 1));
    return undefined();
  });
  add("storageRemove", [this](GPtrArray* args) {
    m_storage.remove_item(string_argument(args, 0));
    return undefined();
  });
  add("storageClear", [this](GPtrArray*) {
    m_storage.clear();
    return undefined();
  });
  nlohmann::json items = nlohmann::json::object();
  for (const auto& [key, value] : m_storage.items()) items[key] = value;
  JSCValue* text = m_js->string(items.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  jsc_value_object_set_property(host, "storageItems", text);
  g_object_unref(text);
  return host;
}

void PageRuntime::expose(const char* name, JSCValue* value) { jsc_value_object_set_property(m_host, name, value); }

Result<void> PageRuntime::start_script(const std::string& code, const std::string& uri) {
  return m_js->evaluate(code, uri);
}

// Events and answers arrive many times a second: called directly, they need
// no new script compiled (and later dropped by the JIT) for each.
void PageRuntime::evaluate(const std::string& code) {
  if (auto call = shell_call_of(code); call && call_shell(call->method, call->arguments_json)) return;
  m_js->run(code);
}

bool PageRuntime::call_shell(const std::string& method, const std::string& arguments_json) {
  JSCValue* result = m_js->call_with_strings(m_call_shell, method.c_str(), arguments_json.c_str());
  // A call that threw was still made (its fault is reported); arguments that are no JSON array make none.
  bool made = !result || !jsc_value_is_boolean(result) || jsc_value_to_boolean(result);
  if (result) g_object_unref(result);
  return made;
}

void PageRuntime::set_viewport(Viewport viewport) {
  if (m_viewport == viewport) return;
  m_viewport = viewport;
  JSCValue* set = jsc_value_object_get_property(m_controls, "setViewport");
  JSCValue* w = m_js->number(viewport.width);
  JSCValue* h = m_js->number(viewport.height);
  JSCValue* ratio = m_js->number(viewport.device_pixel_ratio);
  if (JSCValue* result = m_js->call(set, {w, h, ratio})) g_object_unref(result);
  for (JSCValue* v : {set, w, h, ratio}) g_object_unref(v);
}

// The shell hears the page from the main loop, so that nothing it does in
// answer runs inside the page's own call.
void PageRuntime::post(std::string message) {
  m_outbox.push_back(std::move(message));
  if (m_outbox.size() > 1) return;
  m_scheduler.soon([this, alive = std::weak_ptr<bool>(m_alive)] {
    auto still = alive.lock();
    if (!still || !*still) return;
    while (!m_outbox.empty()) {
      std::string next = std::move(m_outbox.front());
      m_outbox.pop_front();
      if (m_hooks.on_message) m_hooks.on_message(next);
      if (!*still) return;
    }
  });
}

}  // namespace shell::page_host::runtime
