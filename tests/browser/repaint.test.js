// The overlay repaints only what changed; these tests hold that its canvas still shows, frame for
// frame, exactly the pixels of clearing the whole canvas and drawing everything again. The page's
// own code (createOverlayPage) runs in Chromium on a canvas of the test's, on a hand-driven clock;
// after every frame the same model and particles are drawn the old way on a second canvas
// (repaint-rig.js). The long reacting plan is in repaint-reacting*.test.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser } from './harness.js';
import { openRig } from './repaint-rig.js';

const session = serverAndBrowser();

test('nothing is left behind when the character jumps to another corner, changes size or is switched off', async () => {
  const { context, page, errors } = await openRig(session, 1);
  const plan = [];
  const hold = (count, events, near, label) => {
    for (let i = 0; i < count; i++) plan.push({ events: i === 0 ? events : [], check: i === count - 1 ? 'box' : 'pixels', near, label });
  };
  hold(360, [['cursor', { x: 400, y: 300 }], ['fg-window', 'google chrome thank you for your order']], [400, 300], 'centre, confetti');
  hold(4, [['cursor', { x: 20, y: 20 }], ['fg-window', '']], [20, 20], 'top left');
  hold(4, [['cursor', { x: 700, y: 480 }]], [700, 480], 'bottom right');
  hold(30, [['setting', { k: 'scale', v: '2.2' }]], [700, 480], 'larger');
  hold(30, [['setting', { k: 'scale', v: '0.6' }]], [700, 480], 'smaller');
  hold(4, [['cursor', { x: 60, y: 520 }]], [60, 520], 'bottom left, small');
  hold(30, [['enabled', false]], null, 'switched off');
  hold(3, [['cursor', { x: 500, y: 100 }], ['enabled', true]], [500, 100], 'back on elsewhere');
  const report = await page.evaluate((p) => window.__rig.run(p), plan);
  assert.deepEqual(report.mismatches, [], 'frames that differ from a full redraw');

  for (const box of report.boxes) {
    if (!box.near) {
      assert.equal(box.count, 0, `${box.label}: nothing is drawn (${JSON.stringify(box)})`);
      continue;
    }
    // Particles fly up to ~150 px; everything else sits right of and below the tip.
    const [x, y] = box.near;
    assert.ok(box.count > 100, `${box.label}: the character is drawn (${JSON.stringify(box)})`);
    assert.ok(box.minX > x - 160 && box.maxX < x + 200 && box.minY > y - 200 && box.maxY < y + 200,
      `${box.label}: every painted pixel is near (${x}, ${y}): ${JSON.stringify(box)}`);
  }
  assert.deepEqual(errors, []);
  await context.close();
});
