/*
 * Lays out and measures canvas text with Pango, caching one run per font key and text pair. The
 * constructor makes a single Pango context shared by every layout, with grey antialiasing and no
 * hinting. run() builds each layout once and fills its measure: logical width, ink extents around
 * the origin, font ascent and descent, and an em box. Layouts stay owned by the cache until
 * destruction.
 */
#include "shell/page_host/canvas/text_runs.h"

#include <hb.h>
#include <pango/pangocairo.h>

#include <cstdint>

#include "shell/page_host/canvas/font_key.h"

namespace shell::page_host::canvas {
namespace {

// Pango integers hold PANGO_SCALE units per pixel, so with a scale of 1024 a value of 16384 gives
// 16.
double units(int v) { return static_cast<double>(v) / PANGO_SCALE; }

// The font's typographic ascender and descender (OS/2 sTypoAscender, sTypoDescender, in font
// units), which browsers split the em box by; false when the font has no such table.
bool typo_metrics(PangoFont* font, double& ascender, double& descender) {
  constexpr unsigned k_typo_offset = 68;
  hb_font_t* hb = font ? pango_font_get_hb_font(font) : nullptr;
  if (!hb) return false;
  hb_blob_t* blob = hb_face_reference_table(hb_font_get_face(hb), HB_TAG('O', 'S', '/', '2'));
  unsigned size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(hb_blob_get_data(blob, &size));
  // Both signed 16-bit fields sit in bytes 68 to 71, so the table must reach 72 bytes; a missing
  // table yields no data and counts as not found.
  const bool found = data && size >= k_typo_offset + 4;
  if (found) {
    const auto be16 = [&](unsigned at) { return static_cast<std::int16_t>((data[at] << 8) | data[at + 1]); };
    ascender = be16(k_typo_offset);
    descender = be16(k_typo_offset + 2);
  }
  hb_blob_destroy(blob);
  // A font whose ascender does not exceed its descender counts as having no usable table, and the
  // caller falls back.
  return found && ascender - descender > 0;
}

}  // namespace

TextRuns::TextRuns() {
  m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  // No hinting and unrounded glyph positions keep advances fractional instead of fitted to whole
  // pixels.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(m_context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(m_context, FALSE);
}

TextRuns::~TextRuns() {
  for (auto& [key, run] : m_runs) g_object_unref(run.layout);
  g_object_unref(m_context);
}

const TextRun& TextRuns::run(const std::string& font_key, const std::string& text) {
  std::string key;
  key.reserve(font_key.size() + text.size() + 1);
  // The newline separates the font key from the text in the cache key.
  key.append(font_key).push_back('\n');
  key.append(text);
  auto found = m_runs.find(key);
  if (found != m_runs.end()) return found->second;

  PangoFontDescription* desc = font_from_key(font_key);
  PangoLayout* layout = pango_layout_new(m_context);
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  pango_layout_set_single_paragraph_mode(layout, TRUE);

  TextRun run;
  run.layout = layout;
  run.baseline = units(pango_layout_get_baseline(layout));
  PangoRectangle ink;
  PangoRectangle logical;
  pango_layout_get_extents(layout, &ink, &logical);
  TextMeasure& m = run.measure;
  m.width = units(logical.width);
  // Ink extents are measured from the origin: left is positive when ink starts left of it, ascent
  // and descent from the baseline.
  m.left = -units(ink.x);
  m.right = units(ink.x + ink.width);
  m.ascent = run.baseline - units(ink.y);
  m.descent = units(ink.y + ink.height) - run.baseline;

  PangoFontMetrics* metrics = pango_context_get_metrics(m_context, desc, nullptr);
  m.font_ascent = units(pango_font_metrics_get_ascent(metrics));
  m.font_descent = units(pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  // The em box is the font size split as the font's typographic ascender and descender split it,
  // or, without those, as its ascent and descent do.
  const double px = units(pango_font_description_get_size(desc));
  PangoFont* font = pango_context_load_font(m_context, desc);
  double ascender = 0;
  double descender = 0;
  if (!typo_metrics(font, ascender, descender)) {
    ascender = m.font_ascent;
    descender = -m.font_descent;
  }
  if (font) g_object_unref(font);
  // With a 16 px font, ascender 800 and descender -200, em_ascent is 16·800/1000 = 12.8 and
  // em_descent 3.2; a non-positive span puts the whole size above.
  m.em_ascent = ascender - descender > 0 ? px * ascender / (ascender - descender) : px;
  m.em_descent = px - m.em_ascent;
  pango_font_description_free(desc);

  // The map entry keeps the layout reference, released in the destructor.
  return m_runs.emplace(std::move(key), run).first->second;
}

}  // namespace shell::page_host::canvas
