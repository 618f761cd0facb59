#pragma once

#include <pango/pango.h>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace shell::page_host::canvas {

// A run's measure with its alphabetic baseline's left end at the origin, in user-space pixels,
// with the names of the canvas's TextMetrics.
struct TextMeasure {
  double width = 0;
  double left = 0;     // actualBoundingBoxLeft
  double right = 0;    // actualBoundingBoxRight
  double ascent = 0;   // actualBoundingBoxAscent
  double descent = 0;  // actualBoundingBoxDescent
  double font_ascent = 0;
  double font_descent = 0;
  double em_ascent = 0;
  double em_descent = 0;
};

struct TextRun {
  PangoLayout* layout = nullptr;
  double baseline = 0;  // from the layout's top
  TextMeasure measure;
};

// Laid-out text runs through the system's fonts, kept per font and text: the pages draw the same
// few glyphs every frame. Layouts are made without hinting and with unrounded glyph positions,
// so a run has one shape at every size and transform, as in a browser's canvas.
class TextRuns {
 public:
  TextRuns();
  ~TextRuns();
  TextRuns(const TextRuns&) = delete;
  TextRuns& operator=(const TextRuns&) = delete;

  const TextRun& run(const std::string& font_key, const std::string& text);

 private:
  PangoContext* m_context = nullptr;
  std::unordered_map<std::string, TextRun> m_runs;
};

}  // namespace shell::page_host::canvas
