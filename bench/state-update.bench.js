// Cost of one behaviour-model update in Node.
//
//   node bench/state-update.bench.js [--samples N] [--batch N]
//
// Drives one Personality through a made-up but realistic hour of use at 60 frames per second: pointer
// strokes and rests, page changes, clicks and shortcuts, scroll bursts, typing and system states. The
// page's calls between frames happen between timed batches; each batch times `update` alone. Prints the
// median cost of one update in microseconds and exits with status 1 when it is over the target.
import { Personality } from '../web/state.js';

const TARGET_US = 20;
const FRAME_MS = 1000 / 60;

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? Number(process.argv[i + 1]) : fallback;
}

const SAMPLES = option('--samples', 4000);
const BATCH = option('--batch', 50);
const WARMUP_BATCHES = 400;

// A small seeded generator, so that every run sees the same mix.
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const TITLES = [
  'finder  ',
  'code  ',
  'google chrome amazon.com: shopping cart https://www.amazon.com/gp/cart/view.html',
  'safari youtube https://www.youtube.com/watch?v=x',
  'spotify  ',
  'google chrome inbox (3) - gmail https://mail.google.com/mail/u/0/',
  'arc reddit - the front page https://www.reddit.com/',
  'safari bbc news https://www.bbc.co.uk/news',
  'slack  ',
  'google chrome google maps https://www.google.com/maps',
  'firefox move to trash https://drive.google.com/',
  'safari order confirmed https://shop.example/thanks',
  'textedit  ',
];
const EVENTS = ['click', 'dblclick', 'rightclick', 'copy', 'paste', 'undo', 'highlight', 'screenshot', 'zoomin',
  'zoomout', 'drop', 'print', 'spark', 'volmax'];
const HELD = ['mouseDown', 'dragging', 'muted', 'highCpu', 'lowBattery'];

// Builds the page's calls for the next batch and the frame inputs of the batch.
function makeScript(random) {
  let now = 0;
  let strokeLeft = 0;
  let heading = 0;
  let vx = 0;
  let vy = 0;
  return function nextBatch(frames) {
    const calls = [];
    if (random() < 0.02) calls.push((m) => m.setTitle(TITLES[Math.floor(random() * TITLES.length)]));
    if (random() < 0.3) calls.push((m) => m.fireEvent(EVENTS[Math.floor(random() * EVENTS.length)]));
    if (random() < 0.1) {
      const name = HELD[Math.floor(random() * HELD.length)];
      const on = random() < 0.5;
      calls.push((m) => m.setHeld(name, on));
    }
    if (random() < 0.15) calls.push((m) => { for (let i = 0; i < 6; i++) m.onScroll(-3); });
    if (random() < 0.15) calls.push((m) => m.onTyping());
    if (random() < 0.002) calls.push((m) => m.resumeFromSleep());

    for (let i = 0; i < frames.length; i++) {
      // Strokes of the pointer of 0.2 to 2 s, then rests of up to 20 s.
      if (strokeLeft <= 0 && random() < 0.01) {
        strokeLeft = 200 + random() * 1800;
        heading = random() * Math.PI * 2;
      }
      let dx = 0;
      let dy = 0;
      if (strokeLeft > 0) {
        strokeLeft -= FRAME_MS;
        heading += (random() - 0.5) * 0.3;
        const step = 2 + random() * 18;
        dx = Math.cos(heading) * step;
        dy = Math.sin(heading) * step;
      }
      const dt = random() < 0.01 ? 33.3 : FRAME_MS;
      now += dt;
      vx = vx * 0.7 + dx * 0.3;
      vy = vy * 0.7 + dy * 0.3;
      const f = frames[i];
      f.dt = dt;
      f.input.vx = vx;
      f.input.vy = vy;
      f.input.speed = Math.hypot(dx, dy) / Math.max(dt, 1);
      f.input.moved = strokeLeft > 0 || random() < 0.05;
      f.input.now = now;
    }
    return calls;
  };
}

function main() {
  const random = mulberry32(0x5eed);
  // A fixed wall clock that walks through every age stage over the run.
  let hour = 8;
  const model = new Personality({ now: () => new Date(2024, 4, 1, hour, 0), random: mulberry32(7) });
  const nextBatch = makeScript(random);
  const frames = Array.from({ length: BATCH }, () => ({ dt: 0, input: { vx: 0, vy: 0, speed: 0, moved: false, now: 0 } }));
  const perUpdate = new Float64Array(SAMPLES);

  for (let s = -WARMUP_BATCHES; s < SAMPLES; s++) {
    if (s % 200 === 0) hour = (hour + 1) % 24;
    const calls = nextBatch(frames);
    for (const call of calls) call(model);
    const t0 = process.hrtime.bigint();
    for (let i = 0; i < BATCH; i++) model.update(frames[i].dt, frames[i].input);
    const t1 = process.hrtime.bigint();
    if (s >= 0) perUpdate[s] = Number(t1 - t0) / 1000 / BATCH;
  }

  const sorted = Array.from(perUpdate).sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const median = at(0.5);
  console.log(
    `Personality.update: median ${median.toFixed(3)} µs per update ` +
      `(p10 ${at(0.1).toFixed(3)}, p90 ${at(0.9).toFixed(3)}, p99 ${at(0.99).toFixed(3)}; ` +
      `${SAMPLES} batches of ${BATCH} updates; target under ${TARGET_US} µs)`,
  );
  if (!(median < TARGET_US)) {
    console.error(`over target: ${median.toFixed(3)} µs ≥ ${TARGET_US} µs`);
    process.exitCode = 1;
  }
}

main();
