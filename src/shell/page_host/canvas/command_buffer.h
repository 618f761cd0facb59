#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <functional>

#include "shell/page_host/canvas/intern_table.h"
#include "shell/page_host/canvas/text_runs.h"

namespace shell::page_host::canvas {

// The memory a page's CommandContext2D writes its commands into, shared with the script as a
// Float64Array over native memory, and the `native` object the script's context is made with:
// { buffer(), grow(minDoubles), intern(text), flush(count), measureText(font, text) }.
//
// Main thread only. The buffer must outlive every call the script makes through the object.
class CommandBuffer {
 public:
  using FlushHandler = std::function<void(const double* ops, std::size_t count)>;

  explicit CommandBuffer(std::size_t initial_doubles = 4096);
  ~CommandBuffer();
  CommandBuffer(const CommandBuffer&) = delete;
  CommandBuffer& operator=(const CommandBuffer&) = delete;

  // The `native` object for a script in `context` (a new reference).
  JSCValue* make_native(JSCContext* context);
  // Called from flush() with the frame's commands; they stay valid until the handler returns.
  void set_on_flush(FlushHandler handler) { m_on_flush = std::move(handler); }

  const InternTable& strings() const { return m_strings; }
  InternTable& strings() { return m_strings; }
  const double* data() const { return m_data; }
  std::size_t capacity() const { return m_capacity; }

 private:
  static JSCValue* on_buffer(CommandBuffer* self);
  static JSCValue* on_grow(double min_doubles, CommandBuffer* self);
  static double on_intern(const char* text, CommandBuffer* self);
  static void on_flush(double count, CommandBuffer* self);
  static JSCValue* on_measure(const char* font, const char* text, CommandBuffer* self);

  JSCValue* array_in(JSCContext* context, std::size_t doubles);

  JSCValue* m_array = nullptr;  // the script's view of the current memory, which it keeps alive
  double* m_data = nullptr;
  std::size_t m_capacity = 0;
  std::size_t m_initial;
  InternTable m_strings;
  TextRuns m_text;
  FlushHandler m_on_flush;
};

}  // namespace shell::page_host::canvas
