/*
 * Gives the page's context the globals a browser window would have, as one script built once and
 * returned by reference. The script is a function of `host`, which supplies time, timers, frames,
 * logging, messages and storage. It sets these globals on globalThis and returns setViewport and
 * callShell for the native side to call.
 */
#include "shell/page_host/runtime/browser_prelude.h"

namespace shell::page_host::runtime {

// The function-local static is built on the first call and lives for the rest of the program, so
// callers may keep the reference.
const std::string& browser_prelude_source() {
  // dispatch copies the listener set before it calls them, so listeners added or removed meanwhile
  // do not change that round. A listener that throws is sent to host.report and the rest still
  // run. localStorage reads host.storageItems as a JSON object only once and writes each change
  // through at once; removeItem calls the host only when the key existed. setViewport fires resize
  // only when width, height or ratio differ. callShell returns false for arguments that are not a
  // JSON array. It returns true otherwise, even when __SHELL__ has no such method.
  static const std::string source = R"JS((function (host) {
  'use strict';
  const g = globalThis;
  g.window = g;
  g.self = g;

  const listeners = new Map();
  g.addEventListener = (type, fn) => {
    if (typeof fn !== 'function') return;
    let set = listeners.get(type);
    if (!set) listeners.set(type, (set = new Set()));
    set.add(fn);
  };
  g.removeEventListener = (type, fn) => {
    listeners.get(type)?.delete(fn);
  };
  function dispatch(type) {
    const event = { type, target: g };
    for (const fn of Array.from(listeners.get(type) ?? [])) {
      try {
        fn.call(g, event);
      } catch (e) {
        host.report(e);
      }
    }
  }

  g.performance = Object.freeze({ now: () => host.now() });
  g.setTimeout = (fn, ms, ...args) => {
    if (typeof fn !== 'function') return 0;
    return host.setTimeout(args.length ? () => fn(...args) : fn, Number(ms) || 0);
  };
  g.clearTimeout = (id) => host.clearTimeout(Number(id) || 0);
  g.requestAnimationFrame = (fn) => {
    if (typeof fn !== 'function') throw new TypeError('requestAnimationFrame needs a function');
    return host.requestFrame(fn);
  };
  g.cancelAnimationFrame = (id) => host.cancelFrame(Number(id) || 0);

  const show = (value) => {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return `${value.name}: ${value.message}`;
    try {
      return JSON.stringify(value) ?? String(value);
    } catch {
      return String(value);
    }
  };
  const line = (level) => (...values) => host.log(level, values.map(show).join(' '));
  g.console = Object.freeze({ log: line('log'), info: line('info'), debug: line('debug'), warn: line('warn'), error: line('error') });

  g.webkit = Object.freeze({
    messageHandlers: Object.freeze({
      shell: Object.freeze({ postMessage: (message) => host.post(String(message)) }),
    }),
  });

  // Read once at the start; every change is written through at once.
  const items = new Map(Object.entries(JSON.parse(host.storageItems)));
  const storage = {
    getItem: (key) => (items.has(String(key)) ? items.get(String(key)) : null),
    setItem: (key, value) => {
      items.set(String(key), String(value));
      host.storageSet(String(key), String(value));
    },
    removeItem: (key) => {
      if (items.delete(String(key))) host.storageRemove(String(key));
    },
    clear: () => {
      items.clear();
      host.storageClear();
    },
    key: (index) => Array.from(items.keys())[index] ?? null,
  };
  Object.defineProperty(storage, 'length', { get: () => items.size });
  g.localStorage = Object.freeze(storage);

  function setViewport(width, height, ratio) {
    const changed = g.innerWidth !== width || g.innerHeight !== height || g.devicePixelRatio !== ratio;
    g.innerWidth = width;
    g.innerHeight = height;
    g.devicePixelRatio = ratio;
    if (changed) dispatch('resize');
  }
  // A shell call (an event delivery, a command's answer) made in the script world: the native side
  // hands over two strings rather than building each argument through the embedding API.
  function callShell(method, argumentsJson) {
    let args;
    try {
      args = JSON.parse(argumentsJson);
    } catch {
      return false;
    }
    if (!Array.isArray(args)) return false;
    const shell = g.__SHELL__;
    const callable = shell !== null && (typeof shell === 'object' || typeof shell === 'function');
    const fn = callable ? shell[method] : undefined;
    if (typeof fn === 'function') Reflect.apply(fn, undefined, args);
    return true;
  }
  return { setViewport, callShell };
}))JS";
  // The literal ends with the wrapping function's closing parenthesis, so evaluating it yields the
  // function itself and does not call it.
  return source;
}

}  // namespace shell::page_host::runtime
