// Linux applications named as their macOS counterparts are, checked through
// the page's own classifier: the context each common application gives.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/x11/app_names.h"
#include "host/x11/child_process.h"

using host::x11::DesktopEntry;
using host::x11::WindowIdentity;

namespace {

// Desktop entries as Debian's packages install them (the parts that matter).
const std::vector<DesktopEntry> kEntries = {
    {"debian-xterm", "XTerm", "", "xterm", {"System", "TerminalEmulator"}},
    {"org.kde.konsole", "Konsole", "", "konsole", {"Qt", "KDE", "System", "TerminalEmulator"}},
    {"xfce4-terminal", "Xfce Terminal", "", "xfce4-terminal", {"GTK", "System", "TerminalEmulator"}},
    {"com.gexperts.Tilix", "Tilix", "", "tilix", {"System", "TerminalEmulator", "X-GNOME-Utilities"}},
    {"terminator", "Terminator", "", "terminator", {"GNOME", "GTK", "Utility", "TerminalEmulator", "System"}},
    {"org.gnome.Terminal", "Terminal", "", "gnome-terminal", {"GNOME", "GTK", "System", "TerminalEmulator"}},
    {"code", "Visual Studio Code", "Code", "code", {"TextEditor", "Development", "IDE"}},
    {"org.gnome.TextEditor", "Text Editor", "", "gnome-text-editor", {"GNOME", "GTK", "Utility", "TextEditor"}},
    {"geany", "Geany", "", "geany", {"GTK", "Development", "IDE", "TextEditor"}},
    {"emacs", "Emacs", "Emacs", "emacs", {"Development", "TextEditor"}},
    {"jetbrains-idea-ce", "IntelliJ IDEA Community Edition", "jetbrains-idea-ce", "idea.sh", {"Development", "IDE"}},
    {"org.kde.kate", "Kate", "", "kate", {"Qt", "KDE", "Utility", "TextEditor"}},
    {"thunderbird", "Thunderbird", "thunderbird", "thunderbird", {"Network", "Email"}},
    {"org.gnome.Evolution", "Evolution", "", "evolution", {"GNOME", "GTK", "Office", "Email", "Calendar"}},
    {"org.gnome.Geary", "Geary", "", "geary", {"Network", "Email"}},
    {"org.telegram.desktop", "Telegram Desktop", "TelegramDesktop", "telegram-desktop", {"Chat", "Network"}},
    {"element-desktop", "Element", "Element", "element-desktop", {"Network", "InstantMessaging", "Chat"}},
    {"discord", "Discord", "discord", "Discord", {"Network", "InstantMessaging"}},
    {"slack", "Slack", "Slack", "slack", {"GNOME", "GTK", "Network", "InstantMessaging"}},
    {"spotify", "Spotify", "spotify", "spotify", {"Audio", "Music", "Player", "AudioVideo"}},
    {"org.gnome.Rhythmbox3", "Rhythmbox", "", "rhythmbox", {"GNOME", "GTK", "AudioVideo", "Audio", "Player"}},
    {"vlc", "VLC media player", "vlc", "vlc", {"AudioVideo", "Player", "Recorder"}},
    {"mpv", "mpv Media Player", "mpv", "mpv", {"AudioVideo", "Audio", "Video", "Player"}},
    {"org.gnome.Totem", "Videos", "", "totem", {"GTK", "GNOME", "AudioVideo", "Player", "Video"}},
    {"libreoffice-writer", "LibreOffice Writer", "libreoffice-writer", "libreoffice", {"Office", "WordProcessor"}},
    {"org.gnome.Nautilus", "Files", "", "nautilus", {"GNOME", "GTK", "Utility", "Core", "FileManager"}},
    {"thunar", "Thunar File Manager", "", "thunar", {"System", "Utility", "Core", "GTK", "FileManager"}},
    {"org.gnome.Calculator", "Calculator", "", "gnome-calculator", {"GNOME", "GTK", "Utility", "Calculator"}},
    {"org.gnome.Calendar", "Calendar", "", "gnome-calendar", {"GNOME", "GTK", "Utility", "Calendar"}},
    {"steam", "Steam", "", "steam", {"Network", "FileTransfer", "Game"}},
    {"chromium", "Chromium", "", "chromium", {"Network", "WebBrowser"}},
};

struct Case {
  WindowIdentity window;  // instance, class, GTK application id, program
  // The context the page's classifier must give for this window.
  const char* context;
};

// What the windows of these applications carry on X11.
const Case kCases[] = {
    {{"xterm", "XTerm", "", "xterm"}, "coding"},
    {{"konsole", "konsole", "", "konsole"}, "coding"},
    {{"xfce4-terminal", "Xfce4-terminal", "", "xfce4-terminal"}, "coding"},
    {{"tilix", "Tilix", "com.gexperts.Tilix", "tilix"}, "coding"},
    {{"terminator", "Terminator", "", "python3.11"}, "coding"},
    {{"gnome-terminal-server", "Gnome-terminal-server", "org.gnome.Terminal", "gnome-terminal-server"}, "coding"},
    {{"urxvt", "URxvt", "", "urxvt"}, "coding"},  // no desktop entry
    {{"code", "Code", "", "code"}, "coding"},
    {{"gnome-text-editor", "Gnome-text-editor", "org.gnome.TextEditor", "gnome-text-editor"}, "typing"},
    {{"geany", "Geany", "", "geany"}, "coding"},
    {{"emacs", "Emacs", "", "emacs-gtk"}, "coding"},
    {{"jetbrains-idea-ce", "jetbrains-idea-ce", "", "java"}, "coding"},
    {{"kate", "kate", "", "kate"}, "typing"},
    {{"Mail", "thunderbird", "", "thunderbird"}, "email"},
    {{"evolution", "Evolution", "org.gnome.Evolution", "evolution"}, "email"},
    {{"geary", "Geary", "org.gnome.Geary", "geary"}, "email"},
    {{"telegram-desktop", "TelegramDesktop", "", "telegram-desktop"}, "chatting"},
    {{"element", "Element", "", "element-desktop"}, "chatting"},
    {{"discord", "discord", "", "Discord"}, "chatting"},
    {{"slack", "Slack", "", "slack"}, "chatting"},
    {{"spotify", "Spotify", "", "spotify"}, "music"},
    {{"rhythmbox", "Rhythmbox", "org.gnome.Rhythmbox3", "rhythmbox"}, "music"},
    {{"vlc", "vlc", "", "vlc"}, "video"},
    {{"gl", "mpv", "", "mpv"}, "video"},
    {{"totem", "Totem", "org.gnome.Totem", "totem"}, "video"},
    {{"libreoffice", "libreoffice-writer", "", "soffice.bin"}, "typing"},
    {{"org.gnome.Nautilus", "Org.gnome.Nautilus", "org.gnome.Nautilus", "nautilus"}, "idle"},
    {{"thunar", "Thunar", "", "thunar"}, "idle"},
    {{"gnome-calculator", "Gnome-calculator", "org.gnome.Calculator", "gnome-calculator"}, "calculator"},
    {{"gnome-calendar", "Gnome-calendar", "org.gnome.Calendar", "gnome-calendar"}, "calendar"},
    {{"steam", "Steam", "", "steam"}, "gaming"},
};

// The page's classifier on each foreground string, run once by node.
std::vector<std::string> classify(const std::vector<std::string>& foreground) {
  // Without node there is nothing to classify, and an empty result makes the size check fail. The
  // test skips earlier in that case.
  auto node = host::x11::find_on_path("node");
  if (!node) return {};
  // std::filesystem::canonical resolves the ".." steps and throws if state.js is not there.
  std::filesystem::path web = std::filesystem::path(GLIMRA_FIXTURES) / ".." / ".." / "web" / "state.js";
  // One node run classifies every name: it parses the JSON array passed as the first argument,
  // maps classifyContext over it and prints the results as a JSON array in the same order.
  std::string script = "import('" + std::filesystem::canonical(web).string() +
                       "').then((m) => console.log(JSON.stringify(JSON.parse(process.argv[1]).map(m.classifyContext))))";
  // --input-type=module makes node treat the -e text as a module, so import() works. The run is
  // limited to 30 seconds.
  auto run = host::x11::run_child(*node, {"--input-type=module", "-e", script, nlohmann::json(foreground).dump()},
                                  std::chrono::seconds(30));
  // A failed start, a timeout or a non-zero exit gives an empty list.
  if (!run || run->exit_status != 0) return {};
  return nlohmann::json::parse(run->standard_output).get<std::vector<std::string>>();
}

TEST(ApplicationNames, CommonLinuxApplicationsGiveTheirMacCounterpartsContexts) {
  if (!host::x11::find_on_path("node")) GTEST_SKIP() << "no node";
  std::vector<std::string> foreground;
  for (const auto& c : kCases) {
    // Every case must resolve to a name from its window identity and the desktop entries,
    // including urxvt, which has no entry.
    auto name = host::x11::application_name(c.window, kEntries);
    ASSERT_TRUE(name) << c.window.class_name;
    std::string lower = *name;
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    foreground.push_back(lower + "  ");  // a native application: name and two blanks
  }
  auto contexts = classify(foreground);
  // There is one context per name, in the order of kCases, so the index pairs each result with its
  // case.
  ASSERT_EQ(contexts.size(), foreground.size());
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    EXPECT_EQ(contexts[i], kCases[i].context) << kCases[i].window.class_name << " named \"" << foreground[i] << "\"";
  }
}

TEST(ApplicationNames, BrowsersKeepTheirTableNamesAndNothingGivesNothing) {
  // The Chromium entry is named "Chromium", yet the result is the browser name from the table. An
  // empty identity gives no name, and a class without an entry gives the class itself.
  EXPECT_EQ(host::x11::application_name(WindowIdentity{"chromium", "Chromium", "", "chromium"}, kEntries),
            "Google Chrome");
  EXPECT_EQ(host::x11::application_name(WindowIdentity{}, kEntries), std::nullopt);
  EXPECT_EQ(host::x11::application_name(WindowIdentity{"oddity", "Oddity", "", "oddity"}, kEntries), "Oddity");
}

TEST(ApplicationNames, AWindowThatNamesNothingIsNotLookedUpInTheDesktopEntries) {
  // The read counter must not move over three lookups of a window that carries only a program
  // name, so no desktop entry is read for it.
  std::size_t reads = host::x11::desktop_entry_reads();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host::x11::application_name(WindowIdentity{"", "", "", "bash"}), std::nullopt);
  EXPECT_EQ(host::x11::desktop_entry_reads(), reads);
}

TEST(ApplicationNames, TheCacheOfNamesStaysBounded) {
  // A window that changes its class all the time.
  for (std::size_t i = 0; i < host::x11::kMaxCachedApplicationNames * 3; ++i) {
    std::string class_name = "Changing" + std::to_string(i);
    EXPECT_EQ(host::x11::application_name(WindowIdentity{"changing", class_name, "", ""}), class_name);
    ASSERT_LE(host::x11::cached_application_names(), host::x11::kMaxCachedApplicationNames);
  }
}

}  // namespace
