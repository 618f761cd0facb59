// A web page's localStorage as a view of the program's own store, on a live display: the page
// starts with the store's items, its changes reach the store, the store's changes reach the
// page, and a page loaded again starts from the store as it is then.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shell/page_store.h"
#include "shell/web_view/storage_bridge.h"
#include "shell/web_view/web_context.h"
#include "x11_test_support.h"

namespace {

using Items = shell::PageStore::Items;

bool pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return done();
}

// Tells what its storage holds as it starts; the first time, changes it too.
constexpr const char* kPage = R"(<!doctype html><script>
const post = (text) => window.webkit.messageHandlers.shell.postMessage(text);
post(JSON.stringify(Object.fromEntries(Object.keys(localStorage).sort().map((k) => [k, localStorage.getItem(k)]))));
if (!sessionStorage.getItem('changed')) {
  sessionStorage.setItem('changed', '1');
  localStorage.setItem('glimra_appearance_v1', '{"scale":2.2}');
  localStorage.removeItem('other');
  localStorage.setItem('added', 'by the page');
  post('changed');
}
</script>)";

std::string evaluate(WebKitWebView* view, const char* script) {
  std::string answer;
  bool done = false;
  struct Wait {
    std::string* answer;
    bool* done;
  } wait{&answer, &done};
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          char* text = jsc_value_to_string(value);
          *w->answer = text ? text : "";
          g_free(text);
          g_object_unref(value);
        }
        *w->done = true;
      },
      &wait);
  pump_until([&] { return done; });
  return answer;
}

TEST(StorageBridge, ThePagesStorageIsTheStore) {
  GLIMRA_REQUIRE_DISPLAY();
  ASSERT_TRUE(glimra::x11_testing::start_gtk_for_web_views());

  std::string folder = glimra::x11_testing::temporary_folder("glimra-bridge-test");
  shell::PageStore store(folder + "/storage.json");
  store.set_item("glimra_appearance_v1", R"({"scale":1.4})");
  store.set_item("other", "kept \"as\" it is \xC3\xA9");

  shell::Context context;
  context.identity.identifier = "app.glimra.BridgeTest";
  context.script_object = false;
  shell::web_view::WebContext web(context);
  std::vector<std::string> heard;
  WebKitWebView* view = web.create_view([&heard](const std::string& text) { heard.push_back(text); });
  shell::web_view::StorageBridge bridge(view, store);
  store.on_change([&] { bridge.store_changed(); });
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, kPage, "glimra://app/");

  ASSERT_TRUE(pump_until([&] { return heard.size() >= 2; })) << "the page did not run";
  EXPECT_EQ(heard[0], R"({"glimra_appearance_v1":"{\"scale\":1.4}","other":"kept \"as\" it is é"})");
  Items changed{{"added", "by the page"}, {"glimra_appearance_v1", R"({"scale":2.2})"}};
  EXPECT_TRUE(pump_until([&] { return store.items() == changed; })) << "the page's changes did not reach the store";
  EXPECT_EQ(shell::PageStore(folder + "/storage.json").items(), changed);

  // A choice made elsewhere (the tray, the overlay page) while the page runs.
  store.set_item("glimra_appearance_v1", "from the tray");
  store.remove_item("added");
  EXPECT_TRUE(pump_until([&] {
    return evaluate(view, "JSON.stringify([localStorage.length, localStorage.getItem('glimra_appearance_v1')])") ==
           R"([1,"from the tray"])";
  })) << "the store's change did not reach the page";
  EXPECT_EQ(store.items(), (Items{{"glimra_appearance_v1", "from the tray"}})) << "laid over the page, not sent back";

  heard.clear();
  webkit_web_view_load_html(view, kPage, "glimra://app/");
  ASSERT_TRUE(pump_until([&] { return !heard.empty(); })) << "the page did not load again";
  EXPECT_EQ(heard[0], R"({"glimra_appearance_v1":"from the tray"})");
  gtk_widget_destroy(window);
}

}  // namespace
