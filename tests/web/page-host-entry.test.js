import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHostCanvas, startHostedOverlay, reusedClock } from '../../src/shell/page_host/entry.js';

// A 2D context that logs what the canvas glue asks of it.
function loggingContext(log) {
  return class {
    constructor(native, canvas) {
      this.native = native;
      this.canvas = canvas;
    }
    flush() {
      log.push('flush');
    }
    reset() {
      log.push('reset');
    }
  };
}

function fakeHost(log) {
  return { canvas: { native: true }, resizeCanvas: (w, h) => log.push(`resize ${w}x${h}`) };
}

test('the canvas sizes its native image as an element converts sizes, dropping what was drawn before', () => {
  const log = [];
  const { canvas, context } = createHostCanvas(fakeHost(log), loggingContext(log));
  assert.equal(context.canvas, canvas);
  assert.equal(canvas.getContext('2d'), context);
  assert.equal(canvas.getContext('webgl'), null);
  assert.deepEqual(log, ['resize 300x150'], 'a new canvas is 300 x 150');
  const cases = [
    ['width', 120.7, 'resize 120x150'],
    ['height', '64', 'resize 120x64'],
    ['width', -3, 'resize 300x64'],
    ['height', 'tall', 'resize 300x150'],
    ['height', 150, 'resize 300x150'],
  ];
  for (const [key, value, resized] of cases) {
    log.length = 0;
    canvas[key] = value;
    assert.deepEqual(log, ['flush', resized, 'reset'], `${key} = ${value}`);
  }
  assert.equal(canvas.width, 300);
});

test('the hosted page draws into the stage canvas and hands each frame over when it ends, even a faulty one', () => {
  const log = [];
  const frames = [];
  const listeners = {};
  const globals = {
    innerWidth: 50,
    innerHeight: 40,
    devicePixelRatio: 2,
    performance: { now: () => 0 },
    requestAnimationFrame: (fn) => frames.push(fn),
    setTimeout: () => 0,
    clearTimeout: () => {},
    addEventListener: (type, fn) => (listeners[type] = fn),
    localStorage: { getItem: () => null, setItem: () => {} },
    __SHELL__: { event: { listen: async () => {} } },
    console,
  };
  class Personality {
    constructor() {
      this.scale = 1;
      this.faulty = false;
    }
    update() {
      if (this.faulty) throw new Error('model fault');
    }
    setHeld() {}
  }
  const page = startHostedOverlay({
    host: fakeHost(log),
    globals,
    Context2D: loggingContext(log),
    modules: { Personality, drawCursor: () => log.push('draw'), applyAppearance: () => {}, characterExtent: null },
  });
  assert.ok(log.includes('resize 100x80'), 'the canvas is the window in device pixels');
  assert.equal(listeners.resize, page.resize);

  log.length = 0;
  frames.shift()(16);
  assert.equal(log.at(-1), 'flush');
  page.state.model.faulty = true;
  log.length = 0;
  assert.throws(() => frames.shift()(32), /model fault/);
  assert.deepEqual(log, ['flush'], 'the faulty frame is still handed over');
  assert.equal(frames.length, 1, 'and the next frame is asked for');
});

test("the model's wall clock hands out one Date for up to a second, and a new one after it or when time goes back", () => {
  let now = 10_000;
  const clock = reusedClock(() => now);
  const first = clock();
  assert.equal(first.getTime(), 10_000);
  const steps = [
    [10_999, 'same', 10_000],
    [11_000, 'new', 11_000],
    [11_500, 'same', 11_000],
    [10_900, 'new', 10_900],
  ];
  let last = first;
  for (const [t, kind, shown] of steps) {
    now = t;
    const date = clock();
    assert.equal(date === last, kind === 'same', `at ${t}`);
    assert.equal(date.getTime(), shown, `at ${t}`);
    last = date;
  }
});

test('the host is told the frame pace only when it changes: calm after a still second, full again on a move', () => {
  const told = [];
  const frames = [];
  const handlers = {};
  let now = 0;
  const globals = {
    innerWidth: 50,
    innerHeight: 40,
    devicePixelRatio: 1,
    performance: { now: () => now },
    requestAnimationFrame: (fn) => frames.push(fn),
    setTimeout: () => 0,
    clearTimeout: () => {},
    addEventListener: () => {},
    localStorage: { getItem: () => null, setItem: () => {} },
    __SHELL__: { event: { listen: async (name, fn) => (handlers[name] = fn) } },
    console,
  };
  class Personality {
    constructor() {
      this.scale = 1;
      this.reacting = false;
    }
    update() {}
    setHeld() {}
    resumeFromSleep() {}
  }
  const host = { ...fakeHost([]), setFrameEvery: (every) => told.push(every) };
  startHostedOverlay({
    host,
    globals,
    Context2D: loggingContext([]),
    modules: { Personality, drawCursor: () => {}, applyAppearance: () => {}, characterExtent: null },
  });
  for (const t of [100, 200, 1500, 1600]) {
    now = t;
    frames.shift()(t);
  }
  now = 1700;
  handlers.cursor({ payload: { x: 5, y: 6, ox: 0, oy: 0 } });
  now = 1716;
  frames.shift()(1716);
  assert.deepEqual(told, [1, 2, 1]);
});
