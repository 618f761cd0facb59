// Median cost of one drawCursor in headless Chromium for the heaviest look: every worn
// item on, the largest sizes, and whichever held prop turns out to cost the most.
//
//   node bench/draw-cursor.bench.js
//
// Two figures: "record" times the calls alone (Chromium's 2D canvas records them and
// rasterises later); "drawn" also pays the raster, forced by a one-pixel read after each
// call, minus the same clear-and-read loop without the call. Timings are taken over
// batches because the page clock is coarse; each sample is a batch's time divided by its
// size, and the figure is the median sample.
import { startServer, launchBrowser } from '../tests/browser/harness.js';

const TARGET_MS = 0.2;

const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 800, height: 800 } });
  await page.goto(`${server.url}/design-preview.html`);
  await page.waitForSelector('body[data-ready="true"]');

  const result = await page.evaluate(async () => {
    const { drawCursor, applyAppearance, POSE_TARGETS } = await import('./cursor.js');
    const canvas = document.createElement('canvas');
    canvas.width = 600;
    canvas.height = 600;
    document.body.append(canvas);
    const ctx = canvas.getContext('2d');

    applyAppearance({ scale: 2.2 });
    const heavy = (prop) => ({
      scale: 1.593, hunched: 1, pale: 0.6, wide: 0.5, squint: 0.2, babyEyes: 1, lookX: 0.6, lookY: -0.4,
      openL: 0.5, openR: 0.6, browWhite: 1, blush: 1, darkBags: 1, wrinkles: 1,
      glassesRead: 1, glassesSun: 1, glasses3D: 1, headphones: 1, sweat: 1, cane: 1, tie: 1, mouthOpen: 0.6,
      handsOut: 1, prop, propPhase: 0.37, propAnim: 0.42, punchDouble: false,
      handDX: 1.5, handDY: -1, propBob: 0.3, screenshotFlash: 0.5,
    });

    const median = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    };

    // model null: the clear-and-read loop alone, the baseline that "drawn" subtracts.
    function measure(model, { samples, batch, flush }) {
      const perDraw = [];
      let t = 1000;
      for (let i = 0; i < samples; i++) {
        const start = performance.now();
        for (let j = 0; j < batch; j++) {
          if (flush) ctx.clearRect(0, 0, canvas.width, canvas.height);
          if (model) drawCursor(ctx, 150, 120, model, (t += 16.7));
          if (flush) ctx.getImageData(300, 300, 1, 1);
        }
        perDraw.push((performance.now() - start) / batch);
      }
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      return median(perDraw);
    }

    const poses = [...POSE_TARGETS.keys()];
    for (const prop of poses) measure(heavy(prop), { samples: 10, batch: 20, flush: true }); // warm-up

    // The costliest prop by recording time, which is steadier than the raster figure.
    const survey = poses.map((prop) => ({ prop, record: measure(heavy(prop), { samples: 30, batch: 50, flush: false }) }));
    survey.sort((a, b) => b.record - a.record);
    const heaviest = survey[0].prop;
    const model = heavy(heaviest);
    const baseline = measure(null, { samples: 400, batch: 20, flush: true });
    const frame = measure(model, { samples: 400, batch: 20, flush: true });
    return {
      heaviest,
      record: measure(model, { samples: 400, batch: 50, flush: false }),
      drawn: frame - baseline,
      baseline,
      top: survey.slice(0, 5),
      lightest: survey.at(-1),
    };
  });

  const ms = (v) => `${v.toFixed(4)} ms`;
  console.log('drawCursor, heaviest look (every item on, size 2.2 × 1.593), Chromium headless');
  console.log(`  heaviest prop:          ${result.heaviest}`);
  const verdict = (v) => `(target < ${TARGET_MS} ms: ${v < TARGET_MS ? 'met' : 'missed'})`;
  console.log(`  median record:          ${ms(result.record)}  ${verdict(result.record)}`);
  console.log(`  median drawn (+raster): ${ms(result.drawn)}  ${verdict(result.drawn)}`);
  console.log(`  clear-and-read loop:    ${ms(result.baseline)}  (not counted)`);
  console.log('  costliest poses by median record:');
  for (const { prop, record } of result.top) console.log(`    ${prop.padEnd(16)} ${ms(record)}`);
  console.log(`  cheapest pose:          ${result.lightest.prop} ${ms(result.lightest.record)}`);
} finally {
  await browser.close();
  await server.close();
}
