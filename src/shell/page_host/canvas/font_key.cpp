/*
 * Turns a font key into a Pango description. The key is split on its first three bars, and weight
 * and size must parse completely as numbers. Any failure, including a non-positive size or an
 * empty family, yields 10px sans-serif.
 */
#include "shell/page_host/canvas/font_key.h"

#include <charconv>
#include <string>

namespace shell::page_host::canvas {
namespace {

constexpr double k_default_px = 10;

bool read_number(std::string_view text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Trailing text such as "12px" leaves the number unread.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

PangoFontDescription* font_from_key(std::string_view key) {
  PangoFontDescription* desc = pango_font_description_new();
  std::string_view parts[4];
  std::size_t n = 0;
  while (n < 3) {
    const auto bar = key.find('|');
    if (bar == std::string_view::npos) break;
    parts[n++] = key.substr(0, bar);
    key.remove_prefix(bar + 1);
  }
  // The rest, bars included, is the family; fewer than three bars leave n below 4.
  parts[n++] = key;
  double weight = 400;
  double px = k_default_px;
  if (n != 4 || !read_number(parts[1], weight) || !read_number(parts[2], px) || !(px > 0) || parts[3].empty()) {
    pango_font_description_set_family(desc, "sans-serif");
    pango_font_description_set_absolute_size(desc, k_default_px * PANGO_SCALE);
    return desc;
  }
  // Pango reads a comma-separated family list and lets fontconfig stand in for names it lacks.
  pango_font_description_set_family(desc, std::string(parts[3]).c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
  // Any other style word, such as "normal", keeps Pango's upright default.
  if (parts[0] == "italic") pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
  if (parts[0] == "oblique") pango_font_description_set_style(desc, PANGO_STYLE_OBLIQUE);
  pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
  return desc;
}

}  // namespace shell::page_host::canvas
