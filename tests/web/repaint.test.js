import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Repainter, mergeRects } from '../../web/repaint.js';

// A canvas context that logs every call and assignment; it cannot measure text.
function loggingContext() {
  const log = [];
  const ctx = new Proxy({}, {
    get(target, name) {
      if (name === 'measureText') return undefined;
      return (...args) => log.push([name, ...args]);
    },
    set(target, name, value) {
      log.push([`=${String(name)}`, value]);
      return true;
    },
  });
  return { ctx, log };
}

function painter(width = 400, height = 300) {
  const { ctx, log } = loggingContext();
  const canvas = { width, height };
  return { p: new Repainter(ctx, canvas), log, canvas };
}

const dot = (c, x, y, r = 5) => {
  c.save();
  c.beginPath();
  c.arc(x, y, r, 0, Math.PI * 2);
  c.fillStyle = '#ff0000';
  c.fill();
  c.restore();
};

function paint(p, draw) {
  const c = p.begin();
  draw(c);
  return p.end();
}

test('a frame that draws what the last one drew touches nothing; a moved item repaints its old and new place only', () => {
  const { p, log } = painter();
  const scene = (x) => (c) => {
    c.setTransform(2, 0, 0, 2, 0, 0);
    dot(c, 20, 20);
    dot(c, x, 100);
  };
  assert.deepEqual(paint(p, scene(50)), [[28, 28, 52, 52], [88, 188, 112, 212]]);
  log.length = 0;
  assert.deepEqual(paint(p, scene(50)), []);
  assert.deepEqual(log, [], 'no call reaches the canvas');

  // The dot at 20, 20 is left alone; the moving one clears its old and new boxes (merged, they are close).
  const dirty = paint(p, scene(54));
  assert.deepEqual(dirty, [[88, 188, 120, 212]]);
  const clears = log.filter((l) => l[0] === 'clearRect');
  assert.deepEqual(clears, [['clearRect', 88, 188, 32, 24]]);
  const arcs = log.filter((l) => l[0] === 'arc');
  assert.deepEqual(arcs.map((a) => a[1]), [54], 'only the moved dot is drawn again');
  const transforms = log.filter((l) => l[0] === 'setTransform').map((l) => l.slice(1));
  assert.deepEqual(transforms, [[1, 0, 0, 1, 0, 0], [2, 0, 0, 2, 0, 0]], 'replayed on its own state');
});

test('an item that is gone is cleared, and items around it stay matched', () => {
  const { p, log } = painter();
  paint(p, (c) => [10, 100, 200].forEach((x) => dot(c, x, 50)));
  log.length = 0;
  const dirty = paint(p, (c) => [10, 200].forEach((x) => dot(c, x, 50)));
  assert.deepEqual(dirty, [[93, 43, 107, 57]]);
  assert.equal(log.filter((l) => l[0] === 'arc').length, 0);
});

test('boxes hold what is painted: line width through the transform, shadows, text, and a cleared canvas', () => {
  const cases = [
    ['a fill at scale 2', (c) => { c.scale(2, 2); c.beginPath(); c.rect(10, 10, 20, 20); c.fill(); }, [18, 18, 62, 62]],
    ['a stroke grows by the scaled half width (round joins)', (c) => {
      c.scale(2, 2); c.lineJoin = 'round'; c.lineWidth = 4; c.beginPath(); c.moveTo(10, 10); c.lineTo(30, 10); c.stroke();
    }, [12, 12, 68, 28]],
    ['a shadow reaches its offset and blur', (c) => {
      c.shadowColor = 'rgba(0,0,0,0.3)'; c.shadowBlur = 3; c.shadowOffsetX = 10; c.beginPath(); c.rect(50, 50, 10, 10); c.fill();
    }, [48, 41, 79, 69]],
    ['no shadow with a transparent colour', (c) => {
      c.shadowColor = 'transparent'; c.shadowBlur = 3; c.beginPath(); c.rect(50, 50, 10, 10); c.fill();
    }, [48, 48, 62, 62]],
    ['a rotated ellipse', (c) => { c.beginPath(); c.ellipse(100, 100, 20, 5, Math.PI / 2, 0, Math.PI * 2); c.fill(); }, [93, 78, 107, 122]],
    ['text without a measuring context: room for any glyph', (c) => { c.font = '10px x'; c.fillText('ab', 100, 100); }, [72, 81, 128, 119]],
    ['a transform or line width that is not a number is ignored, as by the canvas', (c) => {
      c.scale(NaN, 1); c.lineWidth = NaN; c.lineJoin = 'round'; c.beginPath(); c.rect(10, 10, 10, 10); c.stroke();
    }, [7, 7, 23, 23]],
    ['another compositing operation covers the canvas', (c) => {
      c.globalCompositeOperation = 'copy'; c.beginPath(); c.rect(0, 0, 1, 1); c.fill();
    }, [0, 0, 400, 300]],
  ];
  for (const [what, draw, box] of cases) {
    const { p } = painter();
    assert.deepEqual(paint(p, draw), [box], what);
  }

  const { p, log } = painter();
  const scene = (c) => dot(c, 20, 20);
  paint(p, scene);
  p.invalidate();
  log.length = 0;
  assert.deepEqual(paint(p, scene), [[13, 13, 27, 27]], 'after the canvas was cleared everything is drawn again');
  assert.equal(log.filter((l) => l[0] === 'arc').length, 1);
});

test('an item that reaches into a repainted area is repainted whole, never clipped', () => {
  const { p, log } = painter();
  const scene = (x, y) => (c) => {
    c.save();
    c.beginPath();
    c.rect(0, 0, 100, 20);
    c.fill();
    c.restore();
    dot(c, x, y);
  };
  paint(p, scene(50, 25));
  log.length = 0;
  const dirty = paint(p, scene(300, 200));
  assert.deepEqual(dirty.sort((a, b) => a[0] - b[0]), [[0, 0, 102, 32], [293, 193, 307, 207]]);
  assert.equal(log.filter((l) => l[0] === 'clip').length, 0);
  assert.deepEqual(log.filter((l) => l[0] === 'rect').map((l) => l.slice(1)), [[0, 0, 100, 20]]);
});

test('a drawer that fails with a group open still ends its frame, and the next frame starts clean', () => {
  const { p } = painter();
  const c = p.begin();
  c.save();
  c.translate(50, 50);
  c.beginPath();
  c.rect(0, 0, 10, 10);
  c.fill();
  assert.deepEqual(p.end(), [[48, 48, 62, 62]]);
  assert.deepEqual(paint(p, (r) => { r.beginPath(); r.rect(0, 0, 10, 10); r.fill(); }), [[0, 0, 62, 62]]);
});

// Frames record into the segments of two frames back: what a frame drew must never leak into a later one.
test('frames that reuse earlier recordings still see every change', () => {
  const rects = (...xs) => (c) => {
    c.beginPath();
    for (const x of xs) c.rect(x, 10, 10, 10);
    c.fill();
  };
  const cases = [
    ['a shorter frame after a longer one', [rects(10, 100), rects(10, 100), rects(10)], [[8, 8, 112, 22]], [10]],
    ['a longer frame after a shorter one', [rects(10), rects(10), rects(10, 100)], [[8, 8, 112, 22]], [10, 100]],
    ['one frame between equal ones', [rects(10), (c) => dot(c, 300, 200), rects(10)],
      [[8, 8, 22, 22], [293, 193, 307, 207]], [10]],
  ];
  for (const [what, frames, last, replayed] of cases) {
    const { p, log } = painter();
    let dirty;
    for (const draw of frames) {
      log.length = 0;
      dirty = paint(p, draw);
    }
    assert.deepEqual(dirty.sort((a, b) => a[0] - b[0]), last, what);
    const drawnAgain = log.slice(log.findIndex((l) => l[0] === 'save'));
    assert.deepEqual(drawnAgain, [['save'], ['beginPath'], ['setTransform', 1, 0, 0, 1, 0, 0], ['beginPath'],
      ...replayed.map((x) => ['rect', x, 10, 10, 10]), ['fill'], ['restore']], `${what}: what is drawn again`);
  }

  // A frame that failed before it began ends again on the last frame's recording, which stays in use.
  const { p, log } = painter();
  paint(p, (c) => dot(c, 20, 20));
  assert.deepEqual(p.end(), []);
  log.length = 0;
  assert.deepEqual(paint(p, (c) => dot(c, 60, 20)), [[13, 13, 67, 27]], 'the next frame repaints the old and new places');
  assert.deepEqual(log.filter((l) => l[0] === 'arc').map((l) => l[1]), [60]);
});

test('rectangles that overlap or lie close are cleared as one', () => {
  assert.deepEqual(mergeRects([[0, 0, 10, 10], [5, 5, 20, 20]]), [[0, 0, 20, 20]]);
  assert.deepEqual(mergeRects([[0, 0, 10, 10], [20, 0, 30, 10]]), [[0, 0, 30, 10]]);
  assert.deepEqual(mergeRects([[0, 0, 10, 10], [300, 300, 310, 310]]), [[0, 0, 10, 10], [300, 300, 310, 310]]);
});
