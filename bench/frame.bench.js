// Script time of one whole overlay frame (model update, particles, character drawing) in headless
// Chromium at 1440 × 900. The page runs with a stand-in shell; its animation-frame callback is
// taken over and driven by hand at 60 Hz stamps so each frame can be timed on its own.
//
//   node bench/frame.bench.js [frames per scenario]
import { startServer, launchBrowser, installShellStandIn } from '../tests/browser/harness.js';

const VIEWPORT = { width: 1440, height: 900 };
const FRAMES = Number(process.argv[2]) || 2000;
const WARMUP = 600; // past the 5 s start-up sequence
const TARGET_MS = 0.5;

// Each scenario feeds events between frames, as the native side would.
const SCENARIOS = {
  'idle, pointer still': () => [],
  'pointer moving': (i) => [['cursor', { x: 720 + 300 * Math.cos(i / 40), y: 450 + 200 * Math.sin(i / 40) }]],
  'moving + confetti + clicks': (i) => {
    const out = [['cursor', { x: 720 + 300 * Math.cos(i / 40), y: 450 + 200 * Math.sin(i / 40) }]];
    // Re-entering the success context throws confetti again; a click every half second pats the head.
    if (i % 180 === 0) out.push(['fg-window', 'google chrome thank you for your order']);
    if (i % 180 === 90) out.push(['fg-window', '']);
    if (i % 30 === 0) out.push(['input', { b: 'left', t: 'down' }], ['input', { b: 'left', clicks: 2, t: 'up' }]);
    return out;
  },
};

async function main() {
  const server = await startServer();
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
    // Cross-origin isolation gives performance.now() its fine (5 µs) resolution.
    await context.route('**/*', async (route) => {
      const response = await route.fetch();
      await route.fulfill({
        response,
        headers: {
          ...response.headers(),
          'cross-origin-opener-policy': 'same-origin',
          'cross-origin-embedder-policy': 'require-corp',
        },
      });
    });
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    await installShellStandIn(page);
    await page.addInitScript(() => {
      const raf = window.requestAnimationFrame.bind(window);
      const bench = { cb: null, hold: false };
      window.__bench = bench;
      window.requestAnimationFrame = (cb) => {
        bench.cb = cb;
        return bench.hold ? 0 : raf(cb);
      };
    });
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => window.__bench.cb);
    const isolated = await page.evaluate(() => crossOriginIsolated);

    // Stop the real loop: the callback it leaves behind is kept and called by hand from now on.
    await page.evaluate(() => new Promise((done) => {
      window.__bench.hold = true;
      setTimeout(done, 100);
    }));

    const results = [];
    for (const [name, feed] of Object.entries(SCENARIOS)) {
      const plan = [];
      for (let i = 0; i < WARMUP + FRAMES; i++) plan.push(feed(i));
      const times = await page.evaluate(({ plan, warmup }) => {
        let t = performance.now();
        const out = [];
        plan.forEach((events, i) => {
          for (const [ev, payload] of events) window.__deliver(ev, payload);
          t += 1000 / 60;
          const cb = window.__bench.cb;
          const a = performance.now();
          cb(t);
          const b = performance.now();
          if (i >= warmup) out.push(b - a);
        });
        return out;
      }, { plan, warmup: WARMUP });

      // The same frames batched, which is independent of the timer's resolution.
      const batched = await page.evaluate(({ plan }) => {
        let t = performance.now();
        const a = performance.now();
        for (const events of plan) {
          for (const [ev, payload] of events) window.__deliver(ev, payload);
          t += 1000 / 60;
          window.__bench.cb(t);
        }
        return (performance.now() - a) / plan.length;
      }, { plan: plan.slice(WARMUP) });

      times.sort((x, y) => x - y);
      const pick = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
      results.push({ name, median: pick(0.5), p95: pick(0.95), max: times.at(-1), batched });
    }

    console.log(`overlay frame, Chromium ${browser.version()}, ${VIEWPORT.width}\u00d7${VIEWPORT.height}, ` +
      `device pixel ratio 1, ${FRAMES} frames per scenario, timer ${isolated ? '5 \u00b5s' : 'coarse (100 \u00b5s)'}`);
    console.log('scenario                        median ms   p95 ms   max ms   mean ms (batched)');
    for (const r of results) {
      console.log(`${r.name.padEnd(30)} ${r.median.toFixed(3).padStart(9)} ${r.p95.toFixed(3).padStart(8)} ` +
        `${r.max.toFixed(3).padStart(8)} ${r.batched.toFixed(3).padStart(12)}`);
    }
    const worst = Math.max(...results.map((r) => r.median));
    console.log(`target: median under ${TARGET_MS} ms \u2014 ${worst < TARGET_MS ? 'met' : 'NOT met'} (worst median ${worst.toFixed(3)} ms)`);
  } finally {
    await browser.close();
    await server.close();
  }
}

await main();
