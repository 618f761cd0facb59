#include "platform/macos/tab_reader_script.h"

namespace glimra {
namespace {

struct ScriptableBrowser {
  const char* name;
  const char* title_line;
  const char* address_line;  // null: the browser does not tell its address
};

constexpr const char* kActiveTabTitle = "set theTitle to title of active tab of front window";
constexpr const char* kActiveTabAddress = "set theURL to URL of active tab of front window";

constexpr ScriptableBrowser kBrowsers[] = {
    {"Brave Browser", kActiveTabTitle, kActiveTabAddress},
    {"Google Chrome", kActiveTabTitle, kActiveTabAddress},
    {"Google Chrome Canary", kActiveTabTitle, kActiveTabAddress},
    {"Microsoft Edge", kActiveTabTitle, kActiveTabAddress},
    {"Safari", "set theTitle to name of current tab of front window", "set theURL to URL of current tab of front window"},
    {"Firefox", "set theTitle to name of front window", nullptr},
    {"Arc", kActiveTabTitle, kActiveTabAddress},
};

}  // namespace

std::string tab_reader_script(std::string_view escaped_name) {
  std::string script = "\n";
  script += "set appName to \"";
  script += escaped_name;
  script += "\"\n";
  script += "set theTitle to \"\"\n";
  script += "set theURL to \"\"\n";
  script += "\n";
  bool first = true;
  for (const auto& browser : kBrowsers) {
    script += first ? "if appName is \"" : "else if appName is \"";
    first = false;
    script += browser.name;
    script += "\" then\n";
    script += "    try\n";
    script += "        tell application \"";
    script += browser.name;
    script += "\"\n";
    script += "            ";
    script += browser.title_line;
    script += "\n";
    if (browser.address_line) {
      script += "            ";
      script += browser.address_line;
      script += "\n";
    }
    script += "        end tell\n";
    script += "    end try\n";
  }
  script += "end if\n";
  script += "\n";
  script += "return appName & \" \" & theTitle & \" \" & theURL\n";
  return script;
}

}  // namespace glimra
