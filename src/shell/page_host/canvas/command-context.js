// A CanvasRenderingContext2D for the page host: it draws nothing itself but writes each call as an
// opcode and its arguments into one Float64Array shared with the native side, which replays the
// frame on cairo when `flush` hands it over. Strings (fonts, text) cross once: the first use asks
// the native side for an id and later uses write the id. Colours and fonts are parsed here, once
// per distinct string, so the native side reads plain numbers.
//
// The drawing state lives here as well as on the native side, with the canvas's rules: values the
// canvas ignores are ignored, getters return what is in force, save()/restore() cover every member.
// A state change that would set what is already in force writes nothing.

import { parseColor, serializeColor } from './css-color.js';
import { parseFont, fontKey, serializeFont } from './css-font.js';
import { DEFAULT_STATE } from '../../../../web/repaint.js';
import { toDouble, toDOMString, withDoubles, withEnum, withMatrix, withTextAndPoint } from './idl-arguments.js';

// Opcodes and how many doubles of arguments follow each; the native replayer reads the same table.
export const OP = Object.freeze({
  SAVE: 1,
  RESTORE: 2,
  RESET: 3,
  SET_TRANSFORM: 4,
  TRANSFORM: 5,
  TRANSLATE: 6,
  SCALE: 7,
  ROTATE: 8,
  BEGIN_PATH: 9,
  CLOSE_PATH: 10,
  MOVE_TO: 11,
  LINE_TO: 12,
  QUADRATIC_CURVE_TO: 13,
  BEZIER_CURVE_TO: 14,
  ARC: 15,
  ELLIPSE: 16,
  RECT: 17,
  FILL: 18,
  STROKE: 19,
  CLIP: 20,
  CLEAR_RECT: 21,
  FILL_RECT: 22,
  FILL_TEXT: 23,
  FILL_COLOR: 24,
  STROKE_COLOR: 25,
  LINE_WIDTH: 26,
  LINE_CAP: 27,
  LINE_JOIN: 28,
  MITER_LIMIT: 29,
  GLOBAL_ALPHA: 30,
  SHADOW_COLOR: 31,
  SHADOW_BLUR: 32,
  SHADOW_OFFSET: 33,
  FONT: 34,
});

export const LINE_CAPS = ['butt', 'round', 'square'];
export const LINE_JOINS = ['miter', 'round', 'bevel'];
const TEXT_ALIGNS = ['start', 'end', 'left', 'right', 'center'];
const TEXT_BASELINES = ['top', 'hanging', 'middle', 'alphabetic', 'ideographic', 'bottom'];
export const FILL_RULES = ['nonzero', 'evenodd'];
// The hanging baseline sits at this share of the font's ascent, as Chromium places it.
const HANGING_SHARE = 0.8;
// A native buffer starts this large; a typical repainted frame needs a few thousand doubles.
const MIN_GROW_DOUBLES = 4096;

const finite = Number.isFinite;
// Colours and fonts seen are kept parsed; a page that makes a new colour string every frame (a
// fading alpha) must not grow the table for ever, so it starts afresh past this many.
const MAX_PARSED = 512;

const positive = (n) => n > 0;
const nonNegative = (n) => n >= 0;
const unitInterval = (n) => n >= 0 && n <= 1;

// A new context's state, with the colours and the font also in the form the native side reads.
function initialState() {
  const { globalCompositeOperation, ...state } = DEFAULT_STATE;
  return {
    ...state,
    fill: parseColor(state.fillStyle),
    stroke: parseColor(state.strokeStyle),
    shadow: parseColor(state.shadowColor),
    fontKey: fontKey(parseFont(state.font)),
  };
}

function indexSizeError(message) {
  const Ctor = globalThis.DOMException;
  return Ctor ? new Ctor(message, 'IndexSizeError') : new RangeError(message);
}

export class CommandContext2D {
  constructor(native, canvas = null) {
    this.canvas = canvas;
    this._native = native;
    this._buf = native.buffer();
    this._n = 0;
    this._ids = new Map();
    this._colors = new Map();
    this._fonts = new Map();
    this._metrics = new Map();
    this._state = initialState();
    // Saved states by depth; the objects stay for the next save() at the same depth.
    this._stack = [];
    this._depth = 0;
  }

  // ---- the shared buffer ----------------------------------------------------------------------

  // The buffer with room for `k` more doubles.
  _room(k) {
    if (this._n + k > this._buf.length) {
      this._buf = this._native.grow(Math.max(this._n + k, 2 * this._buf.length, MIN_GROW_DOUBLES));
    }
    return this._buf;
  }

  _op0(op) {
    this._room(1)[this._n++] = op;
  }

  _op1(op, a) {
    const b = this._room(2);
    b[this._n] = op;
    b[this._n + 1] = a;
    this._n += 2;
  }

  _op2(op, a, c) {
    const b = this._room(3);
    const n = this._n;
    b[n] = op;
    b[n + 1] = a;
    b[n + 2] = c;
    this._n = n + 3;
  }

  _op4(op, a, c, d, e) {
    const b = this._room(5);
    const n = this._n;
    b[n] = op;
    b[n + 1] = a;
    b[n + 2] = c;
    b[n + 3] = d;
    b[n + 4] = e;
    this._n = n + 5;
  }

  // Two more arguments of the call just written.
  _more2(a, c) {
    const b = this._room(2);
    b[this._n] = a;
    b[this._n + 1] = c;
    this._n += 2;
  }

  _op6(op, a, c, d, e, f, g) {
    this._op4(op, a, c, d, e);
    this._more2(f, g);
  }

  _op8(op, a, c, d, e, f, g, h, i) {
    this._op6(op, a, c, d, e, f, g);
    this._more2(h, i);
  }

  _intern(text) {
    let id = this._ids.get(text);
    if (id === undefined) {
      id = this._native.intern(text);
      this._ids.set(text, id);
    }
    return id;
  }

  // Hands the frame's commands to the native side and starts an empty stream.
  flush() {
    const count = this._n;
    this._n = 0;
    this._native.flush(count);
    return count;
  }

  // ---- state ----------------------------------------------------------------------------------

  save() {
    const saved = this._stack[this._depth];
    if (saved) Object.assign(saved, this._state);
    else this._stack[this._depth] = { ...this._state };
    this._depth++;
    this._op0(OP.SAVE);
  }

  // The saved state comes back into force; the one in force waits for the next save() at this depth.
  restore() {
    if (this._depth === 0) return;
    this._depth--;
    const saved = this._stack[this._depth];
    this._stack[this._depth] = this._state;
    this._state = saved;
    this._op0(OP.RESTORE);
  }

  // Back to a new context's state, as when the canvas is resized.
  reset() {
    this._state = initialState();
    this._stack = [];
    this._depth = 0;
    this._op0(OP.RESET);
  }

  // The methods below that take numbers see them converted and finite: the table after the class
  // puts WebIDL's conversion in front of each.
  setTransform(a, b, c, d, e, f) {
    this._op6(OP.SET_TRANSFORM, a, b, c, d, e, f);
  }

  resetTransform() {
    this._op6(OP.SET_TRANSFORM, 1, 0, 0, 1, 0, 0);
  }

  transform(a, b, c, d, e, f) {
    this._op6(OP.TRANSFORM, a, b, c, d, e, f);
  }

  translate(x, y) {
    this._op2(OP.TRANSLATE, x, y);
  }

  scale(x, y) {
    this._op2(OP.SCALE, x, y);
  }

  rotate(angle) {
    this._op1(OP.ROTATE, angle);
  }

  // ---- paths ----------------------------------------------------------------------------------

  beginPath() {
    this._op0(OP.BEGIN_PATH);
  }

  closePath() {
    this._op0(OP.CLOSE_PATH);
  }

  moveTo(x, y) {
    this._op2(OP.MOVE_TO, x, y);
  }

  lineTo(x, y) {
    this._op2(OP.LINE_TO, x, y);
  }

  quadraticCurveTo(cx, cy, x, y) {
    this._op4(OP.QUADRATIC_CURVE_TO, cx, cy, x, y);
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    this._op6(OP.BEZIER_CURVE_TO, c1x, c1y, c2x, c2y, x, y);
  }

  arc(x, y, r, a0, a1, ccw) {
    if (r < 0) throw indexSizeError(`The radius provided (${r}) is negative.`);
    this._op6(OP.ARC, x, y, r, a0, a1, ccw ? 1 : 0);
  }

  ellipse(x, y, rx, ry, rotation, a0, a1, ccw) {
    if (rx < 0 || ry < 0) throw indexSizeError(`The radius provided (${rx < 0 ? rx : ry}) is negative.`);
    this._op8(OP.ELLIPSE, x, y, rx, ry, rotation, a0, a1, ccw ? 1 : 0);
  }

  rect(x, y, w, h) {
    this._op4(OP.RECT, x, y, w, h);
  }

  // ---- painting -------------------------------------------------------------------------------

  // The rule is its index in FILL_RULES.
  fill(rule) {
    this._op1(OP.FILL, rule);
  }

  stroke() {
    this._op0(OP.STROKE);
  }

  clip(rule) {
    this._op1(OP.CLIP, rule);
  }

  clearRect(x, y, w, h) {
    this._op4(OP.CLEAR_RECT, x, y, w, h);
  }

  fillRect(x, y, w, h) {
    this._op4(OP.FILL_RECT, x, y, w, h);
  }

  // The native side draws a run with its alphabetic baseline's left end at the point it is given;
  // where the anchor lies for textAlign and textBaseline, and the squeeze for maxWidth, are worked
  // out here from the run's measure.
  fillText(text, x, y, maxWidth) {
    const run = text.replace(/[\t\n\f\r]/g, ' ');
    if (maxWidth <= 0 || run === '') return;
    const m = this._measure(run);
    const squeeze = m.width > maxWidth ? maxWidth / m.width : 1;
    const left = x - this._alignShare() * m.width * squeeze;
    const baseline = y + this._baselineShift(m);
    const b = this._room(5);
    const n = this._n;
    b[n] = OP.FILL_TEXT;
    b[n + 1] = this._intern(run);
    b[n + 2] = left;
    b[n + 3] = baseline;
    b[n + 4] = squeeze;
    this._n = n + 5;
  }

  // How far right of the anchor the run's left end is, as a share of its width (left-to-right text).
  _alignShare() {
    const align = this._state.textAlign;
    if (align === 'center') return 0.5;
    return align === 'right' || align === 'end' ? 1 : 0;
  }

  // How far below the anchor the alphabetic baseline lies.
  _baselineShift(m) {
    switch (this._state.textBaseline) {
      case 'top': return m.emHeightAscent;
      case 'hanging': return HANGING_SHARE * m.fontBoundingBoxAscent;
      case 'middle': return (m.emHeightAscent - m.emHeightDescent) / 2;
      case 'ideographic': return -m.fontBoundingBoxDescent;
      case 'bottom': return -m.emHeightDescent;
      default: return 0;
    }
  }

  // The run's measure in the current font at the alphabetic baseline's left end, kept per font and text.
  _measure(run) {
    const font = this._state.fontKey;
    let runs = this._metrics.get(font);
    if (!runs) this._metrics.set(font, (runs = new Map()));
    let m = runs.get(run);
    if (!m) {
      m = this._native.measureText(font, run);
      runs.set(run, m);
    }
    return m;
  }

  measureText(text) {
    const run = toDOMString(text).replace(/[\t\n\f\r]/g, ' ');
    const m = this._measure(run);
    const dx = this._alignShare() * m.width;
    const dy = this._baselineShift(m);
    return {
      width: m.width,
      actualBoundingBoxLeft: m.actualBoundingBoxLeft + dx,
      actualBoundingBoxRight: m.actualBoundingBoxRight - dx,
      actualBoundingBoxAscent: m.actualBoundingBoxAscent - dy,
      actualBoundingBoxDescent: m.actualBoundingBoxDescent + dy,
      fontBoundingBoxAscent: m.fontBoundingBoxAscent - dy,
      fontBoundingBoxDescent: m.fontBoundingBoxDescent + dy,
      emHeightAscent: m.emHeightAscent - dy,
      emHeightDescent: m.emHeightDescent + dy,
    };
  }

  // ---- state members --------------------------------------------------------------------------

  // A colour's text as { rgba, shown } (what the getter gives back), or null when it is no colour.
  _color(text) {
    let color = this._colors.get(text);
    if (color === undefined) {
      const rgba = parseColor(text);
      color = rgba && { rgba, shown: serializeColor(rgba) };
      if (this._colors.size >= MAX_PARSED) this._colors.clear();
      this._colors.set(text, color);
    }
    return color;
  }

  _setColor(member, styleName, op, value) {
    const color = this._color(toDOMString(value));
    if (!color) return;
    const c = color.rgba;
    const s = this._state;
    const old = s[member];
    if (old[0] === c[0] && old[1] === c[1] && old[2] === c[2] && old[3] === c[3]) return;
    s[member] = c;
    s[styleName] = color.shown;
    this._op4(op, c[0], c[1], c[2], c[3]);
  }

  get fillStyle() { return this._state.fillStyle; }
  set fillStyle(v) { this._setColor('fill', 'fillStyle', OP.FILL_COLOR, v); }
  get strokeStyle() { return this._state.strokeStyle; }
  set strokeStyle(v) { this._setColor('stroke', 'strokeStyle', OP.STROKE_COLOR, v); }
  get shadowColor() { return this._state.shadowColor; }
  set shadowColor(v) { this._setColor('shadow', 'shadowColor', OP.SHADOW_COLOR, v); }

  _setNumber(member, op, value, accepts) {
    const v = toDouble(value);
    if (!finite(v) || !accepts(v) || this._state[member] === v) return;
    this._state[member] = v;
    this._op1(op, v);
  }

  get lineWidth() { return this._state.lineWidth; }
  set lineWidth(v) { this._setNumber('lineWidth', OP.LINE_WIDTH, v, positive); }
  get miterLimit() { return this._state.miterLimit; }
  set miterLimit(v) { this._setNumber('miterLimit', OP.MITER_LIMIT, v, positive); }
  get globalAlpha() { return this._state.globalAlpha; }
  set globalAlpha(v) { this._setNumber('globalAlpha', OP.GLOBAL_ALPHA, v, unitInterval); }
  get shadowBlur() { return this._state.shadowBlur; }
  set shadowBlur(v) { this._setNumber('shadowBlur', OP.SHADOW_BLUR, v, nonNegative); }

  _setShadowOffset(member, value) {
    const v = toDouble(value);
    const s = this._state;
    if (!finite(v) || s[member] === v) return;
    s[member] = v;
    this._op2(OP.SHADOW_OFFSET, s.shadowOffsetX, s.shadowOffsetY);
  }

  get shadowOffsetX() { return this._state.shadowOffsetX; }
  set shadowOffsetX(v) { this._setShadowOffset('shadowOffsetX', v); }
  get shadowOffsetY() { return this._state.shadowOffsetY; }
  set shadowOffsetY(v) { this._setShadowOffset('shadowOffsetY', v); }

  _setEnum(member, values, value, op) {
    const v = toDOMString(value);
    const index = values.indexOf(v);
    if (index < 0 || this._state[member] === v) return;
    this._state[member] = v;
    if (op !== undefined) this._op1(op, index);
  }

  get lineCap() { return this._state.lineCap; }
  set lineCap(v) { this._setEnum('lineCap', LINE_CAPS, v, OP.LINE_CAP); }
  get lineJoin() { return this._state.lineJoin; }
  set lineJoin(v) { this._setEnum('lineJoin', LINE_JOINS, v, OP.LINE_JOIN); }
  // Alignment and baseline only move the anchor that fillText writes, so they cross as no opcode.
  get textAlign() { return this._state.textAlign; }
  set textAlign(v) { this._setEnum('textAlign', TEXT_ALIGNS, v); }
  get textBaseline() { return this._state.textBaseline; }
  set textBaseline(v) { this._setEnum('textBaseline', TEXT_BASELINES, v); }

  get font() { return this._state.font; }
  set font(v) {
    const text = toDOMString(v);
    let font = this._fonts.get(text);
    if (font === undefined) {
      const parsed = parseFont(text);
      font = parsed ? { key: fontKey(parsed), shown: serializeFont(parsed) } : null;
      if (this._fonts.size >= MAX_PARSED) this._fonts.clear();
      this._fonts.set(text, font);
    }
    if (font === null) return;
    const s = this._state;
    s.font = font.shown;
    if (s.fontKey === font.key) return;
    s.fontKey = font.key;
    this._op1(OP.FONT, this._intern(font.key));
  }
}

// WebIDL's conversions in front of the methods, by what their arguments are declared as: the number
// of leading unrestricted doubles, or the call's own shape.
const DOUBLES = {
  transform: 6, translate: 2, scale: 2, rotate: 1, moveTo: 2, lineTo: 2, quadraticCurveTo: 4, bezierCurveTo: 6,
  arc: 5, ellipse: 7, rect: 4, clearRect: 4, fillRect: 4,
};
const proto = CommandContext2D.prototype;
const define = (name, method) => Object.defineProperty(proto, name, { value: method, writable: true, configurable: true });
for (const [name, count] of Object.entries(DOUBLES)) define(name, withDoubles(name, count, proto[name]));
define('setTransform', withMatrix('setTransform', proto.setTransform));
define('fillText', withTextAndPoint('fillText', proto.fillText));
for (const name of ['fill', 'clip']) define(name, withEnum(name, 'CanvasFillRule', FILL_RULES, proto[name]));
