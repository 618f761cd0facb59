// Key presses at a person's pace pass; a flood is held to the rate.
#include <gtest/gtest.h>

#include "shell/key_pace.h"

namespace {

struct Stream {
  const char* what;
  double presses_per_second;
  double seconds;
  int at_most_refused;
  int at_least_refused;
};

int refused(shell::KeyPace& pace, double per_second, double seconds, int64_t start_us = 0) {
  int count = 0;
  int presses = int(per_second * seconds);
  for (int i = 0; i < presses; ++i) count += !pace.admit(start_us + int64_t(i * 1e6 / per_second));
  return count;
}

TEST(KeyPace, APersonsPaceAlwaysPassesAndAFloodIsHeldToTheRate) {
  const Stream streams[] = {
      {"fast typing", 15, 60, 0, 0},
      {"autorepeat at 50 a second for a minute", 50, 60, 0, 0},
      {"a burst of a hundred at once", 1e6, 100 / 1e6, 0, 0},
      // 833 a second for 10 s: 8330 presses, of which 100 a second and the burst pass.
      {"a flood", 833, 10, 8330 - 1098, 8330 - 1102},
  };
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.what);
    shell::KeyPace pace;
    int count = refused(pace, s.presses_per_second, s.seconds);
    EXPECT_LE(count, s.at_most_refused);
    EXPECT_GE(count, s.at_least_refused);
  }
}

TEST(KeyPace, TheBucketFillsAgainAfterAFlood) {
  shell::KeyPace pace;
  refused(pace, 833, 5);
  // Two seconds later a person types again, and nothing of theirs is lost.
  EXPECT_EQ(refused(pace, 15, 10, 7'000'000), 0);
}

}  // namespace
