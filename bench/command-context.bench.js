// Cost of the page host's 2D context itself, with a native side that keeps nothing, for the heaviest
// look of the character: (1) its calls, captured once and made again on CommandContext2D each frame,
// so the figure is the calls' own conversion, checks and writing into the shared buffer (plus the
// loop that makes them); (2) drawCursor drawing straight into the context, as the overlay does
// without its repainter. Also counts the garbage collections meanwhile, which a per-call
// conversion that allocates would raise.
//
//   node bench/command-context.bench.js [frames]
import { PerformanceObserver } from 'node:perf_hooks';
import { CommandContext2D } from '../src/shell/page_host/canvas/command-context.js';
import { drawCursor, applyAppearance } from '../web/cursor.js';
import { EVERYTHING_ON, REST_MODEL } from '../tests/web/cursor-fixture.js';

const FRAMES = Number(process.argv[2]) || 30000;
const BATCH = 100;
const METRICS = {
  width: 10, actualBoundingBoxLeft: 0, actualBoundingBoxRight: 10, actualBoundingBoxAscent: 8,
  actualBoundingBoxDescent: 2, fontBoundingBoxAscent: 9, fontBoundingBoxDescent: 3, emHeightAscent: 8,
  emHeightDescent: 2,
};

let array = new Float64Array(1 << 16);
let strings = 0;
const native = {
  buffer: () => array,
  grow(min) {
    const next = new Float64Array(min);
    next.set(array);
    return (array = next);
  },
  intern: () => strings++,
  flush() {},
  measureText: () => METRICS,
};

applyAppearance({ scale: 2.2 });
const model = { ...REST_MODEL, ...EVERYTHING_ON, scale: 1.593, prop: 'toothbrush', browWhite: 1 };

// One frame's calls, captured once, so the timed loop holds only the context's own work.
const calls = [];
const capture = new Proxy({}, {
  get: (_, name) => (name === 'measureText' ? () => METRICS : (...args) => calls.push({ name, args })),
  set: (_, name, value) => (calls.push({ name, value }), true),
});
drawCursor(capture, 150, 120, model, 1000);

const ctx = new CommandContext2D(native);
let doubles = 0;
const frame = () => {
  for (let i = 0; i < calls.length; i++) {
    const c = calls[i];
    if (c.args) ctx[c.name].apply(ctx, c.args);
    else ctx[c.name] = c.value;
  }
  doubles = ctx.flush();
};

// The same look drawn by drawCursor itself, whose call sites each make one kind of call, as in
// the overlay; this figure includes the drawing code's own work.
let now = 1000;
const drawn = () => {
  drawCursor(ctx, 150, 120, model, (now += 16.7));
  ctx.flush();
};

// Median and fastest processor time of one frame, over batches, and the collections meanwhile.
async function measure(run) {
  for (let i = 0; i < 5000; i++) run(); // warm-up
  let collections = 0;
  const observer = new PerformanceObserver((list) => (collections += list.getEntries().length));
  observer.observe({ entryTypes: ['gc'] });
  const perFrame = [];
  for (let done = 0; done < FRAMES; done += BATCH) {
    // Processor time, which other work on a busy machine disturbs less than the clock.
    const start = process.cpuUsage();
    for (let j = 0; j < BATCH; j++) run();
    const used = process.cpuUsage(start);
    perFrame.push((used.user + used.system) / 1000 / BATCH);
  }
  await new Promise((resolve) => setTimeout(resolve, 50));
  observer.disconnect();
  perFrame.sort((x, y) => x - y);
  return { median: perFrame[perFrame.length >> 1], fastest: perFrame[0], collections };
}

const us = (ms) => `${(ms * 1000).toFixed(2)} µs`;
const report = (label, r) => console.log(`  ${label} ${us(r.median)} median, ${us(r.fastest)} fastest batch, ` +
  `${r.collections} collections in ${FRAMES} frames`);
const callsFigure = await measure(frame);
const drawnFigure = await measure(drawn);
console.log(`CommandContext2D, the heaviest look (${calls.length} calls, ${doubles} doubles), processor time a frame (node)`);
report('the calls alone:  ', callsFigure);
report('drawCursor:       ', drawnFigure);
