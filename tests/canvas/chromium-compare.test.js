// The page host's 2D context against Chromium's canvas: every look of the design preview and a set
// of particle frames are drawn by the real renderer through both at once. Chromium draws on its own
// canvas; the same calls go through CommandContext2D into a command stream, which the native
// replayer (build/tests/canvas_replay) turns into a PNG. The two images must agree pixel by pixel
// within TOLERANCE, and each mutant (a replayer that gets one kind of call wrong) must not.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, normalize, sep } from 'node:path';
import { serverAndBrowser, artifactsDir, ROOT } from '../browser/harness.js';
import { REST_MODEL } from '../web/cursor-fixture.js';

const REPLAY = process.env.GLIMRA_CANVAS_REPLAY ?? join(ROOT, 'build', 'tests', 'canvas_replay');
// Agreement: this share of the pixels in the box where either image drew, within this many levels
// per channel. Skia and cairo antialias edges a little differently: the character's thin strokes
// differ by up to 16 levels on a few edge pixels. Small glyphs differ more, since Chromium places
// them on its own glyph grid; they sit within a fraction of a pixel of each other.
const TOLERANCE = {
  look: { share: 0.98, levels: 16, gross: 0.001 },
  particles: { share: 0.95, levels: 32, gross: 0.001 },
};
TOLERANCE.cases = TOLERANCE.look;
const toleranceOf = (name) => TOLERANCE[name.split('-')[0]];
const MUTANTS = ['no-shadow', 'no-blur', 'no-clip', 'no-global-alpha', 'curve-control', 'line-width'];

let page;
let work;
const pageErrors = [];

const session = serverAndBrowser(async () => {
  assert.ok(existsSync(REPLAY), `${REPLAY} is missing: build the tests first`);
  work = await mkdtemp(join(tmpdir(), 'glimra-canvas-'));
  page = await session.browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  // The page host's own modules, which live outside web/, and what they import.
  await page.route('**/__root/**', async (route) => {
    const path = decodeURIComponent(new URL(route.request().url()).pathname).replace('/__root/', '');
    const file = normalize(join(ROOT, path));
    if (!file.startsWith(ROOT + sep)) return route.fulfill({ status: 403 });
    return route.fulfill({ contentType: 'text/javascript', body: await readFile(file) });
  });
  await page.goto(`${session.server.url}/design-preview.html`);
  await page.waitForSelector('body[data-ready="true"]');
});

// Runs in the page: contexts that pass every call to Chromium's context and to a CommandContext2D
// whose native side keeps the stream. Text metrics come from the page host's own measure (given
// by the test, keyed by font and text); a missing one is noted and answered with a stand-in.
async function installTee(metrics) {
  const [{ CommandContext2D }, { recordingNative }] = await Promise.all([
    import('/__root/src/shell/page_host/canvas/command-context.js'),
    import('/__root/tests/web/recording-native.js'),
  ]);
  const METHODS = ['save', 'restore', 'setTransform', 'transform', 'translate', 'scale', 'rotate', 'resetTransform',
    'beginPath', 'closePath', 'moveTo', 'lineTo', 'quadraticCurveTo', 'bezierCurveTo', 'arc', 'ellipse', 'rect',
    'fill', 'stroke', 'clip', 'clearRect', 'fillRect', 'fillText'];
  const PROPS = ['fillStyle', 'strokeStyle', 'lineWidth', 'lineCap', 'lineJoin', 'miterLimit', 'globalAlpha',
    'shadowColor', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY', 'font', 'textAlign', 'textBaseline'];
  const missing = new Set();
  const mismatches = new Set();
  const STAND_IN = { width: 10, actualBoundingBoxLeft: 0, actualBoundingBoxRight: 10, actualBoundingBoxAscent: 10,
    actualBoundingBoxDescent: 0, fontBoundingBoxAscent: 10, fontBoundingBoxDescent: 2, emHeightAscent: 8, emHeightDescent: 2 };

  function tee(real) {
    const native = recordingNative({
      measureText(font, text) {
        const m = metrics[font]?.[text];
        if (!m) missing.add(JSON.stringify([font, text]));
        return m ?? STAND_IN;
      },
    });
    const rec = new CommandContext2D(native);
    const t = { canvas: real.canvas };
    // Both contexts get every call; where one throws, the other must throw the same kind of error.
    for (const m of METHODS) {
      t[m] = (...a) => {
        let mine = null;
        let theirs = null;
        try { rec[m](...a); } catch (e) { mine = e; }
        try { real[m](...a); } catch (e) { theirs = e; }
        if (mine?.name !== theirs?.name) {
          mismatches.add(`${m}(${a.map((v) => (typeof v === 'symbol' ? 'a symbol' : String(v))).join(', ')}): ` +
            `${mine?.name ?? 'no error'} ≠ ${theirs?.name ?? 'no error'}`);
        }
        if (theirs) throw theirs;
      };
    }
    t.measureText = (s) => real.measureText(s);
    t.getImageData = (...a) => real.getImageData(...a);
    for (const p of PROPS) {
      Object.defineProperty(t, p, {
        get: () => real[p],
        set: (v) => {
          rec[p] = v;
          real[p] = v;
          // The getters must give back what Chromium's give back (which keeps numbers as floats).
          const same = typeof real[p] === 'number' ? Math.fround(rec[p]) === Math.fround(real[p]) : rec[p] === real[p];
          if (!same) mismatches.add(`${p} = ${JSON.stringify(v)}: ${rec[p]} ≠ ${real[p]}`);
        },
      });
    }
    t.stream = () => {
      rec.flush();
      return { width: real.canvas.width, height: real.canvas.height, ops: native.frames.flat(), strings: native.strings };
    };
    return t;
  }

  const tees = new Map();
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    const real = getContext.call(this, kind, ...rest);
    if (kind !== '2d') return real;
    if (!tees.has(this)) tees.set(this, tee(real));
    return tees.get(this);
  };
  const shown = new Map();
  // Chromium's own context, for the comparison's scratch canvases.
  const plain = (canvas) => getContext.call(canvas, '2d');
  window.__compare = { tees, shown, missing, mismatches, plain };
}

// Runs in the page: every design-preview look drawn again through the tees.
function drawLooks() {
  document.querySelector('[data-background="light"]').click();
  const out = [];
  for (const figure of document.querySelectorAll('figure[data-sample]')) {
    const canvas = figure.querySelector('canvas');
    const name = `look-${figure.dataset.sample}`;
    window.__compare.shown.set(name, canvas);
    out.push({ name, ...canvas.getContext('2d').stream() });
  }
  return out;
}

// A model record at rest at five times size, as the design preview draws its looks.
const REST = { ...REST_MODEL, scale: 5 };
// Looks beyond the preview's, where the eye's clip shows: a squinting eye looking down or aside
// holds its iris only through the clip.
const EXTRA_LOOKS = [
  { name: 'look-squint-down', look: { squint: 0.9, lookY: 1 } },
  { name: 'look-squint-aside', look: { squint: 0.7, lookX: 1, lookY: -0.6, openL: 0.7, openR: 0.7 } },
];

// Runs in the page: looks of the test's own, drawn as the preview draws its samples.
async function drawExtraLooks({ looks, rest }) {
  const { drawCursor } = await import('/cursor.js');
  const out = [];
  for (const { name, look } of looks) {
    const canvas = document.createElement('canvas');
    canvas.width = 200;
    canvas.height = 200;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#f6f7fa';
    ctx.fillRect(0, 0, 200, 200);
    drawCursor(ctx, 66, 18, { ...rest, ...look }, 400);
    window.__compare.shown.set(name, canvas);
    out.push({ name, ...ctx.stream() });
  }
  return out;
}

// Runs in the page: particle frames as the overlay draws them, through its repainter, frame after
// frame on a fixed clock and a seeded random source, on a transparent canvas.
async function drawParticles() {
  const [{ Effects, Particle }, { Repainter }] = await Promise.all([import('/animations.js'), import('/repaint.js')]);
  const seeded = (seed) => () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const FRAME_MS = 16.67;
  const scenes = [
    { name: 'confetti', dpr: 1, frames: 40, model: { throwingConfetti: true } },
    { name: 'confetti-hidpi', dpr: 2, frames: 25, model: { celebrating: true } },
    { name: 'hearts', dpr: 1, frames: 30, emit: (e, px, py) => { for (let i = 0; i < 6; i++) e._emitHeart(px, py + 10 * i); } },
    { name: 'notes', dpr: 2, frames: 20, emit: (e, px, py) => { for (let i = 0; i < 6; i++) e._emitNote(px - 30 + 8 * i, py); } },
    { name: 'stars', dpr: 1, frames: 12, emit: (e, px, py) => {
      for (let i = 0; i < 8; i++) {
        e.particles.push(new Particle(px - 40 + 11 * i, py + 4 * i, { vx: 0.3, vy: -0.8, ttl: 1400, text: i % 2 ? '\u2605' : '\u2726',
          size: 10 + i, color: ['#ffcc00', '#4488ff'][i % 2], spin: 0.03 }, e.random));
      }
    } },
    { name: 'zzz', dpr: 2, frames: 90, model: { sleeping: true } },
    { name: 'notification', dpr: 1, frames: 10, emit: (e, px, py) => e._emitNotif(px, py) },
  ];
  const out = [];
  for (const scene of scenes) {
    const canvas = document.createElement('canvas');
    canvas.width = 100 * scene.dpr;
    canvas.height = 100 * scene.dpr;
    const ctx = canvas.getContext('2d');
    const painter = new Repainter(ctx, canvas);
    const effects = new Effects({ random: seeded(scene.name.length * 7919) });
    scene.emit?.(effects, 50, 60);
    for (let f = 0; f < scene.frames; f++) {
      effects.update(FRAME_MS, { ...scene.model }, 50, 70);
      const rec = painter.begin();
      rec.setTransform(scene.dpr, 0, 0, scene.dpr, 0, 0);
      rec.globalAlpha = 0.9;
      effects.draw(rec);
      painter.end();
    }
    window.__compare.shown.set(`particles-${scene.name}`, canvas);
    out.push({ name: `particles-${scene.name}`, ...ctx.stream() });
  }
  return out;
}

// Runs in the page: calls at the edges of the canvas standard (whole turns either way, parts of a
// stroke without length, arguments that need converting, colours and fonts the parsers must read as
// Chromium does), each set on a canvas of its own. The getters' answers are compared by the tee.
function drawStandardCases() {
  const TAU = 2 * Math.PI;
  const sets = {
    'full-turns': (ctx) => {
      const turns = [[0, TAU, true], [TAU, 0, false], [0, 2 * TAU, true], [2 * TAU, 0, false], [1, 1, true]];
      turns.forEach(([a0, a1, ccw], i) => {
        ctx.fillStyle = ['#c03030', '#30a030', '#3030c0', '#a0a020', '#202020'][i];
        ctx.beginPath();
        ctx.arc(20 + 40 * i, 20, 15, a0, a1, ccw);
        ctx.fill();
        ctx.beginPath();
        ctx.ellipse(20 + 40 * i, 60, 15, 8, 0.4, a0, a1, ccw);
        ctx.fill();
      });
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.ellipse(100, 90, 60, 0, 0.2, 0, TAU);
      ctx.stroke();
    },
    'zero-length': (ctx) => {
      ctx.lineWidth = 10;
      ['round', 'square', 'butt'].forEach((cap, i) => {
        const y = 15 + 30 * i;
        ctx.lineCap = cap;
        ctx.beginPath();
        ctx.moveTo(15, y);
        ctx.lineTo(15, y);
        ctx.moveTo(45, y);
        ctx.closePath();
        ctx.moveTo(75, y);
        ctx.lineTo(110, y);
        ctx.stroke();
        // A path that is one point is left out: Chromium 150 strokes it as a dot, 156 strokes
        // nothing (as the replayer does, and its own tests hold it to).
        ctx.save();
        ctx.translate(165, y);
        ctx.rotate(0.5);
        ctx.scale(1.5, 1);
        ctx.beginPath();
        ctx.moveTo(0, 0);
        ctx.lineTo(0, 0);
        ctx.moveTo(10, 0);
        ctx.lineTo(20, 0);
        ctx.stroke();
        ctx.restore();
      });
    },
    arguments: (ctx) => {
      ctx.fillStyle = { toString: () => '#d04040' };
      ctx.fillRect('10', 10, '30', { valueOf: () => 20 });
      ctx.lineWidth = '4';
      ctx.beginPath();
      ctx.moveTo('50', '10');
      ctx.lineTo('90', 30);
      ctx.lineTo('ninety', 40);
      ctx.stroke();
      ctx.setTransform({ a: '1', d: 1, e: '100', f: 0 });
      ctx.beginPath();
      ctx.arc('20', '20', '10', '0', String(TAU));
      ctx.fill();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      for (const call of [() => ctx.lineTo(1), () => ctx.fill('bogus'), () => ctx.setTransform(1, 2, 3), () => ctx.arc(1, 1, 1, 0)]) {
        try { call(); } catch { /* both threw, as the tee checks */ }
      }
      for (const font of ['initial', '10px inherit', '10px default', '12px serif, revert-layer', '10px "a\\"b, c", serif',
        '10px Foo initial', '12px default serif', '12px "unclosed', '12.px serif', '12px a\\,b', '12px "a\\62 c"']) {
        ctx.font = font;
      }
    },
    colours: (ctx) => {
      const colours = ['rgb(0, 255, 0', 'rgba(0, 0, 255, 0.5', 'hsl(120, 100%, 25%', 'rgb(1., 2, 3)', 'rgb(100.%, 0%, 0%)',
        'ThreeDDarkShadow', 'ButtonFace', 'Canvas', 'CanvasText', 'Highlight', 'GrayText', 'LinkText', 'VisitedText',
        'Mark', 'SelectedItem', 'ActiveText', 'Field', 'ButtonBorder', 'InfoBackground', 'currentcolor', 'AccentColor'];
      colours.forEach((colour, i) => {
        ctx.fillStyle = '#808080';
        ctx.fillStyle = colour;
        ctx.fillRect(10 + 30 * (i % 6), 10 + 30 * Math.floor(i / 6), 25, 25);
      });
    },
  };
  const out = [];
  for (const [name, draw] of Object.entries(sets)) {
    const canvas = document.createElement('canvas');
    canvas.width = 200;
    canvas.height = 120;
    const ctx = canvas.getContext('2d');
    draw(ctx);
    window.__compare.shown.set(`cases-${name}`, canvas);
    out.push({ name: `cases-${name}`, ...ctx.stream() });
  }
  return out;
}

// Runs in the page: Chromium's pixels and the replayed PNG, both laid on the same background, over
// the box where either drew. On failure also the two side by side with their difference.
async function comparePixels({ name, png, tolerance }) {
  const shownCanvas = window.__compare.shown.get(name);
  const { width: w, height: h } = shownCanvas;
  const img = new Image();
  img.src = `data:image/png;base64,${png}`;
  await img.decode();
  const BACKGROUND = '#808890';
  const layer = (source) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = window.__compare.plain(c);
    g.fillStyle = BACKGROUND;
    g.fillRect(0, 0, w, h);
    g.drawImage(source, 0, 0);
    return { canvas: c, data: g.getImageData(0, 0, w, h).data };
  };
  const want = layer(shownCanvas);
  const got = layer(img);
  // The drawing's own background (the look's, or the layer's under transparent particles).
  const bg = [0, 1, 2].map((k) => want.data[k]);
  let x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4;
      for (let k = 0; k < 3; k++) {
        if (want.data[i + k] !== bg[k] || got.data[i + k] !== bg[k]) {
          x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
        }
      }
    }
  }
  let total = 0;
  let within = 0;
  let gross = 0;
  // Far apart: what antialiasing never explains, a shape that is missing or misplaced.
  const GROSS_LEVELS = 96;
  const diff = new ImageData(w, h);
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      const i = (y * w + x) * 4;
      let worst = 0;
      for (let k = 0; k < 3; k++) worst = Math.max(worst, Math.abs(want.data[i + k] - got.data[i + k]));
      total++;
      if (worst <= tolerance.levels) within++;
      if (worst > GROSS_LEVELS) gross++;
      diff.data[i] = Math.min(255, worst * 4);
      diff.data[i + 1] = worst > tolerance.levels ? 0 : Math.min(255, worst * 4);
      diff.data[i + 2] = 0;
      diff.data[i + 3] = 255;
    }
  }
  const share = total ? within / total : 0;
  const grossShare = total ? gross / total : 1;
  const agrees = share >= tolerance.share && grossShare <= tolerance.gross;
  let sideBySide = null;
  if (!agrees) {
    const c = document.createElement('canvas');
    c.width = 3 * w;
    c.height = h;
    const g = window.__compare.plain(c);
    g.drawImage(want.canvas, 0, 0);
    g.drawImage(got.canvas, w, 0);
    g.putImageData(diff, 2 * w, 0);
    sideBySide = c.toDataURL('image/png').split(',')[1];
  }
  return { share, grossShare, agrees, drawn: total, sideBySide };
}

// Writes the streams, replays them (with a mutant when asked) and compares each with Chromium's.
async function replayAndCompare(streams, mutant = null) {
  const dir = join(work, mutant ?? 'plain');
  await rm(dir, { recursive: true, force: true });
  const args = mutant ? ['--mutant', mutant] : [];
  await mkdir(dir, { recursive: true });
  for (const s of streams) {
    await writeFile(join(dir, `${s.name}.json`), JSON.stringify(s));
    args.push(join(dir, `${s.name}.json`), join(dir, `${s.name}.png`));
  }
  execFileSync(REPLAY, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const results = [];
  for (const s of streams) {
    const png = (await readFile(join(dir, `${s.name}.png`))).toString('base64');
    const tolerance = toleranceOf(s.name);
    results.push({ name: s.name, tolerance, ...(await page.evaluate(comparePixels, { name: s.name, png, tolerance })) });
  }
  return results;
}

// The page host's metrics for every font and text the drawing asked about.
function measureAll(missing) {
  const byFont = new Map();
  for (const [font, text] of missing.map((m) => JSON.parse(m))) {
    if (!byFont.has(font)) byFont.set(font, []);
    byFont.get(font).push(text);
  }
  const metrics = {};
  for (const [font, texts] of byFont) metrics[font] = JSON.parse(execFileSync(REPLAY, ['--measure', font, ...texts]));
  return metrics;
}

let streams;

test('the replayer draws every look and particle frame as Chromium does', async () => {
  // A first drawing finds the texts to measure; the second draws with the page host's metrics.
  await page.evaluate(installTee, {});
  await page.evaluate(drawLooks);
  await page.evaluate(drawParticles);
  const metrics = measureAll(await page.evaluate(() => [...window.__compare.missing]));
  assert.ok(Object.keys(metrics).length > 0, 'the particles drew text');
  await page.reload();
  await page.waitForSelector('body[data-ready="true"]');
  await page.evaluate(installTee, metrics);
  streams = [
    ...(await page.evaluate(drawLooks)),
    ...(await page.evaluate(drawExtraLooks, { looks: EXTRA_LOOKS, rest: REST })),
    ...(await page.evaluate(drawParticles)),
  ];
  assert.deepEqual(await page.evaluate(() => [...window.__compare.missing]), []);
  assert.deepEqual(await page.evaluate(() => [...window.__compare.mismatches]), []);
  assert.ok(streams.length >= 40, `${streams.length} drawings`);

  const results = await replayAndCompare(streams);
  const artifacts = await artifactsDir('canvas-compare');
  const failed = [];
  for (const r of results) {
    if (!r.agrees) {
      failed.push(`${r.name}: ${(100 * r.share).toFixed(2)} % of ${r.drawn} pixels within ${r.tolerance.levels} levels, ` +
        `${(100 * r.grossShare).toFixed(2)} % far apart`);
      await writeFile(join(artifacts, `${r.name}.png`), Buffer.from(r.sideBySide, 'base64'));
    }
  }
  const worst = results.reduce((a, b) => (a.share < b.share ? a : b));
  const grossest = results.reduce((a, b) => (a.grossShare > b.grossShare ? a : b));
  console.log(`[glimra] canvas comparison: least within tolerance ${worst.name} ${(100 * worst.share).toFixed(2)} %, ` +
    `most far apart ${grossest.name} ${(100 * grossest.grossShare).toFixed(3)} %`);
  assert.deepEqual(failed, [], `Chromium | replayer | difference images in ${artifacts}`);
});

test('calls at the edges of the canvas standard draw and answer as in Chromium', async () => {
  const cases = await page.evaluate(drawStandardCases);
  const mismatches = await page.evaluate(() => [...window.__compare.mismatches]);
  const artifacts = await artifactsDir('canvas-compare');
  const failed = [];
  for (const r of await replayAndCompare(cases)) {
    if (r.agrees) continue;
    failed.push(`${r.name}: ${(100 * r.share).toFixed(2)} % within ${r.tolerance.levels} levels, ` +
      `${(100 * r.grossShare).toFixed(2)} % far apart`);
    await writeFile(join(artifacts, `${r.name}.png`), Buffer.from(r.sideBySide, 'base64'));
  }
  assert.deepEqual([...mismatches, ...failed], [], `Chromium | replayer | difference images in ${artifacts}`);
});

test('every mutant of the replayer fails the comparison', async () => {
  assert.ok(streams, 'the drawings were recorded');
  const survivors = [];
  for (const mutant of MUTANTS) {
    const results = await replayAndCompare(streams, mutant);
    const caught = results.filter((r) => !r.agrees).map((r) => r.name);
    const worst = results.reduce((a, b) => (a.share - a.tolerance.share < b.share - b.tolerance.share ? a : b));
    console.log(`[glimra] mutant ${mutant}: ${caught.length} drawings fail, worst ${worst.name} ${(100 * worst.share).toFixed(2)} %`);
    if (caught.length === 0) survivors.push(mutant);
  }
  assert.deepEqual(survivors, []);
});

test('the drawings run without script errors', async () => {
  await rm(work, { recursive: true, force: true });
  assert.deepEqual(pageErrors, []);
});
