#pragma once

#include <jsc/jsc.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/result.h"

namespace shell::page_host::runtime {

// A new reference, or nullptr for undefined.
using NativeFunction = std::function<JSCValue*(GPtrArray* args)>;

// One JavaScriptCore context in a virtual machine of its own, on the main
// thread. Exceptions never leave it: a script that throws is an error value, a
// callback that throws is reported once per distinct message and the caller
// goes on.
class JsContext {
 public:
  static Result<std::unique_ptr<JsContext>> create(std::string page_name);
  ~JsContext();
  JsContext(const JsContext&) = delete;
  JsContext& operator=(const JsContext&) = delete;

  JSCContext* get() const { return m_context; }

  // Runs a whole script; what it throws is the error.
  Result<void> evaluate(const std::string& code, const std::string& uri);
  // Runs a script whose failure is the page's own (a delivery, a settle): reported, not returned.
  void run(const std::string& code);
  // Calls a function with arguments it does not keep; returns its result (a new reference) or nullptr when it threw.
  JSCValue* call(JSCValue* function, const std::vector<JSCValue*>& args);
  // The same with plain arguments, which reach the script without a wrapper object made for each:
  // the calls made many times a second (a frame, an event delivery) take these.
  JSCValue* call_with_number(JSCValue* function, double value);
  JSCValue* call_with_strings(JSCValue* function, const char* first, const char* second);

  // A function object calling back into C++ (a new reference).
  JSCValue* function(const char* name, NativeFunction fn);
  // A function of no arguments that returns a number, again without wrappers (a new reference).
  JSCValue* number_function(const char* name, std::function<double()> fn);
  JSCValue* number(double value) { return jsc_value_new_number(m_context, value); }
  JSCValue* string(const std::string& text) { return jsc_value_new_string(m_context, text.c_str()); }

  // Reports what the last call threw, if anything, and clears it.
  bool report_exception();
  void report_value(JSCValue* thrown);

 private:
  JsContext(JSCVirtualMachine* vm, JSCContext* context, std::string page_name);
  void report_line(const std::string& text);
  JSCValue* result_of_call(JSCValue* result);

  JSCVirtualMachine* m_vm;
  JSCContext* m_context;
  std::string m_page_name;
  std::set<std::string> m_reported;
};

// Argument i of a native call, or nullptr past the end.
JSCValue* argument(GPtrArray* args, unsigned i);
double number_argument(GPtrArray* args, unsigned i, double fallback = 0);
std::string string_argument(GPtrArray* args, unsigned i);

}  // namespace shell::page_host::runtime
