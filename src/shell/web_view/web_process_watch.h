#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace shell::web_view {

// Calls on_ended on the main thread each time the web process behind the
// view's page ends: killed, out of memory or crashed. The view is hidden
// from then until page_heard.
void watch_web_process(WebKitWebView* view, std::function<void()> on_ended);
// A page speaks in the view: it runs, so it is shown.
void page_heard(WebKitWebView* view);

// Evaluates a script in the view's page and calls done on the main thread
// when the page has run it or can no longer run it.
void evaluate_then(WebKitWebView* view, const std::string& script, std::function<void()> done);

}  // namespace shell::web_view
