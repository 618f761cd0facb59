/*
 * Tests the canvas replayer through the Canvas fixture. Command streams are replayed into a cairo
 * image, and the tests read back premultiplied pixels, the painted box and the damage rectangles
 * that replay returns. They cover colour and alpha, transforms, clips, fill rules, save and
 * restore, shadows, arcs and ellipses, stroke caps, text, state kept between frames, the faults an
 * unreadable stream raises, and that the opcode numbers match those in the page script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>

#include "canvas_fixture.h"

namespace canvas_test {
namespace {

// True when r holds the box from (x0, y0) up to, but not including, (x1, y1).
bool inside(const cairo_rectangle_int_t& r, int x0, int y0, int x1, int y1) {
  return r.x <= x0 && r.y <= y0 && r.x + r.width >= x1 && r.y + r.height >= y1;
}

// A box counts only when a single damage rectangle holds it whole; a box spread over several
// rectangles does not count.
bool covered(const std::vector<cairo_rectangle_int_t>& damage, const std::vector<int>& box) {
  for (const auto& r : damage)
    if (inside(r, box[0], box[1], box[2], box[3])) return true;
  return false;
}

TEST(CanvasReplay, ColoursAndAlphaArePremultipliedAndMultiplied) {
  Canvas c;
  Stream s;
  s.color(255, 0, 0).fill_rect(0, 0, 10, 10);
  s.color(0, 0, 255, 0.5).fill_rect(10, 0, 10, 10);
  // Global alpha multiplies the colour's alpha: 0.5 × 0.5 gives a quarter, 64 of 255, and the
  // premultiplied green drops to match.
  s.op(Op::GlobalAlpha, {0.5}).color(0, 255, 0, 0.5).fill_rect(20, 0, 10, 10);
  c.replay(s);
  const Pixel red = c.at(5, 5);
  EXPECT_EQ(red.a, 255);
  EXPECT_EQ(red.r, 255);
  const Pixel half_blue = c.at(15, 5);
  // Premultiplied: half-alpha blue stores about 128 in both alpha and blue.
  EXPECT_NEAR(half_blue.a, 128, 1);
  EXPECT_NEAR(half_blue.b, 128, 1);
  const Pixel quarter_green = c.at(25, 5);
  EXPECT_NEAR(quarter_green.a, 64, 1);
  EXPECT_NEAR(quarter_green.g, 64, 1);
}

TEST(CanvasReplay, TransformsComposeAsTheCanvasDoes) {
  Canvas c;
  // translate then scale: the unit square lands at (20, 10) four pixels wide.
  c.replay(Stream().op(Op::Translate, {20, 10}).op(Op::Scale, {4, 4}).fill_rect(0, 0, 1, 1));
  // Translate then scale maps x to 20 + 4x, so the unit square covers 20..24 by 10..14.
  EXPECT_EQ(c.painted_box(), (std::vector<int>{20, 10, 24, 14}));

  Canvas turned;
  // A quarter turn clockwise about the origin puts +x along +y.
  turned.replay(Stream()
                    .op(Op::Translate, {32, 32})
                    .op(Op::Rotate, {std::numbers::pi / 2})
                    .fill_rect(0, 0, 10, 2));
  // The rotation sends (x, y) to (32 − y, 32 + x), so the 10×2 rectangle covers x 30..32 and y
  // 32..42.
  EXPECT_EQ(turned.painted_box(), (std::vector<int>{30, 32, 32, 42}));
}

TEST(CanvasReplay, SingularTransformDrawsNothingAndLeavesTheContextUsable) {
  Canvas c;
  c.replay(Stream().op(Op::Scale, {0, 1}).fill_rect(0, 0, 50, 50));
  // A zero scale makes the matrix singular; nothing is painted, shown by -1 in the box's first
  // place.
  EXPECT_EQ(c.painted_box()[0], -1);
  // SetTransform replaces the singular matrix, so the same replayer draws again and records no
  // fault.
  c.replay(Stream().op(Op::SetTransform, {1, 0, 0, 1, 0, 0}).fill_rect(2, 2, 4, 4));
  EXPECT_EQ(c.painted_box(), (std::vector<int>{2, 2, 6, 6}));
  EXPECT_EQ(c.replayer.fault(), "");
}

TEST(CanvasReplay, ClipLimitsPaintUntilRestore) {
  Canvas c;
  c.replay(Stream()
               .op(Op::Save)
               .op(Op::BeginPath)
               .op(Op::Rect, {10, 10, 10, 10})
               .op(Op::Clip, {0})
               .fill_rect(0, 0, 64, 32)
               .op(Op::Restore)
               .fill_rect(0, 40, 4, 4));
  // Inside the clip the fill lands; outside it, at (5,5) and at (25,15) within the filled band,
  // nothing does.
  EXPECT_EQ(c.alpha(15, 15), 255);
  EXPECT_EQ(c.alpha(5, 5), 0);
  EXPECT_EQ(c.alpha(25, 15), 0);
  // After Restore the clip is gone, so the fill at y 40 lands.
  EXPECT_EQ(c.alpha(2, 42), 255);
}

TEST(CanvasReplay, EvenOddRuleLeavesTheInnerRectangleEmpty) {
  Canvas c;
  c.replay(Stream()
               .op(Op::BeginPath)
               .op(Op::Rect, {0, 0, 30, 30})
               .op(Op::Rect, {10, 10, 10, 10})
               .op(Op::Fill, {1})
               .op(Op::BeginPath)
               .op(Op::Rect, {32, 0, 30, 30})
               .op(Op::Rect, {42, 10, 10, 10})
               .op(Op::Fill, {0}));
  // Fill argument 1 selects even-odd, which leaves the inner square empty; 0 selects nonzero,
  // which fills the second inner square because both rectangles wind the same way.
  EXPECT_EQ(c.alpha(15, 15), 0);
  EXPECT_EQ(c.alpha(5, 5), 255);
  EXPECT_EQ(c.alpha(47, 15), 255);
}

TEST(CanvasReplay, RestoreBringsBackEveryStyleAndTheTransform) {
  Canvas c;
  // Everything set after Save — colour, global alpha, translate and shadow — must be undone by
  // Restore, so the fill at the origin is opaque red with no shadow at (7,7).
  c.replay(Stream()
               .color(255, 0, 0)
               .op(Op::Save)
               .color(0, 0, 255)
               .op(Op::GlobalAlpha, {0.2})
               .op(Op::Translate, {30, 30})
               .op(Op::ShadowColor, {0, 0, 0, 1})
               .op(Op::ShadowOffset, {5, 5})
               .op(Op::Restore)
               .fill_rect(0, 0, 4, 4));
  const Pixel p = c.at(2, 2);
  EXPECT_EQ(p.a, 255);
  EXPECT_EQ(p.r, 255);
  EXPECT_EQ(c.alpha(7, 7), 0) << "the shadow was restored away";
  // Unbalanced restores are ignored, as the canvas ignores them.
  c.replay(Stream().op(Op::Restore).op(Op::Restore).fill_rect(10, 10, 2, 2));
  // An extra Restore records no fault and leaves the state usable.
  EXPECT_EQ(c.replayer.fault(), "");
  EXPECT_EQ(c.alpha(11, 11), 255);
}

TEST(CanvasReplay, ShadowOffsetIsInDevicePixelsAndBlurSpreadsIt) {
  Canvas c(96, 64);
  // Scaled by 2, yet the shadow lies 10 device pixels right of the shape.
  c.replay(Stream()
               .op(Op::Scale, {2, 2})
               .op(Op::ShadowColor, {0, 0, 0, 0.5})
               .op(Op::ShadowOffset, {10, 0})
               .color(255, 0, 0)
               .fill_rect(2, 2, 5, 5));
  // The rectangle 2..7 scaled by 2 covers device pixels 4..14, and its shadow, 10 device pixels to
  // the right, covers 14..24; so 19 is in the shadow alone and 25 is past it.
  EXPECT_EQ(c.at(8, 8).r, 255);
  EXPECT_NEAR(c.alpha(19, 8), 128, 1) << "sharp shadow, half alpha";
  EXPECT_EQ(c.alpha(25, 8), 0);

  Canvas blurred(96, 64);
  const auto damage = blurred.replay(Stream()
                                         .op(Op::ShadowColor, {0, 0, 0, 1})
                                         .op(Op::ShadowBlur, {8})
                                         .op(Op::ShadowOffset, {40, 0})
                                         .color(255, 0, 0)
                                         .fill_rect(10, 20, 20, 20));
  // σ = 4: half strength on the edge, a little two σ out, none four σ out (at the shape's row).
  EXPECT_NEAR((blurred.alpha(49, 30) + blurred.alpha(50, 30)) / 2.0, 128, 4);
  // The shadow's left edge is at 50, the shape's edge at 10 plus the offset of 40; 42 is two σ to
  // the left of it and 34 four σ.
  EXPECT_GT(blurred.alpha(50 - 8, 30), 2);
  EXPECT_LT(blurred.alpha(50 - 8, 30), 20);
  EXPECT_EQ(blurred.alpha(50 - 16, 30), 0);
  // The damage must hold the whole painted box in one rectangle, blur included, or the window
  // would miss the shadow's faint edge.
  EXPECT_TRUE(covered(damage, blurred.painted_box())) << "the damage holds the blurred shadow";
}

TEST(CanvasReplay, NoShadowWhenTransparentOrWithoutBlurAndOffset) {
  // The first shadow is fully transparent, and the second has a colour but neither blur nor
  // offset; in both, only the 5×5 rectangle itself is painted.
  for (const auto& shadow : {Stream().op(Op::ShadowColor, {0, 0, 0, 0}).op(Op::ShadowOffset, {10, 10}),
                             Stream().op(Op::ShadowColor, {0, 0, 0, 1})}) {
    Canvas c;
    Stream s = shadow;
    c.replay(s.fill_rect(5, 5, 5, 5));
    EXPECT_EQ(c.painted_box(), (std::vector<int>{5, 5, 10, 10}));
  }
}

TEST(CanvasReplay, ArcsFollowTheCanvasSweep) {
  Canvas c;
  // A sweep past a whole turn is a whole circle; 0 → −π/2 clockwise is three quarters.
  c.replay(Stream().op(Op::BeginPath).op(Op::Arc, {16, 16, 10, 0, 10, 0}).op(Op::Fill, {0}));
  EXPECT_EQ(c.alpha(16, 8), 255);
  EXPECT_EQ(c.alpha(24, 16), 255);
  Canvas part;
  part.replay(Stream()
                  .op(Op::BeginPath)
                  .op(Op::MoveTo, {32, 32})
                  .op(Op::Arc, {32, 32, 20, 0, -std::numbers::pi / 2, 0})
                  .op(Op::Fill, {0}));
  EXPECT_EQ(part.alpha(40, 24), 0) << "the upper right quarter is left out";
  EXPECT_EQ(part.alpha(24, 24), 255);
  EXPECT_EQ(part.alpha(40, 40), 255);
}

struct FullTurn {
  const char* name;
  double a0, a1, ccw;
};

TEST(CanvasReplay, AFullTurnEitherWayIsTheWholeCircleOrEllipse) {
  constexpr double tau = 2 * std::numbers::pi;
  // Each case must paint the whole shape: the circle of radius 20 about (32,32) covers 12..52 in
  // both directions, and the ellipse with radii 20 and 10 covers 12..52 by 22..42.
  const std::vector<FullTurn> turns = {
      {"0 to 2π anticlockwise", 0, tau, 1},
      {"2π to 0 clockwise", tau, 0, 0},
      {"0 to 4π anticlockwise", 0, 2 * tau, 1},
      {"4π to 0 clockwise", 2 * tau, 0, 0},
      {"0 to 2π clockwise", 0, tau, 0},
  };
  for (const auto& t : turns) {
    Canvas arc, ellipse;
    arc.replay(Stream().op(Op::BeginPath).op(Op::Arc, {32, 32, 20, t.a0, t.a1, t.ccw}).op(Op::Fill, {0}));
    ellipse.replay(
        Stream().op(Op::BeginPath).op(Op::Ellipse, {32, 32, 20, 10, 0, t.a0, t.a1, t.ccw}).op(Op::Fill, {0}));
    EXPECT_EQ(arc.painted_box(), (std::vector<int>{12, 12, 52, 52})) << t.name;
    EXPECT_EQ(ellipse.painted_box(), (std::vector<int>{12, 22, 52, 42})) << t.name;
  }
  // The same angles with no whole turn between them sweep nothing.
  Canvas none;
  // Equal start and end angles with no turn between them add no arc, so the fill paints nothing.
  none.replay(Stream().op(Op::BeginPath).op(Op::Arc, {32, 32, 20, 1, 1, 1}).op(Op::Fill, {0}));
  EXPECT_EQ(none.painted_box()[0], -1);
}

TEST(CanvasReplay, AFlatEllipseIsTheLineItsSweepCovers) {
  // A whole turn of an ellipse with no height covers its whole width, through both far ends.
  Canvas c;
  c.replay(Stream()
               .op(Op::BeginPath)
               .op(Op::Ellipse, {32, 32, 20, 0, 0, 0, 2 * std::numbers::pi, 0})
               .op(Op::LineWidth, {4})
               .op(Op::StrokeColor, {0, 0, 0, 1})
               .op(Op::Stroke));
  // The 4-wide stroke along the flat line at y 32 covers 30..34, and the sweep reaches both ends
  // at 12 and 52.
  EXPECT_EQ(c.painted_box(), (std::vector<int>{12, 30, 52, 34}));
}

struct ZeroLength {
  const char* name;
  double cap;  // as LINE_CAPS: butt, round, square
  Stream path;
  std::vector<int> painted;  // the painted box, all -1 for none
};

TEST(CanvasReplay, ZeroLengthPartsOfAStrokeGetTheirCapsAsInChromium) {
  // A MoveTo and a LineTo to the same point make a zero-length segment.
  const auto dot = [](double x, double y) { return Stream().op(Op::MoveTo, {x, y}).op(Op::LineTo, {x, y}); };
  const auto two_dots = [&] {
    Stream s = dot(10, 30);
    const Stream other = dot(50, 30);
    s.ops.insert(s.ops.end(), other.ops.begin(), other.ops.end());
    return s;
  };
  const std::vector<int> none{-1, -1, -1, -1};
  // With width 10, round or square caps put a 10-pixel dot around each point: dots at (10,30) and
  // (50,30) give the box 5..55 by 25..35. Butt caps, and a lone point with no segment, paint
  // nothing.
  const std::vector<ZeroLength> cases = {
      {"a path that is one point strokes nothing", 1, dot(30, 30), none},
      {"two round dots", 1, two_dots(), {5, 25, 55, 35}},
      {"two square dots", 2, two_dots(), {5, 25, 55, 35}},
      {"butt caps draw no dots", 0, two_dots(), none},
      {"a square upright in user space, under a transform",
       2,
       Stream().op(Op::Scale, {2, 1}).op(Op::MoveTo, {5, 10}).op(Op::LineTo, {5, 10}).op(Op::MoveTo, {25, 50}).op(
           Op::LineTo, {25, 50}),
       {0, 5, 60, 55}},
      {"a move and a close is a dot",
       2,
       Stream().op(Op::MoveTo, {10, 10}).op(Op::ClosePath).op(Op::MoveTo, {30, 50}).op(Op::LineTo, {50, 50}),
       {5, 5, 55, 55}},
  };
  // In the transformed case, scale 2 sends the points to (10,10) and (50,50), and each square is
  // 20 wide and 10 high in device pixels, giving 0..60 by 5..55.
  for (const auto& c : cases) {
    Canvas canvas;
    Stream s = Stream().op(Op::BeginPath).op(Op::LineCap, {c.cap}).op(Op::LineWidth, {10}).op(Op::StrokeColor, {0, 0, 0, 1});
    s.ops.insert(s.ops.end(), c.path.ops.begin(), c.path.ops.end());
    canvas.replay(s.op(Op::Stroke));
    EXPECT_EQ(canvas.painted_box(), c.painted) << c.name;
  }
  // A translucent square dot and the line it overlaps are one shape, not two laid over each other,
  // drawn directly the first time and from the kept mask later.
  Canvas c;
  // Four rounds of the same frame: the first draws the stroke directly and the later ones from the
  // kept mask, and each must give the same pixels.
  for (int round = 0; round < 4; round++) {
    c.replay(Stream()
                 .op(Op::ClearRect, {0, 0, 64, 64})
                 .op(Op::BeginPath)
                 .op(Op::LineCap, {2})
                 .op(Op::LineWidth, {10})
                 .op(Op::StrokeColor, {0, 0, 0, 0.5})
                 .op(Op::MoveTo, {10, 46})
                 .op(Op::LineTo, {10, 46})
                 .op(Op::MoveTo, {8, 52})
                 .op(Op::LineTo, {50, 52})
                 .op(Op::Stroke));
    // The dot at (10,46) covers 5..15 by 41..51, and the line from 8 to 50 at y 52 with its caps
    // covers 3..55 by 47..57; their union is 3..55 by 41..57.
    EXPECT_EQ(c.painted_box(), (std::vector<int>{3, 41, 55, 57})) << round;
    EXPECT_NEAR(c.alpha(10, 42), 128, 1) << round;
    // At (10,49) both cover the pixel, yet the alpha stays at one half because they are filled as
    // one shape.
    EXPECT_NEAR(c.alpha(10, 49), 128, 1) << "where they overlap, round " << round;
  }
}

TEST(CanvasReplay, StrokeUsesWidthAndKeepsThePath) {
  Canvas c;
  c.replay(Stream()
               .op(Op::BeginPath)
               .op(Op::MoveTo, {10, 10})
               .op(Op::LineTo, {50, 10})
               .op(Op::LineWidth, {6})
               .op(Op::StrokeColor, {0, 0, 255, 1})
               .op(Op::Stroke)
               .op(Op::Translate, {0, 20})
               .op(Op::LineWidth, {2})
               .op(Op::Stroke));
  // The first stroke, 6 wide at y 10, covers y 7..13: (30,12) is blue and (30,14) lies past it.
  // The second, 2 wide, adds nothing outside that band.
  EXPECT_EQ(c.at(30, 12).b, 255);
  EXPECT_EQ(c.alpha(30, 14), 0);
  EXPECT_EQ(c.alpha(30, 8), 255) << "the path stayed where it was made, the second stroke is thinner";
}

TEST(CanvasReplay, ClearRectClearsUnderTheTransformAndReportsDamage) {
  Canvas c;
  c.replay(Stream().color(0, 0, 0).fill_rect(0, 0, 64, 64));
  // Under scale 2, the 5×5 clear covers device pixels 10..20, so (15,15) is cleared and (21,15)
  // stays black. The damage may be a little larger, but no more than 22 wide.
  const auto damage = c.replay(Stream().op(Op::Scale, {2, 2}).op(Op::ClearRect, {5, 5, 5, 5}));
  EXPECT_EQ(c.alpha(15, 15), 0);
  EXPECT_EQ(c.alpha(21, 15), 255);
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_TRUE(inside(damage[0], 10, 10, 20, 20));
  EXPECT_LE(damage[0].width, 22);
}

TEST(CanvasReplay, DamageHoldsEachPaintAndStaysOnTheSurface) {
  Canvas c;
  // The third rectangle lies wholly off the surface and gets no damage, and the second is cut off
  // at 64.
  const auto damage = c.replay(Stream().fill_rect(2, 2, 4, 4).fill_rect(50, 50, 40, 40).fill_rect(-30, -30, 5, 5));
  ASSERT_EQ(damage.size(), 2u) << "two far apart, one off the surface";
  for (const auto& r : damage) {
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, 64);
    EXPECT_LE(r.y + r.height, 64);
  }
  EXPECT_TRUE(inside(damage[0], 2, 2, 6, 6) || inside(damage[1], 2, 2, 6, 6));
  EXPECT_TRUE(inside(damage[0], 50, 50, 64, 64) || inside(damage[1], 50, 50, 64, 64));
  EXPECT_TRUE(c.replay(Stream().op(Op::Save).op(Op::Restore)).empty()) << "no paint, no damage";
}

TEST(CanvasReplay, TextIsDrawnFromItsBaselineInsideItsDamage) {
  Canvas c(80, 40);
  // Ids come from the canvas's own intern table, as the script's would, and the stream carries
  // them as doubles.
  const double font = static_cast<double>(c.strings.intern("normal|700|20|sans-serif"));
  const double text = static_cast<double>(c.strings.intern("\u2605z"));
  const auto damage =
      c.replay(Stream().op(Op::Font, {font}).color(255, 0, 0).op(Op::FillText, {text, 10, 30, 1}));
  const auto box = c.painted_box();
  ASSERT_NE(box[0], -1) << "the glyphs were drawn";
  EXPECT_GE(box[0], 9);
  EXPECT_LE(box[3], 30 + 6) << "little below the baseline";
  EXPECT_LE(box[1], 30 - 12) << "most above it";
  EXPECT_TRUE(covered(damage, box));

  Canvas squeezed(80, 40);
  // Interning the same strings in the same order gives this canvas the same ids, so font and text
  // can be reused.
  squeezed.strings.intern("normal|700|20|sans-serif");
  squeezed.strings.intern("\u2605z");
  squeezed.replay(Stream().op(Op::Font, {font}).op(Op::FillText, {text, 10, 30, 0.5}));
  EXPECT_LT(squeezed.painted_box()[2] - 10, (box[2] - 10) * 0.6) << "maxWidth squeezes the run";
}

TEST(CanvasReplay, StateLivesOnBetweenFramesUntilReset) {
  Canvas c;
  // The colour and transform set in one replay stay for the next, so the fill at the origin lands
  // at x 20 in green.
  c.replay(Stream().color(0, 255, 0).op(Op::Translate, {20, 0}));
  c.replay(Stream().fill_rect(0, 0, 4, 4));
  EXPECT_EQ(c.at(22, 2).g, 255);
  // Reset drops both: the fill lands at the origin, opaque, in the default black.
  c.replay(Stream().op(Op::Reset).fill_rect(0, 10, 4, 4));
  EXPECT_EQ(c.at(2, 12).g, 0);
  EXPECT_EQ(c.alpha(2, 12), 255);
}

struct BadStream {
  const char* name;
  std::vector<double> tail;  // after a good fill of the top-left pixel
  std::size_t cut = 0;       // doubles of the tail left out of the count
};

TEST(CanvasReplay, UnreadableStreamStopsTheFrameWhereItBreaks) {
  const double fill_rect = static_cast<double>(Op::FillRect);
  // Each case follows a good 1×1 fill at the origin with a break and then a fill at (10,10); the
  // fault must keep the first fill and lose the second. In "cut short", 2 doubles are left out of
  // the count, so the last FillRect lacks arguments.
  const std::vector<BadStream> cases = {
      {"unknown opcode", {99, fill_rect, 10, 10, 4, 4}},
      {"fractional opcode", {22.5, fill_rect, 10, 10, 4, 4}},
      {"opcode zero", {0, fill_rect, 10, 10, 4, 4}},
      {"not a number", {NAN, fill_rect, 10, 10, 4, 4}},
      {"bad text id", {static_cast<double>(Op::FillText), 7, 1, 1, 1, fill_rect, 10, 10, 4, 4}},
      {"bad font id", {static_cast<double>(Op::Font), -3, fill_rect, 10, 10, 4, 4}},
      {"cut short", {fill_rect, 10, 10, 4, 4}, 2},
  };
  for (const auto& bad : cases) {
    Canvas c;
    std::vector<double> ops{fill_rect, 0, 0, 1, 1};
    ops.insert(ops.end(), bad.tail.begin(), bad.tail.end());
    // bad.cut shortens only the count handed to replay, not the vector.
    c.replay(ops.data(), ops.size() - bad.cut);
    EXPECT_NE(c.replayer.fault(), "") << bad.name;
    EXPECT_EQ(c.alpha(0, 0), 255) << bad.name << ": what came before is drawn";
    EXPECT_EQ(c.alpha(11, 11), 0) << bad.name << ": nothing after";
    // The fault lasts for one frame only: the next frame clears it and draws.
    c.replay(Stream().fill_rect(20, 20, 2, 2));
    EXPECT_EQ(c.replayer.fault(), "") << bad.name;
    EXPECT_EQ(c.alpha(21, 21), 255) << bad.name << ": the next frame draws";
  }
}

TEST(CanvasReplay, NonFiniteArgumentsSkipOnlyTheirCommand) {
  Canvas c;
  // The infinite translate and the NaN fill are each skipped without a fault, so only the 2×2 fill
  // at (1,1) paints.
  c.replay(Stream().op(Op::Translate, {INFINITY, 0}).fill_rect(NAN, 0, 4, 4).fill_rect(1, 1, 2, 2));
  EXPECT_EQ(c.replayer.fault(), "");
  EXPECT_EQ(c.painted_box(), (std::vector<int>{1, 1, 3, 3}));
}

// The script's OP table and the native one must name the same numbers with the same arguments.
TEST(CanvasReplay, OpcodeTableMatchesTheScripts) {
  // GLIMRA_SOURCE_DIR must be a string literal, since it is joined to the path at compile time.
  std::ifstream file(GLIMRA_SOURCE_DIR "/src/shell/page_host/canvas/command-context.js");
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  // Matches each entry of the form "NAME: number," that stands two spaces in, at the start of its
  // own line.
  const std::regex entry(R"(\n  ([A-Z_]+): (\d+),)");
  int seen = 0;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), entry); it != std::sregex_iterator(); ++it) {
    const int code = std::stoi((*it)[2]);
    // A code past k_last_op stops the test before k_ops is indexed beyond its end.
    ASSERT_LE(code, shell::page_host::canvas::k_last_op) << (*it)[1];
    EXPECT_EQ((*it)[1], shell::page_host::canvas::k_ops[static_cast<std::size_t>(code)].name);
    seen++;
  }
  // The script must have exactly k_last_op entries.
  EXPECT_EQ(seen, shell::page_host::canvas::k_last_op);
}

}  // namespace
}  // namespace canvas_test
