// The link between the program and its web-view helper, over a real socket pair in the GLib main
// loop: messages arrive whole and in order whatever the socket takes at once, lines that are no
// JSON object are dropped, the other end's going is told once, and a handler may end the link.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/message_link.h"

namespace {

using shell::gtk::MessageLink;
using Message = MessageLink::Message;

bool pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return done();
}

struct Pair {
  int ends[2];
  Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
};

TEST(MessageLink, MessagesLargerThanTheSocketTakesArriveWholeAndInOrder) {
  Pair pair;
  std::vector<Message> heard;
  int closed = 0;
  MessageLink a(pair.ends[0], [](const Message&) {}, [] {});
  MessageLink b(pair.ends[1], [&](const Message& m) { heard.push_back(m); }, [&] { ++closed; });
  std::string big(3 << 20, 'x');  // far more than a socket buffer: most of it waits in the queue
  big[1000] = '\n';               // a line break inside a string is escaped, never a message's end
  a.send({{"t", "first"}});
  a.send({{"t", "big"}, {"text", big}});
  a.send({{"t", "last"}, {"text", "é ✓"}});
  ASSERT_TRUE(pump_until([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard[0]["t"], "first");
  EXPECT_EQ(heard[1]["text"].get<std::string>(), big);
  EXPECT_EQ(heard[2]["text"], "é ✓");
  EXPECT_EQ(closed, 0);
}

TEST(MessageLink, LinesThatAreNoObjectAreDroppedAndAPartLineWaits) {
  Pair pair;
  std::vector<Message> heard;
  MessageLink b(pair.ends[1], [&](const Message& m) { heard.push_back(m); }, [] {});
  std::string text = "not json\n[1,2]\n\"text\"\n{\"t\":\"ok\"}\n{\"t\":\"sp";
  ASSERT_EQ(write(pair.ends[0], text.data(), text.size()), ssize_t(text.size()));
  ASSERT_TRUE(pump_until([&] { return heard.size() == 1; }));
  EXPECT_EQ(heard[0]["t"], "ok");
  ASSERT_EQ(write(pair.ends[0], "lit\"}\n", 6), 6);
  ASSERT_TRUE(pump_until([&] { return heard.size() == 2; }));
  EXPECT_EQ(heard[1]["t"], "split");
  close(pair.ends[0]);
}

TEST(MessageLink, TheOtherEndGoingIsToldOnceAfterWhatItSent) {
  Pair pair;
  std::vector<std::string> events;
  auto b = std::make_unique<MessageLink>(
      pair.ends[1], [&](const Message& m) { events.push_back(m["t"]); }, [&] { events.push_back("closed"); });
  {
    MessageLink a(pair.ends[0], [](const Message&) {}, [] {});
    a.send({{"t", "bye"}});
    ASSERT_TRUE(a.flush());
  }
  ASSERT_TRUE(pump_until([&] { return !b->open(); }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(events, (std::vector<std::string>{"bye", "closed"}));
  b->send({{"t", "into nothing"}});  // a closed link takes sends and drops them
}

TEST(MessageLink, AHandlerMayEndTheLinkWithMessagesStillQueued) {
  Pair pair;
  std::vector<std::string> heard;
  std::unique_ptr<MessageLink> b;
  b = std::make_unique<MessageLink>(
      pair.ends[1],
      [&](const Message& m) {
        heard.push_back(m["t"]);
        if (m["t"] == "end") b.reset();
      },
      [] { ADD_FAILURE() << "told of its own end"; });
  std::string text = "{\"t\":\"one\"}\n{\"t\":\"end\"}\n{\"t\":\"after\"}\n";
  ASSERT_EQ(write(pair.ends[0], text.data(), text.size()), ssize_t(text.size()));
  ASSERT_TRUE(pump_until([&] { return !b; }));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(heard, (std::vector<std::string>{"one", "end"}));
  // Its socket closed with it.
  char byte;
  EXPECT_EQ(read(pair.ends[0], &byte, 1), 0);
  close(pair.ends[0]);
}

}  // namespace
