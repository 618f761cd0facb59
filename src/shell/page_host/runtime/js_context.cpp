/*
 * Wraps one JavaScriptCore context for a page. create sets process-wide engine options first, then
 * makes a machine and a context that the object owns. evaluate and the call helpers check the
 * context's pending exception after each step: evaluate turns it into an error, and the rest
 * report it through report_line, which prints each distinct text once. Native callbacks are boxed
 * std::function objects handed to the engine as user data, reached through trampolines and deleted
 * by the engine's destroy notify. The free helpers read call arguments with bounds checks and
 * fallbacks.
 */
#include "shell/page_host/runtime/js_context.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace shell::page_host::runtime {
namespace {

// Set before the first virtual machine, for the whole process. The engine's highest tier keeps
// compiling the page's frame functions again for as long as the program runs: measured over 8
// minutes of motion, the program's own memory grew 26 -> 47 MB with it and stayed at 24 MB
// without, at the same frame time (0.3 ms) and CPU. A value set in the environment is kept.
void choose_engine_options() {
  static bool chosen = false;
  // std::exchange returns the old flag and sets it, so only the first call gets past it; a
  // variable that is set at all, even to an empty value, leaves the engine's default alone.
  if (std::exchange(chosen, true) || g_getenv("JSC_useFTLJIT")) return;
  jsc_options_set_boolean(JSC_OPTIONS_USE_FTL, FALSE);
}

// Takes a g_malloc'd string and frees it; a null pointer becomes an empty string.
std::string take_string(char* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace

Result<std::unique_ptr<JsContext>> JsContext::create(std::string page_name) {
  choose_engine_options();
  JSCVirtualMachine* vm = jsc_virtual_machine_new();
  if (!vm) return error("the script engine cannot be started");
  JSCContext* context = jsc_context_new_with_virtual_machine(vm);
  if (!context) {
    // The machine made just above would otherwise never be released.
    g_object_unref(vm);
    return error("the script engine cannot make a context");
  }
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<JsContext>(new JsContext(vm, context, std::move(page_name)));
}

JsContext::JsContext(JSCVirtualMachine* vm, JSCContext* context, std::string page_name)
    : m_vm(vm), m_context(context), m_page_name(std::move(page_name)) {}

JsContext::~JsContext() {
  // The context is released before the machine it runs in.
  g_object_unref(m_context);
  g_object_unref(m_vm);
}

Result<void> JsContext::evaluate(const std::string& code, const std::string& uri) {
  // The explicit size means the code needs no terminator; the starting line is 1, so reported
  // lines count from there.
  JSCValue* result = jsc_context_evaluate_with_source_uri(m_context, code.data(), gssize(code.size()), uri.c_str(), 1);
  if (result) g_object_unref(result);
  // The result is dropped either way; whether the script threw is read from the context, not from
  // the result.
  JSCException* thrown = jsc_context_get_exception(m_context);
  if (!thrown) return ok();
  std::string report = take_string(jsc_exception_to_string(thrown));
  // An exception without a source uri is placed at the uri the script was run under.
  std::string where = jsc_exception_get_source_uri(thrown) ? jsc_exception_get_source_uri(thrown) : uri;
  report += " (" + where + ":" + std::to_string(jsc_exception_get_line_number(thrown)) + ")";
  // Cleared so the next evaluation or call does not see this exception again.
  jsc_context_clear_exception(m_context);
  return error(report);
}

void JsContext::run(const std::string& code) {
  JSCValue* result = jsc_context_evaluate(m_context, code.data(), gssize(code.size()));
  if (result) g_object_unref(result);
  report_exception();
}

JSCValue* JsContext::call(JSCValue* function, const std::vector<JSCValue*>& args) {
  // The engine takes a non-const array; the caller keeps its own references to the arguments.
  return result_of_call(jsc_value_function_callv(function, guint(args.size()), const_cast<JSCValue**>(args.data())));
}

JSCValue* JsContext::call_with_number(JSCValue* function, double value) {
  // G_TYPE_NONE ends the variadic list of type and value pairs.
  return result_of_call(jsc_value_function_call(function, G_TYPE_DOUBLE, value, G_TYPE_NONE));
}

JSCValue* JsContext::call_with_strings(JSCValue* function, const char* first, const char* second) {
  return result_of_call(jsc_value_function_call(function, G_TYPE_STRING, first, G_TYPE_STRING, second, G_TYPE_NONE));
}

JSCValue* JsContext::result_of_call(JSCValue* result) {
  // When the call threw, any result is dropped and the caller gets nullptr.
  if (report_exception()) {
    if (result) g_object_unref(result);
    return nullptr;
  }
  return result;
}

JSCValue* JsContext::number_function(const char* name, std::function<double()> fn) {
  using Fn = std::function<double()>;
  // The unary plus turns the captureless lambda into a plain function pointer for G_CALLBACK; the
  // trailing 0 says the function takes no parameters.
  auto trampoline = +[](gpointer data) -> double { return (*static_cast<Fn*>(data))(); };
  // The heap copy of fn lives as long as the function object; the engine deletes it through the
  // destroy notify.
  return jsc_value_new_function(m_context, name, G_CALLBACK(trampoline), new Fn(std::move(fn)),
                                [](gpointer data) { delete static_cast<Fn*>(data); }, G_TYPE_DOUBLE, 0);
}

JSCValue* JsContext::function(const char* name, NativeFunction fn) {
  auto* boxed = new NativeFunction(std::move(fn));
  // Variadic: the callback gets the arguments as JSCValues and returns a new reference.
  auto trampoline = +[](GPtrArray* args, gpointer data) -> JSCValue* {
    return (*static_cast<NativeFunction*>(data))(args);
  };
  // The return type is JSC_TYPE_VALUE, so whatever the NativeFunction returns is handed back as
  // the function's result.
  return jsc_value_new_function_variadic(m_context, name, G_CALLBACK(trampoline), boxed,
                                         [](gpointer data) { delete static_cast<NativeFunction*>(data); },
                                         JSC_TYPE_VALUE);
}

bool JsContext::report_exception() {
  JSCException* thrown = jsc_context_get_exception(m_context);
  if (!thrown) return false;
  std::string text = take_string(jsc_exception_to_string(thrown));
  // Unlike evaluate, a missing uri adds no location at all.
  if (const char* uri = jsc_exception_get_source_uri(thrown)) {
    text += " (" + std::string(uri) + ":" + std::to_string(jsc_exception_get_line_number(thrown)) + ")";
  }
  jsc_context_clear_exception(m_context);
  report_line(text);
  return true;
}

void JsContext::report_value(JSCValue* thrown) { report_line(take_string(jsc_value_to_string(thrown))); }

// A fault that repeats every frame would fill the log: each distinct one is said once.
void JsContext::report_line(const std::string& text) {
  // insert returns false for a text already seen; m_reported keeps every distinct text for the
  // context's life.
  if (!m_reported.insert(text).second) return;
  std::fprintf(stderr, "[glimra] the %s page's script failed: %s\n", m_page_name.c_str(), text.c_str());
}

JSCValue* argument(GPtrArray* args, unsigned i) {
  // A null array or an index at or past len gives nullptr.
  return args && i < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, i)) : nullptr;
}

double number_argument(GPtrArray* args, unsigned i, double fallback) {
  JSCValue* value = argument(args, i);
  if (!value || !jsc_value_is_number(value)) return fallback;
  double number = jsc_value_to_double(value);
  // Non-numbers, NaN and infinities all give the fallback; a string "5", for example, does not
  // become 5.
  return std::isfinite(number) ? number : fallback;
}

std::string string_argument(GPtrArray* args, unsigned i) {
  JSCValue* value = argument(args, i);
  if (!value) return {};
  // Any value present is converted by the engine's own to-string; a missing argument gives an
  // empty string.
  return take_string(jsc_value_to_string(value));
}

}  // namespace shell::page_host::runtime
