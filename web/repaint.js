// Repaint only what changed. A frame changes a few small boxes (a lid, an arm, a particle), but
// clearing and redrawing the whole canvas makes the web engine rasterise, hand over and composite
// all of it 60 times a second, and the canvas can be as large as a monitor while particles fly
// or before the page has said what its window must hold. So a frame is first recorded as a
// display list of segments, each with the device-pixel box of what it draws. Only the boxes of
// segments that differ from the last frame are cleared and repainted, and a frame that would draw
// the same as the last one touches no pixel at all. Since everything outside the last frame's boxes
// is transparent, the canvas ends up with the same pixels as after a full clear and redraw.
//
// A segment is one save() … restore() group at the top level of the frame (a particle, the
// character), or a run of drawing calls between such groups. It is replayed on a fresh state set
// to what was in force when it began, so it draws the same wherever it is replayed from.

const SET = '=';
const SQRT2 = Math.SQRT2;
// Antialiasing reaches a pixel beyond the geometry.
const PAD_PX = 2;
// Rectangles closer than this many pixels' worth of area are cleared as one.
const MERGE_SLACK_PX2 = 64 * 64;
// How far ahead in the last frame a segment's equal is looked for.
const LOOK_AHEAD = 8;

// The drawing state of a new canvas context.
export const DEFAULT_STATE = Object.freeze({
  fillStyle: '#000000',
  strokeStyle: '#000000',
  lineWidth: 1,
  lineCap: 'butt',
  lineJoin: 'miter',
  miterLimit: 10,
  globalAlpha: 1,
  globalCompositeOperation: 'source-over',
  shadowColor: 'rgba(0, 0, 0, 0)',
  shadowBlur: 0,
  shadowOffsetX: 0,
  shadowOffsetY: 0,
  font: '10px sans-serif',
  textAlign: 'start',
  textBaseline: 'alphabetic',
});
const STATE_KEYS = Object.keys(DEFAULT_STATE);

// Values the canvas ignores, as it does: the box must follow the state the canvas really has.
const finite = Number.isFinite;
const ACCEPTS = {
  lineWidth: (v) => finite(v) && v > 0,
  miterLimit: (v) => finite(v) && v > 0,
  globalAlpha: (v) => finite(v) && v >= 0 && v <= 1,
  shadowBlur: (v) => finite(v) && v >= 0,
  shadowOffsetX: finite,
  shadowOffsetY: finite,
};
const allFinite = (a, b, c, d, e, f) =>
  finite(a) && finite(b) && finite(c) && finite(d) && finite(e) && finite(f);

// A new context's transform and drawing state.
const INITIAL_STATE = Object.freeze({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0, ...DEFAULT_STATE });

const TRANSPARENT = /^(transparent|rgba\(.*,\s*0(\.0*)?\s*\)|#[0-9a-f]{6}00)$/i;

// The last font read is remembered: particles draw many runs in one font.
let pxOf = { font: null, px: 10 };
function fontPx(font) {
  if (font !== pxOf.font) {
    const m = /(\d+(?:\.\d+)?)px/.exec(font);
    pxOf = { font, px: m ? Number(m[1]) : 10 };
  }
  return pxOf.px;
}

// Box of (x0, y0, x1, y1) in device pixels; empty while x0 > x1.
const emptyBox = () => [Infinity, Infinity, -Infinity, -Infinity];
const isEmpty = (b) => b[0] > b[2];

function clearBox(box) {
  box[0] = Infinity;
  box[1] = Infinity;
  box[2] = -Infinity;
  box[3] = -Infinity;
}

function addPoint(box, x, y) {
  if (x < box[0]) box[0] = x;
  if (y < box[1]) box[1] = y;
  if (x > box[2]) box[2] = x;
  if (y > box[3]) box[3] = y;
}

function addBox(box, other, dx = 0, dy = 0, grow = 0) {
  if (isEmpty(other)) return;
  addPoint(box, other[0] + dx - grow, other[1] + dy - grow);
  addPoint(box, other[2] + dx + grow, other[3] + dy + grow);
}

// A segment's list is written by index and cut to its length when the segment closes: a list cut
// to nothing and pushed to again would get new storage every frame.
function append3(seg, a, b, c) {
  const ops = seg.ops;
  const k = seg.n;
  ops[k] = a;
  ops[k + 1] = b;
  ops[k + 2] = c;
  seg.n = k + 3;
}

// Appends a call and its first `n` arguments.
function appendCall(seg, name, n, a, b, c, d, e, f, g, h) {
  const ops = seg.ops;
  let k = seg.n;
  ops[k++] = name;
  ops[k++] = n;
  if (n > 0) ops[k++] = a;
  if (n > 1) ops[k++] = b;
  if (n > 2) ops[k++] = c;
  if (n > 3) ops[k++] = d;
  if (n > 4) ops[k++] = e;
  if (n > 5) ops[k++] = f;
  if (n > 6) ops[k++] = g;
  if (n > 7) ops[k++] = h;
  seg.n = k;
}

// A call with optional trailing arguments records as many as it was given, between its required
// count and its full count.
const given = (n, required, full) => Math.min(Math.max(n, required), full);

/**
 * A 2D context that draws nothing: it records the calls of one frame as segments and works out the
 * device-pixel box of each. It offers the part of the canvas API that the renderer and the particles
 * use; the transform and the drawing state behave as on a canvas.
 *
 * It runs 60 times a second, so it makes no garbage of its own while recording: segments and their
 * lists come back through `recycle` once no one compares against them, and saved states are kept
 * for the next save() at the same depth.
 */
export class FrameRecorder {
  constructor(measureText) {
    this._measureText = measureText;
    this._spare = [];
    this._saved = [];
    this._shape = emptyBox();
    this._path = emptyBox();
    this._state = null;
    this._shadowTested = null;
    this._shadowTransparent = true;
    this.reset();
  }

  // A new frame on a context in its initial state.
  reset() {
    this.segments = [];
    if (this._state) Object.assign(this._state, INITIAL_STATE);
    else this._state = { ...INITIAL_STATE };
    this._depth = 0;
    clearBox(this._path);
    this._current = null;
  }

  // Segments of a frame that nothing compares against any more, to record the next ones in.
  recycle(segments) {
    for (const seg of segments) this._spare.push(seg);
  }

  // The segment under way, opened with the state in force as its first calls.
  _segment() {
    if (this._current) return this._current;
    const st = this._state;
    const seg = this._spare.pop() ?? { ops: [], n: 0, box: emptyBox(), full: false, rect: null };
    seg.n = 0;
    appendCall(seg, 'setTransform', 6, st.a, st.b, st.c, st.d, st.e, st.f);
    for (const key of STATE_KEYS) if (st[key] !== DEFAULT_STATE[key]) append3(seg, SET, key, st[key]);
    clearBox(seg.box);
    seg.full = false;
    seg.rect = null;
    this._current = seg;
    this.segments.push(seg);
    return seg;
  }

  _close() {
    const seg = this._current;
    if (seg) seg.ops.length = seg.n;
    this._current = null;
  }

  // Finishes the frame; groups left open by a faulty drawer end here.
  finish() {
    while (this._depth) this.restore();
    this._close();
    return this.segments;
  }

  _record(name, n, a, b, c, d, e, f, g, h) {
    appendCall(this._segment(), name, n, a, b, c, d, e, f, g, h);
  }

  _point(x, y) {
    const s = this._state;
    addPoint(this._path, s.a * x + s.c * y + s.e, s.b * x + s.d * y + s.f);
  }

  // The four corners of a local rectangle, through the transform.
  _rect(x0, y0, x1, y1) {
    this._point(x0, y0);
    this._point(x1, y0);
    this._point(x0, y1);
    this._point(x1, y1);
  }

  _scaleOf() {
    const s = this._state;
    return Math.max(Math.hypot(s.a, s.c), Math.hypot(s.b, s.d));
  }

  // The shadow colour changes seldom, so the last one tested is remembered.
  _shadowIsTransparent() {
    const color = this._state.shadowColor;
    if (color !== this._shadowTested) {
      this._shadowTested = color;
      this._shadowTransparent = TRANSPARENT.test(color);
    }
    return this._shadowTransparent;
  }

  // Adds a painted shape's box, with its shadow where one is cast.
  _paint(shape) {
    const seg = this._segment();
    const s = this._state;
    if (s.globalCompositeOperation !== 'source-over') seg.full = true;
    addBox(seg.box, shape);
    const shadowed = (s.shadowBlur > 0 || s.shadowOffsetX || s.shadowOffsetY) && !this._shadowIsTransparent();
    if (shadowed) {
      // Engines differ on whether the transform scales shadows: take the larger reach.
      const k = Math.max(1, this._scaleOf());
      addBox(seg.box, shape, s.shadowOffsetX * k, s.shadowOffsetY * k, 2 * s.shadowBlur * k + 1);
      addBox(seg.box, shape, s.shadowOffsetX, s.shadowOffsetY, 2 * s.shadowBlur + 1);
    }
  }

  // ---- state --------------------------------------------------------------------------------

  save() {
    if (this._depth === 0) this._close();
    this._record('save', 0);
    const saved = this._saved[this._depth];
    if (saved) Object.assign(saved, this._state);
    else this._saved[this._depth] = { ...this._state };
    this._depth++;
  }

  // The saved state comes back into force and the one in force waits for the next save() at this depth.
  restore() {
    if (this._depth === 0) return;
    this._record('restore', 0);
    this._depth--;
    const saved = this._saved[this._depth];
    this._saved[this._depth] = this._state;
    this._state = saved;
    if (this._depth === 0) this._close();
  }

  setTransform(a, b, c, d, e, f) {
    if (this._current) this._record('setTransform', 6, a, b, c, d, e, f);
    if (!allFinite(a, b, c, d, e, f)) return;
    const s = this._state;
    s.a = a;
    s.b = b;
    s.c = c;
    s.d = d;
    s.e = e;
    s.f = f;
  }

  getTransform() {
    const { a, b, c, d, e, f } = this._state;
    return { a, b, c, d, e, f };
  }

  resetTransform() {
    this.setTransform(1, 0, 0, 1, 0, 0);
  }

  transform(a, b, c, d, e, f) {
    const s = this._state;
    if (this._current) this._record('transform', 6, a, b, c, d, e, f);
    if (!allFinite(a, b, c, d, e, f)) return;
    const { a: sa, b: sb, c: sc, d: sd, e: se, f: sf } = s;
    s.a = sa * a + sc * b;
    s.b = sb * a + sd * b;
    s.c = sa * c + sc * d;
    s.d = sb * c + sd * d;
    s.e = sa * e + sc * f + se;
    s.f = sb * e + sd * f + sf;
  }

  translate(x, y) {
    const s = this._state;
    if (this._current) this._record('translate', 2, x, y);
    if (!finite(x) || !finite(y)) return;
    s.e += s.a * x + s.c * y;
    s.f += s.b * x + s.d * y;
  }

  scale(x, y) {
    const s = this._state;
    if (this._current) this._record('scale', 2, x, y);
    if (!finite(x) || !finite(y)) return;
    s.a *= x;
    s.b *= x;
    s.c *= y;
    s.d *= y;
  }

  rotate(angle) {
    const s = this._state;
    if (this._current) this._record('rotate', 1, angle);
    if (!finite(angle)) return;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    const { a, b, c, d } = s;
    s.a = a * cos + c * sin;
    s.b = b * cos + d * sin;
    s.c = c * cos - a * sin;
    s.d = d * cos - b * sin;
  }

  // ---- paths --------------------------------------------------------------------------------

  beginPath() {
    this._record('beginPath', 0);
    clearBox(this._path);
  }

  closePath() {
    this._record('closePath', 0);
  }

  moveTo(x, y) {
    this._record('moveTo', 2, x, y);
    this._point(x, y);
  }

  lineTo(x, y) {
    this._record('lineTo', 2, x, y);
    this._point(x, y);
  }

  // A curve stays inside the hull of its control points.
  quadraticCurveTo(cx, cy, x, y) {
    this._record('quadraticCurveTo', 4, cx, cy, x, y);
    this._point(cx, cy);
    this._point(x, y);
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    this._record('bezierCurveTo', 6, c1x, c1y, c2x, c2y, x, y);
    this._point(c1x, c1y);
    this._point(c2x, c2y);
    this._point(x, y);
  }

  rect(x, y, w, h) {
    this._record('rect', 4, x, y, w, h);
    this._rect(x, y, x + w, y + h);
  }

  // The whole circle's box, whatever part of it is drawn.
  arc(x, y, r, a0, a1, ccw) {
    this._record('arc', given(arguments.length, 3, 6), x, y, r, a0, a1, ccw);
    this._rect(x - r, y - r, x + r, y + r);
  }

  ellipse(x, y, rx, ry, rotation, a0, a1, ccw) {
    this._record('ellipse', given(arguments.length, 5, 8), x, y, rx, ry, rotation, a0, a1, ccw);
    const cos = Math.cos(rotation);
    const sin = Math.sin(rotation);
    const hw = Math.hypot(rx * cos, ry * sin);
    const hh = Math.hypot(rx * sin, ry * cos);
    this._rect(x - hw, y - hh, x + hw, y + hh);
  }

  clip(a, b) {
    this._record('clip', given(arguments.length, 0, 2), a, b);
  }

  // ---- painting -----------------------------------------------------------------------------

  fill(a, b) {
    this._record('fill', given(arguments.length, 0, 2), a, b);
    this._paint(this._path);
  }

  // Half the line width on every side in device pixels, more where miter joins or square caps reach.
  stroke(a) {
    this._record('stroke', given(arguments.length, 0, 1), a);
    const s = this._state;
    const reach = (s.lineWidth / 2) * (s.lineJoin === 'miter' ? Math.max(s.miterLimit, SQRT2) : SQRT2);
    const shape = this._shape;
    const path = this._path;
    for (let i = 0; i < 4; i++) shape[i] = path[i];
    if (!isEmpty(shape)) {
      const hx = reach * Math.hypot(s.a, s.c);
      const hy = reach * Math.hypot(s.b, s.d);
      shape[0] -= hx;
      shape[1] -= hy;
      shape[2] += hx;
      shape[3] += hy;
    }
    this._paint(shape);
  }

  fillText(text, x, y, maxWidth) {
    this._record('fillText', given(arguments.length, 3, 4), text, x, y, maxWidth);
    const s = this._state;
    const m = this._measureText(s.font, s.textAlign, s.textBaseline, text);
    const slack = 0.15 * fontPx(s.font);
    const saved = this._path;
    const shape = this._shape;
    clearBox(shape);
    this._path = shape;
    this._rect(x - m.left - slack, y - m.ascent - slack, x + m.right + slack, y + m.descent + slack);
    this._path = saved;
    this._paint(shape);
  }

  // ---- state members ------------------------------------------------------------------------

  // Each member's own accessor names it, so that the engine sees one member per access.
  _set(key, value) {
    const accepts = ACCEPTS[key];
    if (!accepts || accepts(value)) this._state[key] = value;
    if (this._current) append3(this._current, SET, key, value);
  }

  get fillStyle() { return this._state.fillStyle; }
  set fillStyle(v) { this._set('fillStyle', v); }
  get strokeStyle() { return this._state.strokeStyle; }
  set strokeStyle(v) { this._set('strokeStyle', v); }
  get lineWidth() { return this._state.lineWidth; }
  set lineWidth(v) { this._set('lineWidth', v); }
  get lineCap() { return this._state.lineCap; }
  set lineCap(v) { this._set('lineCap', v); }
  get lineJoin() { return this._state.lineJoin; }
  set lineJoin(v) { this._set('lineJoin', v); }
  get miterLimit() { return this._state.miterLimit; }
  set miterLimit(v) { this._set('miterLimit', v); }
  get globalAlpha() { return this._state.globalAlpha; }
  set globalAlpha(v) { this._set('globalAlpha', v); }
  get globalCompositeOperation() { return this._state.globalCompositeOperation; }
  set globalCompositeOperation(v) { this._set('globalCompositeOperation', v); }
  get shadowColor() { return this._state.shadowColor; }
  set shadowColor(v) { this._set('shadowColor', v); }
  get shadowBlur() { return this._state.shadowBlur; }
  set shadowBlur(v) { this._set('shadowBlur', v); }
  get shadowOffsetX() { return this._state.shadowOffsetX; }
  set shadowOffsetX(v) { this._set('shadowOffsetX', v); }
  get shadowOffsetY() { return this._state.shadowOffsetY; }
  set shadowOffsetY(v) { this._set('shadowOffsetY', v); }
  get font() { return this._state.font; }
  set font(v) { this._set('font', v); }
  get textAlign() { return this._state.textAlign; }
  set textAlign(v) { this._set('textAlign', v); }
  get textBaseline() { return this._state.textBaseline; }
  set textBaseline(v) { this._set('textBaseline', v); }
}

// ---------------------------------------------------------------------------------------------

function sameOps(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

// The calls the renderer makes, each made by name so that every call site sees one method; any
// other call goes through the generic path.
function replayCall(ctx, op, argc, ops, at) {
  switch (op) {
    case 'save': return ctx.save();
    case 'restore': return ctx.restore();
    case 'beginPath': return ctx.beginPath();
    case 'closePath': return ctx.closePath();
    case 'moveTo': return ctx.moveTo(ops[at], ops[at + 1]);
    case 'lineTo': return ctx.lineTo(ops[at], ops[at + 1]);
    case 'quadraticCurveTo': return ctx.quadraticCurveTo(ops[at], ops[at + 1], ops[at + 2], ops[at + 3]);
    case 'translate': return ctx.translate(ops[at], ops[at + 1]);
    case 'scale': return ctx.scale(ops[at], ops[at + 1]);
    case 'rotate': return ctx.rotate(ops[at]);
    case 'setTransform':
      return ctx.setTransform(ops[at], ops[at + 1], ops[at + 2], ops[at + 3], ops[at + 4], ops[at + 5]);
    case 'rect': return ctx.rect(ops[at], ops[at + 1], ops[at + 2], ops[at + 3]);
    case 'fill': return argc === 0 ? ctx.fill() : replayGeneric(ctx, op, argc, ops, at);
    case 'stroke': return argc === 0 ? ctx.stroke() : replayGeneric(ctx, op, argc, ops, at);
    case 'clip': return argc === 0 ? ctx.clip() : replayGeneric(ctx, op, argc, ops, at);
    case 'arc':
      if (argc === 5) return ctx.arc(ops[at], ops[at + 1], ops[at + 2], ops[at + 3], ops[at + 4]);
      return replayGeneric(ctx, op, argc, ops, at);
    case 'ellipse':
      if (argc !== 7) return replayGeneric(ctx, op, argc, ops, at);
      return ctx.ellipse(ops[at], ops[at + 1], ops[at + 2], ops[at + 3], ops[at + 4], ops[at + 5], ops[at + 6]);
    default: return replayGeneric(ctx, op, argc, ops, at);
  }
}

function replayGeneric(ctx, op, argc, ops, at) {
  switch (argc) {
    case 0: return ctx[op]();
    case 1: return ctx[op](ops[at]);
    case 2: return ctx[op](ops[at], ops[at + 1]);
    case 3: return ctx[op](ops[at], ops[at + 1], ops[at + 2]);
    case 4: return ctx[op](ops[at], ops[at + 1], ops[at + 2], ops[at + 3]);
    case 5: return ctx[op](ops[at], ops[at + 1], ops[at + 2], ops[at + 3], ops[at + 4]);
    case 6: return ctx[op](ops[at], ops[at + 1], ops[at + 2], ops[at + 3], ops[at + 4], ops[at + 5]);
    default: return ctx[op](...ops.slice(at, at + argc));
  }
}

// A state member set by name, likewise.
function replaySet(ctx, key, value) {
  switch (key) {
    case 'fillStyle': ctx.fillStyle = value; break;
    case 'strokeStyle': ctx.strokeStyle = value; break;
    case 'lineWidth': ctx.lineWidth = value; break;
    case 'lineCap': ctx.lineCap = value; break;
    case 'globalAlpha': ctx.globalAlpha = value; break;
    case 'lineJoin': ctx.lineJoin = value; break;
    case 'miterLimit': ctx.miterLimit = value; break;
    case 'shadowColor': ctx.shadowColor = value; break;
    case 'shadowBlur': ctx.shadowBlur = value; break;
    case 'shadowOffsetX': ctx.shadowOffsetX = value; break;
    case 'shadowOffsetY': ctx.shadowOffsetY = value; break;
    case 'font': ctx.font = value; break;
    case 'textAlign': ctx.textAlign = value; break;
    case 'textBaseline': ctx.textBaseline = value; break;
    default: ctx[key] = value; break;
  }
}

function replay(ctx, ops) {
  for (let i = 0; i < ops.length;) {
    const op = ops[i];
    if (op === SET) {
      replaySet(ctx, ops[i + 1], ops[i + 2]);
      i += 3;
      continue;
    }
    const argc = ops[i + 1];
    replayCall(ctx, op, argc, ops, i + 2);
    i += 2 + argc;
  }
}

const area = (r) => (r[2] - r[0]) * (r[3] - r[1]);
const overlaps = (r, s) => r[0] < s[2] && s[0] < r[2] && r[1] < s[3] && s[1] < r[3];
const contains = (r, s) => r[0] <= s[0] && r[1] <= s[1] && s[2] <= r[2] && s[3] <= r[3];

// Loops rather than callbacks: they run for every segment of every frame.
function overlapsAny(rects, s) {
  for (const r of rects) if (overlaps(r, s)) return true;
  return false;
}

// Whether the area reaches into the box without holding all of it.
function partlyIn(rects, s) {
  let reached = false;
  for (const r of rects) {
    if (contains(r, s)) return false;
    if (!reached && overlaps(r, s)) reached = true;
  }
  return reached;
}

const union = (r, s) => [Math.min(r[0], s[0]), Math.min(r[1], s[1]), Math.max(r[2], s[2]), Math.max(r[3], s[3])];
const close = (r, s) => overlaps(r, s) || area(union(r, s)) <= area(r) + area(s) + MERGE_SLACK_PX2;

// Joins rectangles that overlap or lie close, so that a burst of particles is one clear, not many.
// Each rectangle is folded into those kept so far; a burst near the pointer stays one or two.
export function mergeRects(rects) {
  const out = [];
  for (const r of rects) {
    let cur = r;
    for (let i = 0; i < out.length;) {
      if (close(out[i], cur)) {
        cur = union(out[i], cur);
        out.splice(i, 1);
        i = 0;
      } else {
        i++;
      }
    }
    out.push(cur);
  }
  return out;
}

/**
 * Paints recorded frames onto a canvas context, touching only what changed since the last one.
 * `begin` gives the context to draw the frame on; `end` repaints and returns the rectangles it
 * repainted (device pixels). `invalidate` says the canvas was cleared (its size was set).
 */
export class Repainter {
  constructor(ctx, canvas) {
    this.ctx = ctx;
    this.canvas = canvas;
    this._textBoxes = new Map();
    this._lastStyle = null;
    this.recorder = new FrameRecorder((font, align, baseline, text) => this._measure(font, align, baseline, text));
    this._last = [];
  }

  invalidate() {
    this.recorder.recycle(this._last);
    this._last = [];
  }

  begin() {
    this.recorder.reset();
    return this.recorder;
  }

  // The text's box around its anchor, from the real context (kept, since particles reuse a few glyphs).
  // The boxes of runs in one font, alignment and baseline; the last such table is remembered.
  _boxesFor(font, align, baseline) {
    const last = this._lastStyle;
    if (last && last.font === font && last.align === align && last.baseline === baseline) return last.boxes;
    const key = `${font}|${align}|${baseline}`;
    let boxes = this._textBoxes.get(key);
    if (!boxes) this._textBoxes.set(key, (boxes = new Map()));
    this._lastStyle = { font, align, baseline, boxes };
    return boxes;
  }

  _measure(font, align, baseline, text) {
    const boxes = this._boxesFor(font, align, baseline);
    let box = boxes.get(text);
    if (box) return box;
    const size = fontPx(font);
    const ctx = this.ctx;
    if (typeof ctx.measureText === 'function') {
      ctx.save();
      ctx.font = font;
      ctx.textAlign = align;
      ctx.textBaseline = baseline;
      const m = ctx.measureText(text);
      ctx.restore();
      const fallbackW = m.width || size;
      box = {
        left: Math.max(m.actualBoundingBoxLeft ?? fallbackW, 0, align === 'center' ? fallbackW / 2 : 0),
        right: Math.max(m.actualBoundingBoxRight ?? fallbackW, 0, align === 'center' ? fallbackW / 2 : 0),
        ascent: Math.max(m.actualBoundingBoxAscent ?? size, 0, size / 2),
        descent: Math.max(m.actualBoundingBoxDescent ?? size, 0, size / 2),
      };
    } else {
      // No measuring context: a box that holds any glyph run of this length at this size.
      const w = 1.2 * size * [...text].length;
      box = { left: w, right: w, ascent: 1.5 * size, descent: 1.5 * size };
    }
    boxes.set(text, box);
    return box;
  }

  // A segment's box as whole device pixels on the canvas, or null when it paints nothing there.
  _pixels(seg) {
    const W = this.canvas.width;
    const H = this.canvas.height;
    if (seg.full) return [0, 0, W, H];
    const b = seg.box;
    if (isEmpty(b)) return null;
    const r = [
      Math.max(0, Math.floor(b[0]) - PAD_PX), Math.max(0, Math.floor(b[1]) - PAD_PX),
      Math.min(W, Math.ceil(b[2]) + PAD_PX), Math.min(H, Math.ceil(b[3]) + PAD_PX),
    ];
    return r[0] < r[2] && r[1] < r[3] ? r : null;
  }

  // The changed rectangles: segments of either frame without an equal partner, matched in order.
  _damage(segments) {
    const last = this._last;
    const dirty = [];
    let j = 0;
    for (const seg of segments) {
      // Items drop out of the list but never trade places, so a partner lies a few steps ahead if anywhere.
      const end = Math.min(last.length, j + LOOK_AHEAD);
      let k = j;
      while (k < end && !sameOps(last[k].ops, seg.ops)) k++;
      if (k < end) {
        for (; j < k; j++) if (last[j].rect) dirty.push(last[j].rect);
        j = k + 1;
      } else if (seg.rect) {
        dirty.push(seg.rect);
      }
    }
    for (; j < last.length; j++) if (last[j].rect) dirty.push(last[j].rect);
    return mergeRects(dirty);
  }

  end() {
    const segments = this.recorder.finish();
    for (const seg of segments) seg.rect = this._pixels(seg);
    let dirty = this._damage(segments);
    // A frame that failed before begin() ends with the last frame's segments: they stay in use.
    if (this._last !== segments) this.recorder.recycle(this._last);
    this._last = segments;
    if (dirty.length === 0) return dirty;

    // A segment that reaches into the repainted area is repainted whole, and its box joins the area,
    // until no segment is partly in it. A clip would do with less, but an engine may antialias a
    // clipped shape differently from an unclipped one, and the pixels must be the same.
    for (;;) {
      let grown = null;
      for (const seg of segments) {
        if (seg.rect && partlyIn(dirty, seg.rect)) (grown ??= dirty.slice()).push(seg.rect);
      }
      if (grown === null) break;
      dirty = mergeRects(grown);
    }

    const ctx = this.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    for (const r of dirty) ctx.clearRect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    for (const seg of segments) {
      if (!seg.rect || !overlapsAny(dirty, seg.rect)) continue;
      ctx.save();
      ctx.beginPath();
      replay(ctx, seg.ops);
      ctx.restore();
    }
    return dirty;
  }
}
