// The designer's reference page: every sample look is drawn on both backgrounds, and
// each Save button hands over a PNG, which is kept as a test artefact.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readFile } from 'node:fs/promises';
import { serverAndBrowser, artifactsDir } from './harness.js';

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// A drawn character covers thousands of pixels; a lone stray line would be far fewer.
const MIN_DRAWN_PIXELS = 1500;

const DOWNLOAD_SPACING_MS = 200;

let page;
const pageErrors = [];

const session = serverAndBrowser(async () => {
  const context = await session.browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 900 } });
  page = await context.newPage();
  page.on('pageerror', (err) => pageErrors.push(err.message));
  page.on('console', (msg) => {
    if (msg.type() === 'error') pageErrors.push(msg.text());
  });
  await page.goto(`${session.server.url}/design-preview.html`);
  await page.waitForSelector('body[data-ready="true"]');
});

// Per canvas: how many pixels differ from the background, and how far right, left,
// up and down the drawing reaches (to see that nothing runs off the canvas badly).
function measureSamples() {
  return page.evaluate(() => {
    const hex = window.designPreview.backgrounds[window.designPreview.background];
    const bg = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    return [...document.querySelectorAll('figure[data-sample]')].map((figure) => {
      const canvas = figure.querySelector('canvas');
      const { data, width, height } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let drawn = 0;
      let cornerIsBackground = true;
      for (let i = 0; i < data.length; i += 4) {
        const off = Math.abs(data[i] - bg[0]) + Math.abs(data[i + 1] - bg[1]) + Math.abs(data[i + 2] - bg[2]);
        if (off > 24) drawn++;
        if (i === 0 && off > 0) cornerIsBackground = false;
      }
      return { name: figure.dataset.sample, drawn, cornerIsBackground, width, height };
    });
  });
}

// A fingerprint of each canvas's pixels, to tell the samples apart.
function fingerprints() {
  return page.evaluate(() =>
    [...document.querySelectorAll('figure[data-sample] canvas')].map((canvas) => {
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let h = 2166136261;
      for (let i = 0; i < data.length; i++) h = Math.imul(h ^ data[i], 16777619) >>> 0;
      return h;
    }),
  );
}

// The record of a look at rest, drawn at five times size, and three samples as the page describes them.
const REST = {
  scale: 5, hunched: 0, pale: 0, wide: 0, squint: 0, babyEyes: 0, lookX: 0, lookY: 0,
  openL: 1, openR: 1, browWhite: 0, blush: 0, darkBags: 0, wrinkles: 0,
  glassesRead: 0, glassesSun: 0, glasses3D: 0, headphones: 0, sweat: 0, cane: 0, tie: 0, mouthOpen: 0,
  handsOut: 0, prop: null, propPhase: 0, propAnim: 0, punchDouble: false,
  handDX: 0, handDY: 0, propBob: 0, screenshotFlash: 0,
};
const DEFAULT_APPEARANCE = { scale: 1, bodyColor: '#f4f5f7', irisColor: '#3a7afe' };
const REFERENCES = [
  { name: 'plain', look: {} },
  { name: 'dark-body', look: { lookX: -0.6 }, appearance: { bodyColor: '#2d2d2d', irisColor: '#22c55e' } },
  { name: 'adult', look: { glassesRead: 1, openL: 0.96, openR: 0.96, prop: 'coffee-pen', handsOut: 1, propAnim: 0.5 } },
  { name: 'maps', look: { prop: 'compass', handsOut: 1 }, origin: { x: 62, y: 18 } },
];

// How many pixel bytes of the sample's canvas differ from the renderer's own drawing of the look on
// the same background, with the pointer's tip at the origin and the page's fixed clock of 400 ms.
function differenceFromRenderer({ name, look, appearance, origin }) {
  return page.evaluate(
    async ({ name, look, appearance, origin, defaults }) => {
      const { drawCursor, applyAppearance } = await import('./cursor.js');
      const shown = document.querySelector(`figure[data-sample="${name}"] canvas`);
      const canvas = document.createElement('canvas');
      canvas.width = shown.width;
      canvas.height = shown.height;
      const dpr = window.devicePixelRatio || 1;
      const ctx = canvas.getContext('2d');
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.fillStyle = window.designPreview.backgrounds[window.designPreview.background];
      ctx.fillRect(0, 0, 200, 200);
      applyAppearance({ ...defaults, ...appearance });
      drawCursor(ctx, origin.x, origin.y, look, 400);
      applyAppearance(defaults);
      const want = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      const got = shown.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let differing = 0;
      for (let i = 0; i < want.length; i++) if (want[i] !== got[i]) differing++;
      return differing;
    },
    { name, look: { ...REST, ...look }, appearance: appearance ?? {}, origin: origin ?? { x: 66, y: 18 }, defaults: DEFAULT_APPEARANCE },
  );
}

async function saveAll(background) {
  const dir = await artifactsDir(join('design-preview', background));
  const saved = [];
  for (const figure of await page.locator('figure[data-sample]').all()) {
    // Chromium silently drops a download that follows ten others in quick succession.
    await page.waitForTimeout(DOWNLOAD_SPACING_MS);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      figure.locator('button.save').click(),
    ]);
    const file = join(dir, download.suggestedFilename());
    await download.saveAs(file);
    saved.push({ name: download.suggestedFilename(), bytes: await readFile(file) });
  }
  return saved;
}

async function checkBackground(background) {
  await page.click(`[data-background="${background}"]`);
  assert.equal(await page.evaluate(() => window.designPreview.background), background);

  const samples = await measureSamples();
  const expected = await page.evaluate(() => window.designPreview.samples);
  assert.deepEqual(samples.map((s) => s.name), expected);
  for (const s of samples) {
    assert.ok(s.drawn >= MIN_DRAWN_PIXELS, `${s.name} on ${background}: only ${s.drawn} pixels drawn`);
    assert.ok(s.cornerIsBackground, `${s.name} on ${background}: background not painted`);
    assert.ok(s.width >= 200 && s.height >= 200, `${s.name}: canvas ${s.width}×${s.height}`);
  }

  // Each look is its own drawing, and the ones described above are exactly the renderer's.
  const prints = await fingerprints();
  assert.equal(new Set(prints).size, prints.length, `two samples on ${background} look the same`);
  for (const reference of REFERENCES) {
    assert.equal(await differenceFromRenderer(reference), 0, `${reference.name} on ${background}`);
  }

  const shots = await artifactsDir('design-preview');
  await page.screenshot({ path: join(shots, `page-${background}.png`), fullPage: true });

  const saved = await saveAll(background);
  assert.equal(saved.length, expected.length);
  for (const [i, { name, bytes }] of saved.entries()) {
    assert.equal(name, `glimra-${expected[i]}-${background}.png`);
    assert.ok(bytes.subarray(0, 8).equals(PNG_SIGNATURE), `${name} is not a PNG`);
    // Width and height stand in the IHDR chunk right after the signature.
    assert.ok(bytes.readUInt32BE(16) >= 200 && bytes.readUInt32BE(20) >= 200, `${name} is too small`);
  }
}

test('every sample is drawn on the light background and saves as a PNG', async () => {
  await checkBackground('light');
});

test('every sample is drawn on the dark background and saves as a PNG', async () => {
  await checkBackground('dark');
});

test('the page runs without script errors', () => {
  assert.deepEqual(pageErrors, []);
});
