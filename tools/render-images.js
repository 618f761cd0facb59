#!/usr/bin/env node
// Renders the program's images (settings-page logo, tray icon, window icon, packaging icons)
// with the character's real renderer in headless Chromium, and writes them as PNG, ICO and ICNS.
// The build never runs this: the outputs are committed. Run it again after the look changes:
//   node tools/render-images.js
import { writeFile, mkdir } from 'node:fs/promises';
import { dirname, join, relative } from 'node:path';
import { deflateSync } from 'node:zlib';
import { ROOT, startServer, launchBrowser } from '../tests/browser/harness.js';

// A calm, awake grown-up at rest, as the behaviour model would hand it over: nothing eased in
// but the resting lid, arms resting at the sides. Reading glasses are left off on purpose so
// that the eyes carry the picture.
const CALM_ADULT = {
  scale: 1.35,
  lookX: 0, lookY: 0,
  openL: 1 - 0.05 * 0.85, openR: 1 - 0.05 * 0.85,
  wide: 0, squint: 0,
  glassesRead: 0, glassesSun: 0, glasses3D: 0,
  browWhite: 0, cane: 0, mouthOpen: 0, sweat: 0, babyEyes: 0, wrinkles: 0, darkBags: 0,
  hunched: 0, blush: 0, pale: 0, tie: 0, headphones: 0,
  handsOut: 0.85, prop: 'rest', propPhase: 0, propAnim: 0, punchDouble: false,
  handDX: 0, handDY: 0, propBob: 0, screenshotFlash: 0,
  sleeping: false, playingMusic: false, moving: false, throwingConfetti: false, celebrating: false,
  notifPop: 0,
  context: 'idle',
  stageName: 'adult',
  held: {
    moving: false, scrolling: false, typing: false, mouseDown: false, dragging: false,
    fileDragging: false, lowBattery: false, highCpu: false, muted: false, downloading: false,
  },
};

// Below this size the thin arms turn to noise; the small icons show the arrow and its eyes.
const ARMS_FROM_PX = 64;

const DEFAULT_LOOK = { bodyColor: '#f4f5f7', irisColor: '#3a7afe' };

// Single images, path → size in pixels.
const PNG_OUTPUTS = [
  ['web/logo.png', 256],
  ['config/tray-icon.png', 32],
  ['config/window-icon.png', 32],
  ['config/icons/32x32.png', 32],
  ['config/icons/128x128.png', 128],
  ['config/icons/128x128@2x.png', 256],
];

// ICNS entry types holding PNG data, with their pixel sizes.
const ICNS_ENTRIES = [
  ['icp4', 16], ['icp5', 32], ['ic11', 32], ['ic12', 64], ['ic07', 128],
  ['ic13', 256], ['ic08', 256], ['ic14', 512], ['ic09', 512], ['ic10', 1024],
];

const ICO_SIZES = [16, 24, 32, 48, 64, 128, 256];

// Runs in the page: draws the character centred in a square canvas and returns its RGBA
// pixels (not premultiplied) as a plain array.
async function renderInPage({ size, model, look, armsFromPx }) {
  const { drawCursor, applyAppearance } = await import('/cursor.js');
  const figure = size >= armsFromPx ? model : { ...model, handsOut: 0, prop: null };

  // Measure the figure's extent in design units on a large probe canvas, so that the
  // placement follows whatever the renderer draws (stroke joins, hands, shadow).
  const PROBE_UNIT = 20;
  const PROBE_SIZE = 1200;
  const PROBE_ORIGIN = 300;
  const probe = document.createElement('canvas');
  probe.width = probe.height = PROBE_SIZE;
  const probeCtx = probe.getContext('2d');
  applyAppearance({ scale: PROBE_UNIT / figure.scale, ...look });
  drawCursor(probeCtx, PROBE_ORIGIN, PROBE_ORIGIN, figure);
  const probePixels = probeCtx.getImageData(0, 0, PROBE_SIZE, PROBE_SIZE).data;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let y = 0; y < PROBE_SIZE; y++) {
    for (let x = 0; x < PROBE_SIZE; x++) {
      if (probePixels[(y * PROBE_SIZE + x) * 4 + 3] > 16) {
        if (x < minX) minX = x;
        if (x > maxX) maxX = x;
        if (y < minY) minY = y;
        if (y > maxY) maxY = y;
      }
    }
  }
  const left = (minX - PROBE_ORIGIN) / PROBE_UNIT;
  const top = (minY - PROBE_ORIGIN) / PROBE_UNIT;
  const width = (maxX + 1 - minX) / PROBE_UNIT;
  const height = (maxY + 1 - minY) / PROBE_UNIT;

  // The shadow is a few backing pixels whatever the size, so small icons keep room for it.
  const pad = Math.max(2, size * 0.04);
  const unit = (size - 2 * pad) / Math.max(width, height);
  const px = (size - width * unit) / 2 - left * unit;
  const py = (size - height * unit) / 2 - top * unit;

  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = size;
  const ctx = canvas.getContext('2d');
  applyAppearance({ scale: unit / figure.scale, ...look });
  drawCursor(ctx, px, py, figure);
  return Array.from(ctx.getImageData(0, 0, size, size).data);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// 8-bit RGBA, non-interlaced: the form the tray service and the window icon decoder expect.
function encodePng(size, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // colour type: truecolour with alpha
  ihdr[10] = 0; // deflate
  ihdr[11] = 0; // adaptive filtering
  ihdr[12] = 0; // no interlace
  const stride = size * 4;
  const raw = Buffer.alloc((stride + 1) * size);
  for (let y = 0; y < size; y++) {
    raw[y * (stride + 1)] = 0; // filter: none
    for (let i = 0; i < stride; i++) raw[y * (stride + 1) + 1 + i] = rgba[y * stride + i];
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr),
    pngChunk('IDAT', deflateSync(raw, { level: 9 })),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

// ICO with PNG entries; a width or height of 256 is written as 0.
function encodeIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  let offset = 6 + 16 * images.length;
  const entries = images.map(({ size, png }) => {
    const entry = Buffer.alloc(16);
    entry[0] = size >= 256 ? 0 : size;
    entry[1] = size >= 256 ? 0 : size;
    entry[2] = 0; // no palette
    entry[3] = 0;
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(png.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += png.length;
    return entry;
  });
  return Buffer.concat([header, ...entries, ...images.map((i) => i.png)]);
}

// ICNS: a big-endian container of (type, length, data) entries; modern types hold PNG data.
function encodeIcns(entries) {
  const blocks = entries.map(({ type, png }) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii');
    head.writeUInt32BE(8 + png.length, 4);
    return Buffer.concat([head, png]);
  });
  const body = Buffer.concat(blocks);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(8 + body.length, 4);
  return Buffer.concat([head, body]);
}

async function write(path, bytes) {
  const file = join(ROOT, path);
  await mkdir(dirname(file), { recursive: true });
  await writeFile(file, bytes);
  console.log(`${relative(ROOT, file)}  ${bytes.length} bytes`);
}

async function main() {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ deviceScaleFactor: 1 });
    // An empty document on the server's origin, from which the renderer module is imported.
    const blank = `${server.url}/render-images.html`;
    await page.route(blank, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html>' }));
    await page.goto(blank);
    const pngs = new Map();
    const pngOfSize = async (size) => {
      if (!pngs.has(size)) {
        const rgba = await page.evaluate(renderInPage,
          { size, model: CALM_ADULT, look: DEFAULT_LOOK, armsFromPx: ARMS_FROM_PX });
        pngs.set(size, encodePng(size, rgba));
      }
      return pngs.get(size);
    };

    for (const [path, size] of PNG_OUTPUTS) await write(path, await pngOfSize(size));
    const ico = [];
    for (const size of ICO_SIZES) ico.push({ size, png: await pngOfSize(size) });
    await write('config/icons/icon.ico', encodeIco(ico));
    const icns = [];
    for (const [type, size] of ICNS_ENTRIES) icns.push({ type, png: await pngOfSize(size) });
    await write('config/icons/icon.icns', encodeIcns(icns));
  } finally {
    await browser.close();
    await server.close();
  }
}

await main();
