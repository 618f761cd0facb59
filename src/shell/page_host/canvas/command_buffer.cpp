/*
 * Gives a page script a shared Float64Array of drawing commands plus native helpers, all bound to
 * one CommandBuffer. make_native creates the first array and an object holding buffer, grow,
 * intern, flush and measureText. grow replaces the native memory with a larger copy, flush hands
 * the count of doubles the script reports to the flush callback, and measureText returns text
 * metrics as a plain object. Each callback does its work inside guarded.
 */
#include "shell/page_host/canvas/command_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "shell/gtk/guard.h"

namespace shell::page_host::canvas {
namespace {

// A script that asks for more than this has lost its way; it gets an exception, not the memory.
constexpr double k_max_doubles = 8.0 * 1024 * 1024;

void set_number(JSCContext* context, JSCValue* object, const char* name, double v) {
  JSCValue* value = jsc_value_new_number(context, v);
  jsc_value_object_set_property(object, name, value);
  g_object_unref(value);
}

void define_function(JSCContext* context, JSCValue* object, const char* name, GCallback callback,
                     CommandBuffer* self, GType returns, guint n_params, GType p0 = G_TYPE_NONE,
                     GType p1 = G_TYPE_NONE) {
  // jsc_value_new_function takes its parameter types as variadic arguments, so each supported
  // arity, zero to two, needs its own call.
  JSCValue* fn = n_params == 0   ? jsc_value_new_function(context, name, callback, self, nullptr, returns, 0)
                 : n_params == 1 ? jsc_value_new_function(context, name, callback, self, nullptr, returns, 1, p0)
                                 : jsc_value_new_function(context, name, callback, self, nullptr, returns, 2, p0, p1);
  // Only the configurable flag is set, so the property is neither writable nor enumerable.
  jsc_value_object_define_property_data(object, name, JSC_VALUE_PROPERTY_CONFIGURABLE, fn);
  g_object_unref(fn);
}

}  // namespace

// Never fewer than 16 doubles, so a request for zero still gives a usable array.
CommandBuffer::CommandBuffer(std::size_t initial_doubles) : m_initial(std::max<std::size_t>(initial_doubles, 16)) {}

CommandBuffer::~CommandBuffer() {
  if (m_array) g_object_unref(m_array);
}

// New native memory of `doubles`, holding what the old held, seen by the script as a Float64Array.
// The script's ArrayBuffer owns the memory and frees it when collected, so an old view the script
// still holds stays valid.
JSCValue* CommandBuffer::array_in(JSCContext* context, std::size_t doubles) {
  auto* memory = static_cast<double*>(g_malloc0_n(doubles, sizeof(double)));
  // The whole old capacity is copied, so `doubles` must be at least m_capacity, which on_grow
  // ensures by only ever asking for more. The new memory is zero-filled past the copy.
  if (m_data) std::memcpy(memory, m_data, m_capacity * sizeof(double));
  JSCValue* buffer = jsc_value_new_array_buffer(context, memory, doubles * sizeof(double), g_free, memory);
  JSCValue* array = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_FLOAT64, 0, -1);
  g_object_unref(buffer);
  if (m_array) g_object_unref(m_array);
  m_array = array;
  m_data = memory;
  m_capacity = doubles;
  return array;
}

JSCValue* CommandBuffer::make_native(JSCContext* context) {
  // The array is made on the first call; later calls reuse it.
  if (!m_array) array_in(context, m_initial);
  JSCValue* native = jsc_value_new_object(context, nullptr, nullptr);
  define_function(context, native, "buffer", G_CALLBACK(on_buffer), this, JSC_TYPE_VALUE, 0);
  define_function(context, native, "grow", G_CALLBACK(on_grow), this, JSC_TYPE_VALUE, 1, G_TYPE_DOUBLE);
  define_function(context, native, "intern", G_CALLBACK(on_intern), this, G_TYPE_DOUBLE, 1, G_TYPE_STRING);
  define_function(context, native, "flush", G_CALLBACK(on_flush), this, G_TYPE_NONE, 1, G_TYPE_DOUBLE);
  define_function(context, native, "measureText", G_CALLBACK(on_measure), this, JSC_TYPE_VALUE, 2, G_TYPE_STRING,
                  G_TYPE_STRING);
  return native;
}

JSCValue* CommandBuffer::on_buffer(CommandBuffer* self) { return JSC_VALUE(g_object_ref(self->m_array)); }

JSCValue* CommandBuffer::on_grow(double min_doubles, CommandBuffer* self) {
  JSCContext* context = jsc_context_get_current();
  // Written as a negated <= so that NaN is refused too; the cap is 8 Mi doubles, 64 MiB.
  if (!(min_doubles <= k_max_doubles)) {
    jsc_context_throw(context, "canvas command buffer: too large");
    return jsc_value_new_undefined(context);
  }
  const auto wanted = static_cast<std::size_t>(std::max(min_doubles, 0.0));
  if (wanted > self->m_capacity) {
    // Growth at least doubles: capacity 16 asked for 20 gives 32, asked for 100 gives 100.
    shell::gtk::guarded([&] { self->array_in(context, std::max(wanted, 2 * self->m_capacity)); });
  }
  // Returns the current array as a new reference even when no growth was needed.
  return JSC_VALUE(g_object_ref(self->m_array));
}

double CommandBuffer::on_intern(const char* text, CommandBuffer* self) {
  double id = -1;
  // A null string interns as the empty string; id stays -1 if the guarded call does not set it.
  shell::gtk::guarded([&] { id = static_cast<double>(self->m_strings.intern(text ? text : "")); });
  return id;
}

void CommandBuffer::on_flush(double count, CommandBuffer* self) {
  // Never past the memory, whatever the script says it wrote.
  const double clamped = std::clamp(std::isnan(count) ? 0.0 : count, 0.0, static_cast<double>(self->m_capacity));
  if (!self->m_on_flush) return;
  shell::gtk::guarded([&] { self->m_on_flush(self->m_data, static_cast<std::size_t>(clamped)); });
}

JSCValue* CommandBuffer::on_measure(const char* font, const char* text, CommandBuffer* self) {
  JSCContext* context = jsc_context_get_current();
  // The object is created before the guarded work, so the script always gets an object back even
  // if measuring does not complete.
  JSCValue* out = jsc_value_new_object(context, nullptr, nullptr);
  shell::gtk::guarded([&] {
    const TextMeasure& m = self->m_text.run(font ? font : "", text ? text : "").measure;
    set_number(context, out, "width", m.width);
    set_number(context, out, "actualBoundingBoxLeft", m.left);
    set_number(context, out, "actualBoundingBoxRight", m.right);
    set_number(context, out, "actualBoundingBoxAscent", m.ascent);
    set_number(context, out, "actualBoundingBoxDescent", m.descent);
    set_number(context, out, "fontBoundingBoxAscent", m.font_ascent);
    set_number(context, out, "fontBoundingBoxDescent", m.font_descent);
    set_number(context, out, "emHeightAscent", m.em_ascent);
    set_number(context, out, "emHeightDescent", m.em_descent);
  });
  return out;
}

}  // namespace shell::page_host::canvas
