// Renderer: every prop drawer's paths against the design's drawer tables, in the prop's local frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { RecordingContext } from './recording-context.js';
import * as cursor from '../../web/cursor.js';

// ---- the recorded side: one line per paint, its paths in local coordinates (the drawer's own arguments)
const num = (v) => String(Math.round(v * 1e4) / 1e4 + 0);
const pt = (x, y) => `${num(x)},${num(y)}`;

function recordedPath(op) {
  const out = [];
  op.path.forEach((seg, i) => {
    const [a, b, c, d] = seg.args;
    switch (seg.op) {
      case 'moveTo':
        // A circle starts its own subpath at its rightmost point.
        if (op.path[i + 1]?.op === 'arc') return;
        out.push(`M ${pt(a, b)}`);
        break;
      case 'lineTo':
        out.push(`L ${pt(a, b)}`);
        break;
      case 'quadraticCurveTo':
        out.push(`Q ${pt(a, b)} ${pt(c, d)}`);
        break;
      case 'closePath':
        out.push('Z');
        break;
      case 'rect':
        out.push(`R x ${num(a)} ${num(a + c)} y ${num(b)} ${num(b + d)}`);
        break;
      case 'arc':
        out.push(seg.args[3] === 0 && Math.abs(seg.args[4] - 2 * Math.PI) < 1e-12 ? `O ${pt(a, b)} r ${num(c)}` : `arc ${seg.args}`);
        break;
      default:
        out.push(`${seg.op} ${seg.args}`);
    }
  });
  return out.join(' ');
}

function recordedPaint(op) {
  const join = op.lineJoin === 'miter' ? '' : ` join ${op.lineJoin}`;
  const paint = op.kind === 'fill' ? `fill ${op.fillStyle}` : `stroke ${num(op.lineWidth)} ${op.strokeStyle}${join}`;
  return `${paint}: ${recordedPath(op)}`;
}

function record(draw) {
  const ctx = new RecordingContext();
  draw(ctx);
  assert.equal(ctx.depth, 0, 'the drawer restores the state it saved');
  return ctx.paints().map(recordedPaint);
}

// ---- the design side: the drawer tables' notation
const rect = (x0, x1, y0, y1) => `R x ${num(x0)} ${num(x1)} y ${num(y0)} ${num(y1)}`;
const points = (list, closed) => list.map(([x, y], i) => `${i ? 'L' : 'M'} ${pt(x, y)}`).join(' ') + (closed ? ' Z' : '');
const poly = (...list) => points(list, true);
const line = (...list) => points(list, false);
const lines = (...segments) => segments.map(([x0, y0, x1, y1]) => line([x0, y0], [x1, y1])).join(' ');
const circle = (x, y, r) => `O ${pt(x, y)} r ${num(r)}`;
const from = (x, y) => `M ${pt(x, y)}`;
const to = (x, y) => `L ${pt(x, y)}`;
const curve = (cx, cy, x, y) => `Q ${pt(cx, cy)} ${pt(x, y)}`;
const close = 'Z';
const shape = (...parts) => parts.join(' ');

const fill = (colour, path) => [`fill ${colour}: ${path}`];
const strokeOf = (width, colour, path, join = '') => [`stroke ${num(width)} ${colour}${join ? ` join ${join}` : ''}: ${path}`];
const filledOutlined = (colour, width, outline, path) => [...fill(colour, path), ...strokeOf(width, outline, path)];

const at = (ys, x0, x1) => lines(...ys.map((y) => [x0, y, x1, y]));

function steam(now) {
  const s = now / 1000;
  return [0, 1].flatMap((i) => {
    const lift = 0.85 * s + 0.5 * i;
    const rise = lift - Math.floor(lift);
    const sway = 0.95 * Math.sin(1.7 * s + Math.PI * i);
    const bx = -0.6 + 1.3 * i;
    const top = -4.2 - 4.8 * rise;
    return strokeOf(0.45, '#dcdce2', shape(from(bx, -4.2), curve(bx + sway, top + 2.4, bx - 0.6 * sway, top)));
  });
}

const fanWedges = () => {
  const angle = (i) => -Math.PI / 2 - 0.36 * Math.PI + (0.72 * Math.PI * i) / 6;
  return [0, 1, 2, 3, 4, 5].flatMap((i) => {
    const [a0, a1] = [angle(i), angle(i + 1)];
    return filledOutlined(i % 2 === 0 ? '#ffc878' : '#ffd9a0', 0.3, '#c99450', poly([0, 0], [5 * Math.cos(a0), 5 * Math.sin(a0)], [5 * Math.cos(a1), 5 * Math.sin(a1)]));
  });
};

const NOW = 700;
const TOP = 20 - 3 * 0.4;

// Each drawer called at the local origin, and the design's steps for it.
const DRAWERS = [
  ['toothbrush', (ctx) => cursor.drawToothbrush(ctx, 0, 0), [
    ...filledOutlined('#3a8afc', 0.3, '#2566c8', rect(-1.9, 0.4, 0.2, 1.2)),
    ...strokeOf(1.2, '#2f6fe0', line([0.4, 0.7], [5.2, 1.0])),
    ...strokeOf(0.42, '#ffffff', lines(...[-1.7, -1.22, -0.74, -0.26, 0.22].map((x) => [x, 1.2, x, 2.2]))),
    ...fill('rgba(255,255,255,0.92)', shape(circle(-1.2, 2.3, 0.5), circle(0.3, 2.4, 0.4))),
  ]],
  ['controller', (ctx) => cursor.drawController(ctx, 0, 0), [
    ...filledOutlined('#1a1b28', 0.5, '#2e2f42', shape(from(-6, 1), curve(-6, 3.5, -3.5, 3.5), to(3.5, 3.5),
      curve(6, 3.5, 6, 1), to(6, -1.8), curve(4.5, -3.5, 0, -3.5), curve(-4.5, -3.5, -6, -1.8), close)),
    ...fill('#383850', shape(rect(-4.8, -2.4, -0.9, -0.3), rect(-4.1, -3.5, -1.7, 0.5))),
    ...fill('#ff4070', circle(3.2, -1.6, 0.65)),
    ...fill('#ffcc00', circle(4.5, 0, 0.65)),
    ...fill('#44aaff', circle(2, 0, 0.65)),
    ...fill('#55dd88', circle(3.2, 1.4, 0.65)),
  ]],
  ['popcorn', (ctx) => cursor.drawPopcornBucket(ctx, 0, 0), [
    ...fill('#cc2222', poly([-2.8, 0], [-2.1, -6], [2.1, -6], [2.8, 0])),
    ...strokeOf(0.65, '#fff', lines([-0.5, 0, -0.4, -6], [0.9, 0, 0.9, -6])),
    ...fill('#f5df5a', shape(circle(-2, -7.3, 1), circle(-0.7, -7.9, 1.1), circle(0.7, -7.6, 1), circle(1.9, -7.1, 0.95), circle(0.1, -6.7, 0.85))),
  ]],
  ['basket', (ctx) => cursor.drawBasket(ctx, 0, 0), [
    ...strokeOf(0.6, '#7a6020', shape(from(-2.6, 3.2), curve(0, -0.4, 2.6, 3.2))),
    ...filledOutlined('#caa85e', 0.6, '#8b7025', poly([-3.6, 3.2], [3.6, 3.2], [2.9, 7.8], [-2.9, 7.8])),
    ...strokeOf(0.85, '#8b7025', line([-3.9, 3.2], [3.9, 3.2])),
    ...strokeOf(0.32, '#9c7c3a', lines([-3.3, 5.0, 3.3, 5.0], [-3.1, 6.5, 3.1, 6.5], [-2, 3.2, -1.6, 7.8], [0, 3.2, 0, 7.8], [2, 3.2, 1.6, 7.8])),
  ]],
  ['wallet', (ctx) => cursor.drawWallet(ctx, 0, 0), [
    ...filledOutlined('#7b4f28', 0.5, '#5a3518', rect(-3.5, 3.5, -2, 2)),
    ...strokeOf(0.35, '#5a3518', line([-3.5, 0], [3.5, 0])),
    ...fill('#d4a84a', rect(-0.5, 2.0, -1.6, -0.4)),
  ]],
  ['briefcase', (ctx) => cursor.drawBriefcase(ctx, 0, 0), [
    ...filledOutlined('#6b4520', 0.6, '#4a2e10', rect(-3.8, 3.8, -2.5, 2.5)),
    ...fill('#c8a050', rect(-0.7, 0.7, -0.5, 0.5)),
    ...strokeOf(0.8, '#4a2e10', shape(from(-2, -2.5), curve(-2, -4.5, 0, -4.5), curve(2, -4.5, 2, -2.5))),
  ]],
  ['envelope', (ctx) => cursor.drawEnvelope(ctx, 0, 0), [
    ...filledOutlined('#f8f8f4', 0.5, '#aaa', rect(-3.8, 3.8, -2.5, 2.5)),
    ...strokeOf(0.5, '#aaa', line([-3.8, -2.5], [0, -0.2], [3.8, -2.5])),
    ...strokeOf(0.5, '#aaa', line([-3.8, 2.5], [0, 0.5], [3.8, 2.5])),
  ]],
  ['newspaper', (ctx) => cursor.drawNewspaper(ctx, 0, 0), [
    ...filledOutlined('#e8e6e0', 0.4, '#aaa', shape(from(-9, 0.5), to(-9, 7), to(9, 7), to(9, 0.5), curve(7, -3, 0, -3.5), curve(-7, -3, -9, 0.5), close)),
    ...strokeOf(0.5, '#c0bdb8', line([0, -3.5], [0, 7])),
    ...fill('#cfccc4', rect(-7.8, 7.8, -2.6, -1.5)),
    ...strokeOf(0.35, '#b0b0a8', shape(at([0.6, 1.8, 3.0, 4.2, 5.4], -7.8, -0.6), at([0.6, 1.8, 3.0, 4.2, 5.4], 0.6, 7.8))),
  ]],
  ['cloth', (ctx) => cursor.drawCloth(ctx, 0, 0), [
    ...filledOutlined('#eef2f7', 0.3, '#c2cdd9', shape(from(-2.6, -1.1), curve(-1, -2.1, 0.6, -1.3), curve(2.6, -0.7, 2.9, 1.0),
      curve(1.1, 2.3, -1, 1.7), curve(-2.9, 1.1, -2.6, -1.1), close)),
    ...strokeOf(0.3, '#c2cdd9', lines([-1.6, -0.5, 1.9, 0.3], [-1.9, 0.7, 1.5, 1.3])),
  ]],
  ['blanket', (ctx) => cursor.drawBlanket(ctx, 0.4), [
    ...filledOutlined('#c0392b', 0.5, '#8e2820', shape(from(-4, TOP + 1), curve(6.5, TOP - 1.5, 17, TOP + 1), to(18, 31), to(-5, 31), close)),
    ...strokeOf(0.7, '#f0cfca', shape(from(-3.5, TOP + 0.4), curve(6.5, TOP - 2.0, 16.5, TOP + 0.4))),
    ...strokeOf(0.4, '#a83025', lines([2, TOP + 2, 3, 30], [9, TOP + 1.5, 10.5, 30])),
  ]],
  ['compass', (ctx) => cursor.drawCompass(ctx, 0, 0, 0), [
    ...filledOutlined('#e8e0d0', 0.7, '#888', circle(0, 0, 4.6)),
    ...strokeOf(0.3, '#ccc', lines(...[0, 1, 2, 3, 4, 5, 6, 7].map((k) => [0, 0, 4.2 * Math.cos((k * Math.PI) / 4), 4.2 * Math.sin((k * Math.PI) / 4)]))),
    ...fill('#e03020', poly([0, -3.404], [-0.75, 0.7], [0.75, 0.7])),
    ...fill('#f4f4f4', poly([0, 3.404], [-0.75, -0.7], [0.75, -0.7])),
    ...fill('#555', circle(0, 0, 0.55)),
  ]],
  ['clipboard', (ctx) => cursor.drawClipboard(ctx, 0, 0), [
    ...filledOutlined('#d4b88a', 0.5, '#a88050', rect(-2.5, 2.5, -4.5, 2.5)),
    ...fill('#888', rect(-1.2, 1.2, -5.5, -4.0)),
    ...strokeOf(0.3, '#a0806a', at([-3, -2, -1, 0, 1], -1.8, 1.8)),
  ]],
  ['camera', (ctx) => cursor.drawCamera(ctx, 0, 0, 0.41), [
    ...filledOutlined('#2a2d3a', 0.5, '#15171e', rect(-5, 5, -3.2, 3.4)),
    ...fill('#23252f', rect(-2.2, 2.2, -4.5, -3.0)),
    ...filledOutlined('#3a3f4d', 0.45, '#555b6a', circle(0, 0.4, 2.9)),
    ...fill('#16203a', circle(0, 0.4, 2.2)),
    ...fill('#0a1020', circle(0, 0.4, 1.2)),
    ...fill('rgba(255,255,255,0.75)', circle(-0.8, -0.4, 0.55)),
    ...fill('#ffffff', rect(-4.3, -2.6, -2.6, -1.3)),
    ...fill('#cc4455', rect(3.0, 4.4, -4.4, -3.2)),
  ]],
  ['coffee cup', (ctx) => cursor.drawCoffeeCup(ctx, 0, 0, 0.3, NOW), [
    ...filledOutlined('#f5efe8', 0.5, '#c8a890', poly([-2, 0], [-1.7, -4], [1.7, -4], [2, 0])),
    ...fill('#7b4520', rect(-1.5, 1.5, -5.0, -3.8)),
    ...strokeOf(0.7, '#c8a890', shape(from(2, -2.5), curve(4, -2.5, 4, -1), curve(4, 0.5, 2, 0.5))),
    ...steam(NOW),
  ]],
  ['pen', (ctx) => cursor.drawPen(ctx, 0, 0, 0.1), [
    ...strokeOf(1.1, '#2244cc', line([0, 0], [0, -5.5])),
    ...strokeOf(0.5, '#111', line([0, 0], [0, 1])),
  ]],
  ['menu card', (ctx) => cursor.drawCard(ctx, 0, 0), [
    ...filledOutlined('#fbfbfd', 0.5, '#b9bdc9', rect(0, 6.5, -4, 4)),
    ...strokeOf(0.4, '#cbd0db', at([-2.6, -1.4, -0.2, 1, 2.2], 0.9, 5.6)),
  ]],
  ['paper', (ctx) => cursor.drawPaper(ctx, 0, 0), [
    ...filledOutlined('#fafaf6', 0.4, '#bbb', rect(-2.6, 2.6, -3.4, 3.4)),
    ...strokeOf(0.3, '#cfcfc8', at([-2, -1, 0, 1, 2], -1.9, 1.9)),
  ]],
  ['highlighter', (ctx) => cursor.drawHighlighter(ctx, 0, 0), [
    ...fill('#ffe44d', rect(-1.1, 1.1, -4, 1)),
    ...fill('#e8b800', poly([-1.1, 1], [1.1, 1], [0, 2.6])),
  ]],
  ['box', (ctx) => cursor.drawBox(ctx, 0, 0), [
    ...filledOutlined('#c79a5e', 0.6, '#9c7639', rect(-5.5, 5.5, -1, 6)),
    ...strokeOf(0.6, '#9c7639', line([-5.5, 1.5], [5.5, 1.5])),
    ...strokeOf(0.6, '#9c7639', line([0, -1], [0, 1.5])),
    ...strokeOf(1, '#b98c4f', line([-1.4, -1], [1.4, -1])),
  ]],
  ['watch', (ctx) => cursor.drawWatch(ctx, 0, 0), [
    ...filledOutlined('#2a2d3a', 0.4, '#5a5e70', circle(0, 0, 1.7)),
    ...strokeOf(0.35, '#cfe', lines([0, 0, 0, -1], [0, 0, 0.8, 0.3])),
  ]],
  ['calculator', (ctx) => cursor.drawCalculator(ctx, 0, 0), [
    ...filledOutlined('#3a3d48', 0.5, '#23252e', rect(-3.4, 3.4, -4.6, 4.6)),
    ...filledOutlined('#bfe6a6', 0.3, '#1c1e24', rect(-2.5, 2.5, -3.9, -1.9)),
    ...fill('#2b2e38', poly([2.5, -3.6], [2.0, -2.2], [2.5, -2.2])),
    ...fill('#d9dce4', shape(...[-1.1, 0.65, 2.4].flatMap((top) => [-2.5, -0.75, 1.0].map((left) => rect(left, left + 1.25, top, top + 1.25))))),
    ...fill('#ff9f43', rect(2.05, 3.3, -1.1, 1.9)),
  ]],
  ['fan', (ctx) => cursor.drawFan(ctx, 0, 0), [...fanWedges(), ...fill('#8a5a2a', circle(0, 0, 0.7))]],
  ['lightning', (ctx) => cursor.drawLightning(ctx, 0, 0), [
    ...fill('#ffd23a', poly([0.8, -5], [-1.7, 0.4], [0.2, 0.4], [-1.1, 5], [2.6, -1.1], [0.6, -1.1])),
    ...strokeOf(0.4, '#e0a200', poly([0.8, -5], [-1.7, 0.4], [0.2, 0.4], [-1.1, 5], [2.6, -1.1], [0.6, -1.1]), 'round'),
  ]],
];

test('each prop drawer paints the shapes of its design table, step by step', async (t) => {
  for (const [name, draw, expected] of DRAWERS) {
    await t.test(name, () => assert.deepEqual(record(draw), expected));
  }
});

test('every prop drawer of the pose table is checked above', () => {
  const checked = new Set(DRAWERS.map(([, draw]) => /cursor\.(draw\w+)/.exec(String(draw))[1]));
  const named = new Set(Object.keys(cursor).filter((k) => /^draw/.test(k) && String(cursor[k]).includes('inFrame')));
  for (const drawer of named) assert.ok(checked.has(drawer), `${drawer} has a row`);
  assert.ok(checked.has('drawBlanket'));
});
