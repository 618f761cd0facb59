// The character's renderer. Every frame is drawn from scratch from the model record,
// the page clock and the user's appearance; nothing about behaviour is kept here.
//
// Coordinates are design units: origin at the pointer's tip, x right, y down, the
// arrow body 30 units tall. drawCursor sets up that frame; every drawer below works in it.

const TAU = Math.PI * 2;

export const ARROW = [[0, 0], [0, 26], [6, 20], [10, 30], [14.5, 28], [10.5, 18.5], [18.5, 18]];
export const LEFT_EYE = { x: 4.2, y: 12.0, r: 2.7 };
export const RIGHT_EYE = { x: 9.2, y: 11.0, r: 2.5 };
export const MOUTH = { x: 6.4, y: 17.2 };
export const TEETH = { x: 6.7, y: 16.4 };
export const L_ARM_ROOT = { x: 0.8, y: 17.5 };
export const R_ARM_ROOT = { x: 13.2, y: 15.2 };

// `body` and `iris` are the user's choices (applyAppearance); the rest never change.
export const COL = {
  body: '#f4f5f7',
  stroke: '#9aa0b0',
  outline: '#16181d',
  iris: '#3a7afe',
  pupil: '#101218',
  lid: '#eceae6',
  sweat: '#5ec6ff',
  read: '#2a2d33',
  browDark: '#2a2d33',
  browWhite: '#f3f3f3',
  cane: '#6b4a2b',
  wrinkle: 'rgba(90,65,55,0.52)',
  arm: '#c0c8da',
  hand: '#d4d8e2',
};

// Pale tints blend toward these.
const PALE_BODY = '#dfe2ea';
const PALE_STROKE = '#b7bcc8';
const PALE_IRIS = '#7d8aa8';
const PALE_MIN = 0.02;

export let userScale = 1.0;

// The box around the pointer's tip that holds everything drawCursor draws at model scale 1, in
// design units, whatever the pose, prop or wearable: measured over all of them, with a margin for
// antialiasing. The overlay's window is made this large around the pointer.
export const CHARACTER_BOUNDS = Object.freeze({ left: 27, top: 16, right: 47, bottom: 51 });

// That box in CSS pixels at a model scale, with the user's size.
export function characterExtent(modelScale) {
  const k = modelScale * userScale;
  const b = CHARACTER_BOUNDS;
  return { left: b.left * k, top: b.top * k, right: b.right * k, bottom: b.bottom * k };
}

const HEX_COLOR = /^#[0-9a-f]{6}$/i;

// A colour that is not #rrggbb is ignored rather than stored: the pale blend reads the
// colour as three hex pairs and would otherwise paint nothing at all.
export function applyAppearance(settings) {
  if (settings == null) return;
  if (settings.scale != null) userScale = settings.scale;
  if (settings.bodyColor != null && HEX_COLOR.test(settings.bodyColor)) COL.body = settings.bodyColor;
  if (settings.irisColor != null && HEX_COLOR.test(settings.irisColor)) COL.iris = settings.irisColor;
}

function hexChannels(color) {
  return [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));
}

export function lerpColor(a, b, t) {
  const ca = hexChannels(a);
  const cb = hexChannels(b);
  // Halves round upwards, so floor(x + 0.5) rather than anything symmetric.
  const mixed = ca.map((v, i) => Math.floor(v + (cb[i] - v) * t + 0.5));
  return `rgb(${mixed.join(',')})`;
}

function paleTint(color, towards, t, pale) {
  return pale > PALE_MIN ? lerpColor(color, towards, t) : color;
}

// ---------------------------------------------------------------------------------------
// Small path helpers

function polygon(ctx, points) {
  ctx.moveTo(points[0][0], points[0][1]);
  for (let i = 1; i < points.length; i++) ctx.lineTo(points[i][0], points[i][1]);
  ctx.closePath();
}

// Each circle gets its own subpath so that several circles in one path never join up.
function circle(ctx, x, y, r) {
  ctx.moveTo(x + r, y);
  ctx.arc(x, y, r, 0, TAU);
}

function box(ctx, x0, x1, y0, y1) {
  ctx.rect(x0, y0, x1 - x0, y1 - y0);
}

function fill(ctx, color) {
  ctx.fillStyle = color;
  ctx.fill();
}

function stroke(ctx, width, color) {
  ctx.lineWidth = width;
  ctx.strokeStyle = color;
  ctx.stroke();
}

// Straight segments [[x0, y0, x1, y1], …] stroked as one path.
function strokeLines(ctx, segments, width, color) {
  ctx.beginPath();
  for (const [x0, y0, x1, y1] of segments) {
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
  }
  stroke(ctx, width, color);
}

function quadStroke(ctx, x0, y0, cx, cy, x1, y1, width, color) {
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.quadraticCurveTo(cx, cy, x1, y1);
  stroke(ctx, width, color);
}

// Opacity always multiplies what is in force, so the page's fade reaches every item.
function withAlpha(ctx, alpha, draw) {
  ctx.save();
  ctx.globalAlpha *= alpha;
  draw();
  ctx.restore();
}

// ---------------------------------------------------------------------------------------
// Frame

export function drawCursor(ctx, px, py, model, now = performance.now()) {
  ctx.save();
  ctx.translate(px, py);
  const s = model.scale * userScale;
  ctx.scale(s, s);
  const hunched = model.hunched;
  if (hunched > 0.01) {
    ctx.translate(1.5 * hunched, 1.2 * hunched);
    ctx.rotate(0.07 * hunched);
  }

  drawArrow(ctx, model.pale);

  const raise = 0.8 * model.wide;
  drawEyebrow(ctx, LEFT_EYE, raise, model.babyEyes, model.browWhite);
  drawEyebrow(ctx, RIGHT_EYE, raise, model.babyEyes, model.browWhite);
  drawEye(ctx, LEFT_EYE, model.openL, model);
  drawEye(ctx, RIGHT_EYE, model.openR, model);

  const { blush, darkBags, wrinkles, glassesRead, glassesSun, glasses3D, headphones } = model;
  if (blush >= 0.02) withAlpha(ctx, 0.6 * Math.min(1, blush), () => drawBlush(ctx));
  if (darkBags >= 0.02) withAlpha(ctx, 0.92 * Math.min(1, darkBags), () => drawDarkBags(ctx));
  if (wrinkles >= 0.02) withAlpha(ctx, 0.6 * wrinkles, () => drawWrinkles(ctx));
  if (glassesRead > 0.02) withAlpha(ctx, glassesRead, () => drawReadingGlasses(ctx));
  if (glassesSun > 0.02) drawSunglasses(ctx, glassesSun);
  if (glasses3D > 0.02) draw3DGlasses(ctx, glasses3D);
  if (headphones > 0.02) withAlpha(ctx, Math.min(1, headphones), () => drawHeadphones(ctx));

  const sweat = model.sweat;
  if (sweat >= 0.05) drawSweat(ctx, sweat, now);
  const cane = model.cane;
  if (cane >= 0.05) withAlpha(ctx, cane, () => drawCane(ctx));
  const tie = model.tie;
  if (tie >= 0.02) withAlpha(ctx, Math.min(1, tie), () => drawTie(ctx));
  const mouthOpen = model.mouthOpen;
  if (mouthOpen >= 0.02) drawMouth(ctx, mouthOpen);

  drawArmsAndProp(ctx, model, now);
  ctx.restore();
}

// ---------------------------------------------------------------------------------------
// Body and face

export function drawArrow(ctx, pale) {
  ctx.shadowColor = 'rgba(0,0,0,0.28)';
  ctx.shadowBlur = 3;
  ctx.shadowOffsetX = 0.8;
  ctx.shadowOffsetY = 1.5;
  ctx.beginPath();
  polygon(ctx, ARROW);
  fill(ctx, paleTint(COL.body, PALE_BODY, pale, pale));
  stroke(ctx, 0.85, paleTint(COL.stroke, PALE_STROKE, pale, pale));
  ctx.shadowColor = 'transparent';
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
}

// Sets round caps on purpose without restoring: every later open stroke keeps them.
export function drawEyebrow(ctx, eye, raise, babyEyes, browWhite) {
  const bs = 1 + 0.3 * babyEyes;
  const w = 1.7 * eye.r * bs;
  const y = eye.y - 1.5 * eye.r * bs - raise;
  ctx.lineCap = 'round';
  quadStroke(
    ctx,
    eye.x - w / 2, y + 0.4,
    eye.x, y - 0.7,
    eye.x + w / 2, y + 0.2,
    0.9 + 0.5 * browWhite,
    browWhite > 0.5 ? COL.browWhite : COL.browDark,
  );
}

export function drawEye(ctx, eye, open, { babyEyes, squint, wide, lookX, lookY, pale }) {
  const { x: cx, y: cy } = eye;
  const rb = eye.r * (1 + 0.42 * babyEyes);
  const ry = rb * (1 - 0.4 * squint + 0.25 * wide);
  const rx = rb * (1 + 0.08 * wide);

  ctx.beginPath();
  ctx.ellipse(cx, cy, rx, ry, 0, 0, TAU);
  fill(ctx, '#ffffff');
  stroke(ctx, 0.4, COL.outline);

  ctx.save();
  ctx.clip();
  const ix = cx + lookX * 0.42 * rb;
  const iy = cy + lookY * 0.42 * rb;
  ctx.beginPath();
  circle(ctx, ix, iy, 0.62 * rb);
  fill(ctx, paleTint(COL.iris, PALE_IRIS, 0.6 * pale, pale));
  ctx.beginPath();
  circle(ctx, ix, iy, 0.34 * rb);
  fill(ctx, COL.pupil);
  ctx.beginPath();
  circle(ctx, ix - 0.14 * rb, iy - 0.16 * rb, 0.12 * rb);
  fill(ctx, 'rgba(255,255,255,0.9)');

  const top = cy - ry;
  const h = (1 - open) * 2 * ry;
  if (h > 0.01) {
    const sag = top + h + 0.35 * ry;
    ctx.beginPath();
    ctx.moveTo(cx - rx, top);
    ctx.lineTo(cx + rx, top);
    ctx.lineTo(cx + rx, top + h);
    ctx.quadraticCurveTo(cx, sag, cx - rx, top + h);
    ctx.closePath();
    fill(ctx, COL.lid);
    quadStroke(ctx, cx - rx, top + h, cx, sag, cx + rx, top + h, 0.35, COL.outline);
  }
  ctx.restore();
}

export function drawBlush(ctx) {
  ctx.beginPath();
  ctx.ellipse(1.3, 15.3, 2.0, 1.35, -0.15, 0, TAU);
  fill(ctx, '#ff8aa3');
  ctx.beginPath();
  ctx.ellipse(11.9, 14.4, 1.9, 1.25, 0.15, 0, TAU);
  fill(ctx, '#ff8aa3');
}

export function drawDarkBags(ctx) {
  for (const { x, y, r } of [LEFT_EYE, RIGHT_EYE]) {
    const c = y + 1.02 * r;
    ctx.beginPath();
    ctx.ellipse(x, c, 1.06 * r, 0.52 * r, 0, 0, Math.PI);
    ctx.closePath();
    fill(ctx, '#8f6f86');
    quadStroke(ctx, x - 0.95 * r, c - 0.12 * r, x, c + 0.55 * r, x + 0.95 * r, c - 0.12 * r, 0.45, '#6e5168');
  }
}

export function drawWrinkles(ctx) {
  for (const [{ x, y, r }, s] of [[LEFT_EYE, -1], [RIGHT_EYE, 1]]) {
    quadStroke(ctx, x + s * r, y - 0.4, x + 1.7 * s * r, y - 1.2, x + 2 * s * r, y - 0.5, 0.38, COL.wrinkle);
    quadStroke(ctx, x + s * r, y + 0.4, x + 1.7 * s * r, y + 1.1, x + 2 * s * r, y + 0.9, 0.38, COL.wrinkle);
  }
}

export function drawReadingGlasses(ctx) {
  const L = LEFT_EYE;
  const R = RIGHT_EYE;
  for (const { x, y, r } of [L, R]) {
    ctx.beginPath();
    circle(ctx, x, y, 1.35 * r);
    stroke(ctx, 0.5, COL.read);
  }
  quadStroke(
    ctx,
    L.x + 1.2 * L.r, L.y - 0.2,
    (L.x + R.x) / 2, (L.y + R.y) / 2 - 1.4,
    R.x - 1.2 * R.r, R.y - 0.2,
    0.5, COL.read,
  );
}

// The glasses slide down onto the eyes from 13 units above as they fade in.
export function glassesFrame(ctx, slide, fillA, fillB, frameColor) {
  const A = LEFT_EYE;
  const B = RIGHT_EYE;
  const ax = 1.42 * A.r;
  const bx = 1.42 * B.r;
  ctx.save();
  ctx.globalAlpha *= Math.min(1, slide);
  ctx.translate(0, -13 * (1 - slide));

  ctx.beginPath();
  ctx.ellipse(A.x, A.y, ax, 1.18 * A.r, 0, 0, TAU);
  fill(ctx, fillA);
  ctx.beginPath();
  ctx.ellipse(B.x, B.y, bx, 1.18 * B.r, 0, 0, TAU);
  fill(ctx, fillB);

  ctx.beginPath();
  ctx.ellipse(A.x, A.y, ax, 1.18 * A.r, 0, 0, TAU);
  ctx.moveTo(B.x + bx, B.y);
  ctx.ellipse(B.x, B.y, bx, 1.18 * B.r, 0, 0, TAU);
  stroke(ctx, 0.9, frameColor);

  quadStroke(
    ctx,
    A.x + 0.78 * ax, A.y - 0.2,
    (A.x + B.x) / 2, (A.y + B.y) / 2 - 2.1,
    B.x - 0.78 * bx, B.y - 0.2,
    0.8, frameColor,
  );

  ctx.lineCap = 'round';
  strokeLines(ctx, [
    [A.x - ax, A.y - 0.25, A.x - ax - 4.5, A.y + 0.9],
    [B.x + bx, B.y - 0.25, B.x + bx + 4.5, B.y + 0.9],
  ], 0.75, frameColor);
  ctx.restore();
}

export function drawSunglasses(ctx, slide) {
  glassesFrame(ctx, slide, 'rgba(6,10,22,0.88)', 'rgba(6,10,22,0.88)', '#14161c');
}

export function draw3DGlasses(ctx, slide) {
  glassesFrame(ctx, slide, 'rgba(195,15,15,0.78)', 'rgba(12,45,215,0.78)', '#1a1c24');
}

export function drawHeadphones(ctx) {
  quadStroke(ctx, -1.0, 12.0, 6.4, -2.6, 13.3, 11.4, 1.3, '#2b2e3a');
  for (const [x, y, rot] of [[-1.0, 12.0, -0.12], [13.3, 11.4, 0.12]]) {
    ctx.beginPath();
    ctx.ellipse(x, y, 1.75, 2.45, rot, 0, TAU);
    fill(ctx, '#333744');
    stroke(ctx, 0.4, '#1c1e26');
    ctx.beginPath();
    ctx.ellipse(x, y, 0.85, 1.55, rot, 0, TAU);
    fill(ctx, '#4a4f60');
  }
}

const SWEAT_CYCLE_MS = 1600;

export function drawSweat(ctx, sweat, now) {
  const drip = (((now % SWEAT_CYCLE_MS) + SWEAT_CYCLE_MS) % SWEAT_CYCLE_MS) / SWEAT_CYCLE_MS;
  const x = RIGHT_EYE.x + 1.4 * RIGHT_EYE.r;
  const y = RIGHT_EYE.y - RIGHT_EYE.r + 6 * drip;
  withAlpha(ctx, sweat * (1 - 0.6 * drip), () => {
    ctx.beginPath();
    ctx.moveTo(x, y - 1.6);
    ctx.quadraticCurveTo(x + 1.3, y + 0.4, x, y + 1.4);
    ctx.quadraticCurveTo(x - 1.3, y + 0.4, x, y - 1.6);
    fill(ctx, COL.sweat);
  });
}

export function drawCane(ctx) {
  ctx.lineCap = 'round';
  ctx.beginPath();
  ctx.moveTo(-1.5, 19.5);
  ctx.lineTo(0.7, 33);
  ctx.moveTo(-1.5, 19.5);
  ctx.quadraticCurveTo(-4.4, 18.0, -3.5, 21.2);
  stroke(ctx, 1.45, COL.cane);
}

export function drawTie(ctx) {
  ctx.beginPath();
  polygon(ctx, [[6.2, 18.0], [8.2, 18.0], [7.9, 19.5], [6.5, 19.5]]);
  fill(ctx, '#b3243a');
  ctx.beginPath();
  polygon(ctx, [[6.5, 19.7], [7.9, 19.7], [8.7, 24.6], [7.2, 26.4], [5.7, 24.6]]);
  fill(ctx, '#c93049');
  stroke(ctx, 0.3, '#7e1828');
}

export function drawMouth(ctx, mouthOpen) {
  ctx.beginPath();
  ctx.ellipse(MOUTH.x, MOUTH.y, 2.4, 1.2 + 3.2 * mouthOpen, 0, 0, TAU);
  fill(ctx, '#2a1d1d');
  stroke(ctx, 0.3, COL.outline);
}

export function drawTeeth(ctx) {
  ctx.beginPath();
  ctx.moveTo(3.3, 15.0);
  ctx.quadraticCurveTo(TEETH.x, 14.1, 10.1, 15.0);
  ctx.lineTo(10.1, 18.1);
  ctx.quadraticCurveTo(TEETH.x, 19.1, 3.3, 18.1);
  ctx.closePath();
  fill(ctx, '#7a2230');

  ctx.beginPath();
  box(ctx, 3.6, 9.8, 15.2, 17.4);
  fill(ctx, '#ffffff');
  // The gaps go into the row's own outline stroke.
  for (let i = 1; i <= 5; i++) {
    const x = 3.6 + (i * 6.2) / 6;
    ctx.moveTo(x, 15.2);
    ctx.lineTo(x, 17.4);
  }
  stroke(ctx, 0.3, '#c2c6d0');
}

// ---------------------------------------------------------------------------------------
// Arms and hand poses

const pulseOf = (a) => Math.sin(Math.PI * a);
const sinTau = (turns) => Math.sin(TAU * turns);
const clamp01 = (v) => Math.min(1, Math.max(0, v));

// One pat or jab per event, or two while a double click runs.
const tapOf = (a, pulse, double) => (double ? Math.abs(sinTau(a)) : pulse);

function coverOf(p) {
  if (p < 0.12) return p / 0.12;
  if (p < 0.30) return 1;
  if (p < 0.45) return 1 - (p - 0.30) / 0.15;
  return 0;
}

const TUCK = { lx: L_ARM_ROOT.x - 2, ly: L_ARM_ROOT.y + 2, rx: R_ARM_ROOT.x + 2, ry: R_ARM_ROOT.y + 2 };

// pose → (p = phase, a = one-shot progress, pulse = sin(πa), double) → [lx, ly, rx, ry]
export const POSE_TARGETS = new Map([
  // page props
  ['toothbrush', (p) => [-4, 20, 6.7 + 2 * sinTau(2 * p), 15.2]],
  ['controller', () => [1.5, 22, 12.5, 22]],
  ['popcorn', (p) => [-3, 23, 6, 22 - 7 * Math.sin(Math.PI * clamp01(p))]],
  ['basket', () => [-1, 20, 14, 17]],
  ['wallet', () => [1, 21, 10, 21]],
  ['briefcase', () => [-6, 22, 22, 22]],
  ['scan', () => [-5, 6, 16, 23]],
  ['envelope', () => [3, 16, 14, 17]],
  ['newspaper', () => [-2, 19, 14, 19]],
  ['glasses-place', () => [-1.5, 11.5, 15.5, 10.5]],
  ['compass', () => [-8, 22, 22, 15]],
  ['clipboard', (p) => [-6, 22, 21, 17 - 2 * sinTau(3 * p)]],
  ['belly-thumbs', (p) => [4, 25 + 1.5 * sinTau(2 * p), 17, 18]],
  ['cover-eyes', (p) => [2, 8 + 5 * coverOf(p), 8, 8 + 5 * coverOf(p)]],
  ['blazer', (p) => [-6, 23, 7, 12 + 3 * sinTau(2 * p)]],
  ['camera', () => [-2, 19, 12, 17]],
  ['coffee-pen', (p, a, pulse) => [-8 + 14 * pulse, 20, 17, 16]],
  ['calculator', (p) => [-2, 23, 12, 23 - 1.8 * Math.abs(sinTau(4 * p))]],
  ['pen', (p) => [-6, 23, 20 + 2.5 * sinTau(4 * p), 15 + 1.5 * sinTau(3 * p)]],
  ['confetti-throw', (p, a, pulse) => [-9, 7 - 2 * pulse, 23, 7 - 2 * pulse]],
  // one-shot input and system poses
  ['head-pat', (p, a, pulse, dbl) => [-3, 20, 6.5, 9 - 4.5 * tapOf(a, pulse, dbl)]],
  ['lightning', () => [-4, 20, 13, 5]],
  ['punch', (p, a, pulse, dbl) => {
    const ext = tapOf(a, pulse, dbl);
    return [-3, 20, 14 + 16 * ext, 6 - 2 * ext];
  }],
  ['menu-card', () => [-3, 20, 20, 6]],
  ['drop-release', (p, a, pulse) => [-4 - 3 * pulse, 24 + 4 * pulse, 18 + 3 * pulse, 24 + 4 * pulse]],
  ['paper-grab', () => [-3, 20, 9, 16]],
  ['paper-slap', (p, a, pulse) => [-3, 20, 13, 18 + 6 * pulse]],
  ['wave', (p, a) => [-4, 20, 18 + 4 * sinTau(2 * a), 4]],
  ['highlighter', (p, a) => [-4, 20, 8 + 12 * a, 16]],
  ['peace', () => [-4, 20, 16, 3]],
  ['print-present', () => [-2, 14, 15, 13]],
  ['fist-pump', (p, a, pulse) => [-4, 22, 13, 6 - 6 * pulse]],
  ['celebrate', (p, a) => [-9 - 2 * sinTau(3 * a), 6, 23 + 2 * sinTau(3 * a), 6]],
  ['chest-hand', () => [-3, 20, 9, 16]],
  ['grip-sides', () => [-6, 14, 20, 14]],
  ['spark-reach', () => [-7, 5, 21, 5]],
  ['ears-cover', () => [-3, 9, 18, 9]],
  ['blanket', (p, a) => [-4, 20 - 3 * a, 16, 20 - 3 * a]],
  ['awe-spread', () => [-12, 12, 26, 12]],
  ['shush', () => [-4, 22, 7, 15]],
  ['clutch-chest', (p) => [-3, 20, 8, 16 - 0.8 * sinTau(p)]],
  ['fan', (p) => [-4, 22, 12 + 2.5 * sinTau(4 * p), 11]],
  ['wipe', (p) => [-4, 22, 5.5 + 3.5 * sinTau(2 * p), 7]],
  ['watch-tap', (p) => [2, 18, 9 + 1.5 * sinTau(5 * p), 17]],
  // motion and idle poses
  ['box-carry', () => [-6, 22, 20, 22]],
  ['drag-strain', () => [-5, 18, 19, 18]],
  ['grip-hold', () => [-3, 16, 17, 16]],
  ['under-face', () => [-2, 18, 8, 16]],
  ['limp', () => [-3, 27, 16, 27]],
  ['rest', () => [-2, 19, 15, 18]],
  ['tuck', () => [TUCK.lx, TUCK.ly, TUCK.rx, TUCK.ry]],
]);

export function getHandTargets(pose, phase, anim, punchDouble) {
  const targets = POSE_TARGETS.get(pose);
  if (!targets) return { ...TUCK };
  const a = anim ?? 0;
  const [lx, ly, rx, ry] = targets(phase ?? 0, a, pulseOf(a), Boolean(punchDouble));
  return { lx, ly, rx, ry };
}

export function drawHandDot(ctx, x, y) {
  ctx.beginPath();
  circle(ctx, x, y, 1.35);
  fill(ctx, COL.hand);
  stroke(ctx, 0.4, COL.outline);
}

export function drawArm(ctx, ox, oy, tx, ty, out) {
  if (out < 0.01) return undefined;
  const ex = ox + (tx - ox) * out;
  const ey = oy + (ty - oy) * out;
  const cx = (ox + ex) / 2 - 0.18 * (ey - oy);
  const cy = (oy + ey) / 2 + 0.12 * (ex - ox);
  withAlpha(ctx, Math.min(1, 3 * out), () => {
    ctx.lineCap = 'round';
    quadStroke(ctx, ox, oy, cx, cy, ex, ey, 1.65, COL.arm);
    drawHandDot(ctx, ex, ey);
  });
  return { x: ex, y: ey };
}

export function drawArmsAndProp(ctx, model, now = performance.now()) {
  const { handsOut, prop } = model;
  if (!(handsOut >= 0.01) || !prop) return;
  const t = getHandTargets(prop, model.propPhase, model.propAnim, model.punchDouble);
  const dx = model.handDX;
  const dy = model.handDY - 4.2 * (model.propBob ?? 0);
  const out = Math.min(1, handsOut);
  const handL = drawArm(ctx, L_ARM_ROOT.x, L_ARM_ROOT.y, t.lx + dx, t.ly + dy, out);
  const handR = drawArm(ctx, R_ARM_ROOT.x, R_ARM_ROOT.y, t.rx + dx, t.ry + dy, out);
  if (out < 0.5) return;
  const drawProp = PROP_DRAWERS.get(prop);
  if (!drawProp) return;
  const mid = { x: (handL.x + handR.x) / 2, y: (handL.y + handR.y) / 2 };
  drawProp(ctx, handL, handR, mid, model, now);
}

// ---------------------------------------------------------------------------------------
// Props. Each works in its own local frame at its anchor.

function inFrame(ctx, x, y, rotation, draw) {
  ctx.save();
  ctx.translate(x, y);
  if (rotation) ctx.rotate(rotation);
  draw();
  ctx.restore();
}

// pose → (ctx, handL, handR, mid, model, now)
export const PROP_DRAWERS = new Map([
  ['toothbrush', (ctx, L, R) => {
    drawTeeth(ctx);
    drawToothbrush(ctx, R.x, R.y);
    drawHandDot(ctx, R.x, R.y);
  }],
  ['controller', (ctx, L, R, M) => drawController(ctx, M.x, M.y)],
  ['popcorn', (ctx, L) => drawPopcornBucket(ctx, L.x, L.y - 2.5)],
  ['basket', (ctx, L) => drawBasket(ctx, L.x, L.y)],
  ['wallet', (ctx, L, R, M) => drawWallet(ctx, M.x, M.y)],
  ['briefcase', (ctx, L, R) => drawBriefcase(ctx, R.x, R.y)],
  ['envelope', (ctx, L) => drawEnvelope(ctx, L.x, L.y)],
  ['newspaper', (ctx, L, R, M) => drawNewspaper(ctx, M.x, M.y)],
  ['compass', (ctx, L, R, M, model, now) => drawCompass(ctx, R.x, R.y, now)],
  ['clipboard', (ctx, L, R) => drawClipboard(ctx, R.x, R.y)],
  ['camera', (ctx, L, R, M, model) => drawCamera(ctx, M.x, M.y - 0.5, model.screenshotFlash)],
  ['coffee-pen', (ctx, L, R, M, model, now) => {
    drawCoffeeCup(ctx, L.x, L.y, 0.55 * Math.sin(Math.PI * (model.propAnim ?? 0)), now);
    drawPen(ctx, R.x, R.y, 0);
  }],
  ['calculator', (ctx, L) => drawCalculator(ctx, L.x + 4.5, L.y - 1)],
  ['pen', (ctx, L, R, M, model) => drawPen(ctx, R.x, R.y, 0.3 * Math.sin(8 * Math.PI * (model.propPhase ?? 0)))],
  ['menu-card', (ctx, L, R) => drawCard(ctx, R.x, R.y)],
  ['paper-grab', (ctx, L, R) => drawPaper(ctx, R.x, R.y)],
  ['paper-slap', (ctx, L, R) => drawPaper(ctx, R.x, R.y)],
  ['print-present', (ctx, L, R) => drawPaper(ctx, R.x, R.y)],
  ['highlighter', (ctx, L, R) => drawHighlighter(ctx, R.x, R.y)],
  ['box-carry', (ctx, L, R, M) => drawBox(ctx, M.x, Math.min(L.y, R.y) - 0.5)],
  ['watch-tap', (ctx, L) => drawWatch(ctx, L.x, L.y)],
  ['fan', (ctx, L, R) => drawFan(ctx, R.x, R.y)],
  ['wipe', (ctx, L, R) => drawCloth(ctx, R.x, R.y)],
  ['lightning', (ctx, L, R) => drawLightning(ctx, R.x, R.y)],
  ['blanket', (ctx, L, R, M, model) => drawBlanket(ctx, model.propAnim ?? 0)],
]);

export function drawToothbrush(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -1.9, 0.4, 0.2, 1.2);
    fill(ctx, '#3a8afc');
    stroke(ctx, 0.3, '#2566c8');
    strokeLines(ctx, [[0.4, 0.7, 5.2, 1.0]], 1.2, '#2f6fe0');
    strokeLines(ctx, [-1.7, -1.22, -0.74, -0.26, 0.22].map((bx) => [bx, 1.2, bx, 2.2]), 0.42, '#ffffff');
    ctx.beginPath();
    circle(ctx, -1.2, 2.3, 0.5);
    circle(ctx, 0.3, 2.4, 0.4);
    fill(ctx, 'rgba(255,255,255,0.92)');
  });
}

export function drawController(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    ctx.moveTo(-6, 1);
    ctx.quadraticCurveTo(-6, 3.5, -3.5, 3.5);
    ctx.lineTo(3.5, 3.5);
    ctx.quadraticCurveTo(6, 3.5, 6, 1);
    ctx.lineTo(6, -1.8);
    ctx.quadraticCurveTo(4.5, -3.5, 0, -3.5);
    ctx.quadraticCurveTo(-4.5, -3.5, -6, -1.8);
    ctx.closePath();
    fill(ctx, '#1a1b28');
    stroke(ctx, 0.5, '#2e2f42');
    ctx.beginPath();
    box(ctx, -4.8, -2.4, -0.9, -0.3);
    box(ctx, -4.1, -3.5, -1.7, 0.5);
    fill(ctx, '#383850');
    const buttons = [[3.2, -1.6, '#ff4070'], [4.5, 0, '#ffcc00'], [2, 0, '#44aaff'], [3.2, 1.4, '#55dd88']];
    for (const [bx, by, color] of buttons) {
      ctx.beginPath();
      circle(ctx, bx, by, 0.65);
      fill(ctx, color);
    }
  });
}

export function drawPopcornBucket(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    polygon(ctx, [[-2.8, 0], [-2.1, -6], [2.1, -6], [2.8, 0]]);
    fill(ctx, '#cc2222');
    strokeLines(ctx, [[-0.5, 0, -0.4, -6], [0.9, 0, 0.9, -6]], 0.65, '#fff');
    ctx.beginPath();
    circle(ctx, -2, -7.3, 1);
    circle(ctx, -0.7, -7.9, 1.1);
    circle(ctx, 0.7, -7.6, 1);
    circle(ctx, 1.9, -7.1, 0.95);
    circle(ctx, 0.1, -6.7, 0.85);
    fill(ctx, '#f5df5a');
  });
}

export function drawBasket(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    quadStroke(ctx, -2.6, 3.2, 0, -0.4, 2.6, 3.2, 0.6, '#7a6020');
    ctx.beginPath();
    polygon(ctx, [[-3.6, 3.2], [3.6, 3.2], [2.9, 7.8], [-2.9, 7.8]]);
    fill(ctx, '#caa85e');
    stroke(ctx, 0.6, '#8b7025');
    strokeLines(ctx, [[-3.9, 3.2, 3.9, 3.2]], 0.85, '#8b7025');
    strokeLines(ctx, [
      [-3.3, 5.0, 3.3, 5.0],
      [-3.1, 6.5, 3.1, 6.5],
      [-2, 3.2, -1.6, 7.8],
      [0, 3.2, 0, 7.8],
      [2, 3.2, 1.6, 7.8],
    ], 0.32, '#9c7c3a');
  });
}

export function drawWallet(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -3.5, 3.5, -2, 2);
    fill(ctx, '#7b4f28');
    stroke(ctx, 0.5, '#5a3518');
    strokeLines(ctx, [[-3.5, 0, 3.5, 0]], 0.35, '#5a3518');
    ctx.beginPath();
    box(ctx, -0.5, 2.0, -1.6, -0.4);
    fill(ctx, '#d4a84a');
  });
}

export function drawBriefcase(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -3.8, 3.8, -2.5, 2.5);
    fill(ctx, '#6b4520');
    stroke(ctx, 0.6, '#4a2e10');
    ctx.beginPath();
    box(ctx, -0.7, 0.7, -0.5, 0.5);
    fill(ctx, '#c8a050');
    ctx.beginPath();
    ctx.moveTo(-2, -2.5);
    ctx.quadraticCurveTo(-2, -4.5, 0, -4.5);
    ctx.quadraticCurveTo(2, -4.5, 2, -2.5);
    stroke(ctx, 0.8, '#4a2e10');
  });
}

export function drawEnvelope(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -3.8, 3.8, -2.5, 2.5);
    fill(ctx, '#f8f8f4');
    stroke(ctx, 0.5, '#aaa');
    for (const [ey, fy] of [[-2.5, -0.2], [2.5, 0.5]]) {
      ctx.beginPath();
      ctx.moveTo(-3.8, ey);
      ctx.lineTo(0, fy);
      ctx.lineTo(3.8, ey);
      stroke(ctx, 0.5, '#aaa');
    }
  });
}

export function drawNewspaper(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    ctx.moveTo(-9, 0.5);
    ctx.lineTo(-9, 7);
    ctx.lineTo(9, 7);
    ctx.lineTo(9, 0.5);
    ctx.quadraticCurveTo(7, -3, 0, -3.5);
    ctx.quadraticCurveTo(-7, -3, -9, 0.5);
    ctx.closePath();
    fill(ctx, '#e8e6e0');
    stroke(ctx, 0.4, '#aaa');
    strokeLines(ctx, [[0, -3.5, 0, 7]], 0.5, '#c0bdb8');
    ctx.beginPath();
    box(ctx, -7.8, 7.8, -2.6, -1.5);
    fill(ctx, '#cfccc4');
    const rows = [0.6, 1.8, 3.0, 4.2, 5.4];
    strokeLines(ctx, [
      ...rows.map((ly) => [-7.8, ly, -0.6, ly]),
      ...rows.map((ly) => [0.6, ly, 7.8, ly]),
    ], 0.35, '#b0b0a8');
  });
}

export function drawCloth(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    ctx.moveTo(-2.6, -1.1);
    ctx.quadraticCurveTo(-1, -2.1, 0.6, -1.3);
    ctx.quadraticCurveTo(2.6, -0.7, 2.9, 1.0);
    ctx.quadraticCurveTo(1.1, 2.3, -1, 1.7);
    ctx.quadraticCurveTo(-2.9, 1.1, -2.6, -1.1);
    ctx.closePath();
    fill(ctx, '#eef2f7');
    stroke(ctx, 0.3, '#c2cdd9');
    strokeLines(ctx, [[-1.6, -0.5, 1.9, 0.3], [-1.9, 0.7, 1.5, 1.3]], 0.3, '#c2cdd9');
  });
}

// Drawn in design space: the blanket covers the lower body, not a spot at the hands.
export function drawBlanket(ctx, rise) {
  const top = 20 - 3 * rise;
  ctx.save();
  ctx.beginPath();
  ctx.moveTo(-4, top + 1);
  ctx.quadraticCurveTo(6.5, top - 1.5, 17, top + 1);
  ctx.lineTo(18, 31);
  ctx.lineTo(-5, 31);
  ctx.closePath();
  fill(ctx, '#c0392b');
  stroke(ctx, 0.5, '#8e2820');
  quadStroke(ctx, -3.5, top + 0.4, 6.5, top - 2.0, 16.5, top + 0.4, 0.7, '#f0cfca');
  strokeLines(ctx, [[2, top + 2, 3, 30], [9, top + 1.5, 10.5, 30]], 0.4, '#a83025');
  ctx.restore();
}

const COMPASS_R = 4.6;

export function drawCompass(ctx, x, y, now) {
  const R = COMPASS_R;
  const needle = 0.74 * R;
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    circle(ctx, 0, 0, R);
    fill(ctx, '#e8e0d0');
    stroke(ctx, 0.7, '#888');
    const rose = [];
    for (let k = 0; k < 8; k++) {
      const a = (k * Math.PI) / 4;
      rose.push([0, 0, (R - 0.4) * Math.cos(a), (R - 0.4) * Math.sin(a)]);
    }
    strokeLines(ctx, rose, 0.3, '#ccc');
    inFrame(ctx, 0, 0, 0.6 * Math.sin(0.0006 * now), () => {
      ctx.beginPath();
      polygon(ctx, [[0, -needle], [-0.75, 0.7], [0.75, 0.7]]);
      fill(ctx, '#e03020');
      ctx.beginPath();
      polygon(ctx, [[0, needle], [-0.75, -0.7], [0.75, -0.7]]);
      fill(ctx, '#f4f4f4');
    });
    ctx.beginPath();
    circle(ctx, 0, 0, 0.55);
    fill(ctx, '#555');
  });
}

export function drawClipboard(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -2.5, 2.5, -4.5, 2.5);
    fill(ctx, '#d4b88a');
    stroke(ctx, 0.5, '#a88050');
    ctx.beginPath();
    box(ctx, -1.2, 1.2, -5.5, -4.0);
    fill(ctx, '#888');
    strokeLines(ctx, [-3, -2, -1, 0, 1].map((ly) => [-1.8, ly, 1.8, ly]), 0.3, '#a0806a');
  });
}

export function drawCamera(ctx, x, y, flash) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -5, 5, -3.2, 3.4);
    fill(ctx, '#2a2d3a');
    stroke(ctx, 0.5, '#15171e');
    ctx.beginPath();
    box(ctx, -2.2, 2.2, -4.5, -3.0);
    fill(ctx, '#23252f');
    ctx.beginPath();
    circle(ctx, 0, 0.4, 2.9);
    fill(ctx, '#3a3f4d');
    stroke(ctx, 0.45, '#555b6a');
    ctx.beginPath();
    circle(ctx, 0, 0.4, 2.2);
    fill(ctx, '#16203a');
    ctx.beginPath();
    circle(ctx, 0, 0.4, 1.2);
    fill(ctx, '#0a1020');
    ctx.beginPath();
    circle(ctx, -0.8, -0.4, 0.55);
    fill(ctx, 'rgba(255,255,255,0.75)');
    ctx.beginPath();
    box(ctx, -4.3, -2.6, -2.6, -1.3);
    fill(ctx, flash > 0.4 ? '#ffffff' : '#ffe98a');
    ctx.beginPath();
    box(ctx, 3.0, 4.4, -4.4, -3.2);
    fill(ctx, '#cc4455');
  });
}

export function drawCoffeeCup(ctx, x, y, tilt, now) {
  inFrame(ctx, x, y, tilt, () => {
    ctx.beginPath();
    polygon(ctx, [[-2, 0], [-1.7, -4], [1.7, -4], [2, 0]]);
    fill(ctx, '#f5efe8');
    stroke(ctx, 0.5, '#c8a890');
    ctx.beginPath();
    box(ctx, -1.5, 1.5, -5.0, -3.8);
    fill(ctx, '#7b4520');
    ctx.beginPath();
    ctx.moveTo(2, -2.5);
    ctx.quadraticCurveTo(4, -2.5, 4, -1);
    ctx.quadraticCurveTo(4, 0.5, 2, 0.5);
    stroke(ctx, 0.7, '#c8a890');

    const s = now / 1000;
    for (let i = 0; i < 2; i++) {
      const lift = 0.85 * s + 0.5 * i;
      const rise = lift - Math.floor(lift);
      const sway = 0.95 * Math.sin(1.7 * s + Math.PI * i);
      const bx = -0.6 + 1.3 * i;
      const topY = -4.2 - 4.8 * rise;
      withAlpha(ctx, 0.6 * Math.sin(Math.PI * rise), () => {
        quadStroke(ctx, bx, -4.2, bx + sway, topY + 2.4, bx - 0.6 * sway, topY, 0.45, '#dcdce2');
      });
    }
  });
}

export function drawPen(ctx, x, y, tilt) {
  inFrame(ctx, x, y, -0.35 + tilt, () => {
    strokeLines(ctx, [[0, 0, 0, -5.5]], 1.1, '#2244cc');
    strokeLines(ctx, [[0, 0, 0, 1]], 0.5, '#111');
  });
}

export function drawCard(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, 0, 6.5, -4, 4);
    fill(ctx, '#fbfbfd');
    stroke(ctx, 0.5, '#b9bdc9');
    strokeLines(ctx, [-2.6, -1.4, -0.2, 1, 2.2].map((ly) => [0.9, ly, 5.6, ly]), 0.4, '#cbd0db');
  });
}

export function drawPaper(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -2.6, 2.6, -3.4, 3.4);
    fill(ctx, '#fafaf6');
    stroke(ctx, 0.4, '#bbb');
    strokeLines(ctx, [-2, -1, 0, 1, 2].map((ly) => [-1.9, ly, 1.9, ly]), 0.3, '#cfcfc8');
  });
}


export function drawHighlighter(ctx, x, y) {
  inFrame(ctx, x, y, 0.5, () => {
    ctx.beginPath();
    box(ctx, -1.1, 1.1, -4, 1);
    fill(ctx, '#ffe44d');
    ctx.beginPath();
    polygon(ctx, [[-1.1, 1], [1.1, 1], [0, 2.6]]);
    fill(ctx, '#e8b800');
  });
}

export function drawBox(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -5.5, 5.5, -1, 6);
    fill(ctx, '#c79a5e');
    stroke(ctx, 0.6, '#9c7639');
    strokeLines(ctx, [[-5.5, 1.5, 5.5, 1.5]], 0.6, '#9c7639');
    strokeLines(ctx, [[0, -1, 0, 1.5]], 0.6, '#9c7639');
    strokeLines(ctx, [[-1.4, -1, 1.4, -1]], 1, '#b98c4f');
  });
}

export function drawWatch(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    circle(ctx, 0, 0, 1.7);
    fill(ctx, '#2a2d3a');
    stroke(ctx, 0.4, '#5a5e70');
    strokeLines(ctx, [[0, 0, 0, -1], [0, 0, 0.8, 0.3]], 0.35, '#cfe');
  });
}

export function drawCalculator(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    box(ctx, -3.4, 3.4, -4.6, 4.6);
    fill(ctx, '#3a3d48');
    stroke(ctx, 0.5, '#23252e');
    ctx.beginPath();
    box(ctx, -2.5, 2.5, -3.9, -1.9);
    fill(ctx, '#bfe6a6');
    stroke(ctx, 0.3, '#1c1e24');
    ctx.beginPath();
    polygon(ctx, [[2.5, -3.6], [2.0, -2.2], [2.5, -2.2]]);
    fill(ctx, '#2b2e38');
    ctx.beginPath();
    for (const top of [-1.1, 0.65, 2.4]) {
      for (const left of [-2.5, -0.75, 1.0]) ctx.rect(left, top, 1.25, 1.25);
    }
    fill(ctx, '#d9dce4');
    ctx.beginPath();
    box(ctx, 2.05, 3.3, -1.1, 1.9);
    fill(ctx, '#ff9f43');
  });
}

const FAN_R = 5;
const FAN_WEDGES = 6;

export function drawFan(ctx, x, y) {
  const wedgeAngle = (i) => -Math.PI / 2 - 0.36 * Math.PI + (0.72 * Math.PI * i) / FAN_WEDGES;
  inFrame(ctx, x, y, -0.3, () => {
    for (let i = 0; i < FAN_WEDGES; i++) {
      const a0 = wedgeAngle(i);
      const a1 = wedgeAngle(i + 1);
      ctx.beginPath();
      polygon(ctx, [[0, 0], [FAN_R * Math.cos(a0), FAN_R * Math.sin(a0)], [FAN_R * Math.cos(a1), FAN_R * Math.sin(a1)]]);
      fill(ctx, i % 2 === 0 ? '#ffc878' : '#ffd9a0');
      stroke(ctx, 0.3, '#c99450');
    }
    ctx.beginPath();
    circle(ctx, 0, 0, 0.7);
    fill(ctx, '#8a5a2a');
  });
}

export function drawLightning(ctx, x, y) {
  inFrame(ctx, x, y, 0, () => {
    ctx.beginPath();
    polygon(ctx, [[0.8, -5], [-1.7, 0.4], [0.2, 0.4], [-1.1, 5], [2.6, -1.1], [0.6, -1.1]]);
    fill(ctx, '#ffd23a');
    ctx.lineJoin = 'round';
    stroke(ctx, 0.4, '#e0a200');
  });
}
