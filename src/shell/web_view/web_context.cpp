/*
 * Builds the web engine context that serves the program's embedded pages under its own scheme, and
 * hands out views bound to it. The constructor picks persistent or in-memory website data,
 * registers serve as the scheme's handler and marks the scheme secure and CORS-enabled. serve
 * answers each request from the context's assets, with no-store caching and an optional content
 * security policy. create_view sets up each view's content manager: the optional script object,
 * the own-scheme content filter, and a "shell" message handler whose text reaches the caller
 * through a heap MessageSink. The first view is tracked by a weak pointer so that later views are
 * created related to it, and on_decide_policy refuses navigation to any other origin.
 */
#include "shell/web_view/web_context.h"

#include <string_view>

#include "shell/assets.h"
#include "shell/web_view/engine_settings.h"
#include "shell/web_view/font_dpi_zoom.h"
#include "shell/gtk/guard.h"
#include "shell/web_view/own_scheme_filter.h"
#include "shell/script_object.h"

namespace shell::web_view {

using gtk::guarded;
namespace {

// Owns one view's message callback; the signal connection owns the sink, and free_sink deletes it
// when that connection is dropped.
struct MessageSink {
  std::function<void(const std::string&)> on_message;
};

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  guarded([&] {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Only string messages are passed on; a page posting an object or a number is ignored without
    // a reply.
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    // jsc_value_to_string may return null, and the message then becomes the empty string.
    std::string message = text ? text : "";
    g_free(text);
    static_cast<MessageSink*>(data)->on_message(message);
  });
}

void free_sink(gpointer data, GClosure*) { delete static_cast<MessageSink*>(data); }

// Pages stay on our own origin: a navigation anywhere else is refused, so no
// outside page ever reaches the script object.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Only navigation decisions are judged here; returning FALSE leaves responses and new-window
  // decisions to the engine's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string_view uri = webkit_uri_request_get_uri(request);
  std::string_view origin = WebContext::kOrigin;
  if (uri.substr(0, origin.size()) == origin && (uri.size() == origin.size() || uri[origin.size()] == '/')) {
    return FALSE;
  }
  // Ignoring the decision and returning TRUE tells the engine it has been handled, so the
  // navigation does not happen.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

WebContext::WebContext(const Context& context, const StoragePlace* storage) : m_context(context) {
  // No storage place, or one with an empty directory, gives an ephemeral data manager whose data
  // lasts only as long as the context.
  WebKitWebsiteDataManager* manager =
      !storage || storage->directory.empty()
          ? webkit_website_data_manager_new_ephemeral()
          // The engine's caches (HSTS, its disk cache) go with the storage, not to the user's cache
          // folder: the pages are compiled in and nothing else is loaded, so they stay nearly empty.
          : webkit_website_data_manager_new("base-data-directory", storage->directory.c_str(), "base-cache-directory",
                                            (storage->directory + "/cache").c_str(), nullptr);
  choose_rendering_environment();
  WebKitMemoryPressureSettings* pressure = make_memory_pressure_settings();
  // Must precede the first network process; the engine keeps the first for the whole run.
  static bool network_pressure_set = false;
  // The static flag lets only the first context set the process-wide network settings; every
  // context still passes the same settings to its own web context below.
  if (!network_pressure_set) webkit_website_data_manager_set_memory_pressure_settings(pressure);
  network_pressure_set = true;
  m_web_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  // The new web context holds the manager through its property, so this drops only the reference
  // taken when the manager was made.
  g_object_unref(manager);
  // The smallest cache model fits pages that serve answers from compiled-in assets and marks
  // no-store anyway.
  webkit_web_context_set_cache_model(m_web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // serve gets this object as its data pointer, so the WebContext must outlive every request made
  // on the scheme.
  webkit_web_context_register_uri_scheme(m_web_context, kScheme, serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
  // Secure lets the pages count as a secure context; CORS-enabled lets fetches on the scheme use
  // the Access-Control-Allow-Origin header that serve adds.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

// Compiled once, before the first view: compiling waits on the main loop, which a view made from
// within a handler of that loop must not do.
WebKitUserContentFilter* WebContext::own_filter() {
  // A function-local static, so the filter is compiled on the first call only and then shared by
  // every context and view. A null result leaves views without a filter, as create_view checks.
  static WebKitUserContentFilter* filter = compile_own_scheme_filter(kScheme);
  return filter;
}

WebContext::~WebContext() {
  // The weak pointer must be removed before this object's field goes away; otherwise finalizing
  // the view would later write null into freed memory.
  if (m_first_view) g_object_remove_weak_pointer(G_OBJECT(m_first_view), reinterpret_cast<gpointer*>(&m_first_view));
  if (m_web_context) g_object_unref(m_web_context);
}

bool WebContext::is_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view origin = kOrigin;
  return uri && std::string_view(uri).substr(0, origin.size() + 1) == std::string(origin) + "/";
}

void WebContext::serve(WebKitURISchemeRequest* request, gpointer data) {
  guarded([&] {
    auto* self = static_cast<WebContext*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view origin = kOrigin;
    // Starts as an error, so a URI outside the origin falls through to the not-found reply below.
    Result<ServedAsset> asset = error("not found");
    if (uri.substr(0, origin.size()) == origin) {
      asset = serve_asset(self->m_context.assets, uri.substr(origin.size()));
    }
    if (!asset) {
      GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().message.c_str());
      webkit_uri_scheme_request_finish_error(request, failure);
      g_error_free(failure);
      return;
    }
    // The body moves to the heap so the GBytes can point into it; the free function deletes the
    // string when the last reference to the bytes is gone.
    std::string* body = new std::string(std::move(asset.value().body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The body's size is given as the stream length, so the engine knows the response's length up
    // front.
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gssize(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset.value().mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", kOrigin);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The Content-Security-Policy header is sent only when the context defines one.
    if (self->m_context.content_security_policy) {
      soup_message_headers_append(headers, "Content-Security-Policy", self->m_context.content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response and stream now hold what they need; these three calls drop only this function's
    // references.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  });
}

WebKitWebView* WebContext::create_view(std::function<void(const std::string&)> on_message) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The script is injected only when the context asks for a script object, into the top frame at
  // document start, so it exists before any page script runs.
  if (m_context.script_object) {
    WebKitUserScript* script =
        webkit_user_script_new(script_object_source().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  if (WebKitUserContentFilter* filter = own_filter()) webkit_user_content_manager_add_filter(content, filter);
  // The sink lives as long as the signal connection, which goes with the content manager;
  // free_sink deletes it then.
  auto* sink = new MessageSink{std::move(on_message)};
  g_signal_connect_data(content, "script-message-received::shell", G_CALLBACK(on_script_message), sink, free_sink,
                        GConnectFlags(0));
  // Registering "shell" makes the page's webkit.messageHandlers.shell.postMessage emit the
  // detailed signal connected above.
  webkit_user_content_manager_register_script_message_handler(content, "shell");

  // Every view after the first is related to it, so that all pages share one web process.
  GtkWidget* widget = m_first_view
                          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", m_first_view,
                                                    "user-content-manager", content, nullptr))
                          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context,
                                                    "user-content-manager", content, nullptr));
  // The view keeps its own reference to the content manager, so this drops the local one.
  g_object_unref(content);
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (!m_first_view) {
    m_first_view = view;
    // The weak pointer resets m_first_view to null when that view is destroyed; the next view is
    // then made with the web context and becomes the first.
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&m_first_view));
  }
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  apply_engine_settings(settings);
  // The inspector and console echo are switched on by their environment variables being present,
  // whatever their value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("GLIMRA_INSPECTOR") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("GLIMRA_PAGE_CONSOLE") != nullptr);
  // No user data is passed: the handler needs only the fixed origin.
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  keep_css_pixels_logical(view);
  return view;
}

}  // namespace shell::web_view
