// The hosted page's browser facilities: frames, timers, errors, the shell's
// message handler, storage and the viewport, on a hand-driven clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "js_eval.h"
#include "manual_scheduler.h"
#include "shell/page_host/runtime/page_runtime.h"
#include "shell/script_object.h"

namespace {

using shell::page_host::runtime::PageRuntime;
using shell::page_host::runtime::Viewport;
using shell::page_host::storage::MemoryStorage;
using testing::ElementsAre;
using testing::HasSubstr;

// Each test gets its own runtime over a hand-advanced clock and an in-memory store; `messages`
// collects what the page posts to the shell and `frames_ended` counts the frame-ended hook's
// calls.
struct RuntimeFixture : testing::Test {
  test::ManualScheduler clock;
  MemoryStorage storage;
  std::vector<std::string> messages;
  int frames_ended = 0;
  std::unique_ptr<PageRuntime> runtime;

  // Builds the runtime with the given viewport (200 by 100 CSS pixels at ratio 2 unless a test
  // says otherwise) and then runs `script` as the page; a failure to create or to start stops the
  // helper with the runtime's own error message.
  void start(const std::string& script, Viewport viewport = {200, 100, 2}) {
    // The first hook receives each message the page posts to the shell; the second runs once for
    // each frame that ends.
    PageRuntime::Hooks hooks{[this](const std::string& m) { messages.push_back(m); }, [this] { ++frames_ended; }};
    auto made = PageRuntime::create("test", clock, storage, viewport, hooks);
    ASSERT_TRUE(made) << made.error().message;
    runtime = std::move(made).value();
    auto started = runtime->start_script(script, "test://page.js");
    ASSERT_TRUE(started) << started.error().message;
  }
  // A page whose every frame keeps its stamp in `stamps`.
  void start_stamping_frames() {
    start(R"(
      globalThis.stamps = [];
      globalThis.loop = (t) => { stamps.push(t); requestAnimationFrame(loop); };
      requestAnimationFrame(loop);
    )");
  }
  // Evaluates `expression` in the page's script context and returns its result as text, so every
  // check compares strings such as "4" or "true".
  std::string eval(const std::string& expression) { return test::js_text(runtime->js().get(), expression); }
};

TEST_F(RuntimeFixture, FramesComeOncePerIntervalStampedOnThePerformanceClockAndOnlyWhileRunning) {
  start_stamping_frames();
  // Frames are not running yet, so 100 ms pass with the frame still requested and never run.
  clock.advance_ms(100);
  EXPECT_EQ(eval("stamps.length"), "0") << "no frame before the window is on screen";

  runtime->frames().set_interval_us(10'000);
  runtime->frames().set_running(true);
  // Read before the clock moves: the first frame runs at this same instant, so its stamp must
  // equal this value exactly.
  double before = std::stod(eval("performance.now()"));
  // At a 10 ms interval, 35 ms holds frames at 0, 10, 20 and 30 ms, which makes four stamps and
  // four frame-ended calls.
  clock.advance_ms(35);
  EXPECT_EQ(eval("stamps.length"), "4");
  EXPECT_EQ(frames_ended, 4);
  // Stamps are 10 ms apart, on the clock performance.now() reads, and never ahead of it.
  EXPECT_EQ(eval("stamps.slice(1).map((t, i) => Math.round(t - stamps[i])).join()"), "10,10,10");
  EXPECT_DOUBLE_EQ(std::stod(eval("stamps[0]")), before);
  EXPECT_EQ(eval("stamps[3] <= performance.now()"), "true");

  // Stopping must also take back the frame's pending wake-up, which `waiting()` checks right
  // after.
  runtime->frames().set_running(false);
  EXPECT_EQ(clock.waiting(), 0u) << "a stopped clock leaves no wake-up behind";
  clock.advance_ms(100);
  EXPECT_EQ(eval("stamps.length"), "4");
  // On restart the pending frame runs at once, so a single millisecond brings the fifth stamp.
  runtime->frames().set_running(true);
  clock.advance_ms(1);
  EXPECT_EQ(eval("stamps.length"), "5");
}

TEST_F(RuntimeFixture, APageMaySlowItsFramesToEveryNthRefreshAndTheFullRateComesBackAtOnce) {
  start(R"(
    globalThis.stamps = [];
    globalThis.loop = (t) => { stamps.push(Math.round(t)); requestAnimationFrame(loop); };
    requestAnimationFrame(loop);
  )");
  runtime->frames().set_interval_us(10'000);
  runtime->frames().set_running(true);
  // Lets the first frame run at full rate before the rate changes; the stamps are then cleared so
  // only the slowed frames are measured.
  clock.advance_ms(1);
  eval("__glimraHost.setFrameEvery(2), stamps.length = 0");
  // At every second 10 ms refresh frames are 20 ms apart; the 45 ms that follow hold two frames,
  // giving exactly one gap of 20.
  clock.advance_ms(45);
  EXPECT_EQ(eval("stamps.slice(1).map((t, i) => t - stamps[i]).join()"), "20");
  // The next frame waits 20 ms out; the full rate brings it to 10 ms after the last.
  eval("__glimraHost.setFrameEvery(1), stamps.length = 0");
  // The clock stands at 46 ms and the last frame ran at 40; at full rate the next is due at 50,
  // inside these 5 ms, instead of waiting until 60.
  clock.advance_ms(5);
  EXPECT_EQ(eval("stamps.length"), "1");
  // Zero, negative, too large and non-numeric rates are all ignored, and the rate stays at the
  // full rate set just before.
  for (const char* out_of_range : {"0", "-1", "9", "'x'"}) {
    eval(std::string("__glimraHost.setFrameEvery(") + out_of_range + ")");
    EXPECT_EQ(runtime->frames().every(), 1) << out_of_range;
  }
}

// Events wake the main thread 60 times a second; a frame due before the next runs in that wake-up.
TEST_F(RuntimeFixture, AFrameDueWithinARefreshRunsWithAnEventAndTheRateStaysAsItWas) {
  start_stamping_frames();
  runtime->frames().set_interval_us(10'000);
  runtime->frames().set_running(true);
  clock.advance_ms(1);
  // Halves the rate to a frame every 20 ms after one frame at full rate has run.
  eval("__glimraHost.setFrameEvery(2), stamps.length = 0");
  // Frames are due every 20 ms; an event comes every 9 ms.
  const int64_t start_us = clock.now_us();
  std::vector<int64_t> ran_at;
  // Twenty-two events 9 ms apart cover 198 ms; a frame counts as run by an event only when the
  // frame counter moves during `run_if_due_soon`.
  for (int i = 0; i < 22; ++i) {
    clock.advance_ms(9);
    uint64_t before = runtime->frames().frames();
    runtime->frames().run_if_due_soon();
    if (runtime->frames().frames() != before) ran_at.push_back(clock.now_us() - start_us);
  }
  // Over 198 ms a frame every 20 ms makes ten frames, whether an event or the frame's own wake-up
  // ran them.
  EXPECT_EQ(eval("stamps.length"), "10") << "198 ms at a frame every 20 ms";
  EXPECT_EQ(clock.waiting(), 1u) << "the next frame's own wake-up stays, for a page that hears no event";
  EXPECT_GE(ran_at.size(), 8u) << "most frames run with an event";
  EXPECT_EQ(eval("stamps.every((t, i) => i === 0 || t - stamps[i - 1] >= 5) && stamps.at(-1) <= performance.now()"),
            "true") << "never two frames at once, never stamped ahead of the clock";

  // An event long before the next frame is due leaves it to its time.
  clock.advance_ms(25);
  uint64_t frames = runtime->frames().frames();
  clock.advance_ms(1);
  runtime->frames().run_if_due_soon();
  EXPECT_EQ(runtime->frames().frames(), frames);
}

TEST_F(RuntimeFixture, NoWakeUpWhileNoFrameIsAskedForAndCancelledFramesDoNotRun) {
  // The first frame is cancelled before it can run, so only the second runs; neither asks for
  // another frame.
  start(R"(
    globalThis.ran = [];
    const id = requestAnimationFrame(() => ran.push('cancelled'));
    requestAnimationFrame(() => ran.push('kept'));
    cancelAnimationFrame(id);
  )");
  runtime->frames().set_running(true);
  clock.advance_ms(50);
  EXPECT_EQ(eval("ran.join()"), "kept");
  // With no frame requested after the kept one ran, nothing stays scheduled on the clock.
  EXPECT_EQ(clock.waiting(), 0u);
  EXPECT_EQ(runtime->frames().frames(), 1u);
}

TEST_F(RuntimeFixture, TimersRunAtTheirTimeInOrderWithTheirArgumentsAndClearedOnesNever) {
  // Timers go in out of order: 30 ms with two arguments, 10 ms, 20 ms (cleared at once), no delay,
  // and 1 ms.
  start(R"(
    globalThis.log = [];
    setTimeout((a, b) => log.push(`late ${a}${b}`), 30, 'x', 'y');
    setTimeout(() => log.push('early'), 10);
    const gone = setTimeout(() => log.push('cleared'), 20);
    clearTimeout(gone);
    setTimeout(() => log.push('now'));
    globalThis.ids = [gone, setTimeout(() => {}, 1)];
  )");
  // At 9 ms only the zero-delay timer has run; the 10 ms timer is still one millisecond away.
  clock.advance_ms(9);
  EXPECT_EQ(eval("log.join()"), "now");
  // By 34 ms the 10 ms and 30 ms timers have run in order of their due time, the later one
  // receiving 'x' and 'y'; the cleared timer never runs.
  clock.advance_ms(25);
  EXPECT_EQ(eval("log.join()"), "now,early,late xy");
  EXPECT_EQ(eval("ids.every((id) => id > 0)"), "true");
  EXPECT_EQ(runtime->timers().pending(), 0u);
}

TEST_F(RuntimeFixture, AThrowingFrameIsReportedOnceAndTheLoopGoesOn) {
  // Odd frames throw an Error and even frames throw a TypeError by reading a property of null; the
  // `finally` requests the next frame either way, so the loop survives both.
  start(R"(
    globalThis.count = 0;
    const frame = () => {
      try {
        count++;
        if (count % 2) throw new Error('bad frame');
        null.boom;
      } finally {
        requestAnimationFrame(frame);
      }
    };
    requestAnimationFrame(frame);
    setTimeout(() => { throw new TypeError('bad timer'); }, 1);
  )");
  runtime->frames().set_running(true);
  testing::internal::CaptureStderr();
  clock.advance_ms(200);
  std::string err = testing::internal::GetCapturedStderr();
  // More than ten frames over 200 ms shows the loop kept running despite a throw in each frame.
  EXPECT_GT(std::stoi(eval("count")), 10);
  // Each distinct fault once, as one "[glimra] " line.
  auto lines = [&](const std::string& needle) {
    int n = 0;
    for (size_t at = err.find(needle); at != std::string::npos; at = err.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(lines("Error: bad frame"), 1) << err;
  EXPECT_EQ(lines("TypeError: null is not an object"), 1) << err;
  EXPECT_EQ(lines("TypeError: bad timer"), 1) << err;
  // The report names the page by the name passed to `create`, here "test".
  EXPECT_THAT(err, HasSubstr("[glimra] the test page's script failed: Error: bad frame"));
}

TEST_F(RuntimeFixture, PageMessagesReachTheShellLaterInOrder) {
  // Posts a string and an object whose `toString` gives the text; `post` lets later calls go
  // through the same handler.
  start(R"(
    const h = window.webkit.messageHandlers.shell;
    h.postMessage('one');
    h.postMessage({ toString: () => 'two' });
    globalThis.post = (m) => h.postMessage(m);
  )");
  // Posting only queues the message; `run_soon` delivers it after the page's call has returned.
  EXPECT_TRUE(messages.empty()) << "never inside the page's own call";
  clock.run_soon();
  EXPECT_THAT(messages, ElementsAre("one", "two"));
  runtime->evaluate("post('three'); post('four');");
  clock.run_soon();
  EXPECT_THAT(messages, ElementsAre("one", "two", "three", "four"));
}

TEST_F(RuntimeFixture, LocalStorageStartsFromTheStoreAndWritesThrough) {
  // The store holds two items before the page starts, so the page reads them through localStorage
  // from its first line.
  storage.set_item("glimra_appearance_v1", R"({"scale":1.6,"bodyColor":"#ffd400"})");
  storage.set_item("other", "kept");
  start(R"(
    globalThis.seen = localStorage.getItem('glimra_appearance_v1');
    globalThis.before = localStorage.length;
    localStorage.setItem('n', 5);
    localStorage.removeItem('other');
    localStorage.removeItem('absent');
  )");
  EXPECT_EQ(eval("JSON.parse(seen).bodyColor"), "#ffd400");
  EXPECT_EQ(eval("before"), "2");
  EXPECT_EQ(eval("localStorage.getItem('absent') === null"), "true");
  // Each page write reaches the store at once: "other" is gone and "n" is there as text.
  EXPECT_THAT(storage.items(), testing::UnorderedElementsAre(
                                   testing::Pair("glimra_appearance_v1", HasSubstr("#ffd400")), testing::Pair("n", "5")));
  runtime->evaluate("localStorage.clear()");
  EXPECT_TRUE(storage.items().empty());
}

TEST_F(RuntimeFixture, TheViewportIsTheWindowsCssSizeAndAChangeFiresResize) {
  start(R"(
    globalThis.sizes = [];
    addEventListener('resize', () => sizes.push(`${innerWidth}x${innerHeight}@${devicePixelRatio}`));
  )", Viewport{120, 110, 1});
  EXPECT_EQ(eval("`${innerWidth}x${innerHeight}@${devicePixelRatio}`"), "120x110@1");
  // Setting the same viewport again fires no resize; only the change to 60 by 55 at ratio 2 fires,
  // and the handler sees the new values.
  runtime->set_viewport({120, 110, 1});
  runtime->set_viewport({60, 55, 2});
  EXPECT_EQ(eval("sizes.join()"), "60x55@2");
}

TEST_F(RuntimeFixture, AScriptThatThrowsAtStartIsTheError) {
  // Built with empty hooks and a default viewport, since only the script's start is under test.
  PageRuntime::Hooks hooks;
  auto made = PageRuntime::create("test", clock, storage, {}, hooks);
  ASSERT_TRUE(made);
  auto started = made.value()->start_script("const a = 1;\nundefinedFunction();", "test://broken.js");
  ASSERT_FALSE(started);
  EXPECT_THAT(started.error().message, HasSubstr("ReferenceError"));
  EXPECT_THAT(started.error().message, HasSubstr("test://broken.js:2"));
  // The same runtime takes a second script after the first one failed; one that does not parse
  // fails with a SyntaxError.
  auto syntax = made.value()->start_script("function (", "test://syntax.js");
  ASSERT_FALSE(syntax);
  EXPECT_THAT(syntax.error().message, HasSubstr("SyntaxError"));
}

}  // namespace

namespace {

// The shell's own scripts are recognised as calls; anything else is a script to run.
TEST(ShellCallOf, ReadsTheShellsOwnScriptsAndNothingElse) {
  // A delivery script becomes a call to `__receive` with one argument, the list of name and value
  // pairs; each value is read as JSON, so "true" becomes true.
  auto delivery = shell::shell_call_of(shell::delivery_script({{"cursor", R"({"x":1})"}, {"media", "true"}}));
  ASSERT_TRUE(delivery);
  EXPECT_EQ(delivery->method, "__receive");
  EXPECT_EQ(delivery->arguments_json, R"([[["cursor",{"x":1}],["media",true]]])");
  // The settle script's number, flag and JSON value come back as the three arguments of
  // `__settle`.
  auto settle = shell::shell_call_of(shell::settle_script(7, false, R"("no")"));
  ASSERT_TRUE(settle);
  EXPECT_EQ(settle->method, "__settle");
  EXPECT_EQ(settle->arguments_json, R"([7,false,"no"])");
  // None of these is recognised: another method, a call without the `window.__SHELL__` guard, a
  // call without the closing semicolon, and unrelated code.
  for (const char* other : {"window.__SHELL__&&window.__SHELL__.__other(1);", "__receive([]);",
                            "window.__SHELL__&&window.__SHELL__.__receive([])", "localStorage.clear()"}) {
    EXPECT_FALSE(shell::shell_call_of(other)) << other;
  }
}

TEST_F(RuntimeFixture, ShellCallsRunAsTheirScriptsWouldWithOrWithoutTheScriptObject) {
  start("globalThis.got = [];");
  // Before `__SHELL__` exists the guarded call does nothing, so `got` stays empty.
  runtime->evaluate(shell::delivery_script({{"cursor", "1"}}));  // no __SHELL__ yet: nothing happens
  runtime->evaluate(R"(globalThis.__SHELL__ = { __receive: (b) => got.push(JSON.stringify(b)),
                                                 __settle: (...a) => got.push(a.join('|')) };)");
  runtime->evaluate(shell::delivery_script({{"cursor", R"({"x":1.5,"y":null})"}}));
  runtime->evaluate(shell::settle_script(3, true, R"({"a":[1]})"));
  // The object handed to `__settle` is joined as "[object Object]", which shows it arrived as an
  // object and not as text.
  EXPECT_EQ(eval("got.join(' ')"), R"([["cursor",{"x":1.5,"y":null}]] 3|true|[object Object])");
}

// A steadily running page only ever has its young objects collected; the whole heap is collected
// after a frame once a minute, so what has grown old and died since is freed too.
TEST_F(RuntimeFixture, TheWholeHeapIsCollectedAfterAFrameOnceAMinute) {
  start(R"(
    globalThis.ref = new WeakRef({ held: new Array(1000).fill(1) });
    const loop = () => requestAnimationFrame(loop);
    requestAnimationFrame(loop);
  )");
  // A frame every 100 ms keeps frames running throughout.
  runtime->frames().set_interval_us(100'000);
  runtime->frames().set_running(true);
  clock.advance_ms(59'000);
  // At 59 s no full collection has run yet, so the array is still held.
  EXPECT_EQ(eval("String(ref.deref() === undefined)"), "false");
  // By 60.5 s a frame after the one-minute mark has run a full collection and freed the array.
  clock.advance_ms(1'500);
  EXPECT_EQ(eval("String(ref.deref() === undefined)"), "true");
  EXPECT_EQ(eval("globalThis.ref = new WeakRef({}); 'made'"), "made");
  // The new object is made near 60.5 s; 30 s later the next full collection, due at the two-minute
  // mark, has not come.
  clock.advance_ms(30'000);
  EXPECT_EQ(eval("String(ref.deref() === undefined)"), "false") << "not again before a minute";
  // 31 s more reaches 121.5 s, past the two-minute mark, so the second object is freed too.
  clock.advance_ms(31'000);
  EXPECT_EQ(eval("String(ref.deref() === undefined)"), "true");
}
}  // namespace
