// Renderer: the two arms, their extension and lag, and the hand targets of the poses.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { RecordingContext, pointsOf } from './recording-context.js';
import { drawn, near, nearPoint, resetAppearance } from './cursor-fixture.js';
import { COL, getHandTargets, drawArm, L_ARM_ROOT, R_ARM_ROOT, POSE_TARGETS } from '../../web/cursor.js';

beforeEach(resetAppearance);

const armStrokes = (ctx) => ctx.strokes(COL.arm);
const handDots = (ctx) => ctx.fills(COL.hand);
const handAt = (op) => op.path.find((s) => s.op === 'arc').pts[0];
const hands = (ctx) => handDots(ctx).map(handAt);
const CAMERA_BODY = '#2a2d3a';

test('no pose, an empty pose or arms under 0.01 out draw no arms at all', () => {
  for (const look of [
    { prop: null, handsOut: 1 },
    { prop: '', handsOut: 1 },
    { prop: 'camera', handsOut: 0.009 },
    { prop: 'camera', handsOut: 0 },
  ]) {
    const ctx = drawn(look);
    assert.equal(armStrokes(ctx).length + handDots(ctx).length, 0, JSON.stringify(look));
    assert.equal(ctx.fills(CAMERA_BODY).length, 0);
  }
});

test('arms grow out of the shoulders with handsOut, fully opaque from a third out', () => {
  const target = getHandTargets('camera');
  const along = (root, tx, ty, out) => [root.x + (tx - root.x) * out, root.y + (ty - root.y) * out];
  const cases = [
    // handsOut, extension drawn, arm opacity, prop drawn
    [0.01, 0.01, 0.03, false],
    [0.3, 0.3, 0.9, false],
    [0.49, 0.49, 1, false],
    [0.5, 0.5, 1, true],
    [1.4, 1, 1, true],
  ];
  for (const [handsOut, out, opacity, withProp] of cases) {
    const ctx = drawn({ prop: 'camera', handsOut }, { fade: 0.5 });
    const [left, right] = hands(ctx);
    nearPoint(left, along(L_ARM_ROOT, target.lx, target.ly, out), `left hand at ${handsOut}`);
    nearPoint(right, along(R_ARM_ROOT, target.rx, target.ry, out), `right hand at ${handsOut}`);
    for (const op of [...armStrokes(ctx), ...handDots(ctx)]) near(op.globalAlpha, 0.5 * opacity, `opacity at ${handsOut}`);
    assert.equal(ctx.fills(CAMERA_BODY).length > 0, withProp, `prop at ${handsOut}`);
  }
});

test('the left arm is drawn first, as a bent stroke from its shoulder to a hand dot', () => {
  const ctx = drawn({ prop: 'rest', handsOut: 1 });
  const [left, right] = armStrokes(ctx);
  assert.ok(left.index < right.index);
  const [root, control, end] = pointsOf(left);
  nearPoint(root, [0.8, 17.5], 'left root');
  nearPoint(end, [-2, 19], 'rest puts the left hand by the cane top');
  // Middle of root→hand, moved left by 0.18 × drop and down by 0.12 × reach.
  nearPoint(control, [(0.8 - 2) / 2 - 0.18 * 1.5, (17.5 + 19) / 2 + 0.12 * -2.8], 'left bend');
  nearPoint(pointsOf(right)[0], [13.2, 15.2], 'right root');
  nearPoint(pointsOf(right)[1], [(13.2 + 15) / 2 - 0.18 * 2.8, (15.2 + 18) / 2 + 0.12 * 1.8], 'right bend');
  assert.deepEqual([left.lineWidth, left.lineCap], [1.65, 'round']);

  const dot = handDots(ctx)[0];
  assert.equal(dot.path.find((s) => s.op === 'arc').args[2], 1.35);
  const rim = ctx.strokes(COL.outline).find((op) => op.index === dot.index + 1);
  assert.equal(rim.lineWidth, 0.4, 'hand dot rim follows its fill');
  assert.ok(dot.index > left.index && dot.index < right.index, 'each hand right after its arm');
});

test('drawArm returns the drawn hand, or nothing and draws nothing under 0.01', () => {
  const ctx = new RecordingContext();
  assert.equal(drawArm(ctx, 0, 0, 10, 10, 0.0099), undefined);
  assert.equal(ctx.ops.length, 0);
  assert.deepEqual(drawArm(ctx, 0, 0, 10, 20, 0.5), { x: 5, y: 10 });
});

test('the lag offset moves both hands, scaled by the extension; the fidget lifts them', () => {
  const base = hands(drawn({ prop: 'rest', handsOut: 1 }));
  const shift = (look, expected) => {
    const moved = hands(drawn({ prop: 'rest', ...look }));
    const baseline = hands(drawn({ prop: 'rest', handsOut: look.handsOut }));
    moved.forEach((p, i) => nearPoint([p[0] - baseline[i][0], p[1] - baseline[i][1]], expected, JSON.stringify(look)));
  };
  shift({ handsOut: 1, handDX: 6 }, [6, 0]);
  shift({ handsOut: 0.5, handDX: 6 }, [3, 0]);
  shift({ handsOut: 1, handDY: -2 }, [0, -2]);
  shift({ handsOut: 1, propBob: 1 }, [0, -4.2]);
  shift({ handsOut: 1, propBob: 0.5, handDY: 1 }, [0, 1 - 2.1]);

  const record = { prop: 'rest', handsOut: 1, propBob: undefined };
  hands(drawn(record)).forEach((p, i) => nearPoint(p, base[i], 'a missing propBob counts as 0'));
});

test('"tuck" and every unknown name tuck the hands beside the shoulders, with no prop', () => {
  for (const prop of ['tuck', 'no-such-pose', 'constructor', 'toString', '__proto__', 'Camera']) {
    const ctx = drawn({ prop, handsOut: 1 });
    const [left, right] = hands(ctx);
    nearPoint(left, [-1.2, 19.5], `${prop} left`);
    nearPoint(right, [15.2, 17.2], `${prop} right`);
    assert.equal(ctx.ops.length, drawn({ prop: 'tuck', handsOut: 1 }).ops.length, `${prop} draws arms only`);
    assert.deepEqual(getHandTargets(prop, 0.3, 0.3, false), { lx: -1.2, ly: 19.5, rx: 15.2, ry: 17.2 });
  }
});

test('hand targets follow each pose\'s phase and progress', () => {
  const S = Math.sin;
  // pose, phase, progress, double click, expected [lx, ly, rx, ry]
  const cases = [
    ['rest', 0, 0, false, [-2, 19, 15, 18]],
    ['head-pat', 0, 0.25, true, [-3, 20, 6.5, 4.5]],
    ['head-pat', 0, 0.25, false, [-3, 20, 6.5, 9 - 4.5 * S(Math.PI / 4)]],
    ['head-pat', 0, 0.5, true, [-3, 20, 6.5, 9]],
    ['punch', 0, 0.5, false, [-3, 20, 30, 4]],
    ['punch', 0, 0.25, true, [-3, 20, 30, 4]],
    ['punch', 0, 0.5, true, [-3, 20, 14, 6]],
    ['cover-eyes', 0, 0, false, [2, 8, 8, 8]],
    ['cover-eyes', 0.06, 0, false, [2, 10.5, 8, 10.5]],
    ['cover-eyes', 0.2, 0, false, [2, 13, 8, 13]],
    ['cover-eyes', 0.375, 0, false, [2, 10.5, 8, 10.5]],
    ['cover-eyes', 0.5, 0, false, [2, 8, 8, 8]],
    ['drop-release', 0, 0.5, false, [-7, 28, 21, 28]],
    ['popcorn', 0.5, 0, false, [-3, 23, 6, 15]],
    ['popcorn', 1.3, 0, false, [-3, 23, 6, 22]],
    ['popcorn', -0.2, 0, false, [-3, 23, 6, 22]],
    ['toothbrush', 0.125, 0, false, [-4, 20, 8.7, 15.2]],
    ['calculator', 1 / 16, 0, false, [-2, 23, 12, 21.2]],
    ['clipboard', 1 / 12, 0, false, [-6, 22, 21, 15]],
    ['belly-thumbs', 0.125, 0, false, [4, 26.5, 17, 18]],
    ['blazer', 0.125, 0, false, [-6, 23, 7, 15]],
    ['pen', 1 / 16, 0, false, [-6, 23, 22.5, 15 + 1.5 * S((6 * Math.PI) / 16)]],
    ['coffee-pen', 0.7, 0.5, false, [6, 20, 17, 16]],
    ['confetti-throw', 0, 0.5, false, [-9, 5, 23, 5]],
    ['paper-slap', 0, 0.5, false, [-3, 20, 13, 24]],
    ['wave', 0, 0.125, false, [-4, 20, 22, 4]],
    ['highlighter', 0, 0.5, false, [-4, 20, 14, 16]],
    ['fist-pump', 0, 0.5, false, [-4, 22, 13, 0]],
    ['celebrate', 0, 1 / 12, false, [-11, 6, 25, 6]],
    ['blanket', 0, 1, false, [-4, 17, 16, 17]],
    ['clutch-chest', 0.25, 0, false, [-3, 20, 8, 15.2]],
    ['fan', 1 / 16, 0, false, [-4, 22, 14.5, 11]],
    ['wipe', 0.125, 0, false, [-4, 22, 9, 7]],
    ['watch-tap', 0.05, 0, false, [2, 18, 10.5, 17]],
    ['limp', 0, 0, false, [-3, 27, 16, 27]],
    ['box-carry', 0.4, 0.4, true, [-6, 22, 20, 22]],
  ];
  for (const [pose, phase, anim, dbl, expected] of cases) {
    const { lx, ly, rx, ry } = getHandTargets(pose, phase, anim, dbl);
    [lx, ly, rx, ry].forEach((v, i) => near(v, expected[i], `${pose} p=${phase} a=${anim} [${i}]`));
  }
  assert.deepEqual(getHandTargets('coffee-pen', 0, undefined, false).lx, -8, 'missing progress counts as 0');
});

test('the hands follow the pose of the frame itself, with no easing between poses', () => {
  drawn({ prop: 'awe-spread', handsOut: 1 });
  const [left, right] = hands(drawn({ prop: 'peace', handsOut: 1 }));
  nearPoint(left, [-4, 20], 'left');
  nearPoint(right, [16, 3], 'right');
});

// The design's pose table, row by row: p is the phase, a the progress, pulse sin(πa), and tap the
// one-or-two-pats rule of "head-pat" and "punch". Each row gives [lx, ly, rx, ry].
const sinPi = (k, v) => Math.sin(k * Math.PI * v);
const coverAt = (p) => (p < 0.12 ? p / 0.12 : p < 0.3 ? 1 : p < 0.45 ? 1 - (p - 0.3) / 0.15 : 0);
const POSE_TABLE = {
  toothbrush: (p) => [-4, 20, 6.7 + 2 * sinPi(4, p), 15.2],
  controller: () => [1.5, 22, 12.5, 22],
  popcorn: (p) => [-3, 23, 6, 22 - 7 * sinPi(1, Math.min(1, Math.max(0, p)))],
  basket: () => [-1, 20, 14, 17],
  wallet: () => [1, 21, 10, 21],
  briefcase: () => [-6, 22, 22, 22],
  scan: () => [-5, 6, 16, 23],
  envelope: () => [3, 16, 14, 17],
  newspaper: () => [-2, 19, 14, 19],
  'glasses-place': () => [-1.5, 11.5, 15.5, 10.5],
  compass: () => [-8, 22, 22, 15],
  clipboard: (p) => [-6, 22, 21, 17 - 2 * sinPi(6, p)],
  'belly-thumbs': (p) => [4, 25 + 1.5 * sinPi(4, p), 17, 18],
  'cover-eyes': (p) => [2, 8 + 5 * coverAt(p), 8, 8 + 5 * coverAt(p)],
  blazer: (p) => [-6, 23, 7, 12 + 3 * sinPi(4, p)],
  camera: () => [-2, 19, 12, 17],
  'coffee-pen': (p, a, pulse) => [-8 + 14 * pulse, 20, 17, 16],
  calculator: (p) => [-2, 23, 12, 23 - 1.8 * Math.abs(sinPi(8, p))],
  pen: (p) => [-6, 23, 20 + 2.5 * sinPi(8, p), 15 + 1.5 * sinPi(6, p)],
  'confetti-throw': (p, a, pulse) => [-9, 7 - 2 * pulse, 23, 7 - 2 * pulse],
  'head-pat': (p, a, pulse, tap) => [-3, 20, 6.5, 9 - 4.5 * tap],
  lightning: () => [-4, 20, 13, 5],
  punch: (p, a, pulse, tap) => [-3, 20, 14 + 16 * tap, 6 - 2 * tap],
  'menu-card': () => [-3, 20, 20, 6],
  'drop-release': (p, a, pulse) => [-4 - 3 * pulse, 24 + 4 * pulse, 18 + 3 * pulse, 24 + 4 * pulse],
  'paper-grab': () => [-3, 20, 9, 16],
  'paper-slap': (p, a, pulse) => [-3, 20, 13, 18 + 6 * pulse],
  wave: (p, a) => [-4, 20, 18 + 4 * sinPi(4, a), 4],
  highlighter: (p, a) => [-4, 20, 8 + 12 * a, 16],
  peace: () => [-4, 20, 16, 3],
  'print-present': () => [-2, 14, 15, 13],
  'fist-pump': (p, a, pulse) => [-4, 22, 13, 6 - 6 * pulse],
  celebrate: (p, a) => [-9 - 2 * sinPi(6, a), 6, 23 + 2 * sinPi(6, a), 6],
  'chest-hand': () => [-3, 20, 9, 16],
  'grip-sides': () => [-6, 14, 20, 14],
  'spark-reach': () => [-7, 5, 21, 5],
  'ears-cover': () => [-3, 9, 18, 9],
  blanket: (p, a) => [-4, 20 - 3 * a, 16, 20 - 3 * a],
  'awe-spread': () => [-12, 12, 26, 12],
  shush: () => [-4, 22, 7, 15],
  'clutch-chest': (p) => [-3, 20, 8, 16 - 0.8 * sinPi(2, p)],
  fan: (p) => [-4, 22, 12 + 2.5 * sinPi(8, p), 11],
  wipe: (p) => [-4, 22, 5.5 + 3.5 * sinPi(4, p), 7],
  'watch-tap': (p) => [2, 18, 9 + 1.5 * sinPi(10, p), 17],
  'box-carry': () => [-6, 22, 20, 22],
  'drag-strain': () => [-5, 18, 19, 18],
  'grip-hold': () => [-3, 16, 17, 16],
  'under-face': () => [-2, 18, 8, 16],
  limp: () => [-3, 27, 16, 27],
  rest: () => [-2, 19, 15, 18],
  tuck: () => [-1.2, 19.5, 15.2, 17.2],
};

test('every pose row gives the hand targets of the design table at every phase and progress', () => {
  assert.deepEqual([...POSE_TARGETS.keys()].sort(), Object.keys(POSE_TABLE).sort());
  for (const [pose, row] of Object.entries(POSE_TABLE)) {
    for (const p of [0, 0.07, 0.2, 0.33, 0.61, 0.9, 1.3]) {
      for (const a of [0, 0.2, 0.55, 0.8]) {
        for (const double of [false, true]) {
          const pulse = Math.sin(Math.PI * a);
          const tap = double ? Math.abs(sinPi(2, a)) : pulse;
          const { lx, ly, rx, ry } = getHandTargets(pose, p, a, double);
          const expected = row(p, a, pulse, tap);
          [lx, ly, rx, ry].forEach((v, i) => near(v, expected[i], `${pose} p=${p} a=${a} double=${double} [${i}]`));
        }
      }
    }
  }
});
