#include <gtest/gtest.h>

#include <map>

#include "host/x11/active_window.h"
#include "host/x11/app_names.h"
#include "host/x11/apple_script_eval.h"
#include "platform/macos/foreground_string.h"
#include "platform/macos/tab_reader_script.h"

namespace apple_script = host::x11::apple_script;

namespace {

// Told applications that answer from a table; every other reference fails.
class FakeApplications : public apple_script::Applications {
 public:
  std::map<std::pair<std::string, std::string>, std::string> answers;
  std::vector<std::string> asked;

  std::optional<std::string> get(std::string_view application, std::string_view reference, std::string& error) override {
    asked.push_back(std::string(application) + ": " + std::string(reference));
    auto it = answers.find({std::string(application), std::string(reference)});
    if (it != answers.end()) return it->second;
    error = std::string(application) + " got an error: Can\u2019t get front window.";
    return std::nullopt;
  }
};

apple_script::Outcome read_tab(const std::string& app_name, FakeApplications& apps) {
  return apple_script::run(glimra::tab_reader_script(glimra::escape_for_apple_script(app_name)), apps);
}

TEST(TabReader, EachBrowserAnswersItsOwnLines) {
  struct Case {
    const char* browser;
    const char* title_reference;
    const char* address_reference;  // null: none asked
  };
  const Case cases[] = {
      {"Brave Browser", "title of active tab of front window", "url of active tab of front window"},
      {"Google Chrome", "title of active tab of front window", "url of active tab of front window"},
      {"Google Chrome Canary", "title of active tab of front window", "url of active tab of front window"},
      {"Microsoft Edge", "title of active tab of front window", "url of active tab of front window"},
      {"Safari", "name of current tab of front window", "url of current tab of front window"},
      {"Firefox", "name of front window", nullptr},
      {"Arc", "title of active tab of front window", "url of active tab of front window"},
  };
  for (const auto& c : cases) {
    FakeApplications apps;
    apps.answers[{c.browser, c.title_reference}] = "Example Domain";
    if (c.address_reference) apps.answers[{c.browser, c.address_reference}] = "";
    auto outcome = read_tab(c.browser, apps);
    EXPECT_EQ(outcome.error, std::nullopt) << c.browser;
    EXPECT_EQ(outcome.result, std::string(c.browser) + " Example Domain ") << c.browser;
    std::vector<std::string> asked{std::string(c.browser) + ": " + c.title_reference};
    if (c.address_reference) asked.push_back(std::string(c.browser) + ": " + c.address_reference);
    EXPECT_EQ(apps.asked, asked) << c.browser;
  }
}

TEST(TabReader, OtherApplicationsAndUnreadableBrowsersGiveTheNameAndTwoBlanks) {
  FakeApplications apps;
  EXPECT_EQ(read_tab("XTerm", apps).result, "XTerm  ");
  EXPECT_TRUE(apps.asked.empty());
  // The guarded block swallows the browser's error.
  auto outcome = read_tab("Google Chrome", apps);
  EXPECT_EQ(outcome.result, "Google Chrome  ");
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_EQ(read_tab("", apps).result, "  ");
}

TEST(TabReader, NamesWithQuotesBackslashesAndLineBreaksArriveUnchanged) {
  FakeApplications apps;
  for (const std::string& name : std::vector<std::string>{"My \"App\"", "back\\slash\\", "\\\"", "two\nlines\r\ttab", "\xce\xa3\xce\xb1\xcf\x82 \u00e9",
                           std::string(100000, 'n')}) {
    auto outcome = read_tab(name, apps);
    EXPECT_EQ(outcome.error, std::nullopt) << name;
    EXPECT_EQ(outcome.result, name + "  ");
  }
}

TEST(TabReader, NamesAreComparedIgnoringCaseAsInAppleScript) {
  FakeApplications apps;
  apps.answers[{"Firefox", "name of front window"}] = "Page";
  EXPECT_EQ(read_tab("FIREFOX", apps).result, "FIREFOX Page ");
}

TEST(AppleScriptEvaluator, ErrorsOutsideATryAreTheScriptsErrors) {
  FakeApplications apps;
  struct Case {
    const char* source;
    const char* error;
  };
  const Case cases[] = {
      {"return x", "The variable x is not defined."},
      {"return title of front window", "Can\u2019t get title of front window."},
      {"tell application \"Safari\"\nreturn name of front window\nend tell", "Safari got an error: Can\u2019t get front window."},
      {"set x to \"unterminated", "Expected \"\"\" but found end of script."},
      {"if x is \"a\" then\nreturn \"b\"", "Expected \"end\" but found end of script."},
      {"set to \"a\"", "Expected \"to\" but found string."},
      {"set x to \"\\q\"", "Expected \"\"\" but found unknown token."},
      {"return \"a\" & ", "Expected expression but found end of script."},
      {"$", "Expected expression but found unknown token."},
  };
  for (const auto& c : cases) {
    auto outcome = apple_script::run(c.source, apps);
    EXPECT_EQ(outcome.result, std::nullopt) << c.source;
    EXPECT_EQ(outcome.error, std::string(c.error)) << c.source;
  }
}

TEST(AppleScriptEvaluator, BranchesTryAndReturn) {
  FakeApplications apps;
  auto run = [&](const char* source) { return apple_script::run(source, apps).result; };
  EXPECT_EQ(run("set a to \"x\"\nif a is \"y\" then\nreturn \"1\"\nelse if a is not \"x\" then\nreturn \"2\"\nelse\nreturn "
                "\"3\"\nend if"),
            "3");
  EXPECT_EQ(run("try\nreturn nope\non error msg\nreturn \"caught\"\nend try"), "caught");
  EXPECT_EQ(run("-- a comment\nset A to (\"a\" & \"b\") & \"c\"\nreturn a"), "abc");
  EXPECT_EQ(apple_script::run("set a to \"x\"", apps).result, std::nullopt);
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "try\n";
  EXPECT_TRUE(apple_script::run(deep, apps).error.has_value());
}

TEST(BrowserNames, LinuxBrowsersAnswerToTheNamesTheScriptUses) {
  struct Case {
    const char* instance;
    const char* class_name;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"google-chrome", "Google-chrome", "Google Chrome"},
      {"google-chrome-beta", "Google-chrome-beta", "Google Chrome"},
      {"google-chrome-canary", "Google-chrome-canary", "Google Chrome Canary"},
      {"brave-browser", "Brave-browser", "Brave Browser"},
      {"microsoft-edge", "Microsoft-edge", "Microsoft Edge"},
      {"Navigator", "firefox", "Firefox"},
      {"Navigator", "Firefox-esr", "Firefox"},
      // Every Linux browser is read like the table's browser of its kind.
      {"chromium", "Chromium", "Google Chrome"},
      {"vivaldi-stable", "Vivaldi-stable", "Google Chrome"},
      {"opera", "Opera", "Google Chrome"},
      {"Navigator", "LibreWolf", "Firefox"},
      {"epiphany", "Epiphany", "Safari"},
      {"org.gnome.Epiphany", "Org.gnome.Epiphany", "Safari"},
      {"xterm", "XTerm", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host::x11::browser_name(c.instance, c.class_name), c.name) << c.class_name;
}

TEST(BrowserNames, WindowTitlesLoseTheBrowsersOwnName) {
  struct Case {
    const char* browser;
    const char* window_title;
    const char* tab_title;
  };
  const Case cases[] = {
      {"Google Chrome", "Example Domain - Google Chrome", "Example Domain"},
      {"Google Chrome", "A - B - Google Chrome", "A - B"},
      {"Google Chrome", "Google Chrome", ""},
      {"Google Chrome", "Untitled", "Untitled"},
      {"Google Chrome Canary", "Tab - Google Chrome Canary", "Tab"},
      {"Brave Browser", "Search - Brave", "Search"},
      {"Microsoft Edge", "Bing - Personal - Microsoft\u200b Edge", "Bing - Personal"},
      {"Microsoft Edge", "Bing - Microsoft Edge", "Bing"},
      {"Firefox", "MDN Web Docs \u2014 Mozilla Firefox", "MDN Web Docs"},
      {"Firefox", "MDN \u2014 Mozilla Firefox Private Browsing", "MDN"},
      {"Firefox", "Mozilla Firefox", ""},
      {"Firefox", "Page - Firefox Nightly", "Page"},
      {"Google Chrome", "Debian \u2014 Wiki - Chromium", "Debian \u2014 Wiki"},
      {"Google Chrome", "Docs - Vivaldi", "Docs"},
      {"Google Chrome", "Inbox - Opera", "Inbox"},
      {"Firefox", "Page \u2014 LibreWolf", "Page"},
      {"Safari", "Example Domain", "Example Domain"},
      {"XTerm", "user@host: ~ - Google Chrome", "user@host: ~ - Google Chrome"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::x11::tab_title(c.browser, c.window_title), c.tab_title) << c.window_title;
}

}  // namespace

namespace {

TEST(WindowText, TitlesBecomeValidUtf8AndHugeOnesAreCutAtACharacter) {
  EXPECT_EQ(host::x11::valid_utf8("a\xff" "b\xe2\x82"), "a\uFFFD" "b\uFFFD");
  EXPECT_EQ(host::x11::valid_utf8("\u00e9\u00e9\u00e9", 5), "\u00e9\u00e9");
  EXPECT_EQ(host::x11::valid_utf8(std::string("nul\0inside", 10)), std::string("nul\0inside", 10));
  std::string huge(host::x11::kMaxTitleBytes + 10, 'x');
  EXPECT_EQ(host::x11::valid_utf8(huge).size(), host::x11::kMaxTitleBytes);
}

}  // namespace
