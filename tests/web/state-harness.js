// Shared plumbing for the behaviour-model tests: a model on a fixed wall clock and random source, driven
// frame by frame on a page clock of its own.
import assert from 'node:assert/strict';
import { Personality } from '../../web/state.js';

// A pointer at rest, and one that moves fast enough to count as moving and to restart the idle clock.
export const STILL = Object.freeze({ vx: 0, vy: 0, speed: 0, moved: false });
export const MOVING = Object.freeze({ vx: 8, vy: 0, speed: 0.5, moved: true });

export class Rig {
  constructor({ hour = 14, random = () => 0.5 } = {}) {
    this.hour = hour;
    this.now = 1000;
    this.model = new Personality({ now: () => new Date(2024, 4, 1, this.hour, 30), random });
  }

  // One update of dt ms; `input` overrides members of the still pointer.
  frame(dt = 16, input = STILL) {
    this.now += dt;
    return this.model.update(dt, { ...STILL, ...input, now: this.now });
  }

  // Frames of dt ms until ms have passed; `each` sees the model after every frame and may stop the run by
  // returning true.
  run(ms, { dt = 16, input = STILL, each } = {}) {
    for (let t = 0; t < ms - 1e-9; t += dt) {
      this.frame(Math.min(dt, ms - t), input);
      if (each && each(this.model, t + Math.min(dt, ms - t))) break;
    }
    return this.model;
  }

  // Plays the 5000 ms start-up sequence, then restarts the idle clock, so that a test begins with the
  // hands free, an idle clock at 0 and the next blink 4000 + r × 4000 ms away.
  settle() {
    this.run(5000, { dt: 100 });
    this.model.resumeFromSleep();
    return this.model;
  }

  // Enters the context of a foreground string and takes its first frame.
  enter(title, dt = 16, input = STILL) {
    this.model.setTitle(title);
    return this.frame(dt, input);
  }
}

// The share of the remaining distance that `approach` covers in dt ms at `rate`.
export function easeShare(rate, dt) {
  return 1 - Math.pow(1 - rate, dt / (1000 / 60));
}

// The target an eased field moved toward in one frame, read back from its value before and after.
export function targetOf(before, after, rate, dt) {
  return before + (after - before) / easeShare(rate, dt);
}

// Runs fn with the page-global development object set to `force`, and removes it afterwards.
export function withForce(force, fn) {
  globalThis.glimraForce = force;
  try {
    return fn(force);
  } finally {
    delete globalThis.glimraForce;
  }
}

// Asserts that actual lies within eps of want.
export function near(actual, want, eps = 1e-9, msg = '') {
  assert.ok(Math.abs(actual - want) <= eps, `${msg} ${actual} is not within ${eps} of ${want}`.trim());
}

// A rig past its start-up; see Rig.settle.
export function settled(options) {
  const rig = new Rig(options);
  rig.settle();
  return rig;
}

// Records every event fired on the model, the page's and the model's own, each with stamp() taken at the
// call.
export function recordFired(model, stamp = () => null) {
  const fired = [];
  const fire = model.fireEvent.bind(model);
  model.fireEvent = (name) => {
    fired.push({ name, at: stamp() });
    fire(name);
  };
  return {
    count: (name) => fired.filter((e) => e.name === name).length,
    times: (name) => fired.filter((e) => e.name === name).map((e) => e.at),
  };
}
