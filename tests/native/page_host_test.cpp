// One hosted page end to end on fakes of its window and canvas: the shell's
// script object first, frames painted and presented only while shown, the
// canvas sized by the page, a fresh context on restart, and host faults.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "js_eval.h"
#include "manual_scheduler.h"
#include "shell/page_host/page_host.h"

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
  FakeWindow* window = nullptr;
  std::unique_ptr<PageHost> host;

  void make(const std::string& script) {
    auto fake = std::make_unique<FakeWindow>();
    window = fake.get();
    host = std::make_unique<PageHost>(PageHost::Parts{
        "overlay", script, std::move(fake), [this] { return std::make_unique<FakeCanvas>(&flushes); }, &storage,
        &clock, [this](const std::string& m) { messages.push_back(m); }});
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
  EXPECT_EQ(window->presented[0][0].width, 4);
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
