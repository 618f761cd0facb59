// Renderer: frame transform, shadow, draw order and opacity, appearance, body and face.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { RecordingContext, pointsOf, applyMatrix } from './recording-context.js';
import {
  REST_MODEL, EVERYTHING_ON, modelRecord, drawn, near, nearPoint, resetAppearance,
} from './cursor-fixture.js';
import { drawCursor, applyAppearance, lerpColor, COL, userScale, POSE_TARGETS, CHARACTER_BOUNDS } from '../../web/cursor.js';
import { FrameRecorder } from '../../web/repaint.js';

beforeEach(resetAppearance);

const first = (ops, what) => {
  const op = ops.find(what);
  assert.ok(op, 'expected op is missing');
  return op;
};
const arrowFill = (ctx) => ctx.ops[0];
const fillsOf = (ctx, color) => ctx.fills(color);

const ALL_POSES = [...POSE_TARGETS.keys(), 'no-such-pose'];

test('state is saved and restored in balance, leaving the caller\'s context as it was', () => {
  for (const prop of ALL_POSES) {
    const ctx = new RecordingContext();
    ctx.setTransform(2, 0, 0, 2, 0, 0); // the page's pixel ratio
    ctx.globalAlpha = 0.7; // the page's fade
    ctx.fillStyle = '#123456';
    const before = structuredClone(ctx.state);
    drawCursor(ctx, 40, 30, modelRecord({ ...EVERYTHING_ON, prop }), 1234);
    const saves = ctx.calls.filter(([name]) => name === 'save').length;
    const restores = ctx.calls.filter(([name]) => name === 'restore').length;
    assert.equal(saves, restores, `${prop}: saves and restores`);
    assert.equal(ctx.unbalancedRestores, 0, prop);
    assert.equal(ctx.depth, 0, prop);
    assert.deepEqual(ctx.state, before, `${prop}: state after the call`);
  }
});

test('the frame translates to the pointer and scales by the model scale times the user size', () => {
  applyAppearance({ scale: 2.2 });
  const ctx = drawn({ scale: 1.35 }, { px: 100, py: 50 });
  const s = 2.97;
  const pts = pointsOf(arrowFill(ctx));
  nearPoint(pts[0], [100, 50], 'tip');
  nearPoint(pts[1], [100, 50 + 26 * s], 'lower left corner');
  nearPoint(pts[6], [100 + 18.5 * s, 50 + 18 * s], 'right wing');
  // Every op, arms and props included, is drawn inside that frame.
  const all = drawn({ ...EVERYTHING_ON, scale: 1.35, prop: 'coffee-pen' }, { px: 100, py: 50 });
  for (const op of all.ops) near(Math.hypot(op.matrix[0], op.matrix[1]), s, `scale of op ${op.index}`);
});

test('hunching shifts the tip and turns the figure clockwise', () => {
  const cases = [
    { hunched: 0.01, shift: [0, 0], turn: 0 },
    { hunched: 0.5, shift: [0.75, 0.6], turn: 0.035 },
    { hunched: 1, shift: [1.5, 1.2], turn: 0.07 },
  ];
  for (const { hunched, shift, turn } of cases) {
    const ctx = drawn({ scale: 2, hunched }, { px: 10, py: 20 });
    const pts = pointsOf(arrowFill(ctx));
    const expectTip = [10 + 2 * shift[0], 20 + 2 * shift[1]];
    nearPoint(pts[0], expectTip, `tip at hunched ${hunched}`);
    const turned = [-26 * Math.sin(turn), 26 * Math.cos(turn)];
    nearPoint(pts[1], [expectTip[0] + 2 * turned[0], expectTip[1] + 2 * turned[1]], `corner at ${hunched}`);
  }
});

test('only the arrow casts the drop shadow, in backing pixels at any size', () => {
  for (const userSize of [1, 2.2]) {
    applyAppearance({ scale: userSize });
    const ctx = drawn({ ...EVERYTHING_ON, scale: 1.35, prop: 'camera' });
    const shadowed = ctx.ops.filter((op) => op.shadowColor !== 'transparent');
    assert.deepEqual(shadowed.map((op) => op.kind), ['fill', 'stroke'], 'arrow fill and outline');
    for (const op of shadowed) {
      assert.equal(op.shadowColor, 'rgba(0,0,0,0.28)');
      assert.deepEqual([op.shadowBlur, op.shadowOffsetX, op.shadowOffsetY], [3, 0.8, 1.5]);
    }
    for (const op of ctx.ops.slice(2)) {
      assert.deepEqual([op.shadowBlur, op.shadowOffsetX, op.shadowOffsetY], [0, 0, 0], `op ${op.index}`);
    }
  }
});

// Each item told apart by a paint only it uses.
const ITEMS = [
  ['arrow', (op) => op.fillStyle === COL.body && op.kind === 'fill'],
  ['eyebrows', (op) => op.kind === 'stroke' && op.strokeStyle === COL.browDark && op.lineWidth === 0.9],
  ['eyes', (op) => op.kind === 'fill' && op.fillStyle === '#ffffff'],
  ['blush', (op) => op.fillStyle === '#ff8aa3' && op.kind === 'fill'],
  ['bags', (op) => op.fillStyle === '#8f6f86' && op.kind === 'fill'],
  ['wrinkles', (op) => op.kind === 'stroke' && op.strokeStyle === COL.wrinkle],
  ['reading glasses', (op) => op.kind === 'stroke' && op.strokeStyle === COL.read && op.lineWidth === 0.5],
  ['sunglasses', (op) => op.kind === 'fill' && op.fillStyle === 'rgba(6,10,22,0.88)'],
  ['3D glasses', (op) => op.kind === 'fill' && op.fillStyle === 'rgba(195,15,15,0.78)'],
  ['headphones', (op) => op.kind === 'stroke' && op.strokeStyle === '#2b2e3a'],
  ['sweat', (op) => op.kind === 'fill' && op.fillStyle === COL.sweat],
  ['cane', (op) => op.kind === 'stroke' && op.strokeStyle === COL.cane],
  ['tie', (op) => op.kind === 'fill' && op.fillStyle === '#b3243a'],
  ['mouth', (op) => op.kind === 'fill' && op.fillStyle === '#2a1d1d'],
  ['arms', (op) => op.kind === 'stroke' && op.strokeStyle === COL.arm],
];
const item = (name) => ITEMS.find(([n]) => n === name)[1];

test('items are painted in the fixed order, each after all of the one before', () => {
  const ctx = drawn({ ...EVERYTHING_ON, pale: 0, browWhite: 0, prop: 'rest' });
  let previousLast = -1;
  for (const [name, is] of ITEMS) {
    const indices = ctx.ops.filter(is).map((op) => op.index);
    assert.ok(indices.length > 0, `${name} is drawn`);
    assert.ok(indices[0] > previousLast, `${name} comes after the item before it`);
    previousLast = indices.at(-1);
  }
});

test('each item appears at its threshold with its own opacity times the fade', () => {
  const fade = 0.5;
  // field, a value that draws nothing, a value that draws, the item's opacity at that value
  const cases = [
    ['blush', 0.0199, 0.02, 0.6 * 0.02],
    ['blush', 0, 1.5, 0.6],
    ['darkBags', 0.0199, 0.02, 0.92 * 0.02],
    ['darkBags', 0, 2, 0.92],
    ['wrinkles', 0.0199, 0.02, 0.6 * 0.02],
    ['glassesRead', 0.02, 0.021, 0.021],
    ['glassesSun', 0.02, 0.021, 0.021],
    ['glassesSun', 0, 1.5, 1],
    ['glasses3D', 0.02, 0.021, 0.021],
    ['headphones', 0.02, 0.021, 0.021],
    ['headphones', 0, 1.3, 1],
    ['sweat', 0.0499, 0.05, 0.05],
    ['cane', 0.0499, 0.05, 0.05],
    ['tie', 0.0199, 0.02, 0.02],
    ['tie', 0, 1.2, 1],
    ['mouthOpen', 0.0199, 0.02, 1],
  ];
  const itemOf = {
    blush: 'blush', darkBags: 'bags', wrinkles: 'wrinkles', glassesRead: 'reading glasses',
    glassesSun: 'sunglasses', glasses3D: '3D glasses', headphones: 'headphones', sweat: 'sweat',
    cane: 'cane', tie: 'tie', mouthOpen: 'mouth',
  };
  for (const [field, off, on, opacity] of cases) {
    const is = item(itemOf[field]);
    assert.equal(drawn({ [field]: off }, { fade }).ops.filter(is).length, 0, `${field} ${off} draws nothing`);
    const ops = drawn({ [field]: on }, { fade }).ops.filter(is);
    assert.ok(ops.length > 0, `${field} ${on} draws`);
    for (const op of ops) near(op.globalAlpha, fade * opacity, `${field} ${on} opacity`);
  }
  // The arrow and the face carry the fade alone.
  const plain = drawn({}, { fade });
  for (const op of plain.ops) near(op.globalAlpha, fade, `op ${op.index}`);
});

test('the pale tint blends body, outline and iris only above 0.02', () => {
  const iris = (ctx) => ctx.ops.find((op) => op.kind === 'fill' && op.clipDepth === 1).fillStyle;
  const cases = [
    { pale: 0.02, body: '#f4f5f7', fill: '#f4f5f7', outline: '#9aa0b0', iris: '#3a7afe' },
    { pale: 0.5, body: '#f4f5f7', fill: 'rgb(234,236,241)' },
    { pale: 1, body: '#f4f5f7', fill: 'rgb(223,226,234)', outline: 'rgb(183,188,200)', iris: 'rgb(98,132,202)' },
    { pale: 1, body: '#2d2d2d', fill: 'rgb(223,226,234)' },
  ];
  for (const c of cases) {
    applyAppearance({ bodyColor: c.body });
    const ctx = drawn({ pale: c.pale });
    assert.equal(ctx.ops[0].fillStyle, c.fill, `fill at ${c.pale}`);
    if (c.outline) assert.equal(ctx.ops[1].strokeStyle, c.outline, `outline at ${c.pale}`);
    if (c.iris) assert.equal(iris(ctx), c.iris, `iris at ${c.pale}`);
  }
});

test('lerpColor blends each channel, rounds halves upwards and writes rgb() without spaces', () => {
  assert.equal(lerpColor('#000000', '#010203', 0.5), 'rgb(1,1,2)'); // 0.5, 1, 1.5
  assert.equal(lerpColor('#000000', '#0a0a0a', 0.44), 'rgb(4,4,4)');
  assert.equal(lerpColor('#10ff00', '#ff0010', 0), 'rgb(16,255,0)');
  assert.equal(lerpColor('#10ff00', '#ff0010', 1), 'rgb(255,0,16)');
  assert.equal(lerpColor('#FFFFFF', '#000000', 0.5), 'rgb(128,128,128)'); // 127.5 up
});

test('applyAppearance replaces only the members given and not null', () => {
  const size = (ctx) => pointsOf(ctx.ops[0])[1][1] / 26;

  applyAppearance({ scale: 0.6 });
  let ctx = drawn({ scale: 1.35 });
  near(size(ctx), 0.81, 'one unit in pixels');
  assert.equal(ctx.ops[0].fillStyle, '#f4f5f7');
  assert.equal(COL.iris, '#3a7afe');

  applyAppearance({ bodyColor: '#ffd580', irisColor: '#22c55e', unknown: 3 });
  applyAppearance({ scale: null, bodyColor: null, irisColor: null });
  applyAppearance({});
  assert.equal(userScale, 0.6);
  assert.deepEqual([COL.body, COL.iris], ['#ffd580', '#22c55e']);
  ctx = drawn();
  assert.equal(ctx.ops[0].fillStyle, '#ffd580', 'the choice holds for later frames');
  assert.equal(ctx.ops.find((op) => op.clipDepth === 1).fillStyle, '#22c55e');

  // Colours the pale blend could not read are not taken; nothing else is disturbed.
  applyAppearance({ bodyColor: 'red', irisColor: '#abc' });
  assert.deepEqual([COL.body, COL.iris], ['#ffd580', '#22c55e']);
  applyAppearance(null);
  assert.equal(userScale, 0.6);
});

// Eye geometry: ry = rb(1 − 0.4 squint + 0.25 wide), rx = rb(1 + 0.08 wide).
test('the eye white takes its radii from baby scale, squint and wide', () => {
  const whites = (ctx) => ctx.ops.filter((op) => op.kind === 'fill' && op.fillStyle === '#ffffff');
  const cases = [
    [{}, 2.7, 2.7],
    [{ babyEyes: 1 }, 3.834, 3.834],
    [{ squint: 1 }, 2.7, 2.7 * 0.6],
    [{ wide: 1 }, 2.7 * 1.08, 2.7 * 1.25],
  ];
  for (const [look, rx, ry] of cases) {
    const [left] = whites(drawn(look));
    const [x, y, ex, ey] = left.path[0].args;
    assert.deepEqual([x, y], [4.2, 12]);
    near(ex, rx, `rx ${JSON.stringify(look)}`);
    near(ey, ry, `ry ${JSON.stringify(look)}`);
  }
});

test('iris, pupil and glint sizes and the look offset follow the baby scale', () => {
  const rows = [
    // babyEyes, eye index, iris, pupil, glint, largest look offset
    [0, 0, 1.674, 0.918, 0.324, 1.134],
    [1, 0, 2.3771, 1.3036, 0.4601, 1.6103],
    [0, 1, 1.55, 0.85, 0.3, 1.05],
    [1, 1, 2.201, 1.207, 0.426, 1.491],
  ];
  const centres = [[4.2, 12], [9.2, 11]];
  for (const [babyEyes, eye, irisR, pupilR, glintR, offset] of rows) {
    const ctx = drawn({ babyEyes, lookX: 1, lookY: 1 });
    const arc = (color) => ctx.fills(color)[eye].path.find((s) => s.op === 'arc').args;
    const [ix, iy, r1] = arc(COL.iris);
    near(r1, irisR, 'iris radius', 1e-4);
    nearPoint([ix, iy], [centres[eye][0] + offset, centres[eye][1] + offset], 'iris centre', 1e-4);
    near(arc(COL.pupil)[2], pupilR, 'pupil radius', 1e-4);
    const [gx, gy, r3] = arc('rgba(255,255,255,0.9)');
    near(r3, glintR, 'glint radius', 1e-4);
    const rb = [2.7, 2.5][eye] * (1 + 0.42 * babyEyes);
    nearPoint([gx, gy], [ix - 0.14 * rb, iy - 0.16 * rb], 'glint centre');
  }
});

test('iris, pupil, glint and lid are clipped to the white; the clip ends with the eye', () => {
  const ctx = drawn({ openL: 0.5, openR: 0.5, blush: 1 });
  const clips = ctx.ops.filter((op) => op.kind === 'clip');
  assert.equal(clips.length, 2);
  assert.deepEqual(clips[0].path[0].args.slice(0, 4), [4.2, 12, 2.7, 2.7], 'clip is the left white');
  const eyeParts = [COL.iris, COL.pupil, 'rgba(255,255,255,0.9)', COL.lid];
  assert.deepEqual(
    ctx.ops.filter((op) => op.clipDepth === 1 && op.kind === 'fill').map((op) => op.fillStyle),
    [...eyeParts, ...eyeParts],
  );
  assert.equal(ctx.fills('#ffffff').every((op) => op.clipDepth === 0), true, 'the white is not clipped');
  assert.equal(ctx.fills('#ff8aa3')[0].clipDepth, 0, 'later items are not clipped');
});

test('the lid comes down from the top of the eye by (1 − openness) × 2ry', () => {
  const leftLid = (ctx) => ctx.fills(COL.lid).find((op) => op.path[0].args[0] < 4.2);
  // Shut: the lid covers the whole white, its edge sagging below it.
  const shut = leftLid(drawn({ openL: 0 }));
  const pts = pointsOf(shut);
  nearPoint(pts[0], [1.5, 9.3], 'top left');
  nearPoint(pts[1], [6.9, 9.3], 'top right');
  nearPoint(pts[2], [6.9, 14.7], 'down the right side');
  nearPoint(pts[3], [4.2, 14.7 + 0.35 * 2.7], 'edge control');
  nearPoint(pts[4], [1.5, 14.7], 'edge end');
  const edge = drawn({ openL: 0 }).strokes(COL.outline).find((op) => op.lineWidth === 0.35);
  assert.deepEqual(edge.path.map((s) => s.op), ['moveTo', 'quadraticCurveTo']);
  nearPoint(pointsOf(edge)[0], [1.5, 14.7], 'edge drawn left to right');

  assert.equal(leftLid(drawn({ openL: 0.999 })), undefined, 'a lid under 0.01 is not drawn');
  near(pointsOf(leftLid(drawn({ openL: 0.99 })))[2][1] - 9.3, 0.054, 'lid height at 0.99');
  assert.equal(drawn().fills(COL.lid).length, 0, 'open eyes have no lids');
});

test('eyebrows: curve, raise, width and the colour switch at 0.5', () => {
  const brows = (ctx) => ctx.strokes().slice(1, 3); // after the arrow outline
  const [left, right] = brows(drawn());
  assert.deepEqual(pointsOf(left).map((p) => p.map((v) => +v.toFixed(6))), [[1.905, 8.35], [4.2, 7.25], [6.495, 8.15]]);
  assert.deepEqual(pointsOf(right).map((p) => p.map((v) => +v.toFixed(6))), [[7.075, 7.65], [9.2, 6.55], [11.325, 7.45]]);
  assert.equal(left.lineCap, 'round');

  const [raised] = brows(drawn({ wide: 1 }));
  near(pointsOf(raised)[0][1], 8.35 - 0.8, 'raised by 0.8 × wide');
  const [baby] = brows(drawn({ babyEyes: 1 }));
  nearPoint(pointsOf(baby)[0], [4.2 - (1.7 * 2.7 * 1.3) / 2, 12 - 1.5 * 2.7 * 1.3 + 0.4], 'baby brow uses 0.3');

  for (const [browWhite, color, width] of [[0.5, COL.browDark, 1.15], [0.51, COL.browWhite, 1.155]]) {
    const [b] = brows(drawn({ browWhite }));
    assert.equal(b.strokeStyle, color, `colour at ${browWhite}`);
    near(b.lineWidth, width, `width at ${browWhite}`);
  }
});

// Geometry of the face marks and worn items, straight from the design.
test('face marks and worn items sit at their design positions', () => {
  const rounded = (pts) => pts.map(([x, y]) => [+x.toFixed(4), +y.toFixed(4)]);
  const bags = drawn({ darkBags: 1 });
  const [bagL, bagR] = bags.fills('#8f6f86');
  assert.deepEqual(bagL.path[0].args.slice(0, 7).map((v) => +v.toFixed(4)), [4.2, 14.754, 2.862, 1.404, 0, 0, +Math.PI.toFixed(4)]);
  assert.equal(bagL.path.at(-1).op, 'closePath');
  assert.deepEqual(bagR.path[0].args.slice(0, 4).map((v) => +v.toFixed(4)), [9.2, 13.55, 2.65, 1.3]);
  assert.deepEqual(rounded(pointsOf(bags.strokes('#6e5168')[0])), [[1.635, 14.43], [4.2, 16.239], [6.765, 14.43]]);
  assert.deepEqual(rounded(pointsOf(bags.strokes('#6e5168')[1])), [[6.825, 13.25], [9.2, 14.925], [11.575, 13.25]]);

  const wrinkles = drawn({ wrinkles: 1 }).strokes(COL.wrinkle).map((op) => rounded(pointsOf(op)));
  assert.deepEqual(wrinkles, [
    [[1.5, 11.6], [-0.39, 10.8], [-1.2, 11.5]],
    [[1.5, 12.4], [-0.39, 13.1], [-1.2, 12.9]],
    [[11.7, 10.6], [13.45, 9.8], [14.2, 10.5]],
    [[11.7, 11.4], [13.45, 12.1], [14.2, 11.9]],
  ]);
  assert.ok(drawn({ wrinkles: 1 }).strokes(COL.wrinkle).every((op) => op.lineWidth === 0.38));

  const reading = drawn({ glassesRead: 1 }).strokes(COL.read).filter((op) => op.lineWidth === 0.5);
  assert.deepEqual(reading.slice(0, 2).map((op) => +op.path[1].args[2].toFixed(4)), [3.645, 3.375]);
  assert.deepEqual(rounded(pointsOf(reading[2])), [[7.44, 11.8], [6.7, 10.1], [6.2, 10.8]]);

  const phones = drawn({ headphones: 1 });
  assert.deepEqual(rounded(pointsOf(phones.strokes('#2b2e3a')[0])), [[-1, 12], [6.4, -2.6], [13.3, 11.4]]);
  assert.deepEqual(phones.fills('#333744').map((op) => op.path[0].args.slice(0, 5)), [
    [-1, 12, 1.75, 2.45, -0.12], [13.3, 11.4, 1.75, 2.45, 0.12],
  ]);
  assert.equal(phones.fills('#4a4f60').length, 2);
  assert.deepEqual(phones.strokes().filter((op) => op.index > 2).map((op) => [op.strokeStyle, op.lineWidth]).slice(-3), [
    ['#2b2e3a', 1.3], ['#1c1e26', 0.4], ['#1c1e26', 0.4],
  ]);

  const cane = drawn({ cane: 1 }).strokes(COL.cane)[0];
  assert.deepEqual(rounded(pointsOf(cane)), [[-1.5, 19.5], [0.7, 33], [-1.5, 19.5], [-4.4, 18], [-3.5, 21.2]]);
  assert.deepEqual([cane.lineWidth, cane.lineCap], [1.45, 'round']);

  const tie = drawn({ tie: 1 });
  assert.deepEqual(pointsOf(tie.fills('#b3243a')[0]), [[6.2, 18], [8.2, 18], [7.9, 19.5], [6.5, 19.5]]);
  assert.deepEqual(pointsOf(tie.fills('#c93049')[0]), [[6.5, 19.7], [7.9, 19.7], [8.7, 24.6], [7.2, 26.4], [5.7, 24.6]]);
  assert.equal(tie.strokes('#7e1828')[0].lineWidth, 0.3);
  assert.equal(tie.strokes('#b3243a').length, 0, 'the knot has no outline');

  const mouth = drawn({ mouthOpen: 0.02 }).fills('#2a1d1d')[0].path[0].args;
  assert.deepEqual(mouth.slice(0, 4).map((v) => +v.toFixed(6)), [6.4, 17.2, 2.4, 1.264]);
});

test('framed glasses: lenses, bridge and temples, sliding down as they fade in', () => {
  const rounded = (pts) => pts.map(([x, y]) => [+x.toFixed(4), +y.toFixed(4)]);
  const sun = drawn({ glassesSun: 1 });
  const lenses = sun.fills('rgba(6,10,22,0.88)').map((op) => op.path[0].args.slice(0, 4).map((v) => +v.toFixed(4)));
  assert.deepEqual(lenses, [[4.2, 12, 3.834, 3.186], [9.2, 11, 3.55, 2.95]]);
  const [rims, bridge, temples] = sun.strokes('#14161c');
  assert.equal(rims.lineWidth, 0.9);
  assert.equal(rims.path.filter((s) => s.op === 'ellipse').length, 2);
  assert.deepEqual(rounded(pointsOf(bridge)), [[7.1905, 11.8], [6.7, 9.4], [6.431, 10.8]]);
  assert.equal(bridge.lineWidth, 0.8);
  assert.deepEqual(rounded(pointsOf(temples)), [[0.366, 11.75], [-4.134, 12.9], [12.75, 10.75], [17.25, 11.9]]);
  assert.deepEqual([temples.lineWidth, temples.lineCap], [0.75, 'round']);

  const half = drawn({ glassesSun: 0.5 });
  const lens = half.fills('rgba(6,10,22,0.88)')[0];
  nearPoint(pointsOf(lens)[0], [4.2, 12 - 6.5], 'half slid in');
  near(lens.globalAlpha, 0.5, 'half opacity, applied once');

  const threeD = drawn({ glasses3D: 1 });
  assert.equal(threeD.fills('rgba(195,15,15,0.78)')[0].path[0].args[0], 4.2, 'red on the left');
  assert.equal(threeD.fills('rgba(12,45,215,0.78)')[0].path[0].args[0], 9.2, 'blue on the right');
  assert.equal(threeD.strokes('#1a1c24').length, 3);
});

test('the sweat drop runs down 6 units every 1600 ms and fades to 40 %', () => {
  const cases = [
    [0, 8.5, 1],
    [800, 11.5, 0.7],
    [1599.999, 14.5, 0.4],
    [3200, 8.5, 1],
  ];
  for (const [now, y, share] of cases) {
    const drop = drawn({ sweat: 0.8 }, { now }).fills(COL.sweat)[0];
    const pts = pointsOf(drop);
    nearPoint(pts[0], [12.7, y - 1.6], `top at ${now}`, 1e-4);
    nearPoint(pts[2], [12.7, y + 1.4], `bottom at ${now}`, 1e-4);
    nearPoint(pts[1], [14, y + 0.4], `right control at ${now}`, 1e-4);
    near(drop.globalAlpha, 0.8 * share, `opacity at ${now}`, 1e-5);
  }
});

test('strokes keep round caps from the eyebrows on; joins are mitred; fills are non-zero', () => {
  for (const prop of ALL_POSES) {
    const ctx = drawn({ ...EVERYTHING_ON, prop });
    const strokes = ctx.strokes();
    for (const op of strokes.slice(1)) assert.equal(op.lineCap, 'round', `${prop}: cap of op ${op.index}`);
    for (const op of strokes) {
      const lightningOutline = prop === 'lightning' && op.strokeStyle === '#e0a200';
      assert.equal(op.lineJoin, lightningOutline ? 'round' : 'miter', `${prop}: join of op ${op.index}`);
      assert.equal(op.miterLimit, 10);
    }
    for (const op of ctx.fills()) assert.equal(op.rule, 'nonzero');
  }
});

test('the renderer reads only the record fields it draws from and keeps nothing between frames', () => {
  const allowed = new Set(Object.keys(REST_MODEL));
  const read = new Set();
  for (const prop of ALL_POSES) {
    const record = new Proxy(modelRecord({ ...EVERYTHING_ON, prop }), {
      get(target, key) {
        read.add(key);
        return target[key];
      },
    });
    drawCursor(new RecordingContext(), 0, 0, record, 500);
  }
  assert.deepEqual([...read].filter((key) => !allowed.has(key)), []);

  const a = modelRecord({ ...EVERYTHING_ON, prop: 'coffee-pen' });
  const b = modelRecord({ prop: 'camera', handsOut: 1, openL: 0 });
  const once = drawn(a, { now: 700 }).ops;
  drawn(b, { now: 900 });
  assert.deepEqual(drawn(a, { now: 700 }).ops, once);
});

test('everything the character draws lies within CHARACTER_BOUNDS, in every pose and with everything on', () => {
  resetAppearance();
  const recorder = new FrameRecorder(() => ({ left: 20, right: 20, ascent: 20, descent: 20 }));
  const b = CHARACTER_BOUNDS;
  const offsets = [[0, 0], [1, 1], [-1, -1], [1, -1], [-1, 1]];
  for (const prop of [...POSE_TARGETS.keys(), null, 'no-such-pose']) {
    for (const base of [REST_MODEL, { ...REST_MODEL, ...EVERYTHING_ON }]) {
      for (let step = 0; step <= 20; step++) {
        const [handDX, handDY] = offsets[step % offsets.length];
        const model = { ...base, prop, propPhase: step / 20, propAnim: (step % 11) / 10, punchDouble: step % 2 === 1,
          handDX, handDY, screenshotFlash: (step % 11) / 10 };
        recorder.reset();
        drawCursor(recorder, 0, 0, model, step * 250);
        for (const seg of recorder.finish()) {
          const [x0, y0, x1, y1] = seg.box;
          if (x0 > x1) continue;
          assert.ok(x0 >= -b.left && y0 >= -b.top && x1 <= b.right && y1 <= b.bottom,
            `${prop} at step ${step}: [${[x0, y0, x1, y1].map((v) => v.toFixed(1))}]`);
        }
      }
    }
  }
});
