// Hand-built model records and small helpers for the renderer tests.
import assert from 'node:assert/strict';
import { RecordingContext } from './recording-context.js';
import { drawCursor, applyAppearance } from '../../web/cursor.js';

// Every field the renderer reads, at rest. `scale` 1 and a pointer at the origin make
// canvas coordinates equal design units, so expected points read straight off the design.
export const REST_MODEL = Object.freeze({
  scale: 1, hunched: 0, pale: 0, wide: 0, squint: 0, babyEyes: 0, lookX: 0, lookY: 0,
  openL: 1, openR: 1, browWhite: 0, blush: 0, darkBags: 0, wrinkles: 0,
  glassesRead: 0, glassesSun: 0, glasses3D: 0, headphones: 0, sweat: 0, cane: 0, tie: 0, mouthOpen: 0,
  handsOut: 0, prop: null, propPhase: 0, propAnim: 0, punchDouble: false,
  handDX: 0, handDY: 0, propBob: 0, screenshotFlash: 0,
});

// Everything worn at once, for the checks that want every drawer to run.
export const EVERYTHING_ON = Object.freeze({
  hunched: 1, pale: 0.6, wide: 0.4, squint: 0.2, babyEyes: 0.5, lookX: 0.5, lookY: -0.5,
  openL: 0.6, openR: 0.7, blush: 1, darkBags: 1, wrinkles: 1, glassesRead: 1, glassesSun: 1,
  glasses3D: 1, headphones: 1, sweat: 1, cane: 1, tie: 1, mouthOpen: 0.5, handsOut: 1,
  propPhase: 0.3, propAnim: 0.4, handDX: 1, handDY: -1, propBob: 0.5, screenshotFlash: 0.5,
});

export const modelRecord = (overrides = {}) => ({ ...REST_MODEL, ...overrides });

export const DEFAULT_APPEARANCE = Object.freeze({ scale: 1, bodyColor: '#f4f5f7', irisColor: '#3a7afe' });
export const resetAppearance = () => applyAppearance(DEFAULT_APPEARANCE);

export function drawn(overrides = {}, { px = 0, py = 0, now = 0, fade = 1 } = {}) {
  const ctx = new RecordingContext();
  ctx.globalAlpha = fade;
  drawCursor(ctx, px, py, modelRecord(overrides), now);
  return ctx;
}

export function near(actual, expected, message, eps = 1e-6) {
  assert.ok(Math.abs(actual - expected) <= eps, `${message ?? ''}: ${actual} is not ${expected}`);
}

export function nearPoint(actual, expected, message, eps = 1e-6) {
  near(actual[0], expected[0], `${message ?? ''} x`, eps);
  near(actual[1], expected[1], `${message ?? ''} y`, eps);
}

export const rotated = ([x, y], a) => [x * Math.cos(a) - y * Math.sin(a), x * Math.sin(a) + y * Math.cos(a)];
export const plus = ([x, y], [dx, dy]) => [x + dx, y + dy];
