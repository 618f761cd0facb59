import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { createOverlayPage, loadSettings, saveSettings, SETTINGS_KEY, DEFAULTS } from '../../web/main.js';
import { Effects } from '../../web/animations.js';
import { PARTICLE_SHRINK_AFTER_MS } from '../../web/extent.js';

// ---- fakes ----------------------------------------------------------------------------------

// One clock for timers and animation frames, advanced by hand.
function fakeClock(start = 1000) {
  const clock = {
    t: start,
    timers: [],
    nextId: 1,
    pendingFrame: null,
    now: () => clock.t,
    setTimeout(fn, ms) {
      const id = clock.nextId++;
      clock.timers.push({ id, at: clock.t + ms, fn });
      return id;
    },
    clearTimeout(id) {
      clock.timers = clock.timers.filter((x) => x.id !== id);
    },
    requestFrame(cb) {
      clock.pendingFrame = cb;
    },
    // Moves time on, running due timers in order.
    advance(ms) {
      const end = clock.t + ms;
      for (;;) {
        const due = clock.timers.filter((x) => x.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        clock.timers = clock.timers.filter((x) => x !== due);
        clock.t = due.at;
        due.fn();
      }
      clock.t = end;
    },
    // Advances by ms and runs the animation frame stamped with the new time.
    frame(ms = 16.67) {
      clock.advance(ms);
      const cb = clock.pendingFrame;
      clock.pendingFrame = null;
      cb(clock.t);
    },
  };
  return clock;
}

// Records every call the page makes on the model, stamped with the clock.
function fakeModelClass(clock, log) {
  return class FakeModel {
    constructor() {
      this.held = {};
      this.throwingConfetti = false;
      this.sleeping = false;
      this.playingMusic = false;
      this.moving = false;
      this.celebrating = false;
      this.context = 'idle';
      this.notifPop = 0;
      this.scale = 1.35;
    }
    fireEvent(name) { log.push({ t: clock.t, op: 'fireEvent', name }); }
    setHeld(name, val) { this.held[name] = val; log.push({ t: clock.t, op: 'setHeld', name, val }); }
    setTitle(title) { log.push({ t: clock.t, op: 'setTitle', title }); }
    onScroll(dy) { log.push({ t: clock.t, op: 'onScroll', dy }); }
    onTyping() { log.push({ t: clock.t, op: 'onTyping' }); }
    resumeFromSleep() { log.push({ t: clock.t, op: 'resumeFromSleep' }); }
    update(dt, input) { log.push({ t: clock.t, op: 'update', dt, input: { ...input } }); return this; }
  };
}

function fakeStorage(initial = {}, { failRead = false, failWrite = false } = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem(k) {
      if (failRead) throw new Error('SecurityError');
      return data.has(k) ? data.get(k) : null;
    },
    setItem(k, v) {
      if (failWrite) throw new Error('QuotaExceededError');
      data.set(k, String(v));
    },
  };
}

function fakeContext(log) {
  const stack = [];
  return {
    globalAlpha: 1,
    save() { stack.push(this.globalAlpha); },
    restore() { this.globalAlpha = stack.pop(); },
    setTransform(...m) { log.push({ op: 'setTransform', m }); },
    clearRect(...r) { log.push({ op: 'clearRect', r }); },
    beginPath() {},
    rect() {},
    clip() {},
    translate() {},
    rotate() {},
    scale() {},
    fillText(text) { log.push({ op: 'fillText', text, alpha: this.globalAlpha }); },
    get depth() { return stack.length; },
  };
}

function fakeShell() {
  const listeners = new Map();
  const invoked = [];
  return {
    listeners,
    invoked,
    invoke(command, args) {
      invoked.push({ command, args });
      return command === 'glimra_trace' ? Promise.resolve(false) : Promise.resolve(null);
    },
    event: {
      listen(name, handler) {
        listeners.set(name, handler);
        return Promise.resolve(() => listeners.delete(name));
      },
    },
    deliver(name, payload) {
      listeners.get(name)({ event: name, payload });
    },
  };
}

// The page with every collaborator faked; `effects` may be the real particle class.
function makePage({ storage = fakeStorage(), shell = fakeShell(), EffectsClass, dpr = 2, characterExtent } = {}) {
  const clock = fakeClock();
  const calls = [];
  const drawLog = [];
  const appearances = [];
  const ctx = fakeContext(drawLog);
  const canvas = { width: 0, height: 0, style: {}, getContext: () => ctx };
  const windowListeners = {};
  const window = {
    innerWidth: 1440,
    innerHeight: 900,
    devicePixelRatio: dpr,
    addEventListener(name, fn) { windowListeners[name] = fn; },
  };
  const document = { getElementById: (id) => (id === 'stage' ? canvas : null) };
  class FakeEffects {
    constructor() { this.particles = []; }
    update(dt, model, px, py) { calls.push({ t: clock.t, op: 'effects.update', dt, px, py }); }
    draw(c) { drawLog.push({ op: 'effects.draw', alpha: c.globalAlpha, m: c.getTransform?.() }); }
  }
  const page = createOverlayPage({
    window,
    document,
    storage,
    shell,
    Personality: fakeModelClass(clock, calls),
    Effects: EffectsClass ?? FakeEffects,
    drawCursor: (c, x, y, model) => drawLog.push({ op: 'drawCursor', x, y, alpha: c.globalAlpha, model, m: c.getTransform() }),
    applyAppearance: (record) => appearances.push({ ...record, at: drawLog.length }),
    characterExtent,
    now: clock.now,
    requestFrame: clock.requestFrame,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    console: { log() {} },
  });
  const fired = () => calls.filter((c) => c.op === 'fireEvent').map((c) => c.name);
  const firedAt = (name) => calls.filter((c) => c.op === 'fireEvent' && c.name === name).map((c) => c.t);
  const held = (name) => page.state.model.held[name];
  return { page, clock, calls, drawLog, appearances, storage, shell, canvas, window, windowListeners, ctx, fired, firedAt, held };
}

const input = (h, payload) => h.shell.deliver('input', payload);
const sys = (h, payload) => h.shell.deliver('sys', payload);
const cursor = (h, x, y) => h.shell.deliver('cursor', { x, y });

// ---- start-up -------------------------------------------------------------------------------

describe('start-up', () => {
  test('applies the stored appearance before the first frame and listens to every event', () => {
    const h = makePage({ storage: fakeStorage({ [SETTINGS_KEY]: '{"scale":1.4}' }) });
    assert.deepEqual(h.appearances, [{ scale: 1.4, bodyColor: '#f4f5f7', irisColor: '#3a7afe', at: 0 }]);
    assert.deepEqual([...h.shell.listeners.keys()].sort(), [
      'cursor', 'enabled', 'fg-window', 'force-ctx', 'force-stage', 'input', 'media', 'setting', 'sys',
    ]);
    assert.equal(typeof h.clock.pendingFrame, 'function');
    assert.deepEqual(h.page.state.cursor, { x: 720, y: 450 });
    assert.deepEqual(h.window.glimraForce, {});
  });

  test('sizes the backing store by the pixel ratio and follows window resizes', () => {
    const h = makePage({ dpr: 1.5 });
    assert.equal(h.canvas.width, 2160);
    assert.equal(h.canvas.height, 1350);
    assert.equal(h.canvas.style.width, '1440px');
    h.window.innerWidth = 1001;
    h.window.innerHeight = 601;
    h.window.devicePixelRatio = undefined;
    h.windowListeners.resize();
    assert.deepEqual([h.canvas.width, h.canvas.height, h.canvas.style.height], [1001, 601, '601px']);
    assert.equal(h.page.state.dpr, 1);
  });

  test('development events fill glimraForce, an empty payload clears', () => {
    const h = makePage();
    h.shell.deliver('force-stage', 'grandpa');
    h.shell.deliver('force-ctx', 'music');
    assert.deepEqual(h.window.glimraForce, { stage: 'grandpa', context: 'music' });
    h.shell.deliver('force-stage', '');
    h.shell.deliver('force-ctx', undefined);
    assert.deepEqual(h.window.glimraForce, { stage: null, context: null });
  });

  test('the foreground string goes to the model; "media" sets the flag', () => {
    const h = makePage();
    h.shell.deliver('fg-window', 'spotify  ');
    assert.deepEqual(h.calls.filter((c) => c.op === 'setTitle').map((c) => c.title), ['spotify  ']);
    h.shell.deliver('media', true);
    assert.equal(h.page.state.mediaActive, true);
  });
});

// ---- settings -------------------------------------------------------------------------------

describe('appearance settings', () => {
  test('stored text is laid over the defaults; anything unreadable gives the defaults', () => {
    const cases = [
      ['nothing stored', fakeStorage(), DEFAULTS],
      ['only the eye colour', fakeStorage({ [SETTINGS_KEY]: '{"irisColor":"#22c55e"}' }), { scale: 1.0, bodyColor: '#f4f5f7', irisColor: '#22c55e' }],
      ['not JSON', fakeStorage({ [SETTINGS_KEY]: '{scale:1.4' }), DEFAULTS],
      ['JSON null', fakeStorage({ [SETTINGS_KEY]: 'null' }), DEFAULTS],
      ['a JSON string', fakeStorage({ [SETTINGS_KEY]: '"abc"' }), DEFAULTS],
      ['a JSON array', fakeStorage({ [SETTINGS_KEY]: '[2]' }), DEFAULTS],
      ['unreadable storage', fakeStorage({ [SETTINGS_KEY]: '{"scale":2}' }, { failRead: true }), DEFAULTS],
      ['no storage at all', null, DEFAULTS],
    ];
    for (const [name, storage, expected] of cases) {
      assert.deepEqual(loadSettings(storage), { ...expected }, name);
    }
  });

  test('members are written scale first, followed by unknown stored members', () => {
    const stored = '{"extra":[1],"irisColor":"#22c55e","scale":1.2}';
    const record = loadSettings(fakeStorage({ [SETTINGS_KEY]: stored }));
    const storage = fakeStorage();
    saveSettings(storage, record);
    assert.equal(storage.data.get(SETTINGS_KEY), '{"scale":1.2,"bodyColor":"#f4f5f7","irisColor":"#22c55e","extra":[1]}');
    assert.doesNotThrow(() => saveSettings(fakeStorage({}, { failWrite: true }), record));
    assert.doesNotThrow(() => saveSettings(null, record));
  });

  test('"setting" applies and stores the whole record', () => {
    const h = makePage({ storage: fakeStorage({ [SETTINGS_KEY]: '{"bodyColor":"#ffd580","note":"kept"}' }) });
    const stored = () => h.storage.data.get(SETTINGS_KEY);
    const cases = [
      [{ k: 'scale', v: '1.8' }, '{"scale":1.8,"bodyColor":"#ffd580","irisColor":"#3a7afe","note":"kept"}'],
      [{ k: 'scale', v: '1' }, '{"scale":1,"bodyColor":"#ffd580","irisColor":"#3a7afe","note":"kept"}'],
      [{ k: 'irisColor', v: '#22c55e' }, '{"scale":1,"bodyColor":"#ffd580","irisColor":"#22c55e","note":"kept"}'],
      [{ k: 'bodyColor', v: '#2d2d2d' }, '{"scale":1,"bodyColor":"#2d2d2d","irisColor":"#22c55e","note":"kept"}'],
      [{ k: 'size', v: '9' }, '{"scale":1,"bodyColor":"#2d2d2d","irisColor":"#22c55e","note":"kept"}'],
    ];
    for (const [payload, text] of cases) {
      h.storage.data.set(SETTINGS_KEY, 'written by the settings page');
      h.shell.deliver('setting', payload);
      assert.equal(stored(), text, JSON.stringify(payload));
      const { at, ...applied } = h.appearances.at(-1);
      assert.deepEqual(applied, JSON.parse(text));
    }
    assert.equal(h.appearances.length, 1 + cases.length);
  });

  // Beyond the offered sizes the character would vanish, mirror or cover the screen.
  const SCALE_CASES = [
    [0.6, 0.6], [2.2, 2.2], ['1.4', 1.4], [1.2, 1.2],
    [0, 1], [false, 1], [true, 1], [-1, 1], [1e6, 1], [0.59, 1], [2.21, 1], [null, 1], ['', 1], ['big', 1],
    [[1.4], 1], [{}, 1], ['Infinity', 1], ['NaN', 1],
  ];

  test('a stored scale that is no number within the offered sizes gives the default', () => {
    for (const [stored, expected] of SCALE_CASES) {
      const record = loadSettings(fakeStorage({ [SETTINGS_KEY]: JSON.stringify({ scale: stored }) }));
      assert.equal(record.scale, expected, JSON.stringify(stored));
    }
  });

  test('a sent scale that is no number within the offered sizes gives the default', () => {
    const h = makePage();
    const sentCases = [['0.6', 0.6], ['2.2', 2.2], ['1', 1], ['0', 1], ['false', 1], ['-1', 1], ['1e6', 1], ['', 1],
      ['big', 1], ['Infinity', 1], ['NaN', 1]];
    for (const [sent, expected] of sentCases) {
      h.shell.deliver('setting', { k: 'scale', v: '1.8' });
      h.shell.deliver('setting', { k: 'scale', v: sent });
      assert.equal(h.page.state.userSettings.scale, expected, sent);
      assert.equal(h.appearances.at(-1).scale, h.page.state.userSettings.scale);
    }
  });

  test('a failed write keeps the new record in force', () => {
    const h = makePage({ storage: fakeStorage({}, { failWrite: true }) });
    h.shell.deliver('setting', { k: 'scale', v: '2.2' });
    assert.equal(h.page.state.userSettings.scale, 2.2);
    assert.equal(h.appearances.at(-1).scale, 2.2);
  });
});

// ---- clicks and drags -----------------------------------------------------------------------

describe('the click decision', () => {
  test('6 px of travel is no drag; the click fires exactly 250 ms after the release', () => {
    const h = makePage();
    cursor(h, 100, 100);
    input(h, { b: 'left', t: 'down' });
    assert.equal(h.held('mouseDown'), true);
    for (const [x, y] of [[106, 100], [100, 94], [94, 100]]) cursor(h, x, y); // exactly 6 px away
    assert.equal(h.page.state.dragging, false);
    assert.equal(h.held('dragging'), undefined);
    input(h, { b: 'left', clicks: 1, t: 'up' });
    assert.equal(h.held('mouseDown'), false);
    h.clock.advance(249.9);
    assert.deepEqual(h.fired(), []);
    h.clock.advance(0.1);
    assert.deepEqual(h.fired(), ['click']);
  });

  test('6.1 px is a drag: "dragging" is held until the release, which drops and never clicks', () => {
    const h = makePage();
    cursor(h, 100, 100);
    input(h, { b: 'left', t: 'down' });
    cursor(h, 106.1, 100);
    assert.equal(h.held('dragging'), true);
    cursor(h, 100, 100); // back near the press point: still a drag
    assert.equal(h.held('dragging'), true);
    assert.equal(h.calls.filter((c) => c.op === 'setHeld' && c.name === 'dragging').length, 1);
    input(h, { b: 'left', clicks: 1, t: 'up' });
    assert.equal(h.held('dragging'), false);
    h.clock.advance(1000);
    assert.deepEqual(h.fired(), ['drop']);
    assert.equal(h.page.state.mdown, false);
  });

  test('travel before the press does not count towards a drag', () => {
    const h = makePage();
    cursor(h, 100, 100);
    cursor(h, 300, 300);
    input(h, { b: 'left', t: 'down' });
    cursor(h, 303, 300);
    input(h, { b: 'left', clicks: 1, t: 'up' });
    h.clock.advance(250);
    assert.deepEqual(h.fired(), ['click']);
  });

  test('double and repeated clicks', () => {
    const click = (h, clicks) => {
      input(h, { b: 'left', t: 'down' });
      input(h, { b: 'left', clicks, t: 'up' });
    };
    const cases = [
      ['1 then 2 within 250 ms: dblclick alone', [[0, 1], [200, 2]], [['dblclick', 200]]],
      ['1 then 1 within 250 ms: one click, 250 ms after the second', [[0, 1], [200, 1]], [['click', 450]]],
      ['1 then 2 after 300 ms: click, then dblclick', [[0, 1], [300, 2]], [['click', 250], ['dblclick', 300]]],
      ['a missing or zero count is a single click', [[0, undefined], [1000, 0]], [['click', 250], ['click', 1250]]],
      ['a triple click counts as a double', [[0, 3]], [['dblclick', 0]]],
    ];
    for (const [name, releases, expected] of cases) {
      const h = makePage();
      const start = h.clock.t;
      for (const [at, clicks] of releases) {
        h.clock.advance(start + at - h.clock.t);
        click(h, clicks);
      }
      h.clock.advance(2000);
      const got = h.calls.filter((c) => c.op === 'fireEvent').map((c) => [c.name, c.t - start]);
      assert.deepEqual(got, expected, name);
    }
  });

  test('a right click fires on the press and nothing on the release', () => {
    const h = makePage();
    input(h, { t: 'rightclick' });
    input(h, { b: 'right', t: 'up' });
    h.clock.advance(1000);
    assert.deepEqual(h.fired(), ['rightclick']);
  });

  test('a press after a drag whose release was lost does not keep the drag pose', () => {
    const h = makePage();
    input(h, { b: 'left', t: 'down' });
    cursor(h, 800, 450);
    input(h, { b: 'left', t: 'down' });
    assert.equal(h.held('dragging'), false);
    assert.equal(h.page.state.dragging, false);
  });

  test('cursor reports without finite coordinates are ignored', () => {
    const h = makePage();
    cursor(h, null, 5);
    cursor(h, 5, undefined);
    assert.deepEqual(h.page.state.cursor, { x: 720, y: 450 });
    assert.equal(h.page.state.movedThisFrame, false);
  });
});

// ---- input and system reports ---------------------------------------------------------------

describe('"input" and "sys"', () => {
  test('keys, scrolling and typing', () => {
    const h = makePage();
    const keys = ['copy', 'paste', 'undo', 'print', 'screenshot', 'zoomin', 'zoomout', 'selectall', 'find', 'toString'];
    for (const a of keys) input(h, { t: 'key', a });
    assert.deepEqual(h.fired(), ['copy', 'paste', 'undo', 'print', 'screenshot', 'zoomin', 'zoomout', 'highlight']);
    input(h, { t: 'scroll', dy: -3 });
    input(h, { t: 'scroll' });
    input(h, { t: 'typing' });
    input(h, { t: 'hover' });
    input(h, null);
    const rest = h.calls.filter((c) => c.op === 'onScroll' || c.op === 'onTyping').map(({ op, dy }) => [op, dy]);
    assert.deepEqual(rest, [['onScroll', -3], ['onScroll', 0], ['onTyping', undefined]]);
  });

  test('battery: sparks only on a change to charging; low battery at 20 % or less while not charging', () => {
    const h = makePage();
    const steps = [
      [{ charging: true, level: 50 }, [], false],
      [{ charging: false, level: 50 }, [], false],
      [{ charging: true, level: 50 }, ['spark'], false],
      [{ charging: false, level: 20 }, [], true],
      [{ charging: false, level: 21 }, [], false],
      [{ charging: false, level: 20 }, [], true],
      [{ charging: true, level: 5 }, ['spark'], false],
      [{ charging: true, level: 5 }, [], false],
    ];
    steps.forEach(([report, events, low], i) => {
      const before = h.fired().length;
      sys(h, { t: 'battery', ...report });
      assert.deepEqual(h.fired().slice(before), events, `step ${i}`);
      assert.equal(h.held('lowBattery'), low, `step ${i}`);
    });
  });

  test('audio: "volmax" only when the volume comes up to 100; mute is held', () => {
    const h = makePage();
    for (const vol of [100, 100, 40, 100, 100, 120]) sys(h, { t: 'audio', vol, muted: false });
    assert.deepEqual(h.fired(), ['volmax']);
    sys(h, { t: 'audio', vol: 0, muted: true });
    assert.equal(h.held('muted'), true);
    sys(h, { t: 'audio', vol: 0, muted: false });
    assert.equal(h.held('muted'), false);
  });

  test('cpu, sleep, wake and fullscreen', () => {
    const h = makePage();
    sys(h, { t: 'cpu', high: true, load: 0.93 });
    assert.equal(h.held('highCpu'), true);
    sys(h, { t: 'willsleep' });
    sys(h, { t: 'didwake' });
    sys(h, { t: 'fullscreen', on: false });
    sys(h, { t: 'fullscreen', on: true });
    sys(h, { t: 'thermal' });
    assert.deepEqual(h.fired(), ['blanket', 'awe']);
    assert.equal(h.calls.filter((c) => c.op === 'resumeFromSleep').length, 1);
  });
});

// ---- frames ---------------------------------------------------------------------------------

const updates = (h) => h.calls.filter((c) => c.op === 'update');

describe('frame', () => {
  test('advances the model, then the particles, then draws particles under the character at the pointer', () => {
    const h = makePage();
    cursor(h, 730, 450);
    h.clock.frame(16);
    const [u] = updates(h);
    assert.equal(u.dt, 16);
    assert.deepEqual(u.input, { vx: 3, vy: 0, speed: 10 / 16, moved: true, now: h.clock.t });
    const fx = h.calls.find((c) => c.op === 'effects.update');
    assert.deepEqual([fx.dt, fx.px, fx.py], [16, 730, 450]);
    // Drawn on the frame's recording at the pixel-ratio scale; the fakes paint nothing, so the canvas is untouched.
    const ops = h.drawLog.map((d) => d.op);
    assert.deepEqual(ops, ['effects.draw', 'drawCursor']);
    const { a, b, c, d, e, f } = h.drawLog[1].m;
    assert.deepEqual([a, b, c, d, e, f], [2, 0, 0, 2, 0, 0]);
    assert.deepEqual([h.drawLog[1].x, h.drawLog[1].y, h.drawLog[1].model], [730, 450, h.page.state.model]);
    assert.equal(h.ctx.depth, 0);
    assert.equal(typeof h.clock.pendingFrame, 'function', 'the next frame is requested');

    // Only the last position before a frame makes its displacement; the velocity is smoothed.
    cursor(h, 800, 450);
    cursor(h, 740, 460);
    h.clock.frame(16);
    const second = updates(h)[1].input;
    assert.ok(Math.abs(second.vx - (3 * 0.7 + 10 * 0.3)) < 1e-12);
    assert.ok(Math.abs(second.vy - 3) < 1e-12);
    h.clock.frame(16);
    assert.equal(updates(h)[2].input.moved, false);
    assert.equal(updates(h)[2].input.speed, 0);
  });

  test('a frame 1500 ms after the previous one resumes the model and advances everything by 16.67 ms', () => {
    const h = makePage();
    h.clock.frame(16.67);
    h.clock.frame(1500);
    assert.deepEqual(h.calls.filter((c) => c.op === 'resumeFromSleep').length, 1);
    assert.equal(updates(h)[1].dt, 16.67);
    assert.equal(h.calls.filter((c) => c.op === 'effects.update')[1].dt, 16.67);
    h.clock.frame(1000); // exactly the limit is an ordinary frame
    assert.equal(updates(h)[2].dt, 1000);
  });

  test('speed divides by at least 1 ms', () => {
    const h = makePage();
    cursor(h, 724, 453);
    h.clock.frame(0.5);
    assert.equal(updates(h)[0].input.speed, 5);
  });

  test('a faulty frame does not end the loop', () => {
    const h = makePage();
    h.page.state.model.update = () => { throw new Error('boom'); };
    assert.throws(() => h.clock.frame());
    assert.equal(typeof h.clock.pendingFrame, 'function');
  });
});

describe('media fade', () => {
  const alphaTrace = (h, frames) => {
    const out = [];
    for (let i = 0; i < frames; i++) {
      const before = h.drawLog.length;
      h.clock.frame(1000 / 60);
      const drawn = h.drawLog.slice(before).some((d) => d.op === 'drawCursor');
      out.push({ t: h.clock.t, alpha: h.page.state.eyesAlpha, drawn });
    }
    return out;
  };

  test('with a video playing and the pointer still, the fade starts after 3000 ms and drawing stops about 1 s later', () => {
    const h = makePage();
    h.shell.deliver('media', true);
    cursor(h, 500, 500);
    const movedAt = h.clock.t;
    const trace = alphaTrace(h, 60 * 5);
    const firstFading = trace.find((f) => f.alpha < 1);
    assert.ok(firstFading.t - movedAt > 3000 && firstFading.t - movedAt <= 3000 + 1000 / 60 + 1e-9);
    const lastDrawn = trace.filter((f) => f.drawn).at(-1);
    const stopAfter = lastDrawn.t - firstFading.t;
    assert.ok(stopAfter > 900 && stopAfter < 1100, `drawing stopped ${stopAfter} ms into the fade`);
    assert.ok(trace.at(-1).alpha < 0.01);
  });

  test('idle counts from the last change of position: a repeated position does not wake it, a new one does', () => {
    const h = makePage();
    h.shell.deliver('media', true);
    alphaTrace(h, 60 * 5);
    assert.ok(h.page.state.eyesAlpha < 0.01);
    cursor(h, 720, 450); // the same position as before
    alphaTrace(h, 5);
    assert.ok(h.page.state.eyesAlpha < 0.01);
    cursor(h, 721, 450);
    const back = alphaTrace(h, 30);
    assert.ok(back[0].alpha > 0.05 && back[0].drawn);
    assert.ok(back.at(-1).alpha > 0.9);
  });

  test('without media nothing fades; the drawing carries the fade opacity', () => {
    const h = makePage();
    h.page.state.eyesAlpha = 0.5;
    h.clock.frame(22);
    assert.ok(Math.abs(h.page.state.eyesAlpha - 0.55) < 1e-12);
    const draws = h.drawLog.filter((d) => d.op === 'drawCursor' || d.op === 'effects.draw');
    assert.ok(draws.every((d) => Math.abs(d.alpha - 0.55) < 1e-12));
    alphaTrace(h, 60 * 10);
    assert.equal(h.drawLog.at(-1).op, 'drawCursor');
  });
});

describe('switching off and on', () => {
  // A model that keeps confetti going, so particles are always in flight.
  function confettiPage() {
    const h = makePage({ EffectsClass: Effects });
    h.page.state.model.throwingConfetti = true;
    return h;
  }

  test('"enabled" false drops every particle and stops drawing, the loop keeps clearing', () => {
    const h = confettiPage();
    for (let i = 0; i < 30; i++) h.clock.frame();
    assert.ok(h.page.state.effects.particles.length > 0);
    h.shell.deliver('enabled', false);
    assert.equal(h.page.state.effects.particles.length, 0);
    const drawnBefore = h.drawLog.length;
    const updatesBefore = updates(h).length;
    cursor(h, 100, 100);
    for (let i = 0; i < 10; i++) h.clock.frame();
    assert.equal(updates(h).length, updatesBefore, 'the model stands still');
    assert.equal(h.page.state.effects.particles.length, 0);
    const ops = h.drawLog.slice(drawnBefore).map((d) => d.op);
    assert.ok(ops.includes('clearRect') && !ops.includes('drawCursor') && !ops.includes('fillText'));
    assert.deepEqual(h.page.state.lastPos, { x: 100, y: 100 }, 'the pointer is still followed');

    h.shell.deliver('enabled', true);
    assert.equal(h.page.state.effects.particles.length, 0, 'no particle survives');
    h.clock.frame();
    assert.equal(h.drawLog.at(-1).op, 'drawCursor');
  });

  test('input still reaches the model while off, and a pending click still fires', () => {
    const h = makePage();
    h.shell.deliver('enabled', false);
    input(h, { b: 'left', t: 'down' });
    input(h, { b: 'left', clicks: 1, t: 'up' });
    sys(h, { t: 'willsleep' });
    h.clock.advance(300);
    assert.deepEqual(h.fired(), ['blanket', 'click']);
  });
});

// ---- the window around the character ----------------------------------------------------------

describe('the window around the character', () => {
  const settle = () => new Promise((done) => setImmediate(done));
  const extents = (h) => h.shell.invoked.filter((c) => c.command === 'glimra_overlay_extent').map((c) => c.args);

  test('particles stay on the monitor, the character is drawn in the window at the pointer', () => {
    const h = makePage({ dpr: 2 });
    h.shell.deliver('cursor', { x: 700, y: 400, ox: 650.5, oy: 380 });
    h.clock.frame();
    const effects = h.drawLog.filter((d) => d.op === 'effects.draw').at(-1);
    const character = h.drawLog.filter((d) => d.op === 'drawCursor').at(-1);
    assert.deepEqual([effects.m.a, effects.m.e, effects.m.f], [2, -1301, -760]);
    assert.deepEqual([character.x, character.y, character.m.e, character.m.f], [49.5, 20, 0, 0]);
    // A report without the window's place keeps the last one.
    h.shell.deliver('cursor', { x: 710, y: 400 });
    h.clock.frame();
    assert.equal(h.drawLog.filter((d) => d.op === 'drawCursor').at(-1).x, 59.5);
  });

  test('says what the window must hold when it changes, the particles ahead in coarse steps', async () => {
    let k = 1;
    const h = makePage({ characterExtent: (scale) => ({ left: k * scale, top: 1, right: 2, bottom: 3 }) });
    h.clock.frame();
    h.clock.frame();
    await settle();
    assert.deepEqual(extents(h), [{ left: 1.6, top: 1, right: 2, bottom: 3, particles: null }]);

    h.page.state.effects.particles.push({ x: 100, y: 200, size: 10 });
    h.clock.frame();
    h.page.state.effects.particles[0].x = 104; // within the same steps
    h.clock.frame();
    h.page.state.effects.particles.push({ x: -30, y: 900.5, size: 20 });
    h.clock.frame();
    k = 2; // a larger character
    h.clock.frame();
    h.page.state.effects.particles.length = 0;
    h.clock.frame();
    await settle();
    assert.deepEqual(extents(h).slice(1), [
      { left: 1.6, top: 1, right: 2, bottom: 3, particles: [32, 128, 160, 256] },
      { left: 1.6, top: 1, right: 2, bottom: 3, particles: [-96, 128, 160, 992] },
      { left: 3.2, top: 1, right: 2, bottom: 3, particles: [-96, 128, 160, 992] },
      { left: 3.2, top: 1, right: 2, bottom: 3, particles: null },
    ]);
  });

  test('the particles grow the window at once and shrink it at the right and bottom only once they have fitted a while', async () => {
    const h = makePage({ characterExtent: () => ({ left: 1, top: 1, right: 1, bottom: 1 }) });
    const particle = { x: 100, y: 200, size: 10 };
    h.page.state.effects.particles.push(particle);
    h.clock.frame();
    // Swinging across a step and back, and out on one side while in on another.
    for (const x of [120, 100, 120, 100]) {
      particle.x = x;
      h.clock.frame();
    }
    particle.x = 60;
    particle.y = 240;
    h.clock.frame();
    h.clock.frame();
    h.clock.frame(PARTICLE_SHRINK_AFTER_MS - 20);
    h.clock.frame(20);
    await settle();
    assert.deepEqual(extents(h).map((e) => e.particles), [
      [32, 128, 160, 256],
      [32, 128, 192, 256],
      [0, 128, 192, 320],
      // The top stays where it was: it is the window's origin, which the character is drawn from.
      [0, 128, 128, 320],
    ]);
  });

  test('a character that reaches further grows the window at once and shrinks it only once it has fitted a while', async () => {
    let left = 1;
    const h = makePage({ characterExtent: () => ({ left, top: 1, right: 1, bottom: 1 }) });
    h.clock.frame();
    // An arm swinging out and in and out again.
    for (const reach of [3, 2, 3, 2]) {
      left = reach;
      h.clock.frame();
    }
    h.clock.frame(PARTICLE_SHRINK_AFTER_MS - 20);
    h.clock.frame(20);
    await settle();
    assert.deepEqual(extents(h).map((e) => e.left), [1, 3, 2]);
  });

  test('the particles\' box reaches as far up and sideways as they can still fly, not down', async () => {
    const h = makePage({ characterExtent: () => ({ left: 1, top: 1, right: 1, bottom: 1 }) });
    // 30 frames of life left at 60 a second: 60 px up and 45 px to the left at most.
    const particle = { x: 300, y: 400, size: 10, vx: -1.5, vy: -2, ttl: 1000, life: 500 };
    h.page.state.effects.particles.push(particle, { x: 500, y: 400, size: 10, vx: 1, vy: 3, ttl: 1000, life: 500 });
    h.clock.frame();
    // Six frames on along its way it is still inside: the window does not grow for it.
    Object.assign(particle, { x: 291, y: 388, life: 600 });
    h.clock.frame();
    await settle();
    assert.deepEqual(extents(h).map((e) => e.particles), [[192, 288, 608, 480]]);
  });

  test('switched off, the particles no longer hold the window', async () => {
    const h = makePage({ characterExtent: () => ({ left: 1, top: 1, right: 1, bottom: 1 }) });
    h.page.state.effects.particles.push({ x: 100, y: 200, size: 10 });
    h.clock.frame();
    h.shell.deliver('enabled', false);
    h.clock.frame();
    await settle();
    assert.deepEqual(extents(h).map((e) => e.particles), [[32, 128, 160, 256], null]);
  });
});
