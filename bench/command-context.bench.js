// Cost of the page host's 2D context itself: the calls of the heaviest look of the character, captured
// once and made again on CommandContext2D each frame (no repainter, no replay), with a native side that
// keeps nothing, so the figure is the calls' own conversion, checks and writing into the shared buffer. Also counts the garbage
// collections the drawing causes, which a per-call conversion that allocates would raise.
//
//   node bench/command-context.bench.js [frames]
import { PerformanceObserver } from 'node:perf_hooks';
import { CommandContext2D } from '../src/shell/page_host/canvas/command-context.js';
import { drawCursor, applyAppearance } from '../web/cursor.js';
import { EVERYTHING_ON, REST_MODEL } from '../tests/web/cursor-fixture.js';

const FRAMES = Number(process.argv[2]) || 50000;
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

for (let i = 0; i < 5000; i++) frame(); // warm-up

let collections = 0;
const observer = new PerformanceObserver((list) => (collections += list.getEntries().length));
observer.observe({ entryTypes: ['gc'] });
const perFrame = [];
for (let done = 0; done < FRAMES; done += BATCH) {
  // Processor time, which other work on a busy machine disturbs less than the clock.
  const start = process.cpuUsage();
  for (let j = 0; j < BATCH; j++) frame();
  const used = process.cpuUsage(start);
  perFrame.push((used.user + used.system) / 1000 / BATCH);
}
await new Promise((resolve) => setTimeout(resolve, 50));
observer.disconnect();
perFrame.sort((a, b) => a - b);
const median = perFrame[perFrame.length >> 1];
console.log(`CommandContext2D, the heaviest look's ${calls.length} calls made on the context (node)`);
console.log(`  doubles a frame:        ${doubles}`);
console.log(`  median per frame:       ${(median * 1000).toFixed(2)} µs of processor time (fastest batch ${(perFrame[0] * 1000).toFixed(2)} µs)`);
console.log(`  garbage collections:    ${collections} in ${FRAMES} frames`);
