#pragma once

#include <array>
#include <cstddef>

namespace shell::page_host::canvas {

// The command stream written by command-context.js: an opcode, then its arguments, all doubles.
// The numbers and argument counts are the script's OP table; the two are kept equal by a test.
enum class Op : int {
  Save = 1,
  Restore = 2,
  Reset = 3,
  SetTransform = 4,
  Transform = 5,
  Translate = 6,
  Scale = 7,
  Rotate = 8,
  BeginPath = 9,
  ClosePath = 10,
  MoveTo = 11,
  LineTo = 12,
  QuadraticCurveTo = 13,
  BezierCurveTo = 14,
  Arc = 15,
  Ellipse = 16,
  Rect = 17,
  Fill = 18,
  Stroke = 19,
  Clip = 20,
  ClearRect = 21,
  FillRect = 22,
  FillText = 23,
  FillColor = 24,
  StrokeColor = 25,
  LineWidth = 26,
  LineCap = 27,
  LineJoin = 28,
  MiterLimit = 29,
  GlobalAlpha = 30,
  ShadowColor = 31,
  ShadowBlur = 32,
  ShadowOffset = 33,
  Font = 34,
};

inline constexpr int k_last_op = static_cast<int>(Op::Font);

struct OpInfo {
  const char* name;  // the script's name for it
  int argc;
};

// Indexed by opcode; entry 0 is no opcode.
inline constexpr std::array<OpInfo, k_last_op + 1> k_ops = {{
    {nullptr, -1},
    {"SAVE", 0},
    {"RESTORE", 0},
    {"RESET", 0},
    {"SET_TRANSFORM", 6},
    {"TRANSFORM", 6},
    {"TRANSLATE", 2},
    {"SCALE", 2},
    {"ROTATE", 1},
    {"BEGIN_PATH", 0},
    {"CLOSE_PATH", 0},
    {"MOVE_TO", 2},
    {"LINE_TO", 2},
    {"QUADRATIC_CURVE_TO", 4},
    {"BEZIER_CURVE_TO", 6},
    {"ARC", 6},
    {"ELLIPSE", 8},
    {"RECT", 4},
    {"FILL", 1},
    {"STROKE", 0},
    {"CLIP", 1},
    {"CLEAR_RECT", 4},
    {"FILL_RECT", 4},
    {"FILL_TEXT", 4},
    {"FILL_COLOR", 4},
    {"STROKE_COLOR", 4},
    {"LINE_WIDTH", 1},
    {"LINE_CAP", 1},
    {"LINE_JOIN", 1},
    {"MITER_LIMIT", 1},
    {"GLOBAL_ALPHA", 1},
    {"SHADOW_COLOR", 4},
    {"SHADOW_BLUR", 1},
    {"SHADOW_OFFSET", 2},
    {"FONT", 1},
}};

// The argument count of an opcode read from the stream, or -1 when it is none.
inline int op_argc(double code) {
  if (!(code >= 1 && code <= k_last_op)) return -1;
  const int op = static_cast<int>(code);
  return op == code ? k_ops[static_cast<std::size_t>(op)].argc : -1;
}

}  // namespace shell::page_host::canvas
