/*
 * Tests the canvas command buffer through a JavaScriptCore context in which the buffer's native
 * object is the global `native`. Each test runs script text with run, which returns the result as
 * a string, or "exception: " followed by the message. What flush handed over is read from
 * m_flushed. The tests cover the shared memory the script writes, growing it, clamping flush
 * counts, interning strings to ids, and measuring text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/page_host/canvas/command_buffer.h"

namespace {

using shell::page_host::canvas::CommandBuffer;

// A JavaScriptCore context with the buffer's native object as the global `native`.
class ScriptWithBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_context = jsc_context_new();
    JSCValue* native = m_buffer.make_native(m_context);
    jsc_context_set_value(m_context, "native", native);
    // The context keeps the value through the global, so the reference returned by make_native is
    // released.
    g_object_unref(native);
    // The callback copies the flushed doubles, so tests can check them after the buffer changes.
    m_buffer.set_on_flush([this](const double* ops, std::size_t count) { m_flushed.assign(ops, ops + count); });
  }
  void TearDown() override { g_object_unref(m_context); }

  std::string run(const char* script) {
    JSCValue* v = jsc_context_evaluate(m_context, script, -1);
    JSCException* e = jsc_context_get_exception(m_context);
    // The exception is read before the value, and cleared below, so that one failing script does
    // not mark the next run as failed.
    std::string out = e ? std::string("exception: ") + jsc_exception_get_message(e) : "";
    if (!e) {
      char* text = jsc_value_to_string(v);
      out = text;
      g_free(text);
    }
    jsc_context_clear_exception(m_context);
    g_object_unref(v);
    return out;
  }

  // Room for 16 doubles, which is the length the first test expects the script to see.
  CommandBuffer m_buffer{16};
  JSCContext* m_context = nullptr;
  std::vector<double> m_flushed;
};

TEST_F(ScriptWithBuffer, ScriptWritesTheNativeMemoryAndFlushHandsItOver) {
  EXPECT_EQ(run("const b = native.buffer(); b[0] = 11; b[1] = 2.5; b[2] = -3; native.flush(3); b.length"), "16");
  EXPECT_EQ(m_flushed, (std::vector<double>{11, 2.5, -3}));
  EXPECT_EQ(m_buffer.data()[1], 2.5) << "no copy: the script wrote the native memory itself";
}

TEST_F(ScriptWithBuffer, GrowKeepsWhatWasWrittenAndFlushNeverReadsPastTheMemory) {
  EXPECT_EQ(run("let b = native.buffer(); b[15] = 7; b = native.grow(1000); b[999] = 8; b.length >= 1000 && b[15]"),
            "7");
  EXPECT_EQ(m_buffer.data()[999], 8);
  run("native.flush(1e9)");
  // A count past the capacity is cut to the capacity, and a negative count to nothing.
  EXPECT_EQ(m_flushed.size(), m_buffer.capacity());
  run("native.flush(-5)");
  EXPECT_TRUE(m_flushed.empty());
  // rfind at position 0 checks that the result begins with "exception:".
  EXPECT_EQ(run("native.grow(1e12)").rfind("exception:", 0), 0u) << "a runaway request is refused";
}

TEST_F(ScriptWithBuffer, InternGivesOneIdPerString) {
  EXPECT_EQ(run("[native.intern('\u2665'), native.intern('normal|400|10|sans-serif'), native.intern('\u2665')].join()"),
            "0,1,0");
  ASSERT_NE(m_buffer.strings().find(0), nullptr);
  EXPECT_EQ(*m_buffer.strings().find(0), "\u2665");
}

TEST_F(ScriptWithBuffer, MeasureTextAnswersWithTheRunsMetrics) {
  const std::string wide = run("native.measureText('normal|400|20|sans-serif', 'mmmm').width");
  const std::string narrow = run("native.measureText('normal|400|20|sans-serif', 'i').width");
  // In the same font, "mmmm" is wider than four times "i", so the width comes from the font's
  // glyphs and not from a count of characters.
  EXPECT_GT(std::stod(wide), 4 * std::stod(narrow));
  // The em ascent and descent add up to the font's 20-pixel size, while an ascent above 5 shows
  // the star glyph's own box.
  EXPECT_EQ(run("const m = native.measureText('normal|700|20|sans-serif', '\u2605');"
                "m.actualBoundingBoxAscent > 5 && m.emHeightAscent + m.emHeightDescent"),
            "20");
}

}  // namespace
