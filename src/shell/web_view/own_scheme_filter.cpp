/*
 * Compiles a content filter of two rules, one blocking every URL and one that lifts the block
 * again for URLs beginning with the scheme and a colon. It makes a private temporary folder, saves
 * the rules through a filter store there, and runs the default main context until the asynchronous
 * save answers. Then it deletes the folder and returns the compiled filter, or prints why there is
 * none and returns null.
 */
#include "shell/web_view/own_scheme_filter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace shell::web_view {
namespace {

// Shared with the save callback through its user data: done ends the wait loop, and filter stays
// null when the save fails.
struct Compiling {
  WebKitUserContentFilter* filter = nullptr;
  std::string failure;
  bool done = false;
};

// Order matters: ignore-previous-rules only cancels the block rule that comes before it, so a load
// whose URL matches the scheme is allowed and every other load stays blocked.
std::string rules_for(const char* scheme) {
  return std::string(R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)") +
         R"({"trigger":{"url-filter":"^)" + scheme + R"(:"},"action":{"type":"ignore-previous-rules"}}])";
}

}  // namespace

WebKitUserContentFilter* compile_own_scheme_filter(const char* scheme) {
  namespace fs = std::filesystem;
  std::string folder;
  // The runtime directory is tried first and the temporary directory second; g_mkdtemp fills in
  // the six X characters in place, so pattern becomes the created folder's path.
  for (const char* parent : {g_get_user_runtime_dir(), g_get_tmp_dir()}) {
    std::string pattern = std::string(parent) + "/glimra-filter-XXXXXX";
    if (g_mkdtemp(pattern.data())) {
      folder = pattern;
      break;
    }
  }
  Compiling compiling;
  if (folder.empty()) {
    compiling.failure = "no folder to compile it in";
  } else {
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
    std::string rules = rules_for(scheme);
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(
        store, "own-scheme-only", source, nullptr,
        +[](GObject* object, GAsyncResult* result, gpointer data) {
          auto* state = static_cast<Compiling*>(data);
          GError* error = nullptr;
          state->filter =
              webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
          if (error) {
            state->failure = error->message;
            g_error_free(error);
          }
          state->done = true;
        },
        &compiling);
    // The engine compiles on a worker and answers through the main context: every view
    // waits for the filter, so that no page ever loads without it.
    while (!compiling.done) g_main_context_iteration(nullptr, TRUE);
    g_bytes_unref(source);
    g_object_unref(store);
    // A failure to remove the folder is ignored.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  if (!compiling.filter) {
    std::fprintf(stderr, "[glimra] the pages cannot be kept from loading from elsewhere: %s\n",
                 compiling.failure.c_str());
  }
  return compiling.filter;
}

}  // namespace shell::web_view
