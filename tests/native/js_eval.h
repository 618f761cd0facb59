#pragma once

#include <jsc/jsc.h>

#include <string>

namespace test {

// A page's state read back as text: the value of expression in context.
inline std::string js_text(JSCContext* context, const std::string& expression) {
  JSCValue* value = jsc_context_evaluate(context, expression.c_str(), -1);
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  g_object_unref(value);
  return out;
}

}  // namespace test
