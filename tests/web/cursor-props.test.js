// Renderer: the props held in the hands, their anchors, steps and moving parts.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { RecordingContext, pointsOf } from './recording-context.js';
import { drawn, near, nearPoint, rotated, plus, resetAppearance, modelRecord } from './cursor-fixture.js';
import { COL, getHandTargets, POSE_TARGETS, PROP_DRAWERS } from '../../web/cursor.js';

beforeEach(resetAppearance);

// The ops a prop paints: everything after the right hand's dot rim.
function propOps(ctx) {
  const rightHand = ctx.fills(COL.hand)[1];
  return ctx.ops.filter((op) => op.kind !== 'clip' && op.index > rightHand.index + 1);
}

// One token per paint: F or S, the colour, a stroke's width, and ×n for n subpaths.
function subpaths(op) {
  return op.path.filter((s, i) =>
    s.op === 'moveTo' || s.op === 'rect' || ((s.op === 'arc' || s.op === 'ellipse') && op.path[i - 1]?.op !== 'moveTo'),
  ).length;
}
function paintTokens(ops) {
  return ops.map((op) => {
    const n = subpaths(op);
    const paint = op.kind === 'fill' ? `F${op.fillStyle}` : `S${op.strokeStyle}/${op.lineWidth}`;
    return n > 1 ? `${paint}×${n}` : paint;
  }).join(' ');
}

const HAND = 'F#d4d8e2 S#16181d/0.4';
const PAPER = 'F#fafaf6 S#bbb/0.4 S#cfcfc8/0.3×5';
const FAN_PAIR = 'F#ffc878 S#c99450/0.3 F#ffd9a0 S#c99450/0.3';

// Each prop's steps in order, as the design lists them.
const PROP_STEPS = {
  toothbrush: `F#7a2230 F#ffffff S#c2c6d0/0.3×6 F#3a8afc S#2566c8/0.3 S#2f6fe0/1.2 S#ffffff/0.42×5 Frgba(255,255,255,0.92)×2 ${HAND}`,
  controller: 'F#1a1b28 S#2e2f42/0.5 F#383850×2 F#ff4070 F#ffcc00 F#44aaff F#55dd88',
  popcorn: 'F#cc2222 S#fff/0.65×2 F#f5df5a×5',
  basket: 'S#7a6020/0.6 F#caa85e S#8b7025/0.6 S#8b7025/0.85 S#9c7c3a/0.32×5',
  wallet: 'F#7b4f28 S#5a3518/0.5 S#5a3518/0.35 F#d4a84a',
  briefcase: 'F#6b4520 S#4a2e10/0.6 F#c8a050 S#4a2e10/0.8',
  envelope: 'F#f8f8f4 S#aaa/0.5 S#aaa/0.5 S#aaa/0.5',
  newspaper: 'F#e8e6e0 S#aaa/0.4 S#c0bdb8/0.5 F#cfccc4 S#b0b0a8/0.35×10',
  compass: 'F#e8e0d0 S#888/0.7 S#ccc/0.3×8 F#e03020 F#f4f4f4 F#555',
  clipboard: 'F#d4b88a S#a88050/0.5 F#888 S#a0806a/0.3×5',
  camera: 'F#2a2d3a S#15171e/0.5 F#23252f F#3a3f4d S#555b6a/0.45 F#16203a F#0a1020 Frgba(255,255,255,0.75) F#ffe98a F#cc4455',
  'coffee-pen': 'F#f5efe8 S#c8a890/0.5 F#7b4520 S#c8a890/0.7 S#dcdce2/0.45 S#dcdce2/0.45 S#2244cc/1.1 S#111/0.5',
  calculator: 'F#3a3d48 S#23252e/0.5 F#bfe6a6 S#1c1e24/0.3 F#2b2e38 F#d9dce4×9 F#ff9f43',
  pen: 'S#2244cc/1.1 S#111/0.5',
  'menu-card': 'F#fbfbfd S#b9bdc9/0.5 S#cbd0db/0.4×5',
  'paper-grab': PAPER,
  'paper-slap': PAPER,
  'print-present': PAPER,
  highlighter: 'F#ffe44d F#e8b800',
  'box-carry': 'F#c79a5e S#9c7639/0.6 S#9c7639/0.6 S#9c7639/0.6 S#b98c4f/1',
  'watch-tap': 'F#2a2d3a S#5a5e70/0.4 S#cfe/0.35×2',
  fan: `${FAN_PAIR} ${FAN_PAIR} ${FAN_PAIR} F#8a5a2a`,
  wipe: 'F#eef2f7 S#c2cdd9/0.3 S#c2cdd9/0.3×2',
  lightning: 'F#ffd23a S#e0a200/0.4',
  blanket: 'F#c0392b S#8e2820/0.5 S#f0cfca/0.7 S#a83025/0.4×2',
};

const LOOK = { handsOut: 1, propPhase: 0.3, propAnim: 0.4, screenshotFlash: 0.2 };

test('each pose draws its own prop, step by step, and the others draw none', () => {
  for (const prop of POSE_TARGETS.keys()) {
    const ctx = drawn({ ...LOOK, prop }, { now: 500 });
    assert.equal(paintTokens(propOps(ctx)), PROP_STEPS[prop] ?? '', prop);
  }
});

// Where each prop's first painted point lands: its anchor plus the first local point,
// turned by the prop's own rotation. L, R and M are the drawn hands and their midpoint.
const ANCHORS = [
  ['toothbrush', ({ R }) => R, [-1.9, 0.2], 0, 3],
  ['controller', ({ M }) => M, [-6, 1], 0],
  ['popcorn', ({ L }) => plus(L, [0, -2.5]), [-2.8, 0], 0],
  ['basket', ({ L }) => L, [-2.6, 3.2], 0],
  ['wallet', ({ M }) => M, [-3.5, -2], 0],
  ['briefcase', ({ R }) => R, [-3.8, -2.5], 0],
  ['envelope', ({ L }) => L, [-3.8, -2.5], 0],
  ['newspaper', ({ M }) => M, [-9, 0.5], 0],
  ['compass', ({ R }) => R, [4.6, 0], 0],
  ['clipboard', ({ R }) => R, [-2.5, -4.5], 0],
  ['camera', ({ M }) => plus(M, [0, -0.5]), [-5, -3.2], 0],
  ['coffee-pen', ({ L }) => L, [-2, 0], 0.55 * Math.sin(Math.PI * LOOK.propAnim)],
  ['coffee-pen', ({ R }) => R, [0, 0], -0.35, 6],
  ['calculator', ({ L }) => plus(L, [4.5, -1]), [-3.4, -4.6], 0],
  ['pen', ({ R }) => R, [0, 0], -0.35 + 0.3 * Math.sin(8 * Math.PI * LOOK.propPhase)],
  ['menu-card', ({ R }) => R, [0, -4], 0],
  ['paper-grab', ({ R }) => R, [-2.6, -3.4], 0],
  ['paper-slap', ({ R }) => R, [-2.6, -3.4], 0],
  ['print-present', ({ R }) => R, [-2.6, -3.4], 0],
  ['highlighter', ({ R }) => R, [-1.1, -4], 0.5],
  ['box-carry', ({ L, R, M }) => [M[0], Math.min(L[1], R[1]) - 0.5], [-5.5, -1], 0],
  ['watch-tap', ({ L }) => L, [1.7, 0], 0],
  ['fan', ({ R }) => R, [0, 0], -0.3],
  ['wipe', ({ R }) => R, [-2.6, -1.1], 0],
  ['lightning', ({ R }) => R, [0.8, -5], 0],
];

test('each prop is anchored at its hand, midpoint or offset, and turned by its own angle', () => {
  // Lagging, half-extended arms, so an anchor on the hand's target rather than its drawn place shows.
  const look = { ...LOOK, handsOut: 0.7, handDX: 2, handDY: -1.5 };
  for (const [prop, anchorOf, local, angle, opIndex = 0] of ANCHORS) {
    const ctx = drawn({ ...look, prop }, { now: 500 });
    const [lh, rh] = ctx.fills(COL.hand).map((op) => op.path.find((s) => s.op === 'arc').pts[0]);
    const anchor = anchorOf({ L: lh, R: rh, M: [(lh[0] + rh[0]) / 2, (lh[1] + rh[1]) / 2] });
    const op = propOps(ctx)[opIndex];
    nearPoint(pointsOf(op)[0], plus(anchor, rotated(local, angle)), `${prop} op ${opIndex}`);
    // The local frame's turn shows in the op's transform.
    near(Math.atan2(op.matrix[1], op.matrix[0]), angle, `${prop} turn`);
  }
});

test('props cover the arms and hands, drawn only once both arms are out', () => {
  const ctx = drawn({ ...LOOK, prop: 'basket' });
  const arms = ctx.strokes(COL.arm);
  const props = propOps(ctx);
  assert.ok(props[0].index > arms[1].index);
  assert.ok(props.every((op) => op.globalAlpha === 1));
});

test('toothbrush: teeth fixed in place, brush at the scrubbing hand, the hand drawn again on top', () => {
  for (const propPhase of [0, 0.125]) {
    const ctx = drawn({ prop: 'toothbrush', handsOut: 1, propPhase });
    const [, right] = ctx.fills(COL.hand);
    const rx = 6.7 + 2 * Math.sin(4 * Math.PI * propPhase);
    nearPoint(right.path[1].pts[0], [rx, 15.2], 'scrubbing hand');
    const [interior, row, gaps] = propOps(ctx);
    assert.deepEqual(pointsOf(interior), [[3.3, 15], [6.7, 14.1], [10.1, 15], [10.1, 18.1], [6.7, 19.1], [3.3, 18.1]]);
    assert.deepEqual(row.path[0].args.map((v) => +v.toFixed(6)), [3.6, 15.2, 6.2, 2.2]);
    const gapXs = gaps.path.filter((s) => s.op === 'moveTo').map((s) => +s.args[0].toFixed(4));
    assert.deepEqual(gapXs, [4.6333, 5.6667, 6.7, 7.7333, 8.7667]);
    const lastDot = ctx.fills(COL.hand).at(-1);
    nearPoint(lastDot.path[1].pts[0], [rx, 15.2], 'hand again in front of the handle');
    assert.equal(lastDot.index, ctx.ops.length - 2);
  }
});

test('coffee cup: upright at rest, tilted 0.55 at mid-sip; a missing progress counts as 0', () => {
  const cupAt = (look) => {
    const ctx = drawn({ prop: 'coffee-pen', handsOut: 1, ...look });
    const cup = ctx.fills('#f5efe8')[0];
    return { rim: pointsOf(cup)[3], turn: Math.atan2(cup.matrix[1], cup.matrix[0]), left: ctx.fills(COL.hand)[0] };
  };
  const upright = cupAt({ propAnim: 0 });
  const hand = upright.left.path[1].pts[0];
  nearPoint(hand, [-8, 20], 'left hand away from the mouth');
  nearPoint(upright.rim, plus(hand, [2, 0]), 'upright');
  near(cupAt({ propAnim: 0.5 }).turn, 0.55, 'mid-sip');
  near(cupAt({ propAnim: undefined }).turn, 0, 'missing progress');
});

test('coffee steam: two wisps half a cycle apart that fade in and out over each climb', () => {
  const wisps = (now) => drawn({ prop: 'coffee-pen', handsOut: 1 }, { now }).strokes('#dcdce2');
  const [w0, w1] = wisps(0);
  near(w0.globalAlpha, 0, 'a wisp starting its climb is invisible');
  near(w1.globalAlpha, 0.6, 'the other is halfway and at full strength');
  const L = [-8, 20];
  assert.deepEqual(pointsOf(w0).map((p) => p.map((v) => +v.toFixed(6))), [plus(L, [-0.6, -4.2]), plus(L, [-0.6, -1.8]), plus(L, [-0.6, -4.2])]);
  nearPoint(pointsOf(w1)[2], plus(L, [0.7, -4.2 - 4.8 * 0.5]), 'wisp 1 top');
  // Just before the end of a climb the wisp has faded out again.
  near(wisps(((1 - 1e-6) / 0.85) * 1000)[0].globalAlpha, 0, 'end of climb', 1e-4);
  // Sway: opposite directions, 0.95 × sin(1.7 s).
  const s = 0.5;
  const [a, b] = wisps(s * 1000);
  near(pointsOf(a)[1][0] - (L[0] - 0.6), 0.95 * Math.sin(1.7 * s), 'wisp 0 sway');
  near(pointsOf(b)[1][0] - (L[0] + 0.7), 0.95 * Math.sin(1.7 * s + Math.PI), 'wisp 1 sway');
});

test('camera flash window is white above 0.4 and pale yellow at or below it', () => {
  for (const [flash, color] of [[0.41, '#ffffff'], [0.4, '#ffe98a'], [1, '#ffffff'], [0, '#ffe98a']]) {
    const ops = propOps(drawn({ prop: 'camera', handsOut: 1, screenshotFlash: flash }));
    assert.equal(ops[8].fillStyle, color, `flash ${flash}`);
    // Camera hands at (−2, 19) and (12, 17): the midpoint is (5, 18), the camera half a unit up.
    nearPoint(pointsOf(ops[8])[0], [5 - 4.3, 18 - 0.5 - 2.6], 'flash window corner');
  }
});

test('blanket: drawn in design space, its top edge rising 3 units with the progress', () => {
  for (const [propAnim, top] of [[0, 21], [1, 18], [undefined, 21]]) {
    const ctx = drawn({ prop: 'blanket', handsOut: 1, handDX: 5, propAnim });
    const body = ctx.fills('#c0392b')[0];
    const pts = pointsOf(body);
    nearPoint(pts[0], [-4, top], `left end at ${propAnim}`);
    nearPoint(pts[2], [17, top], `right end at ${propAnim}`);
    assert.deepEqual(pts.slice(3), [[18, 31], [-5, 31]], 'bottom edge');
  }
});

test('box: centred between the hands at the higher hand, half a unit up', () => {
  const ctx = new RecordingContext();
  PROP_DRAWERS.get('box-carry')(ctx, { x: -6, y: 22 }, { x: 20, y: 20 }, { x: 7, y: 21 }, modelRecord(), 0);
  nearPoint(pointsOf(ctx.fills('#c79a5e')[0])[0], [7 - 5.5, 19.5 - 1], 'box corner');
});

test('compass needle swings 0.6 × sin(0.0006 t); the hub does not turn', () => {
  const needle = (now) => {
    const ops = propOps(drawn({ prop: 'compass', handsOut: 1 }, { now }));
    return { north: ops[3], south: ops[4], hub: ops[5] };
  };
  const R = [22, 15];
  const up = needle(0);
  nearPoint(pointsOf(up.north)[0], plus(R, [0, -3.404]), 'north tip at t 0');
  nearPoint(pointsOf(up.south)[0], plus(R, [0, 3.404]), 'south tip at t 0');
  const swung = needle(Math.PI / 2 / 0.0006);
  nearPoint(pointsOf(swung.north)[0], plus(R, rotated([0, -3.404], 0.6)), 'north tip swung');
  near(Math.atan2(swung.hub.matrix[1], swung.hub.matrix[0]), 0, 'hub upright');
  assert.equal(swung.hub.path[1].args[2], 0.55);
  const rose = propOps(drawn({ prop: 'compass', handsOut: 1 }))[2];
  const ends = rose.path.filter((s) => s.op === 'lineTo').map((s) => Math.hypot(s.pts[0][0] - R[0], s.pts[0][1] - R[1]));
  ends.forEach((r) => near(r, 4.2, 'rose line length'));
});

test('hand fan: six wedges over 0.72π about straight up, then the rivet', () => {
  const ops = propOps(drawn({ prop: 'fan', handsOut: 1 }));
  const R = getHandTargets('fan', 0, 0, false);
  const wedges = ops.filter((op) => op.kind === 'fill' && op.fillStyle !== '#8a5a2a');
  const local = (p) => rotated([p[0] - R.rx, p[1] - R.ry], 0.3); // undo the fan's −0.3 turn
  nearPoint(local(pointsOf(wedges[0])[1]), [-4.524, -2.129], 'first wedge start', 1e-3);
  nearPoint(local(pointsOf(wedges[5])[2]), [4.524, -2.129], 'last wedge end', 1e-3);
  for (let i = 0; i < 5; i++) nearPoint(pointsOf(wedges[i])[2], pointsOf(wedges[i + 1])[1], `wedges ${i} and ${i + 1} meet`);
});

test('lightning bolt: the one outline with round joins', () => {
  const ctx = drawn({ prop: 'lightning', handsOut: 1 });
  const [bolt, outline] = propOps(ctx);
  const expected = [[0.8, -5], [-1.7, 0.4], [0.2, 0.4], [-1.1, 5], [2.6, -1.1], [0.6, -1.1]].map((p) => plus(p, [13, 5]));
  pointsOf(bolt).forEach((p, i) => nearPoint(p, expected[i], `bolt point ${i}`));
  assert.equal(outline.lineJoin, 'round');
  assert.ok(ctx.strokes().filter((op) => op !== outline).every((op) => op.lineJoin === 'miter'));
});

test('calculator keys: three rows of three, the equals column over the right one', () => {
  const ops = propOps(drawn({ prop: 'calculator', handsOut: 1, propPhase: 0 }));
  const origin = [-2 + 4.5, 23 - 1];
  const keys = ops.find((op) => op.fillStyle === '#d9dce4').path;
  assert.equal(keys.length, 9);
  let k = 0;
  for (const top of [-1.1, 0.65, 2.4]) {
    for (const left of [-2.5, -0.75, 1.0]) {
      nearPoint(keys[k].pts[0], plus(origin, [left, top]), `key ${k}`);
      nearPoint(keys[k].pts[2], plus(origin, [left + 1.25, top + 1.25]), `key ${k} far corner`);
      k++;
    }
  }
  const equals = ops.at(-1);
  nearPoint(pointsOf(equals)[0], plus(origin, [2.05, -1.1]), 'equals column');
  nearPoint(pointsOf(equals)[2], plus(origin, [3.3, 1.9]), 'equals column end');
});
