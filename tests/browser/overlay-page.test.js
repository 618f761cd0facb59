// The overlay page in headless Chromium: once as an ordinary browser opens it (preview mode with
// the development panel) and once with a stand-in for the shell's script object delivering events.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { serverAndBrowser, artifactsDir, installShellStandIn } from './harness.js';

const VIEWPORT = { width: 1000, height: 700 };
const PREVIEW_MESSAGE = 'Glimra: browser preview mode \u2014 dev panel active.';

let artifacts;
const session = serverAndBrowser(async () => {
  artifacts = await artifactsDir('overlay-page');
});

// Bounding box and count of the canvas pixels that are not fully transparent.
function paintedBox(page) {
  return page.evaluate(() => {
    const c = document.getElementById('stage');
    const { data, width, height } = c.getContext('2d').getImageData(0, 0, c.width, c.height);
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity, count = 0;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        if (data[(y * width + x) * 4 + 3] > 40) {
          count++;
          if (x < minX) minX = x;
          if (x > maxX) maxX = x;
          if (y < minY) minY = y;
          if (y > maxY) maxY = y;
        }
      }
    }
    return { minX, minY, maxX, maxY, count, w: maxX - minX + 1, h: maxY - minY + 1 };
  });
}

const frames = (page, n = 3) => page.evaluate((count) => new Promise((done) => {
  let left = count;
  const step = () => (--left <= 0 ? done() : requestAnimationFrame(step));
  requestAnimationFrame(step);
}), n);

// The box must start near the pointer's tip: the arrow hangs right and down from it.
function assertAt(box, x, y, what) {
  assert.ok(box.count > 200, `${what}: something is drawn (${box.count} pixels)`);
  assert.ok(Math.abs(box.minX - x) < 16 && Math.abs(box.minY - y) < 16, `${what}: box ${JSON.stringify(box)} starts near (${x}, ${y})`);
  assert.ok(box.maxX < x + 90 && box.maxY < y + 90, `${what}: box ${JSON.stringify(box)} stays near (${x}, ${y})`);
}

// Captures the page's behaviour model through the shared module instance: the instance that the
// page updates each frame, and every one-shot event fired with its time.
async function instrumentModel(page) {
  await page.evaluate(async () => {
    const { Personality } = await import('/state.js');
    const update = Personality.prototype.update;
    const fireEvent = Personality.prototype.fireEvent;
    window.__fired = [];
    Personality.prototype.update = function (...args) {
      window.__model = this;
      return update.apply(this, args);
    };
    Personality.prototype.fireEvent = function (name) {
      window.__fired.push({ name, t: performance.now() });
      return fireEvent.call(this, name);
    };
  });
  await page.waitForFunction(() => window.__model);
}

async function saveCanvas(page, dataUrl, name) {
  const file = join(artifacts, name);
  await writeFile(file, Buffer.from(dataUrl.split(',')[1], 'base64'));
  return file;
}

test('preview mode: the character follows the browser mouse and the dev panel is shown', async () => {
  const context = await session.browser.newContext({ viewport: VIEWPORT });
  const page = await context.newPage();
  const logs = [];
  const errors = [];
  page.on('console', (m) => logs.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${session.server.url}/index.html`);
  await page.waitForFunction(() => !document.getElementById('dev').hidden);
  await frames(page);

  assert.ok(logs.includes(PREVIEW_MESSAGE), `console: ${JSON.stringify(logs)}`);
  assertAt(await paintedBox(page), VIEWPORT.width / 2, VIEWPORT.height / 2, 'at load');

  await page.mouse.move(240, 380);
  await frames(page);
  assertAt(await paintedBox(page), 240, 380, 'after the mouse moved');

  const panel = await page.evaluate(() => {
    const dev = document.getElementById('dev');
    return {
      visible: dev.getBoundingClientRect().width > 0,
      buttons: dev.querySelectorAll('button').length,
      hasEvents: [...dev.querySelectorAll('button')].some((b) => b.textContent === 'dblclick'),
      background: getComputedStyle(document.body).backgroundColor,
    };
  });
  assert.equal(panel.visible, true);
  assert.ok(panel.buttons > 50 && panel.hasEvents, JSON.stringify(panel));
  assert.notEqual(panel.background, 'rgba(0, 0, 0, 0)', 'a dark backdrop is painted');

  // A panel button reaches the page through the same setting path as the shell's event.
  await page.click('#dev button[data-key="scale"][data-value="1.4"]');
  const stored = await page.evaluate(() => localStorage.getItem('glimra_appearance_v1'));
  assert.equal(stored, '{"scale":1.4,"bodyColor":"#f4f5f7","irisColor":"#3a7afe"}');

  await page.mouse.move(300, 300);
  await frames(page);
  await page.screenshot({ path: join(artifacts, 'preview.png') });
  assert.deepEqual(errors, []);
  await context.close();
});

test('with the shell: events move the character, a click pats its head after 250 ms, the scale is stored', async () => {
  const context = await session.browser.newContext({ viewport: VIEWPORT });
  const page = await context.newPage();
  const logs = [];
  const errors = [];
  page.on('console', (m) => logs.push(m.text()));
  page.on('pageerror', (e) => errors.push(e.message));
  // As the program answers without its test variable: no trace.
  await installShellStandIn(page, { glimra_trace: false, glimra_overlay_extent: null });
  await page.goto(`${session.server.url}/index.html`);
  await instrumentModel(page);

  assert.equal(await page.evaluate(() => document.getElementById('dev').hidden), true);
  assert.ok(!logs.includes(PREVIEW_MESSAGE));

  await page.evaluate(() => window.__deliver('cursor', { x: 200, y: 250 }));
  await frames(page);
  assertAt(await paintedBox(page), 200, 250, 'first cursor event');
  await page.evaluate(() => window.__deliver('cursor', { x: 640, y: 320 }));
  await frames(page);
  const normal = await paintedBox(page);
  assertAt(normal, 640, 320, 'second cursor event');
  // Told where its window is on the monitor, the page draws the character that much further up and left.
  await page.evaluate(() => window.__deliver('cursor', { x: 640, y: 320, ox: 600, oy: 300 }));
  await frames(page);
  assertAt(await paintedBox(page), 40, 20, 'cursor event with the window\'s origin');


  // The start-up brushing owns the hands for its first 5 s.
  await page.waitForFunction(() => window.__model._startupDone, null, { timeout: 10000 });
  await frames(page, 10);

  const click = await page.evaluate(() => new Promise((done) => {
    const samples = [];
    let snapshot = null;
    const t0 = performance.now();
    window.__deliver('input', { b: 'left', t: 'down' });
    window.__deliver('input', { b: 'left', clicks: 1, t: 'up' });
    const sample = () => {
      const m = window.__model;
      samples.push({ t: performance.now() - t0, prop: m.prop });
      if (!snapshot && m.prop === 'head-pat' && m.propAnim >= 0.4) {
        snapshot = document.getElementById('stage').toDataURL('image/png');
      }
      if (performance.now() - t0 < 800) requestAnimationFrame(sample);
      else done({ samples, snapshot, fired: window.__fired.map((f) => ({ name: f.name, t: f.t - t0 })) });
    };
    requestAnimationFrame(sample);
  }));
  const clickEvents = click.fired.filter((f) => f.name === 'click');
  assert.equal(clickEvents.length, 1, JSON.stringify(click.fired));
  assert.ok(clickEvents[0].t >= 250 && clickEvents[0].t < 350, `click fired at ${clickEvents[0].t} ms`);
  const patted = click.samples.filter((s) => s.prop === 'head-pat');
  assert.ok(patted.length > 0, JSON.stringify(click.samples));
  assert.ok(patted[0].t >= 250, `head-pat shown at ${patted[0].t} ms`);
  assert.ok(click.samples.some((s) => s.t < 240 && s.prop !== 'head-pat'));
  assert.ok(click.snapshot, 'a frame mid-pat was captured');
  await saveCanvas(page, click.snapshot, 'head-pat.png');

  await page.evaluate(() => window.__deliver('setting', { k: 'scale', v: '1.8' }));
  await frames(page, 30);
  const stored = await page.evaluate(() => localStorage.getItem('glimra_appearance_v1'));
  assert.equal(stored, '{"scale":1.8,"bodyColor":"#f4f5f7","irisColor":"#3a7afe"}');
  const large = await paintedBox(page);
  const ratio = large.h / normal.h;
  assert.ok(ratio > 1.5 && ratio < 2.1, `height grew ${ratio}× (${normal.h} → ${large.h} px)`);

  await page.screenshot({ path: join(artifacts, 'shell-scale-1.8.png') });
  const shell = await page.evaluate(() => ({ calls: window.__shellCalls, emits: window.__shellEmits }));
  const traceQuestion = { command: 'glimra_trace', args: { line: 'overlay page started' } };
  const extents = shell.calls.filter((c) => c.command === 'glimra_overlay_extent').map((c) => c.args);
  const others = shell.calls.filter((c) => c.command !== 'glimra_overlay_extent');
  assert.deepEqual({ calls: others, emits: shell.emits }, { calls: [traceQuestion], emits: [] },
    'the page only listens and says what its window must hold, once told there is no trace');
  // Once at the start and once for the larger size: what changes is sent, nothing more.
  assert.equal(extents.length, 2, JSON.stringify(extents));
  assert.ok(Math.abs(extents[1].bottom / extents[0].bottom - 1.8) < 1e-9, JSON.stringify(extents));
  assert.ok(extents.every((e) => e.particles === null && e.left > 0 && e.top > 0));
  assert.deepEqual(errors, []);
  await context.close();
});
