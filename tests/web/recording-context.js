// A stand-in for CanvasRenderingContext2D that records what a drawer paints.
//
// It keeps the drawing state the way the canvas standard does (save/restore stack,
// current transform, clip depth; out-of-range alpha, line widths and non-finite
// transform arguments are ignored) and records every fill, stroke and clip as an "op":
// the path's segments with their points mapped to canvas coordinates, and a snapshot of
// the style in force. Tests look ops up by colour and compare points in canvas space.

import { DEFAULT_STATE as STYLE_DEFAULTS } from '../../web/repaint.js';

const IDENTITY = [1, 0, 0, 1, 0, 0];

// [a, b, c, d, e, f] as in DOMMatrix: x' = a x + c y + e, y' = b x + d y + f
function multiply(m, n) {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

export function applyMatrix(m, x, y) {
  return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
}

const allFinite = (...v) => v.every(Number.isFinite);

export class RecordingContext {
  constructor() {
    this.state = { ...STYLE_DEFAULTS, matrix: IDENTITY, clipDepth: 0 };
    this.stack = [];
    this.path = [];
    this.ops = [];
    this.calls = [];
    this.maxDepth = 0;
    this.unbalancedRestores = 0;
  }

  get depth() {
    return this.stack.length;
  }

  // ---- state
  save() {
    this.calls.push(['save']);
    this.stack.push({ ...this.state });
    this.maxDepth = Math.max(this.maxDepth, this.stack.length);
  }

  restore() {
    this.calls.push(['restore']);
    if (this.stack.length === 0) {
      this.unbalancedRestores++;
      return;
    }
    this.state = this.stack.pop();
  }

  // ---- transforms
  #transform(name, args, n) {
    this.calls.push([name, ...args]);
    if (!allFinite(...args)) return;
    this.state.matrix = multiply(this.state.matrix, n);
  }

  translate(x, y) {
    this.#transform('translate', [x, y], [1, 0, 0, 1, x, y]);
  }

  scale(x, y) {
    this.#transform('scale', [x, y], [x, 0, 0, y, 0, 0]);
  }

  rotate(a) {
    const c = Math.cos(a);
    const s = Math.sin(a);
    this.#transform('rotate', [a], [c, s, -s, c, 0, 0]);
  }

  transform(a, b, c, d, e, f) {
    this.#transform('transform', [a, b, c, d, e, f], [a, b, c, d, e, f]);
  }

  setTransform(a = 1, b = 0, c = 0, d = 1, e = 0, f = 0) {
    this.calls.push(['setTransform', a, b, c, d, e, f]);
    if (allFinite(a, b, c, d, e, f)) this.state.matrix = [a, b, c, d, e, f];
  }

  resetTransform() {
    this.setTransform();
  }

  getTransform() {
    const [a, b, c, d, e, f] = this.state.matrix;
    return { a, b, c, d, e, f };
  }

  // ---- paths
  #point(x, y) {
    return applyMatrix(this.state.matrix, x, y);
  }

  #segment(op, args, points) {
    this.calls.push([op, ...args]);
    this.path.push({ op, args, pts: points.map(([x, y]) => this.#point(x, y)), matrix: this.state.matrix });
  }

  beginPath() {
    this.calls.push(['beginPath']);
    this.path = [];
  }

  closePath() {
    this.#segment('closePath', [], []);
  }

  moveTo(x, y) {
    this.#segment('moveTo', [x, y], [[x, y]]);
  }

  lineTo(x, y) {
    this.#segment('lineTo', [x, y], [[x, y]]);
  }

  quadraticCurveTo(cx, cy, x, y) {
    this.#segment('quadraticCurveTo', [cx, cy, x, y], [[cx, cy], [x, y]]);
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    this.#segment('bezierCurveTo', [c1x, c1y, c2x, c2y, x, y], [[c1x, c1y], [c2x, c2y], [x, y]]);
  }

  // The recorded point of an arc or ellipse is its centre.
  arc(x, y, r, a0, a1, ccw = false) {
    this.#segment('arc', [x, y, r, a0, a1, ccw], [[x, y]]);
  }

  ellipse(x, y, rx, ry, rotation, a0, a1, ccw = false) {
    this.#segment('ellipse', [x, y, rx, ry, rotation, a0, a1, ccw], [[x, y]]);
  }

  rect(x, y, w, h) {
    this.#segment('rect', [x, y, w, h], [[x, y], [x + w, y], [x + w, y + h], [x, y + h]]);
  }

  // ---- painting
  #op(kind, extra = {}) {
    this.calls.push([kind]);
    const { matrix, ...style } = this.state;
    const op = { kind, index: this.ops.length, path: [...this.path], matrix, ...style, ...extra };
    this.ops.push(op);
    return op;
  }

  fill(rule = 'nonzero') {
    this.#op('fill', { rule });
  }

  stroke() {
    this.#op('stroke');
  }

  clip(rule = 'nonzero') {
    this.#op('clip', { rule });
    this.state.clipDepth++;
  }

  fillRect(x, y, w, h) {
    this.beginPath();
    this.rect(x, y, w, h);
    this.#op('fill', { rule: 'nonzero' });
  }

  strokeRect(x, y, w, h) {
    this.beginPath();
    this.rect(x, y, w, h);
    this.#op('stroke');
  }

  clearRect(x, y, w, h) {
    this.calls.push(['clearRect', x, y, w, h]);
  }

  // Text ops carry the text and its anchor point in canvas coordinates.
  fillText(text, x, y) {
    this.#op('fillText', { text: String(text), at: this.#point(x, y) });
  }

  strokeText(text, x, y) {
    this.#op('strokeText', { text: String(text), at: this.#point(x, y) });
  }

  // No font metrics here: half an em per character is enough for layout arithmetic.
  measureText(text) {
    const size = parseFloat(/(\d+(?:\.\d+)?)px/.exec(this.state.font)?.[1] ?? '10');
    return { width: String(text).length * size * 0.5 };
  }

  // ---- queries for tests
  paints() {
    return this.ops.filter((op) => op.kind !== 'clip');
  }

  fills(color) {
    return this.ops.filter((op) => op.kind === 'fill' && (color === undefined || op.fillStyle === color));
  }

  texts() {
    return this.ops.filter((op) => op.kind === 'fillText' || op.kind === 'strokeText');
  }

  strokes(color) {
    return this.ops.filter((op) => op.kind === 'stroke' && (color === undefined || op.strokeStyle === color));
  }

  // The colour an op paints with.
  static colorOf(op) {
    return op.kind === 'fill' || op.kind === 'fillText' ? op.fillStyle : op.strokeStyle;
  }
}

// Style properties behave like the canvas's: values the standard rejects are ignored.
const ACCEPT = {
  globalAlpha: (v) => Number.isFinite(v) && v >= 0 && v <= 1,
  lineWidth: (v) => Number.isFinite(v) && v > 0,
  miterLimit: (v) => Number.isFinite(v) && v > 0,
  shadowBlur: (v) => Number.isFinite(v) && v >= 0,
  shadowOffsetX: Number.isFinite,
  shadowOffsetY: Number.isFinite,
  lineCap: (v) => ['butt', 'round', 'square'].includes(v),
  lineJoin: (v) => ['miter', 'round', 'bevel'].includes(v),
  textAlign: (v) => ['start', 'end', 'left', 'right', 'center'].includes(v),
  textBaseline: (v) => ['top', 'hanging', 'middle', 'alphabetic', 'ideographic', 'bottom'].includes(v),
};

for (const name of Object.keys(STYLE_DEFAULTS)) {
  Object.defineProperty(RecordingContext.prototype, name, {
    get() {
      return this.state[name];
    },
    set(value) {
      this.calls.push([`set ${name}`, value]);
      if (ACCEPT[name] && !ACCEPT[name](value)) return;
      this.state[name] = value;
    },
  });
}

// Every vertex an op's path names (moveTo/lineTo targets, curve control and end points,
// rectangle corners, arc centres), in canvas coordinates.
export function pointsOf(op) {
  return op.path.flatMap((seg) => seg.pts);
}
