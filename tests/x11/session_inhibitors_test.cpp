// The media flag from the session's screen-saver inhibitors, against fake
// services on a private session bus: one row per source, and none present.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "host/x11/child_process.h"
#include "host/x11/session_inhibitors.h"
#include "platform/macos/context_watcher.h"
#include "x11_test_support.h"

using glimra::x11_testing::FakeService;
using glimra::x11_testing::PrivateBus;
using glimra::x11_testing::ShellApp;

namespace {

struct Source {
  const char* name;
  const char* path;
  const char* xml;
  // The reply for "inhibited" or not; null for a method it does not serve.
  GVariant* (*reply)(const std::string& method, GVariant* parameters, bool inhibited);
};

const Source kSources[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
     R"(<node><interface name="org.freedesktop.ScreenSaver">
          <method name="GetInhibitors"><arg type="as" direction="out"/></method></interface></node>)",
     [](const std::string& method, GVariant*, bool inhibited) -> GVariant* {
       if (method != "GetInhibitors") return nullptr;
       const char* firefox[] = {"firefox"};
       return g_variant_new("(@as)", g_variant_new_strv(firefox, inhibited ? 1 : 0));
     }},
    {"org.gnome.SessionManager", "/org/gnome/SessionManager",
     R"(<node><interface name="org.gnome.SessionManager">
          <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
        </interface></node>)",
     [](const std::string& method, GVariant* parameters, bool inhibited) -> GVariant* {
       if (method != "IsInhibited") return nullptr;
       guint32 flags = 0;
       g_variant_get(parameters, "(u)", &flags);
       // Only an idle inhibitor is asked for; this one blocks logging out too.
       return g_variant_new("(b)", inhibited && (flags & ~(8u | 1u)) == 0 && (flags & 8u));
     }},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     R"(<node><interface name="org.freedesktop.PowerManagement.Inhibit">
          <method name="HasInhibit"><arg type="b" direction="out"/></method></interface></node>)",
     [](const std::string& method, GVariant*, bool inhibited) -> GVariant* {
       return method == "HasInhibit" ? g_variant_new("(b)", inhibited) : nullptr;
     }},
};

class SessionInhibitors : public testing::Test {
 protected:
  void SetUp() override {
    if (!host::x11::find_on_path("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    bus = std::make_unique<PrivateBus>();
    ASSERT_FALSE(bus->address.empty());
    // Before anything in this process reaches for the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);
  }

  std::unique_ptr<FakeService> serve(const Source& source, std::shared_ptr<std::atomic<bool>> inhibited) {
    auto service = std::make_unique<FakeService>(
        bus->address, source.name, source.path, source.xml,
        [&source, inhibited](const std::string& method, GVariant* parameters) {
          return source.reply(method, parameters, inhibited->load());
        });
    EXPECT_TRUE(service->serving()) << source.name;
    return service;
  }

  std::unique_ptr<PrivateBus> bus;
};

TEST_F(SessionInhibitors, EachSourceCountsAndAnAbsentOneCountsAsNone) {
  EXPECT_EQ(host::x11::session_idle_inhibitors(), 0);  // none present
  EXPECT_FALSE(glimra::display_kept_awake());

  for (const auto& source : kSources) {
    auto inhibited = std::make_shared<std::atomic<bool>>(false);
    auto service = serve(source, inhibited);
    EXPECT_EQ(host::x11::session_idle_inhibitors(), 0) << source.name;
    inhibited->store(true);
    EXPECT_EQ(host::x11::session_idle_inhibitors(), 1) << source.name;
    EXPECT_TRUE(glimra::display_kept_awake()) << source.name;
  }
  EXPECT_EQ(host::x11::session_idle_inhibitors(), 0);  // all gone again

  auto on = std::make_shared<std::atomic<bool>>(true);
  std::vector<std::unique_ptr<FakeService>> all;
  for (const auto& source : kSources) all.push_back(serve(source, on));
  EXPECT_EQ(host::x11::session_idle_inhibitors(), 3);
}

TEST_F(SessionInhibitors, TheContextWatcherSaysMediaWhileAPlayerInhibitsTheScreenSaver) {
  ShellApp app;
  glimra::ContextWatcher watcher(app.handle());
  auto inhibited = std::make_shared<std::atomic<bool>>(false);
  auto service = serve(kSources[2], inhibited);
  testing::internal::CaptureStderr();
  watcher.pass();
  inhibited->store(true);
  watcher.pass();
  inhibited->store(false);
  watcher.pass();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app.take("media"), (std::vector<std::string>{"false", "true", "false"}));
  EXPECT_NE(said.find("[glimra] media-active -> true\n[glimra] media-active -> false\n"), std::string::npos) << said;
}

}  // namespace
