#pragma once

#include <memory>

#include "shell/page_host/canvas/clip_path.h"

namespace shell::page_host::canvas {

struct Rgba {
  double r = 0;  // 0..255
  double g = 0;
  double b = 0;
  double a = 1;  // 0..1
};

// The drawing state that the replayer keeps beside cairo's own (transform, line style, clip),
// saved and restored with it.
struct ReplayState {
  Rgba fill;
  Rgba stroke;
  Rgba shadow{0, 0, 0, 0};
  double global_alpha = 1;
  double shadow_blur = 0;
  double shadow_dx = 0;
  double shadow_dy = 0;
  double line_width = 1;
  double miter_limit = 10;
  bool miter_join = true;
  double font = -1;  // an id in the string table; -1 is the canvas's default font
  // A transform that cannot be inverted: nothing is drawn until one that can is set.
  bool degenerate = false;
  std::shared_ptr<const ClipPath> clip;  // the innermost clip() in force, if any

  bool casts_shadow() const { return shadow.a > 0 && (shadow_blur > 0 || shadow_dx != 0 || shadow_dy != 0); }
};

}  // namespace shell::page_host::canvas
