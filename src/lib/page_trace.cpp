#include "lib/page_trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace glimra {

bool page_trace_enabled() {
  static const bool enabled = [] {
    const char* value = std::getenv(PAGE_TRACE_VARIABLE);
    return value && *value;
  }();
  return enabled;
}

void serve_trace_command(shell::CommandCall& call) {
  if (!page_trace_enabled()) {
    call.responder.resolve(false);
    return;
  }
  auto line = call.args.find("line");
  if (line == call.args.end() || !line->is_string()) {
    call.responder.reject("invalid argument `line` for command `glimra_trace`");
    return;
  }
  std::string text = "[glimra] trace: " + line->get<std::string>();
  // One line per call: a line break inside would start a line without the prefix.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  text += '\n';
  std::fputs(text.c_str(), stderr);
  call.responder.resolve(true);
}

}  // namespace glimra
