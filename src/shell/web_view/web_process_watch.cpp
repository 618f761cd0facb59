/*
 * Connects a view's web-process-terminated signal to a heap-held callback that hides the view
 * before calling it, and lets page_heard show the view again once its page is heard from.
 * evaluate_then runs a script and calls its callback when the engine reports completion, whether
 * the script succeeded or failed. The terminated callback lives until its signal connection is
 * freed, while the evaluation callback is freed after its single completion.
 */
#include "shell/web_view/web_process_watch.h"

#include <memory>
#include <string>

#include "shell/gtk/guard.h"

namespace shell::web_view {

using gtk::guarded;
namespace {

using Callback = std::function<void()>;

void free_callback(gpointer data, GClosure*) { delete static_cast<Callback*>(data); }

// The view would keep showing the page's last frame, frozen: show nothing
// until a page runs in it again.
void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  guarded([&] {
    // Hiding comes before the callback, so whatever the callback does sees the view already
    // hidden.
    gtk_widget_hide(GTK_WIDGET(view));
    (*static_cast<Callback*>(data))();
  });
}

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  // The unique_ptr frees the callback when this completion ends, however the guarded body
  // finishes.
  std::unique_ptr<Callback> done(static_cast<Callback*>(data));
  guarded([&] {
    GError* failure = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &failure)) {
      g_object_unref(value);
    }
    // The error is dropped: done runs whether or not the page ran the script.
    g_clear_error(&failure);
    (*done)();
  });
}

}  // namespace

void watch_web_process(WebKitWebView* view, std::function<void()> on_ended) {
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_terminated), new Callback(std::move(on_ended)),
                        free_callback, GConnectFlags(0));
}

void page_heard(WebKitWebView* view) {
  // Showing only when hidden makes repeated calls from every message cheap no-ops.
  if (!gtk_widget_get_visible(GTK_WIDGET(view))) gtk_widget_show(GTK_WIDGET(view));
}

void evaluate_then(WebKitWebView* view, const std::string& script, std::function<void()> done) {
  webkit_web_view_evaluate_javascript(view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      on_evaluated, new Callback(std::move(done)));
}

}  // namespace shell::web_view
