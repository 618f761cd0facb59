// The repaint tests' rig: the overlay page's own code (createOverlayPage) in Chromium on a canvas of
// the test's, on a hand-driven clock, with a full redraw on a second canvas after every frame to
// compare with; and the long plan of a moving, reacting character.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser } from './harness.js';

const VIEWPORT = { width: 800, height: 600 };

// A blank page of the server's origin, so the page's modules load as they do in the overlay.
export async function openRig(session, deviceScaleFactor) {
  const context = await session.browser.newContext({ viewport: VIEWPORT, deviceScaleFactor });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.route('**/rig.html', (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>rig</title>' }));
  await page.goto(`${session.server.url}/rig.html`);
  await page.evaluate(installRig);
  return { context, page, errors };
}

// Runs in the page: window.__rig.run(plan) drives frames and compares after each.
async function installRig() {
  const [main, { Personality }, { drawCursor, applyAppearance }, { Effects }] = await Promise.all([
    import('/main.js'),
    import('/state.js'),
    import('/cursor.js'),
    import('/animations.js'),
  ]);
  let T = 10000;
  // The renderer reads the page clock for its own little animations (sweat, steam, compass).
  performance.now = () => T;
  let timers = [];
  let nextFrame = null;
  const listeners = new Map();
  const canvas = document.createElement('canvas');
  const reference = document.createElement('canvas');
  const overlay = main.createOverlayPage({
    window,
    document: { getElementById: () => canvas },
    storage: new Map(),
    shell: { event: { listen: (name, fn) => Promise.resolve(listeners.set(name, fn)) } },
    Personality,
    Effects,
    drawCursor,
    applyAppearance,
    now: () => T,
    requestFrame: (cb) => { nextFrame = cb; },
    setTimeout: (fn, ms) => { timers.push({ at: T + ms, fn }); return timers.at(-1); },
    clearTimeout: (id) => { timers = timers.filter((x) => x !== id); },
  });
  const { state } = overlay;
  const repaint = overlay.painter.end.bind(overlay.painter);
  let lastDirty = [];
  overlay.painter.end = () => (lastDirty = repaint());

  // The frame as it was drawn before repainting became selective: clear everything, draw everything.
  // The reference keeps its backing store while the size stays (a new one each frame is megabytes
  // to allocate and clear at pixel ratio 2) and is cleared whole instead.
  function drawReference() {
    if (reference.width !== canvas.width || reference.height !== canvas.height) {
      reference.width = canvas.width;
      reference.height = canvas.height;
    }
    const ctx = reference.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, reference.width, reference.height);
    ctx.setTransform(state.dpr, 0, 0, state.dpr, 0, 0);
    if (state.enabled && state.eyesAlpha > 0.01) {
      ctx.save();
      ctx.globalAlpha = state.eyesAlpha;
      state.effects.draw(ctx);
      drawCursor(ctx, state.cursor.x, state.cursor.y, state.model);
      ctx.restore();
    }
  }

  const pixels = (c) => new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer);

  function compare() {
    drawReference();
    const a = pixels(canvas);
    const b = pixels(reference);
    let differ = 0;
    let first = null;
    for (let i = 0; i < a.length; i++) {
      if (a[i] !== b[i]) {
        differ++;
        if (!first) first = { x: i % canvas.width, y: Math.floor(i / canvas.width), got: a[i], want: b[i] };
      }
    }
    return { differ, first };
  }

  // The box of every pixel that is not fully transparent, in CSS pixels.
  function paintedBox() {
    const a = pixels(canvas);
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity, count = 0;
    for (let i = 0; i < a.length; i++) {
      if (a[i] >>> 24 === 0) continue;
      const x = i % canvas.width;
      const y = Math.floor(i / canvas.width);
      count++;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    const k = state.dpr;
    return { count, minX: minX / k, minY: minY / k, maxX: maxX / k, maxY: maxY / k };
  }

  function step(events) {
    for (const [name, payload] of events) listeners.get(name)({ event: name, payload });
    const end = T + 1000 / 60;
    for (;;) {
      const due = timers.filter((x) => x.at <= end).sort((p, q) => p.at - q.at)[0];
      if (!due) break;
      timers = timers.filter((x) => x !== due);
      T = due.at;
      due.fn();
    }
    T = end;
    const cb = nextFrame;
    nextFrame = null;
    cb(T);
    // The overlay's canvas is shown, so each frame is rasterised before the next one. This canvas is
    // not, and Chromium would otherwise rasterise the calls of several frames in one go, where its
    // antialiasing can come out a shade different; reading a pixel makes it rasterise now.
    canvas.getContext('2d').getImageData(0, 0, 1, 1);
  }

  // plan: [{ events, check: 'pixels' | 'box' | null, near: [x, y] }], one entry per frame.
  window.__rig = {
    state,
    run(plan) {
      const report = { frames: 0, compared: 0, mismatches: [], untouched: 0, dirtyArea: 0, boxes: [], particles: new Set() };
      plan.forEach((entry, i) => {
        step(entry.events ?? []);
        report.frames++;
        if (lastDirty.length === 0) report.untouched++;
        for (const r of lastDirty) report.dirtyArea += (r[2] - r[0]) * (r[3] - r[1]);
        for (const p of state.effects.particles) report.particles.add(p.text);
        if (entry.check === 'pixels') {
          report.compared++;
          const { differ, first } = compare();
          if (differ && report.mismatches.length < 5) report.mismatches.push({ frame: i, differ, first, label: entry.label });
        } else if (entry.check === 'box') {
          report.boxes.push({ frame: i, label: entry.label, near: entry.near, ...paintedBox() });
        }
      });
      report.particles = [...report.particles];
      report.canvasArea = canvas.width * canvas.height;
      return report;
    },
  };
}

const circle = (i, cx = 400, cy = 300) => ['cursor', { x: cx + 180 * Math.cos(i / 25), y: cy + 130 * Math.sin(i / 25) }];
const click = (clicks = 1) => [['input', { b: 'left', t: 'down' }], ['input', { b: 'left', clicks, t: 'up' }]];

// Start-up, moving with clicks, typing and keys, confetti, music notes at rest, a size change and
// jumps, the long idle into sleep with its Zzz, a wake-up, the media fade and a switch-off.
function reactingPlan() {
  const plan = [];
  const add = (count, make, check = 'pixels') => {
    const from = plan.length;
    for (let i = 0; i < count; i++) plan.push({ events: make(from + i, i), check: typeof check === 'function' ? check(i) : check });
  };
  add(330, (i) => [circle(i)]);
  add(300, (i, k) => {
    const out = [circle(i)];
    if (k === 30) out.push(...click(1));
    if (k === 90) out.push(...click(1), ...click(2));
    if (k >= 120 && k < 180 && k % 6 === 0) out.push(['input', { t: 'typing' }]);
    if (k === 200) out.push(['input', { t: 'key', a: 'copy' }]);
    if (k === 240) out.push(['input', { t: 'scroll', dy: -3 }]);
    return out;
  });
  add(240, (i, k) => {
    const out = [circle(i)];
    if (k === 0) out.push(['fg-window', 'google chrome thank you for your order']);
    if (k % 20 === 0) out.push(...click(1));
    return out;
  });
  add(300, (i, k) => (k === 0 ? [['fg-window', 'spotify']] : []));
  add(120, (i, k) => {
    if (k === 0) return [['setting', { k: 'scale', v: '1.8' }], ['cursor', { x: 30, y: 20 }]];
    if (k === 40) return [['cursor', { x: 760, y: 560 }]];
    if (k === 80) return [['setting', { k: 'scale', v: '0.7' }], ['cursor', { x: 30, y: 560 }]];
    return [];
  });
  // Asleep after 30 s without moving; the long stretch is compared at every fourth frame, which
  // still catches anything left behind, since a stale pixel stays until it is cleared.
  add(2000, (i, k) => (k === 0 ? [['fg-window', '']] : []), (k) => (k % 4 === 0 || k > 1900 ? 'pixels' : null));
  add(60, (i, k) => (k === 0 ? [['cursor', { x: 300, y: 300 }], ...click(1)] : [circle(i, 300, 300)]));
  add(330, (i, k) => (k === 0 ? [['media', true]] : []), (k) => (k % 2 === 0 ? 'pixels' : null));
  add(30, (i, k) => (k === 0 ? [['media', false], ['cursor', { x: 320, y: 300 }]] : []));
  add(20, (i, k) => (k === 0 ? [['enabled', false]] : []));
  add(60, (i, k) => (k === 0 ? [['enabled', true]] : [circle(i)]));
  return plan;
}

const PARTICLE_KINDS = { Zzz: ['z'], confetti: [...'\u2726\u2605\u25CF\u25B2\u25A0'], notes: [...'\u266A\u266B\u2669\u266C'] };

// testReacting(DPR): the long reacting plan at that pixel ratio, in a test file (and browser) of its
// own, so that the pixel ratios run side by side.
export function testReacting(dpr) {
  const session = serverAndBrowser();
  test(`a moving, reacting character with particles shows the pixels of a full redraw, frame for frame (pixel ratio ${dpr})`, async () => {
    const { context, page, errors } = await openRig(session, dpr);
    const report = await page.evaluate((plan) => window.__rig.run(plan), reactingPlan());
    assert.deepEqual(report.mismatches, [], 'frames that differ from a full redraw');
    assert.ok(report.compared > 1800, `${report.compared} frames compared`);
    for (const [kind, glyphs] of Object.entries(PARTICLE_KINDS)) {
      assert.ok(report.particles.some((t) => glyphs.includes(t)), `${kind} flew (particles seen: ${report.particles.join(' ')})`);
    }
    // The repaint stays small: a few per cent of the canvas per frame, and some frames touch nothing.
    const share = report.dirtyArea / report.frames / report.canvasArea;
    assert.ok(share < 0.05, `on average ${(100 * share).toFixed(1)} % of the canvas repainted per frame`);
    assert.ok(report.untouched > 20, `${report.untouched} frames touched no pixel`);
    assert.deepEqual(errors, []);
    await context.close();
  });
}
