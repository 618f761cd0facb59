// The power host layer against a logind of our own on a private bus: the
// sleep inhibitor, PrepareForSleep both ways, and the idle inhibitors.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "host/x11/child_process.h"
#include "host/x11/logind.h"
#include "platform/macos/context_watcher.h"
#include "platform/macos/sleep_watcher.h"
#include "x11_test_support.h"

using glimra::x11_testing::PrivateBus;
using glimra::x11_testing::ShellApp;
using Lines = std::vector<std::string>;

extern char** environ;

namespace {

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="h" direction="out"/>
    </method>
    <method name="ListInhibitors"><arg type="a(ssssuu)" direction="out"/></method>
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
</node>)xml";

struct Inhibitor {
  std::string what, who, why, mode;
};

// logind as far as the program uses it, served on a thread of its own.
class FakeLogind {
 public:
  // Spawns the serving thread and spins until it has set m_ready, which it does whether or not the
  // connection came up, so serving() is what tells a usable fake apart. The unique name is written
  // before the atomic m_ready store, so it is visible here once the wait ends.
  explicit FakeLogind(const std::string& address) : m_context(g_main_context_new()) {
    m_thread = std::thread([this, address] {
      // Made the thread's default context so the connection, the registered object's method calls
      // and the main loop all dispatch on this thread rather than the test's.
      g_main_context_push_thread_default(m_context);
      GError* error = nullptr;
      m_connection = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
      if (m_connection) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
        // Callbacks get this object as their data, so the object must outlive the connection; the
        // destructor joins the thread before dropping it.
        g_dbus_connection_register_object(m_connection, host::x11::logind::kPath, node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Takes logind's well-known name on the private bus so the program's calls addressed to
        // the service reach this connection; the reply is only freed, and a failure shows later as
        // a different owner in logind_owner().
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", host::x11::logind::kService, 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        if (reply) g_variant_unref(reply);
        m_unique_name = g_dbus_connection_get_unique_name(m_connection);
      }
      if (error) g_error_free(error);
      // Created before m_ready is set, so the destructor always has a loop to quit and unref.
      m_loop = g_main_loop_new(m_context, FALSE);
      m_ready = true;
      g_main_loop_run(m_loop);
      g_main_context_pop_thread_default(m_context);
    });
    while (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Stops and joins the thread before unref and closing the read ends, so on_method cannot push
  // onto m_inhibitor_ends while they are being closed.
  ~FakeLogind() {
    g_main_loop_quit(m_loop);
    m_thread.join();
    if (m_connection) g_object_unref(m_connection);
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
    for (int fd : m_inhibitor_ends) close(fd);
  }

  bool serving() const { return !m_unique_name.empty(); }
  const std::string& unique_name() const { return m_unique_name; }

  // Broadcast with no destination; the flush makes the signal leave before the caller starts
  // waiting for its effect.
  void prepare_for_sleep(bool start) {
    g_dbus_connection_emit_signal(m_connection, nullptr, host::x11::logind::kPath, host::x11::logind::kManager,
                                  "PrepareForSleep", g_variant_new("(b)", start), nullptr);
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
  }

  std::vector<Inhibitor> inhibit_calls() {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

  // Whether the newest inhibitor handed out is still held by the client.
  bool newest_inhibitor_held() {
    std::lock_guard lock(m_mutex);
    if (m_inhibitor_ends.empty()) return false;
    pollfd p{m_inhibitor_ends.back(), POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

  void set_inhibitors(std::vector<Inhibitor> listed) {
    std::lock_guard lock(m_mutex);
    m_listed = std::move(listed);
  }

 private:
  // Any method other than Inhibit is answered as ListInhibitors, the only other method the
  // introspection declares.
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeLogind*>(data);
    std::lock_guard lock(self->m_mutex);
    if (std::string(method) == "Inhibit") {
      const char *what, *who, *why, *mode;
      g_variant_get(parameters, "(&s&s&s&s)", &what, &who, &why, &mode);
      self->m_calls.push_back({what, who, why, mode});
      int fds[2];
      if (pipe(fds) != 0) return;
      // The read end stays here until destruction so newest_inhibitor_held() can watch the
      // client's end.
      self->m_inhibitor_ends.push_back(fds[0]);
      GUnixFDList* list = g_unix_fd_list_new_from_array(&fds[1], 1);  // takes the write end
      // The handle value 0 is an index into the attached fd list, i.e. the pipe's write end.
      g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", 0), list);
      g_object_unref(list);
      return;
    }
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ssssuu)"));
    for (const auto& i : self->m_listed) {
      // The two trailing numbers are fixed; no test looks at them.
      g_variant_builder_add(&builder, "(ssssuu)", i.what.c_str(), i.who.c_str(), i.why.c_str(), i.mode.c_str(), 1000u,
                            42u);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ssssuu))", &builder));
  }

  GMainContext* m_context;
  GMainLoop* m_loop = nullptr;
  GDBusConnection* m_connection = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_ready{false};
  std::string m_unique_name;
  std::mutex m_mutex;
  std::vector<Inhibitor> m_calls;
  std::vector<int> m_inhibitor_ends;
  std::vector<Inhibitor> m_listed;
};

// Who owns logind's name on the bus the program uses.
std::string logind_owner() {
  // Uses the program's own system bus connection, so the answer says which bus that connection is
  // on; an empty string means no bus or no owner.
  GDBusConnection* bus = host::x11::logind::system_bus();
  if (!bus) return "";
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner",
                                                g_variant_new("(s)", host::x11::logind::kService), G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (!reply) return "";
  const char* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string name = owner;
  g_variant_unref(reply);
  return name;
}

// Expects no system bus reachable at this point, so the watcher prints both lines and no inhibitor
// is consulted.
TEST(Logind, WithoutASystemBusTheRegistrationFailsAndNoDisplayIsKeptAwake) {
  ShellApp app;
  testing::internal::CaptureStderr();
  glimra::run_sleep_watcher(app.handle());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[glimra] no system bus: sleep and wake are not followed\n"
            "[glimra] sleep watcher: IORegisterForSystemPower failed\n");
  EXPECT_FALSE(glimra::display_kept_awake());
}

TEST(Logind, SleepWaitsForTheWatcherAndWakeTakesTheInhibitorAgain) {
  if (!host::x11::find_on_path("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address.c_str(), 1);
  FakeLogind logind(bus.address);
  ASSERT_TRUE(logind.serving());
  // Skips when the program's shared connection points at another bus, since the fake would never
  // be reached. The next line is needed because the bus daemon ends at test teardown and by
  // default a closed bus connection ends the process.
  if (logind_owner() != logind.unique_name()) GTEST_SKIP() << "this process already uses another system bus";
  // The bus goes away before this process does.
  g_dbus_connection_set_exit_on_close(host::x11::logind::system_bus(), FALSE);

  ShellApp app;
  app.state->enabled.store(false);  // reported all the same
  // Detached because run_sleep_watcher blocks for the rest of the process.
  std::thread([handle = app.handle()] { glimra::run_sleep_watcher(handle); }).detach();
  // A nonzero port marks the registration done; by then exactly one delay inhibitor for sleep must
  // have been taken.
  ASSERT_TRUE(app.wait_for([&] { return glimra::ROOT_POWER_PORT.load() != 0; }));
  auto calls = logind.inhibit_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "sleep");
  EXPECT_EQ(calls[0].who, "Glimra");
  EXPECT_EQ(calls[0].mode, "delay");
  EXPECT_TRUE(logind.newest_inhibitor_held());
  // The subscription is made as the watcher's loop takes the source.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // On the start of sleep the watcher closes its inhibitor's descriptor, letting sleep go on, and
  // reports willsleep.
  logind.prepare_for_sleep(true);
  ASSERT_TRUE(app.wait_for([&] { return !logind.newest_inhibitor_held(); }));
  EXPECT_EQ(app.take("sys"), Lines{R"({"t":"willsleep"})"});

  // On wake it takes a second inhibitor, so the count goes to two and the newest pipe is held
  // again.
  logind.prepare_for_sleep(false);
  ASSERT_TRUE(app.wait_for([&] { return logind.inhibit_calls().size() == 2 && logind.newest_inhibitor_held(); }));
  EXPECT_EQ(app.take("sys"), Lines{R"({"t":"didwake"})"});

  // Idle inhibitors that block keep the display awake.
  struct Case {
    std::vector<Inhibitor> listed;
    bool kept_awake;
  };
  // display_kept_awake() lists inhibitors and answers true only for a blocking one whose
  // colon-separated what has idle as a whole item: sleep:idle only delays, the shutdown and sleep
  // pair never names idle, and idlestuff is not the item idle.
  const Case cases[] = {
      {{}, false},
      {{{"idle", "Firefox", "Playing video", "block"}}, true},
      {{{"sleep:idle", "Video", "Playing", "delay"}}, false},
      {{{"handle-lid-switch:idle:sleep", "mpv", "Playing", "block"}}, true},
      {{{"sleep", "Glimra", "", "delay"}, {"shutdown:sleep", "apt", "", "block"}}, false},
      {{{"idlestuff", "x", "", "block"}}, false},
  };
  for (const auto& c : cases) {
    logind.set_inhibitors(c.listed);
    // The first listed what names the failing case.
    EXPECT_EQ(glimra::display_kept_awake(), c.kept_awake) << (c.listed.empty() ? "" : c.listed[0].what);
  }
}

}  // namespace

namespace {

TEST(Logind, ARestartOfTheSystemBusIsSaidOnceAndTheWatcherRegistersAgain) {
  if (!host::x11::find_on_path("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  // Held by unique_ptr so the fake logind and then the bus can be torn down in the middle of the
  // test.
  auto bus = std::make_unique<PrivateBus>();
  ASSERT_FALSE(bus->address.empty());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address.c_str(), 1);
  auto logind = std::make_unique<FakeLogind>(bus->address);
  ASSERT_TRUE(logind->serving());
  if (logind_owner() != logind->unique_name()) GTEST_SKIP() << "this process already uses another system bus";

  ShellApp app;
  std::thread([handle = app.handle()] { glimra::run_sleep_watcher(handle); }).detach();
  ASSERT_TRUE(app.wait_for([&] { return glimra::ROOT_POWER_PORT.load() != 0; }));
  ASSERT_TRUE(app.wait_for([&] { return logind->newest_inhibitor_held(); }));

  // Captured before the bus goes so both messages the watcher prints about the restart land here.
  testing::internal::CaptureStderr();
  logind.reset();
  bus.reset();  // the bus restarts: first it is gone...
  auto again = std::make_unique<PrivateBus>();
  ASSERT_FALSE(again->address.empty());
  // The new bus has a new address; the program has to reconnect to it.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", again->address.c_str(), 1);
  FakeLogind back(again->address);  // ...then it is back, with logind
  ASSERT_TRUE(back.serving());
  // Exactly one Inhibit on the new logind shows the watcher registered again once, not once per
  // retry.
  EXPECT_TRUE(app.wait_for([&] { return back.inhibit_calls().size() == 1 && back.newest_inhibitor_held(); },
                           std::chrono::seconds(10)));
  // Still listening: a sleep on the new bus is heard, once the subscription
  // has reached the bus (announcements before it go unheard).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool heard = false;
  // The signal is sent again every 300 ms because any sent before the watcher's subscription
  // reaches the new bus are lost.
  while (!heard && std::chrono::steady_clock::now() < deadline) {
    back.prepare_for_sleep(true);
    heard = app.wait_for([&] { return !back.newest_inhibitor_held(); }, std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(heard);
  EXPECT_EQ(app.take("sys"), Lines{R"({"t":"willsleep"})"});
  std::string said = testing::internal::GetCapturedStderr();
  // The exact text proves the going and the return are each reported once.
  EXPECT_EQ(said,
            "[glimra] sleep watcher: the system bus went away; listening again once it is back\n"
            "[glimra] sleep watcher: the system bus is back\n");
}

TEST(Logind, WhatIsMissingForSleepIsSaidInLinuxWords) {
  if (!host::x11::find_on_path("dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  // A connection of the test's own: the process's shared one stays as it is.
  GDBusConnection* without_logind = g_dbus_connection_new_for_address_sync(
      bus.address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(without_logind, nullptr);
  struct Case {
    GDBusConnection* bus;
    const char* missing;
  };
  // A null bus and a bus without logind each give -1 and their own reason.
  for (const Case& c : {Case{nullptr, "no system bus"}, Case{without_logind, "no logind on the system bus"}}) {
    std::string missing;
    EXPECT_EQ(host::x11::logind::take_sleep_delay_inhibitor(c.bus, &missing), -1);
    EXPECT_EQ(missing, c.missing);
  }
  g_object_unref(without_logind);
}

}  // namespace
