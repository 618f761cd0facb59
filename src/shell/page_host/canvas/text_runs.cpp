#include "shell/page_host/canvas/text_runs.h"

#include <pango/pangocairo.h>

#include "shell/page_host/canvas/font_key.h"

namespace shell::page_host::canvas {
namespace {

double units(int v) { return static_cast<double>(v) / PANGO_SCALE; }

}  // namespace

TextRuns::TextRuns() {
  m_context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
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
  m.left = -units(ink.x);
  m.right = units(ink.x + ink.width);
  m.ascent = run.baseline - units(ink.y);
  m.descent = units(ink.y + ink.height) - run.baseline;

  PangoFontMetrics* metrics = pango_context_get_metrics(m_context, desc, nullptr);
  m.font_ascent = units(pango_font_metrics_get_ascent(metrics));
  m.font_descent = units(pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  // The em box is the font size split in the font's own proportion of ascent to descent.
  const double px = units(pango_font_description_get_size(desc));
  const double total = m.font_ascent + m.font_descent;
  m.em_ascent = total > 0 ? px * m.font_ascent / total : px;
  m.em_descent = px - m.em_ascent;
  pango_font_description_free(desc);

  return m_runs.emplace(std::move(key), run).first->second;
}

}  // namespace shell::page_host::canvas
