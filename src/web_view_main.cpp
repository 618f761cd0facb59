/*
 * Starts the web view helper with a context built from the embedded pages.
 */
#include "config/context.h"
#include "config/embedded.h"
#include "shell/web_view/helper.h"

int main(int argc, char** argv) {
  return shell::web_view::run_helper(argc, argv, [] { return glimra::build_generated_context(glimra::embedded_pages()); });
}
