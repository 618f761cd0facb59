// Shapes' coverage and shadows are kept from one frame to the next: whatever changes between two
// drawings of a shape must give the second the pixels a canvas that never saw the first would give it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "canvas_fixture.h"

namespace canvas_test {
namespace {

using Change = std::function<void(Stream&)>;

// A blurred, offset shadow under a triangle, filled then stroked, in a state that `change` alters,
// inside a round clip when `clipped`.
Stream shadowed(bool clipped, const Change& change = {}) {
  Stream s;
  s.op(Op::SetTransform, {1, 0, 0, 1, 0, 0}).op(Op::ClearRect, {0, 0, 64, 64}).op(Op::Save);
  s.op(Op::Translate, {10, 8}).op(Op::Scale, {1.5, 1.5});
  if (clipped) s.op(Op::BeginPath).op(Op::Ellipse, {8, 14, 9, 12, 0, 0, 6.3, 0}).op(Op::Clip, {0});
  s.op(Op::ShadowColor, {0, 0, 0, 0.5}).op(Op::ShadowBlur, {4}).op(Op::ShadowOffset, {0.8, 1.5});
  s.op(Op::FillColor, {240, 240, 240, 1}).op(Op::StrokeColor, {150, 160, 170, 1}).op(Op::LineWidth, {1});
  if (change) change(s);
  s.op(Op::BeginPath).op(Op::MoveTo, {0, 0}).op(Op::LineTo, {0, 26}).op(Op::LineTo, {18, 18}).op(Op::ClosePath);
  s.op(Op::Fill, {0}).op(Op::Stroke).op(Op::Restore);
  return s;
}

// Within a level of rounding: a shape drawn again is composited from its kept coverage, where a
// new one is drawn directly, and cairo rounds the two a level apart on a few pixels.
void expect_same_pixels(Canvas& a, Canvas& b, const std::string& what) {
  int differing = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      const Pixel p = a.at(x, y), q = b.at(x, y);
      if (std::abs(p.a - q.a) > 1 || std::abs(p.r - q.r) > 1 || std::abs(p.g - q.g) > 1 || std::abs(p.b - q.b) > 1)
        differing++;
    }
  EXPECT_EQ(differing, 0) << what;
}

TEST(MaskReuse, EachChangeToTheShapeOrItsShadowIsDrawnAsNew) {
  const std::vector<std::pair<std::string, Change>> changes = {
      {"nothing", {}},
      {"shadow colour", [](Stream& s) { s.op(Op::ShadowColor, {200, 0, 0, 0.5}); }},
      {"shadow alpha", [](Stream& s) { s.op(Op::ShadowColor, {0, 0, 0, 0.2}); }},
      {"global alpha", [](Stream& s) { s.op(Op::GlobalAlpha, {0.5}); }},
      {"fill alpha", [](Stream& s) { s.op(Op::FillColor, {240, 240, 240, 0.4}); }},
      {"blur", [](Stream& s) { s.op(Op::ShadowBlur, {7}); }},
      {"offset", [](Stream& s) { s.op(Op::ShadowOffset, {3.3, -2}); }},
      {"sub-pixel move", [](Stream& s) { s.op(Op::Translate, {0.25, 0.5}); }},
      {"a move too small for cairo", [](Stream& s) { s.op(Op::Translate, {1e-4, -1e-4}); }},
      {"rotation", [](Stream& s) { s.op(Op::Rotate, {0.1}); }},
      {"line width", [](Stream& s) { s.op(Op::LineWidth, {3}); }},
      {"line join", [](Stream& s) { s.op(Op::LineJoin, {1}); }},
      {"shape", [](Stream& s) { s.op(Op::BeginPath).op(Op::Rect, {0, 0, 6, 6}).op(Op::Fill, {0}); }},
      {"clip", [](Stream& s) { s.op(Op::BeginPath).op(Op::Rect, {2, 3, 9, 30}).op(Op::Clip, {0}); }},
  };
  for (const bool clipped : {false, true}) {
    for (const auto& [what, change] : changes) {
      // The second frame keeps the shapes' masks, the third draws from them or anew.
      Canvas seen;
      seen.replay(shadowed(clipped));
      seen.replay(shadowed(clipped));
      seen.replay(shadowed(clipped, change));
      Canvas fresh;
      fresh.replay(shadowed(clipped, change));
      expect_same_pixels(seen, fresh, what + (clipped ? " in a clip" : ""));
    }
  }
}

TEST(MaskReuse, ATextsShadowFollowsItsTextAndFont) {
  auto frame = [](Canvas& c, const std::string& font, const std::string& text) {
    const double f = static_cast<double>(c.strings.intern(font));
    const double t = static_cast<double>(c.strings.intern(text));
    c.replay(Stream()
                 .op(Op::ClearRect, {0, 0, 64, 64})
                 .op(Op::ShadowColor, {0, 0, 0, 1})
                 .op(Op::ShadowBlur, {3})
                 .op(Op::ShadowOffset, {2, 2})
                 .op(Op::Font, {f})
                 .op(Op::FillText, {t, 8, 40, 1}));
  };
  const std::string font = "normal|700|24|sans-serif";
  for (const auto& [next_font, next_text] :
       std::vector<std::pair<std::string, std::string>>{{font, "Az"}, {font, "zA"}, {"normal|400|16|serif", "Az"}}) {
    Canvas seen;
    frame(seen, font, "Az");
    frame(seen, next_font, next_text);
    Canvas fresh;
    frame(fresh, next_font, next_text);
    expect_same_pixels(seen, fresh, next_font + " " + next_text);
  }
}

}  // namespace
}  // namespace canvas_test
