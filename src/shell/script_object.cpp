/*
 * Provides window.__SHELL__, which the page uses to reach the native side, and the scripts the
 * native side runs to answer it. The page posts each call as JSON through the webkit message
 * handler, keyed by an id. The native side answers with a settle script that resolves or rejects
 * that id, and sends events in batches through __receive. Both scripts begin with a guard that
 * does nothing where the object is missing. shell_call_of turns such a script back into a method
 * name and a JSON argument array.
 */
#include "shell/script_object.h"

#include <string_view>

#include "shell/json.h"

namespace shell {

const std::string& script_object_source() {
  // The object is frozen and not configurable, so a page cannot swap out __receive or __settle.
  // Per event name, a native listen is sent only for its first handler and an unlisten only when
  // its last handler leaves.
  static const std::string source = R"JS((() => {
  'use strict';
  if (window.__SHELL__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  if (!handler) return;
  const post = (message) => handler.postMessage(JSON.stringify(message));
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        post({ kind: 'invoke', id, cmd: String(command), args });
      } catch (e) {
        pending.delete(id);
        reject(String(e));
      }
    });
  }

  async function listen(name, handler) {
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    set.add(handler);
    if (set.size === 1) {
      try {
        await invoke('shell:event|listen', { event: name });
      } catch (e) {
        set.delete(handler);
        throw e;
      }
    }
    return () => unlisten(name, handler);
  }

  function unlisten(name, handler) {
    const set = listeners.get(name);
    if (!set || !set.delete(handler)) return;
    if (set.size === 0) {
      listeners.delete(name);
      invoke('shell:event|unlisten', { event: name }).catch(() => {});
    }
  }

  function emit(name, payload) {
    return invoke('shell:event|emit', { event: name, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, name, payload) {
    return invoke('shell:event|emit_to', { target, event: name, payload: payload === undefined ? null : payload });
  }

  function receive(batch) {
    for (const [name, payload] of batch) {
      const set = listeners.get(name);
      if (!set) continue;
      for (const fn of Array.from(set)) {
        try {
          fn({ event: name, payload });
        } catch (e) {
          console.error(e);
        }
      }
    }
  }

  function settle(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({
      invoke,
      event: Object.freeze({ listen, unlisten, emit, emitTo }),
      __receive: receive,
      __settle: settle,
    }),
    writable: false,
    configurable: false,
  });
  post({ kind: 'loaded' });
})();
)JS";
  return source;
}

namespace {

constexpr std::string_view kCallPrefix = "window.__SHELL__&&window.__SHELL__.";
constexpr std::string_view kCallSuffix = ");";

}  // namespace

// Names go through JSON encoding; payloads are inserted as given. For example, [("a","1")] gives
// ...__receive([["a",1]]);, and an empty list gives __receive([]);.
std::string delivery_script(const std::vector<std::pair<std::string, std::string>>& events) {
  std::string script = std::string(kCallPrefix) + "__receive([";
  bool first = true;
  for (const auto& [name, payload] : events) {
    if (!first) script += ',';
    first = false;
    script += '[';
    script += Json(name).dump();
    script += ',';
    script += payload;
    script += ']';
  }
  script += "]);";
  return script;
}

// For example, (7, true, "\"x\"") gives ...__settle(7,true,"x");.
std::string settle_script(int64_t call_id, bool ok, const std::string& value_json) {
  return std::string(kCallPrefix) + "__settle(" + std::to_string(call_id) + "," + (ok ? "true" : "false") +
         "," + value_json + ");";
}

// Wrapping the text between "(" and the final ");" in brackets yields the arguments. For example,
// __settle(7,true,"x"); becomes "[7,true,\"x\"]", and a __receive call becomes an array holding
// the batch.
std::optional<ShellCall> shell_call_of(const std::string& script) {
  std::string_view text(script);
  if (!text.starts_with(kCallPrefix) || !text.ends_with(kCallSuffix)) return std::nullopt;
  text.remove_prefix(kCallPrefix.size());
  text.remove_suffix(kCallSuffix.size());
  for (std::string_view method : {"__receive", "__settle"}) {
    // Requiring "(" right after the name stops a longer name that merely starts with one of these
    // from matching.
    if (text.starts_with(method) && text.size() > method.size() && text[method.size()] == '(') {
      std::string_view arguments = text.substr(method.size() + 1);
      return ShellCall{std::string(method), "[" + std::string(arguments) + "]"};
    }
  }
  return std::nullopt;
}

}  // namespace shell
