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
    this._stack = [];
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

  _opN(op, args) {
    const b = this._room(1 + args.length);
    let n = this._n;
    b[n++] = op;
    for (let i = 0; i < args.length; i++) b[n++] = args[i];
    this._n = n;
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
    this._stack.push({ ...this._state });
    this._op0(OP.SAVE);
  }

  restore() {
    if (this._stack.length === 0) return;
    this._state = this._stack.pop();
    this._op0(OP.RESTORE);
  }

  // Back to a new context's state, as when the canvas is resized.
  reset() {
    this._state = initialState();
    this._stack = [];
    this._op0(OP.RESET);
  }

  setTransform(a, b, c, d, e, f) {
    if (typeof a === 'object' && a !== null) ({ a = 1, b = 0, c = 0, d = 1, e = 0, f = 0 } = a);
    if (![a, b, c, d, e, f].every(finite)) return;
    this._opN(OP.SET_TRANSFORM, [a, b, c, d, e, f]);
  }

  resetTransform() {
    this._opN(OP.SET_TRANSFORM, [1, 0, 0, 1, 0, 0]);
  }

  transform(a, b, c, d, e, f) {
    if (![a, b, c, d, e, f].every(finite)) return;
    this._opN(OP.TRANSFORM, [a, b, c, d, e, f]);
  }

  translate(x, y) {
    if (finite(x) && finite(y)) this._op2(OP.TRANSLATE, x, y);
  }

  scale(x, y) {
    if (finite(x) && finite(y)) this._op2(OP.SCALE, x, y);
  }

  rotate(angle) {
    if (finite(angle)) this._op1(OP.ROTATE, angle);
  }

  // ---- paths ----------------------------------------------------------------------------------

  beginPath() {
    this._op0(OP.BEGIN_PATH);
  }

  closePath() {
    this._op0(OP.CLOSE_PATH);
  }

  moveTo(x, y) {
    if (finite(x) && finite(y)) this._op2(OP.MOVE_TO, x, y);
  }

  lineTo(x, y) {
    if (finite(x) && finite(y)) this._op2(OP.LINE_TO, x, y);
  }

  quadraticCurveTo(cx, cy, x, y) {
    if (finite(cx) && finite(cy) && finite(x) && finite(y)) this._op4(OP.QUADRATIC_CURVE_TO, cx, cy, x, y);
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    const args = [c1x, c1y, c2x, c2y, x, y];
    if (args.every(finite)) this._opN(OP.BEZIER_CURVE_TO, args);
  }

  arc(x, y, r, a0, a1, ccw = false) {
    if (![x, y, r, a0, a1].every(finite)) return;
    if (r < 0) throw indexSizeError(`The radius provided (${r}) is negative.`);
    this._opN(OP.ARC, [x, y, r, a0, a1, ccw ? 1 : 0]);
  }

  ellipse(x, y, rx, ry, rotation, a0, a1, ccw = false) {
    if (![x, y, rx, ry, rotation, a0, a1].every(finite)) return;
    if (rx < 0 || ry < 0) throw indexSizeError(`The radius provided (${rx < 0 ? rx : ry}) is negative.`);
    this._opN(OP.ELLIPSE, [x, y, rx, ry, rotation, a0, a1, ccw ? 1 : 0]);
  }

  rect(x, y, w, h) {
    if ([x, y, w, h].every(finite)) this._op4(OP.RECT, x, y, w, h);
  }

  // ---- painting -------------------------------------------------------------------------------

  fill(rule = 'nonzero') {
    this._op1(OP.FILL, rule === 'evenodd' ? 1 : 0);
  }

  stroke() {
    this._op0(OP.STROKE);
  }

  clip(rule = 'nonzero') {
    this._op1(OP.CLIP, rule === 'evenodd' ? 1 : 0);
  }

  clearRect(x, y, w, h) {
    if ([x, y, w, h].every(finite)) this._op4(OP.CLEAR_RECT, x, y, w, h);
  }

  fillRect(x, y, w, h) {
    if ([x, y, w, h].every(finite)) this._op4(OP.FILL_RECT, x, y, w, h);
  }

  // The native side draws a run with its alphabetic baseline's left end at the point it is given;
  // where the anchor lies for textAlign and textBaseline, and the squeeze for maxWidth, are worked
  // out here from the run's measure.
  fillText(text, x, y, maxWidth = Infinity) {
    if (!finite(x) || !finite(y) || Number.isNaN(maxWidth)) return;
    const run = String(text).replace(/[\t\n\f\r]/g, ' ');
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
    const key = `${font}\n${run}`;
    let m = this._metrics.get(key);
    if (!m) {
      m = this._native.measureText(font, run);
      this._metrics.set(key, m);
    }
    return m;
  }

  measureText(text) {
    const run = String(text).replace(/[\t\n\f\r]/g, ' ');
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

  _color(value) {
    if (typeof value !== 'string') return null;
    let c = this._colors.get(value);
    if (c === undefined) {
      c = parseColor(value);
      this._colors.set(value, c);
    }
    return c;
  }

  _setColor(member, styleName, op, value) {
    const c = this._color(value);
    if (!c) return;
    const s = this._state;
    const old = s[member];
    if (old[0] === c[0] && old[1] === c[1] && old[2] === c[2] && old[3] === c[3]) return;
    s[member] = c;
    s[styleName] = serializeColor(c);
    this._op4(op, c[0], c[1], c[2], c[3]);
  }

  get fillStyle() { return this._state.fillStyle; }
  set fillStyle(v) { this._setColor('fill', 'fillStyle', OP.FILL_COLOR, v); }
  get strokeStyle() { return this._state.strokeStyle; }
  set strokeStyle(v) { this._setColor('stroke', 'strokeStyle', OP.STROKE_COLOR, v); }
  get shadowColor() { return this._state.shadowColor; }
  set shadowColor(v) { this._setColor('shadow', 'shadowColor', OP.SHADOW_COLOR, v); }

  _setNumber(member, op, value, accepts) {
    const v = Number(value);
    if (!finite(v) || !accepts(v) || this._state[member] === v) return;
    this._state[member] = v;
    this._op1(op, v);
  }

  get lineWidth() { return this._state.lineWidth; }
  set lineWidth(v) { this._setNumber('lineWidth', OP.LINE_WIDTH, v, (n) => n > 0); }
  get miterLimit() { return this._state.miterLimit; }
  set miterLimit(v) { this._setNumber('miterLimit', OP.MITER_LIMIT, v, (n) => n > 0); }
  get globalAlpha() { return this._state.globalAlpha; }
  set globalAlpha(v) { this._setNumber('globalAlpha', OP.GLOBAL_ALPHA, v, (n) => n >= 0 && n <= 1); }
  get shadowBlur() { return this._state.shadowBlur; }
  set shadowBlur(v) { this._setNumber('shadowBlur', OP.SHADOW_BLUR, v, (n) => n >= 0); }

  _setShadowOffset(member, value) {
    const v = Number(value);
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
    const v = String(value);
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
    const text = String(v);
    let font = this._fonts.get(text);
    if (font === undefined) {
      const parsed = parseFont(text);
      font = parsed ? { key: fontKey(parsed), shown: serializeFont(parsed) } : null;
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
