import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Effects, Particle } from '../../web/animations.js';
import { RecordingContext } from './recording-context.js';

const FRAME = 16.67;
const constant = (v) => () => v;
const close = (actual, expected, msg) => assert.ok(Math.abs(actual - expected) < 1e-9, `${msg ?? ''} ${actual} ≠ ${expected}`);

// The fields Effects reads, all quiet.
function modelRecord(overrides = {}) {
  return {
    sleeping: false,
    playingMusic: false,
    moving: false,
    throwingConfetti: false,
    celebrating: false,
    context: 'idle',
    notifPop: 0,
    ...overrides,
  };
}

function particle(options = {}) {
  return new Particle(100, 200, { vx: 1, vy: -2, ttl: 1000, text: 'z', size: 12, color: '#fff', ...options }, constant(0.5));
}

describe('Particle', () => {
  test('fades in over the first 15 % of its life and out to nothing at the end', () => {
    const cases = [
      [0, 0],
      [75, 0.5],
      [150, 1],
      [575, 0.5],
      [999, 1 / 850],
      [1000, 0],
      [1200, 0],
    ];
    for (const [life, alpha] of cases) {
      const p = particle();
      p.life = life;
      close(p.opacity(), alpha, `life ${life}:`);
    }
  });

  test('moves by its velocity per 16.67 ms before gravity is added, and scales with the step', () => {
    const one = particle({ spin: 0.1 });
    one.update(FRAME);
    close(one.x, 101);
    close(one.y, 198);
    close(one.vy, -2 + 0.012);
    close(one.rot, 0.1);
    close(one.life, FRAME);

    const two = particle();
    two.update(2 * FRAME);
    close(two.x, 102);
    close(two.y, 196);
    close(two.vy, -2 + 0.024);
  });

  test('is dead once its life reaches its span', () => {
    const p = particle({ ttl: 100 });
    p.update(99.9);
    assert.equal(p.dead, false);
    p.update(0.1);
    assert.equal(p.dead, true);
  });

  test('starts turned by a random angle in [-0.3, 0.3)', () => {
    close(new Particle(0, 0, { vx: 0, vy: 0, ttl: 1 }, constant(0)).rot, -0.3);
    close(new Particle(0, 0, { vx: 0, vy: 0, ttl: 1 }, constant(0.5)).rot, 0);
    assert.equal(new Particle(0, 0, { vx: 0, vy: 0, ttl: 1 }).spin, 0);
  });

  test('draws its glyph centred in bold at its place, turned by its angle, its opacity multiplying the one in force', () => {
    const ctx = new RecordingContext();
    ctx.globalAlpha = 0.5;
    const p = particle({ text: '♥', size: 13.5, color: '#ff5277' });
    p.life = 150;
    p.rot = 0.4;
    p.draw(ctx);
    const glyphs = ctx.texts();
    assert.equal(glyphs.length, 1);
    const [g] = glyphs;
    assert.equal(g.text, '♥');
    close(g.globalAlpha, 0.5);
    assert.equal(g.font, '700 20px -apple-system, "Segoe UI Emoji", system-ui, sans-serif');
    assert.equal(g.textAlign, 'center');
    assert.equal(g.textBaseline, 'middle');
    assert.equal(g.fillStyle, '#ff5277');
    // Placed at (100, 200), turned by 0.4 and scaled from the 20 px font to its own 13.5 px.
    const k = 13.5 / 20;
    const expected = [k * Math.cos(0.4), k * Math.sin(0.4), -k * Math.sin(0.4), k * Math.cos(0.4), 100, 200];
    g.matrix.forEach((v, i) => close(v, expected[i], `matrix[${i}]:`));
    assert.deepEqual(g.at, [100, 200]);
    assert.equal(ctx.depth, 0);
    assert.equal(ctx.globalAlpha, 0.5, 'the opacity in force is restored');
    assert.deepEqual(ctx.getTransform(), { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
  });
});

describe('Effects spawn rules', () => {
  // With r = 0 every random term takes its low end; dt 0 keeps the newborn where it was born.
  const AT_ZERO = [
    {
      name: 'zzz',
      model: { sleeping: true },
      expect: [{ x: 116, y: 96, vx: 0.25, vy: -0.5, ttl: 1800, text: 'z', size: 12, color: '#cdd6e6', spin: 0 }],
    },
    {
      name: 'music notes',
      model: { playingMusic: true, context: 'music' },
      expect: Array(2).fill({ x: 110, y: 95, vx: 0.25, vy: -0.75, ttl: 1600, text: '♪', size: 13, color: '#1ed760', spin: -0.006 }),
    },
    {
      name: 'confetti',
      model: { throwingConfetti: true },
      expect: Array(6).fill({ x: 85, y: 95, vx: -1.1, vy: -1.8, ttl: 900, text: '✦', size: 9, color: '#ff4060', spin: -0.025 }),
    },
    {
      name: 'celebration confetti',
      model: { celebrating: true },
      expect: Array(4).fill({ x: 85, y: 95, vx: -1.1, vy: -1.8, ttl: 900, text: '✦', size: 9, color: '#ff4060', spin: -0.025 }),
    },
    {
      name: 'heart',
      model: { context: 'dating' },
      expect: [{ x: 92, y: 99, vx: -0.25, vy: -0.6, ttl: 1700, text: '♥', size: 10, color: '#ff5277', spin: -0.006 }],
    },
    {
      name: 'notification',
      model: { notifPop: 1 },
      expect: [{ x: 114, y: 92, vx: 0.1, vy: -0.7, ttl: 800, text: '!', size: 18, color: '#ff5277', spin: 0 }],
    },
  ];

  for (const { name, model, expect } of AT_ZERO) {
    test(`${name}: birth offset, motion, life, glyph and colour`, () => {
      const fx = new Effects({ random: constant(0) });
      fx.update(0, modelRecord(model), 100, 100);
      const got = fx.particles.map(({ x, y, vx, vy, ttl, text, size, color, spin }) => ({ x, y, vx, vy, ttl, text, size, color, spin }));
      assert.equal(got.length, expect.length);
      got.forEach((p, i) => {
        for (const [k, v] of Object.entries(expect[i])) {
          if (typeof v === 'number') close(p[k], v, `${name} ${k}:`);
          else assert.equal(p[k], v, `${name} ${k}`);
        }
      });
    });
  }

  test('each choice of glyph and colour is reachable and nothing else appears', () => {
    const collect = (model, field) => {
      const seen = new Set();
      for (let i = 0; i < 200; i++) {
        const v = i / 200;
        const fx = new Effects({ random: constant(v) });
        fx.update(0, modelRecord(model), 0, 0);
        for (const p of fx.particles) seen.add(p[field]);
      }
      return [...seen].sort();
    };
    assert.deepEqual(collect({ playingMusic: true }, 'text'), ['\u2669', '\u266A', '\u266B', '\u266C'].sort());
    assert.deepEqual(collect({ throwingConfetti: true }, 'text'), ['\u2726', '\u2605', '\u25CF', '\u25B2', '\u25A0'].sort());
    assert.deepEqual(collect({ throwingConfetti: true }, 'color'), ['#ff4060', '#44dd88', '#4488ff', '#ffcc00', '#ff8844', '#dd44ff'].sort());
    assert.deepEqual(collect({ context: 'dating' }, 'color'), ['#ff5277', '#ff86a8']);
  });

  test('never writes the model record', () => {
    const model = Object.freeze(modelRecord({ sleeping: true, playingMusic: true, throwingConfetti: true, context: 'dating', notifPop: 1 }));
    const fx = new Effects();
    // Modules are strict, so a write to the frozen record would throw.
    assert.doesNotThrow(() => {
      for (let i = 0; i < 50; i++) fx.update(FRAME, model, 10, 10);
    });
  });
});

// Runs `frames` updates of 16.67 ms and returns the number of new particles of each frame.
function run(fx, frames, model, dt = FRAME) {
  const seen = new Set(fx.particles);
  const born = [];
  for (let i = 0; i < frames; i++) {
    fx.update(dt, typeof model === 'function' ? model(i) : model, 0, 0);
    const fresh = fx.particles.filter((p) => !seen.has(p));
    fresh.forEach((p) => seen.add(p));
    born.push(fresh.length);
  }
  return born;
}

const framesWith = (born) => born.flatMap((n, i) => (n > 0 ? [i] : []));

describe('Effects cadence', () => {
  test('the first sleeping frame emits a "z" at once, the next follows 900 to 1300 ms later', () => {
    for (const [r, gapMs] of [[0, 900], [0.5, 1100], [0.999, 1299.6]]) {
      const fx = new Effects({ random: constant(r) });
      // A few awake frames first: the cooldown keeps falling while the condition is off.
      run(fx, 5, modelRecord());
      const born = run(fx, 150, modelRecord({ sleeping: true }), 10);
      const at = framesWith(born);
      assert.equal(at[0], 0);
      assert.equal(at[1], Math.ceil(gapMs / 10 - 1e-9), `r ${r}`);
    }
  });

  test('music notes wait while moving and come as a pair in the first still frame', () => {
    const fx = new Effects({ random: constant(0) });
    const moving = run(fx, 30, modelRecord({ playingMusic: true, moving: true }));
    assert.equal(moving.reduce((a, b) => a + b), 0);
    const still = run(fx, 1, modelRecord({ playingMusic: true }));
    assert.deepEqual(still, [2]);
    // 8000 ms (r = 0) after the pair, moving again until just past it, then still.
    const wait = Math.ceil(8000 / FRAME);
    const born = run(fx, wait + 20, (i) => modelRecord({ playingMusic: true, moving: i < wait + 5 }));
    assert.deepEqual(framesWith(born), [wait + 5]);
    assert.equal(born[wait + 5], 2);
  });

  test('a 3000 ms success bursts 6 at once, then every 180 ms rounded up to whole frames', () => {
    const fx = new Effects({ random: constant(0.5) });
    const frames = Math.round(3000 / FRAME);
    const born = run(fx, frames, modelRecord({ throwingConfetti: true }));
    const at = framesWith(born);
    assert.deepEqual(at.slice(0, 4), [0, 11, 22, 33]);
    assert.ok(at.every((f, i) => f === i * 11));
    assert.ok(born.every((n) => n === 0 || n === 6));
    // Afterwards the burst timer is reset: the next activation bursts in its first frame.
    run(fx, 3, modelRecord());
    assert.deepEqual(run(fx, 1, modelRecord({ celebrating: true })), [4]);
  });

  test('hearts come every 3200 to 4800 ms in the dating context', () => {
    const fx = new Effects({ random: constant(0) });
    const born = run(fx, 300, modelRecord({ context: 'dating' }));
    assert.deepEqual(framesWith(born), [0, Math.ceil(3200 / FRAME)]);
    const late = new Effects({ random: constant(0.999) });
    assert.deepEqual(framesWith(run(late, 300, modelRecord({ context: 'dating' }))), [0, Math.ceil(4798.4 / FRAME)]);
  });

  test('one notification pop gives exactly one "!"', () => {
    const fx = new Effects();
    // The model's notifPop falls from 1 to 0 over 300 ms and is fired between frames.
    const born = run(fx, 40, (i) => modelRecord({ notifPop: Math.max(0, 1 - ((i + 1) * FRAME) / 300) }));
    assert.deepEqual(framesWith(born), [0]);
    assert.equal(fx.particles.filter((p) => p.text === '!').length, 1);
  });

  test('dead particles leave the list, newborns are advanced in their birth update', () => {
    const fx = new Effects({ random: constant(0) });
    fx.update(FRAME, modelRecord({ notifPop: 1 }), 0, 0);
    const [bang] = fx.particles;
    close(bang.life, FRAME);
    close(bang.x, 14.1);
    for (let t = FRAME; t < 800 - 1e-6; t += FRAME) fx.update(FRAME, modelRecord(), 0, 0);
    assert.equal(fx.particles.includes(bang), bang.life < bang.ttl);
    fx.update(FRAME, modelRecord(), 0, 0);
    assert.equal(fx.particles.length, 0);
  });

  test('particles keep their birth position while the pointer moves on', () => {
    const fx = new Effects({ random: constant(0) });
    fx.update(0, modelRecord({ notifPop: 1 }), 0, 0);
    fx.update(0, modelRecord(), 500, 500);
    close(fx.particles[0].x, 14);
  });

  test('draws every live particle in birth order', () => {
    const fx = new Effects({ random: constant(0) });
    fx.update(0, modelRecord({ sleeping: true, notifPop: 1 }), 0, 0);
    for (const p of fx.particles) p.life = p.ttl * 0.5;
    const ctx = new RecordingContext();
    fx.draw(ctx);
    assert.deepEqual(ctx.texts().map((g) => g.text), ['z', '!']);
  });
});
