import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CALM_AFTER_MS, CALM_FRAME_EVERY, createFramePace, pacedShell } from '../../src/shell/page_host/frame-pace.js';
import { Effects } from '../../web/animations.js';
import { Rig, MOVING } from './state-harness.js';

// The page's state as the pace reads it: a model and effects that react or not, the pointer's last move.
function pageState(overrides = {}) {
  return {
    enabled: true,
    mdown: false,
    lastMoveT: 0,
    eyesAlpha: 1,
    model: { reacting: false },
    effects: { reacting: false },
    ...overrides,
  };
}

test('the rate drops only once the pointer is still and nothing reacts for a while, and comes back at once', () => {
  let now = 0;
  const state = pageState();
  const pace = createFramePace(state, () => now);
  const at = (t) => ((now = t), pace());
  assert.equal(at(CALM_AFTER_MS - 1), 1, 'the pointer moved too recently');
  assert.equal(at(CALM_AFTER_MS), CALM_FRAME_EVERY);

  const busy = [
    ['a reaction of the model', () => (state.model.reacting = true), () => (state.model.reacting = false)],
    ['a particle of a reaction', () => (state.effects.reacting = true), () => (state.effects.reacting = false)],
    ['a button held', () => (state.mdown = true), () => (state.mdown = false)],
    ['the eyes fading', () => (state.eyesAlpha = 0.5), () => (state.eyesAlpha = 0)],
  ];
  let t = 10_000;
  for (const [what, start, end] of busy) {
    start();
    assert.equal(at(t), 1, what);
    end();
    assert.equal(at(t + CALM_AFTER_MS - 1), 1, `${what}: its ending still at the full rate`);
    assert.equal(at(t + CALM_AFTER_MS), CALM_FRAME_EVERY, `${what}: calm again`);
    t += 10_000;
  }
  state.lastMoveT = t;
  assert.equal(at(t), 1, 'the pointer moves');

  state.enabled = false;
  state.model.reacting = true;
  assert.equal(at(t + CALM_AFTER_MS), CALM_FRAME_EVERY, 'switched off, nothing is drawn at the full rate');
});

test('the model reacts to events, input, start-up and a new context, but not to its lasting looks', () => {
  const rig = new Rig();
  assert.equal(rig.model.reacting, true, 'the start-up sequence');
  rig.settle();
  rig.run(3000);
  assert.equal(rig.model.reacting, false, 'idle, blinking and wandering');
  const cases = [
    ['a click', (m) => m.fireEvent('click')],
    ['a held button', (m) => m.setHeld('mouseDown', true)],
    ['typing', (m) => m.onTyping()],
    ['a screenshot flash', (m) => m.fireEvent('screenshot')],
    ['a new context', (m) => m.setTitle('Visual Studio Code')],
  ];
  for (const [what, react] of cases) {
    react(rig.model);
    rig.frame();
    assert.equal(rig.model.reacting, true, what);
    rig.model.setHeld('mouseDown', false);
    rig.run(6000);
    assert.equal(rig.model.reacting, false, `${what}: over`);
    rig.model.setTitle('');
    rig.run(4000);
  }
  rig.frame(16, MOVING);
  assert.equal(rig.model.reacting, true, 'moving');
});

test('confetti and a notification\'s "!" are reactions, sleep\'s "z" is not', () => {
  const effects = new Effects({ random: () => 0.5 });
  const model = { sleeping: true, context: 'idle', notifPop: 0, moving: false };
  effects.update(16, model, 100, 100);
  assert.equal(effects.particles.length, 1);
  assert.equal(effects.reacting, false);
  effects.update(16, { ...model, sleeping: false, throwingConfetti: true }, 100, 100);
  assert.equal(effects.reacting, true);
  effects.update(5000, { ...model, sleeping: false }, 100, 100);
  assert.equal(effects.particles.length, 0);
  effects.update(16, { ...model, sleeping: false, notifPop: 1 }, 100, 100);
  assert.equal(effects.reacting, true);
});

test('every event the page hears is followed by a new pace, even one whose handler throws', async () => {
  const handlers = {};
  const shell = Object.freeze({
    invoke: () => 'invoked',
    event: Object.freeze({ listen: async (name, fn) => (handlers[name] = fn), emit: () => 'emitted' }),
  });
  let paced = 0;
  const wrapped = pacedShell(shell, () => (paced += 1));
  const heard = [];
  await wrapped.event.listen('input', (e) => heard.push(e.payload));
  await wrapped.event.listen('bad', () => {
    throw new Error('handler fault');
  });
  handlers.input({ payload: 'down' });
  assert.throws(() => handlers.bad({}), /handler fault/);
  assert.deepEqual(heard, ['down']);
  assert.equal(paced, 2);
  assert.equal(wrapped.invoke(), 'invoked');
  assert.equal(wrapped.event.emit(), 'emitted');
  assert.equal(pacedShell(undefined, () => {}), undefined, 'no script object (a browser preview)');
});
