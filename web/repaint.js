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
const allFinite = (...v) => v.every(finite);

function freshState() {
  return { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0, ...DEFAULT_STATE };
}

const TRANSPARENT = /^(transparent|rgba\(.*,\s*0(\.0*)?\s*\)|#[0-9a-f]{6}00)$/i;

function fontPx(font) {
  const m = /(\d+(?:\.\d+)?)px/.exec(font);
  return m ? Number(m[1]) : 10;
}

// Box of (x0, y0, x1, y1) in device pixels; empty while x0 > x1.
const emptyBox = () => [Infinity, Infinity, -Infinity, -Infinity];
const isEmpty = (b) => b[0] > b[2];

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

/**
 * A 2D context that draws nothing: it records the calls of one frame as segments and works out the
 * device-pixel box of each. It offers the part of the canvas API that the renderer and the particles
 * use; the transform and the drawing state behave as on a canvas.
 */
export class FrameRecorder {
  constructor(measureText) {
    this._measureText = measureText;
    this.reset();
  }

  // A new frame on a context in its initial state.
  reset() {
    this.segments = [];
    this._state = freshState();
    this._stack = [];
    this._path = emptyBox();
    this._current = null;
  }

  // The segment under way, opened with the state in force as its first calls.
  _segment() {
    if (this._current) return this._current;
    const st = this._state;
    const ops = ['setTransform', 6, st.a, st.b, st.c, st.d, st.e, st.f];
    for (const key of STATE_KEYS) if (st[key] !== DEFAULT_STATE[key]) ops.push(SET, key, st[key]);
    this._current = { ops, box: emptyBox(), full: false };
    this.segments.push(this._current);
    return this._current;
  }

  _close() {
    this._current = null;
  }

  // Finishes the frame; groups left open by a faulty drawer end here.
  finish() {
    while (this._stack.length) this.restore();
    this._close();
    return this.segments;
  }

  _record(name, args) {
    const ops = this._segment().ops;
    ops.push(name, args.length);
    for (let i = 0; i < args.length; i++) ops.push(args[i]);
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

  // Adds a painted shape's box, with its shadow where one is cast.
  _paint(shape) {
    const seg = this._segment();
    const s = this._state;
    if (s.globalCompositeOperation !== 'source-over') seg.full = true;
    addBox(seg.box, shape);
    const shadowed = !TRANSPARENT.test(s.shadowColor) && (s.shadowBlur > 0 || s.shadowOffsetX || s.shadowOffsetY);
    if (shadowed) {
      // Engines differ on whether the transform scales shadows: take the larger reach.
      const k = Math.max(1, this._scaleOf());
      addBox(seg.box, shape, s.shadowOffsetX * k, s.shadowOffsetY * k, 2 * s.shadowBlur * k + 1);
      addBox(seg.box, shape, s.shadowOffsetX, s.shadowOffsetY, 2 * s.shadowBlur + 1);
    }
  }

  // ---- state --------------------------------------------------------------------------------

  save() {
    if (this._stack.length === 0) this._close();
    this._record('save', []);
    this._stack.push({ ...this._state });
  }

  restore() {
    if (this._stack.length === 0) return;
    this._record('restore', []);
    this._state = this._stack.pop();
    if (this._stack.length === 0) this._close();
  }

  setTransform(a, b, c, d, e, f) {
    if (this._current) this._record('setTransform', [a, b, c, d, e, f]);
    if (allFinite(a, b, c, d, e, f)) Object.assign(this._state, { a, b, c, d, e, f });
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
    if (this._current) this._record('transform', [a, b, c, d, e, f]);
    if (!allFinite(a, b, c, d, e, f)) return;
    Object.assign(s, {
      a: s.a * a + s.c * b,
      b: s.b * a + s.d * b,
      c: s.a * c + s.c * d,
      d: s.b * c + s.d * d,
      e: s.a * e + s.c * f + s.e,
      f: s.b * e + s.d * f + s.f,
    });
  }

  translate(x, y) {
    const s = this._state;
    if (this._current) this._record('translate', [x, y]);
    if (!allFinite(x, y)) return;
    s.e += s.a * x + s.c * y;
    s.f += s.b * x + s.d * y;
  }

  scale(x, y) {
    const s = this._state;
    if (this._current) this._record('scale', [x, y]);
    if (!allFinite(x, y)) return;
    s.a *= x;
    s.b *= x;
    s.c *= y;
    s.d *= y;
  }

  rotate(angle) {
    const s = this._state;
    if (this._current) this._record('rotate', [angle]);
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
    this._record('beginPath', []);
    this._path = emptyBox();
  }

  closePath() {
    this._record('closePath', []);
  }

  moveTo(x, y) {
    this._record('moveTo', [x, y]);
    this._point(x, y);
  }

  lineTo(x, y) {
    this._record('lineTo', [x, y]);
    this._point(x, y);
  }

  // A curve stays inside the hull of its control points.
  quadraticCurveTo(cx, cy, x, y) {
    this._record('quadraticCurveTo', [cx, cy, x, y]);
    this._point(cx, cy);
    this._point(x, y);
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    this._record('bezierCurveTo', [c1x, c1y, c2x, c2y, x, y]);
    this._point(c1x, c1y);
    this._point(c2x, c2y);
    this._point(x, y);
  }

  rect(x, y, w, h) {
    this._record('rect', [x, y, w, h]);
    this._rect(x, y, x + w, y + h);
  }

  // The whole circle's box, whatever part of it is drawn.
  arc(x, y, r, ...rest) {
    this._record('arc', [x, y, r, ...rest]);
    this._rect(x - r, y - r, x + r, y + r);
  }

  ellipse(x, y, rx, ry, rotation, ...rest) {
    this._record('ellipse', [x, y, rx, ry, rotation, ...rest]);
    const cos = Math.cos(rotation);
    const sin = Math.sin(rotation);
    const hw = Math.hypot(rx * cos, ry * sin);
    const hh = Math.hypot(rx * sin, ry * cos);
    this._rect(x - hw, y - hh, x + hw, y + hh);
  }

  clip(...args) {
    this._record('clip', args);
  }

  // ---- painting -----------------------------------------------------------------------------

  fill(...args) {
    this._record('fill', args);
    this._paint(this._path);
  }

  // Half the line width on every side in device pixels, more where miter joins or square caps reach.
  stroke(...args) {
    this._record('stroke', args);
    const s = this._state;
    const reach = (s.lineWidth / 2) * (s.lineJoin === 'miter' ? Math.max(s.miterLimit, SQRT2) : SQRT2);
    const shape = [...this._path];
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

  fillText(text, x, y, ...rest) {
    this._record('fillText', [text, x, y, ...rest]);
    const s = this._state;
    const m = this._measureText(s.font, s.textAlign, s.textBaseline, text);
    const slack = 0.15 * fontPx(s.font);
    const saved = this._path;
    this._path = emptyBox();
    this._rect(x - m.left - slack, y - m.ascent - slack, x + m.right + slack, y + m.descent + slack);
    const shape = this._path;
    this._path = saved;
    this._paint(shape);
  }
}

for (const key of STATE_KEYS) {
  Object.defineProperty(FrameRecorder.prototype, key, {
    get() {
      return this._state[key];
    },
    set(value) {
      if (!ACCEPTS[key] || ACCEPTS[key](value)) this._state[key] = value;
      if (this._current) this._current.ops.push(SET, key, value);
    },
  });
}

// ---------------------------------------------------------------------------------------------

function sameOps(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function replay(ctx, ops) {
  for (let i = 0; i < ops.length;) {
    const op = ops[i];
    if (op === SET) {
      ctx[ops[i + 1]] = ops[i + 2];
      i += 3;
      continue;
    }
    const argc = ops[i + 1];
    const at = i + 2;
    switch (argc) {
      case 0: ctx[op](); break;
      case 1: ctx[op](ops[at]); break;
      case 2: ctx[op](ops[at], ops[at + 1]); break;
      case 3: ctx[op](ops[at], ops[at + 1], ops[at + 2]); break;
      case 4: ctx[op](ops[at], ops[at + 1], ops[at + 2], ops[at + 3]); break;
      case 6: ctx[op](ops[at], ops[at + 1], ops[at + 2], ops[at + 3], ops[at + 4], ops[at + 5]); break;
      default: ctx[op](...ops.slice(at, at + argc)); break;
    }
    i = at + argc;
  }
}

const area = (r) => (r[2] - r[0]) * (r[3] - r[1]);
const overlaps = (r, s) => r[0] < s[2] && s[0] < r[2] && r[1] < s[3] && s[1] < r[3];
const contains = (r, s) => r[0] <= s[0] && r[1] <= s[1] && s[2] <= r[2] && s[3] <= r[3];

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
    this.recorder = new FrameRecorder((font, align, baseline, text) => this._measure(font, align, baseline, text));
    this._last = [];
  }

  invalidate() {
    this._last = [];
  }

  begin() {
    this.recorder.reset();
    return this.recorder;
  }

  // The text's box around its anchor, from the real context (kept, since particles reuse a few glyphs).
  _measure(font, align, baseline, text) {
    const key = `${font}|${align}|${baseline}|${text}`;
    let box = this._textBoxes.get(key);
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
    this._textBoxes.set(key, box);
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
    this._last = segments;
    if (dirty.length === 0) return dirty;

    // A segment that reaches into the repainted area is repainted whole, and its box joins the area,
    // until no segment is partly in it. A clip would do with less, but an engine may antialias a
    // clipped shape differently from an unclipped one, and the pixels must be the same.
    for (;;) {
      const partial = segments.filter((seg) => seg.rect && dirty.some((r) => overlaps(r, seg.rect)) &&
        !dirty.some((r) => contains(r, seg.rect)));
      if (partial.length === 0) break;
      dirty = mergeRects([...dirty, ...partial.map((seg) => seg.rect)]);
    }

    const ctx = this.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    for (const r of dirty) ctx.clearRect(r[0], r[1], r[2] - r[0], r[3] - r[1]);
    for (const seg of segments) {
      if (!seg.rect || !dirty.some((r) => overlaps(r, seg.rect))) continue;
      ctx.save();
      ctx.beginPath();
      replay(ctx, seg.ops);
      ctx.restore();
    }
    return dirty;
  }
}
