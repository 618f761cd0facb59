// One hosted page end to end on fakes of its window and canvas: the shell's
// script object first, frames painted and presented only while shown, the
// canvas sized by the page, a fresh context on restart, and host faults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "js_eval.h"
#include "manual_scheduler.h"
#include "shell/page_host/page_host.h"
#include "shell/script_object.h"

namespace {

using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::page_host::PageCanvas;
using shell::page_host::PageHost;
using shell::page_host::PageWindow;
using shell::page_host::storage::MemoryStorage;
using testing::HasSubstr;

struct FakeWindow : PageWindow {
  bool shown = false;
  PhysicalPosition at;
  PhysicalSize extent{100, 80};
  double scale = 2;
  std::vector<std::vector<cairo_rectangle_int_t>> presented;
  // Each present_at: the place and size it gave the window, in the order of presents.
  std::vector<std::pair<PhysicalPosition, PhysicalSize>> placed;

  void show() override { shown = true; }
  void hide() override { shown = false; }
  bool visible() const override { return shown; }
  void move(int x, int y) override { at = {x, y}; }
  void resize(int w, int h) override { extent = {uint32_t(w), uint32_t(h)}; }
  PhysicalPosition position() const override { return at; }
  PhysicalSize size() const override { return extent; }
  double scale_factor() const override { return scale; }
  int64_t refresh_interval_us() const override { return 10'000; }
  void present(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage) override {
    EXPECT_EQ(cairo_image_surface_get_width(image), int(extent.width));
    presented.push_back(damage);
  }
  void present_at(PhysicalPosition p, PhysicalSize s, cairo_surface_t* image,
                  const std::vector<cairo_rectangle_int_t>& damage) override {
    at = p;
    extent = s;
    placed.emplace_back(p, s);
    present(image, damage);
  }
  void* native_handle() override { return this; }
};

// Its native object counts flushes; each flush of n > 0 paints an n × n square.
struct FakeCanvas : PageCanvas {
  std::vector<int>* flushes;
  int pending = 0;
  explicit FakeCanvas(std::vector<int>* log) : flushes(log) {}
  JSCValue* native_object(JSCContext* context) override {
    JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
    auto flush = +[](double n, gpointer self) {
      auto* canvas = static_cast<FakeCanvas*>(self);
      canvas->flushes->push_back(int(n));
      canvas->pending = int(n);
    };
    JSCValue* fn = jsc_value_new_function(context, "flush", G_CALLBACK(flush), this, nullptr, G_TYPE_NONE, 1,
                                          G_TYPE_DOUBLE);
    jsc_value_object_set_property(object, "flush", fn);
    g_object_unref(fn);
    return object;
  }
  std::vector<cairo_rectangle_int_t> replay(cairo_t* cr) override {
    if (pending == 0) return {};
    cairo_rectangle(cr, 0, 0, pending, pending);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_fill(cr);
    cairo_rectangle_int_t box{0, 0, pending, pending};
    pending = 0;
    return {box};
  }
  void reset() override { pending = 0; }
};

// A page that sizes its canvas to the window as the overlay does and flushes
// a frame's worth of drawing each frame.
const char* kPage = R"(
  const host = globalThis.__glimraHost;
  const size = () => host.resizeCanvas(innerWidth * devicePixelRatio, innerHeight * devicePixelRatio);
  size();
  addEventListener('resize', size);
  globalThis.frame = 0;
  const loop = () => { frame++; host.canvas.flush(frame % 3 ? 4 : 0); requestAnimationFrame(loop); };
  requestAnimationFrame(loop);
  window.__SHELL__.event.listen('cursor', () => {});
)";

struct HostFixture : testing::Test {
  test::ManualScheduler clock;
  MemoryStorage storage;
  std::vector<std::string> messages;
  std::vector<int> flushes;
  std::vector<bool> drawing_changes;
  FakeWindow* window = nullptr;
  std::unique_ptr<PageHost> host;

  void make(const std::string& script) {
    auto fake = std::make_unique<FakeWindow>();
    window = fake.get();
    host = std::make_unique<PageHost>(PageHost::Parts{
        "overlay", script, std::move(fake), [this] { return std::make_unique<FakeCanvas>(&flushes); }, &storage,
        &clock, [this](const std::string& m) { messages.push_back(m); },
        [this](bool drawing) { drawing_changes.push_back(drawing); }});
  }
  std::string eval(const std::string& expression) { return test::js_text(host->runtime()->js().get(), expression); }
};

TEST_F(HostFixture, TheShellObjectLoadsBeforeThePageAndItsCallsComeBackAsMessages) {
  make(kPage);
  ASSERT_TRUE(host->start());
  clock.run_soon();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], R"({"kind":"loaded"})");
  EXPECT_THAT(messages[1], HasSubstr(R"("cmd":"shell:event|listen")"));
  EXPECT_THAT(messages[1], HasSubstr(R"("event":"cursor")"));
}

TEST_F(HostFixture, FramesArePaintedAndPresentedOnlyWhileShownAndOnlyWithDamage) {
  make(kPage);
  ASSERT_TRUE(host->start());
  ASSERT_NE(host->image(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(host->image()), 100);
  EXPECT_EQ(cairo_image_surface_get_height(host->image()), 80);
  clock.advance_ms(100);
  EXPECT_TRUE(flushes.empty()) << "no frames while hidden";

  host->show();
  clock.advance_ms(55);
  // Frames 1..6: every third draws nothing, and nothing is presented for it.
  EXPECT_THAT(flushes, testing::ElementsAre(4, 4, 0, 4, 4, 0));
  ASSERT_EQ(window->presented.size(), 4u);
  ASSERT_EQ(window->presented[0].size(), 2u);
  EXPECT_EQ(window->presented[0][0].width, 100) << "a new image is put whole";
  EXPECT_EQ(window->presented[1][0].width, 4);
  uint32_t pixel = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(host->image()));
  EXPECT_EQ(pixel, 0xffff0000u);

  host->hide();
  clock.advance_ms(100);
  EXPECT_EQ(flushes.size(), 6u);
}

TEST_F(HostFixture, AResizedWindowGivesThePageItsCssSizeAndANewClearedImage) {
  make(kPage);
  ASSERT_TRUE(host->start());
  host->show();
  clock.advance_ms(15);
  host->resize(60, 40);
  EXPECT_EQ(eval("`${innerWidth}x${innerHeight}`"), "30x20");
  ASSERT_NE(host->image(), nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(host->image()), 60);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(host->image())), 0u);

  // Moved onto a monitor of another scale: the same window is a different CSS size.
  window->scale = 1;
  host->move(500, 0);
  EXPECT_EQ(eval("`${innerWidth}x${innerHeight}@${devicePixelRatio}`"), "60x40@1");
}

// The page hears of the new size at once, and of its new origin from the events that follow;
// frames drawn before those are for the old place, so the window keeps it until then.
TEST_F(HostFixture, AMoveAndResizeReachTheWindowWithTheFirstFrameDrawnAfterTheEventsThatFollowThem) {
  make(kPage);
  ASSERT_TRUE(host->start());
  host->show();
  clock.advance_ms(20);
  std::size_t presents = window->presented.size();
  host->move(300, 200);
  host->resize(60, 40);
  EXPECT_EQ(eval("`${innerWidth}x${innerHeight}`"), "30x20");
  clock.advance_ms(10);
  EXPECT_EQ(window->at, (PhysicalPosition{0, 0})) << "a frame drawn before the events came is not the new place's";
  EXPECT_EQ(window->extent, (PhysicalSize{100, 80}));
  EXPECT_EQ(window->presented.size(), presents);

  host->evaluate(shell::delivery_script({{"cursor", R"({"x":1,"y":1,"ox":150,"oy":100})"}}));
  clock.advance_ms(10);
  ASSERT_EQ(window->placed.size(), 1u);
  EXPECT_EQ(window->placed[0].first, (PhysicalPosition{300, 200}));
  EXPECT_EQ(window->placed[0].second, (PhysicalSize{60, 40}));
  ASSERT_FALSE(window->presented.back().empty());
  EXPECT_EQ(window->presented.back()[0].width, 60) << "the new image, put whole with the new place";
  EXPECT_EQ(window->presented.back()[0].height, 40);

  // A page that hears no event gets its window placed a few frames late.
  host->move(10, 10);
  clock.advance_ms(60);
  EXPECT_EQ(window->at, (PhysicalPosition{10, 10}));
  // Hidden, nothing is on screen to keep in step with.
  host->hide();
  host->move(20, 30);
  EXPECT_EQ(window->at, (PhysicalPosition{20, 30}));
}

// A frame that throws draws nothing the page meant: the shell is told once, and again once frames
// have drawn for a while.
TEST_F(HostFixture, FailingFramesAreToldOnceAndTheirEndAfterFramesDrawAgain) {
  make(R"(
    globalThis.failing = true;
    const loop = () => { requestAnimationFrame(loop); if (failing) throw new Error('broken frame'); };
    requestAnimationFrame(loop);
  )");
  ASSERT_TRUE(host->start());
  host->show();
  testing::internal::CaptureStderr();
  clock.advance_ms(100);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_THAT(drawing_changes, testing::ElementsAre(false));
  EXPECT_FALSE(host->drawing());
  std::size_t lines = 0;
  for (std::size_t at = said.find("[glimra] the overlay page's frames fail"); at != std::string::npos;
       at = said.find("[glimra] the overlay page's frames fail", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << said;

  host->evaluate("failing = false");
  clock.advance_ms(300);
  EXPECT_THAT(drawing_changes, testing::ElementsAre(false, true));
  EXPECT_TRUE(host->drawing());
}

TEST_F(HostFixture, ARestartIsAFreshContextAndStopEndsItsFrames) {
  make(kPage);
  ASSERT_TRUE(host->start());
  host->show();
  clock.advance_ms(25);
  host->evaluate("globalThis.left = 'over'");
  ASSERT_TRUE(host->start());
  EXPECT_EQ(eval("typeof left"), "undefined");
  EXPECT_EQ(eval("frame"), "0");
  clock.advance_ms(5);
  EXPECT_EQ(eval("frame"), "1") << "a restarted page runs while the window stays shown";
  host->stop();
  EXPECT_EQ(clock.waiting(), 0u);
  host->evaluate("throw new Error('not running')");  // nothing to run it in: no effect
}

TEST_F(HostFixture, APageThatDoesNotLoadIsAnErrorAndLeavesNothingRunning) {
  make("globalThis.x = 1;\nthrow new Error('bundle broken');");
  auto started = host->start();
  ASSERT_FALSE(started);
  EXPECT_THAT(started.error().message, HasSubstr("bundle broken"));
  EXPECT_FALSE(host->running());
  host->show();
  clock.advance_ms(100);
  EXPECT_TRUE(window->presented.empty());
  EXPECT_EQ(clock.waiting(), 0u);
}

}  // namespace

// The real overlay page as the program builds it: the bundled modules, the
// command context and the cairo replayer, on a fake window.
#include "config/embedded.h"
#include "shell/assets.h"
#include "shell/page_host/command_canvas.h"
#include "shell/script_object.h"

namespace {

struct OverlayPageHosted : HostFixture {
  void SetUp() override {
    auto bundle = shell::serve_asset(glimra::embedded_hosted_pages(), "/index.html");
    ASSERT_TRUE(bundle) << bundle.error().message;
    auto fake = std::make_unique<FakeWindow>();
    fake->extent = {240, 220};
    fake->scale = 1;
    window = fake.get();
    host = std::make_unique<PageHost>(PageHost::Parts{
        "overlay", bundle.value().body, std::move(fake),
        [] { return std::make_unique<shell::page_host::CommandCanvas>(); }, &storage, &clock,
        [this](const std::string& m) { messages.push_back(m); }, nullptr});
  }
  // Answers every command the page has asked so far, as the shell would.
  void answer_commands() {
    clock.run_soon();
    for (const auto& m : messages) {
      auto at = m.find("\"id\":");
      if (at == std::string::npos) continue;
      host->evaluate(shell::settle_script(std::stoll(m.substr(at + 5)), true, "null"));
    }
  }
  int painted_pixels() const {
    cairo_surface_t* image = host->image();
    const auto* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image), n = 0;
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < cairo_image_surface_get_width(image); ++x) n += (row[x] >> 24) != 0;
    }
    return n;
  }
};

TEST_F(OverlayPageHosted, EventsInDrawTheCharacterAndItsExtentGoesOut) {
  storage.set_item("glimra_appearance_v1", R"({"scale":1.6,"bodyColor":"#ffd580","irisColor":"#3a7afe"})");
  ASSERT_TRUE(host->start());
  host->show();
  answer_commands();
  for (const char* event : {"cursor", "input", "setting", "enabled"}) {
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
      return m.find("shell:event|listen") != std::string::npos && m.find(std::string("\"") + event + "\"") != std::string::npos;
    })) << event;
  }
  host->evaluate(shell::delivery_script({{"cursor", R"({"x":100,"y":90,"ox":0,"oy":0})"}}));
  clock.advance_ms(200);
  answer_commands();
  ASSERT_FALSE(window->presented.empty());
  EXPECT_GT(painted_pixels(), 500) << "the character is drawn";
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
    return m.find(R"("cmd":"glimra_overlay_extent")") != std::string::npos;
  }));
  EXPECT_EQ(test::js_text(host->runtime()->js().get(), "typeof document"), "undefined")
      << "the page's browser start-up must not run in the host";

  // A setting from the shell is applied and written through to the store.
  host->evaluate(shell::delivery_script({{"setting", R"({"k":"bodyColor","v":"#9ad1a8"})"}}));
  EXPECT_THAT(storage.items()["glimra_appearance_v1"], HasSubstr("#9ad1a8"));
  EXPECT_THAT(storage.items()["glimra_appearance_v1"], HasSubstr("1.6"));
}

}  // namespace
