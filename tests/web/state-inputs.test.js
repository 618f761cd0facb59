// The model's input operations between frames: one-shot events, held states, scroll and typing reports,
// and the resume from sleep.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EVENT_DUR, Personality } from '../../web/state.js';
import { Rig, near, recordFired, settled } from './state-harness.js';

test('fireEvent ignores names without a duration', () => {
  const p = new Personality();
  for (const name of ['nope', 'Click', '', undefined, null, 'constructor', '__proto__', 'toString', 'hasOwnProperty']) {
    p.fireEvent(name);
  }
  assert.equal(p._ev.size, 0);
  assert.equal(p.screenshotFlash, 0);
  assert.equal(p.notifPop, 0);
});

test('fireEvent starts every known event at its full duration; a running one starts again', () => {
  const rig = new Rig();
  const p = rig.model;
  for (const name of Object.keys(EVENT_DUR)) {
    p.fireEvent(name);
    assert.equal(p._ev.get(name), EVENT_DUR[name], name);
  }
  rig.frame(100);
  assert.equal(p._ev.get('click'), 200);
  p.fireEvent('click');
  assert.equal(p._ev.get('click'), 300);
  // Events of different names run side by side.
  assert.equal(p._ev.get('copy'), 550);
});

test('an event ends once its time is up', () => {
  const rig = new Rig();
  const p = rig.model;
  p.fireEvent('click');
  rig.run(200, { dt: 100 });
  assert.ok(p._evActive('click'));
  near(p._evProgress('click'), 2 / 3, 1e-12);
  rig.frame(100);
  assert.equal(p._evActive('click'), false);
  assert.equal(p._ev.has('click'), false);
  assert.equal(p._evProgress('click'), 1);
  assert.equal(p._evProgress('no-such-event'), 0);
});

test('"screenshot" flashes and "notif" pops, both falling linearly', () => {
  const rig = new Rig();
  const p = rig.model;
  p.fireEvent('screenshot');
  p.fireEvent('notif');
  assert.equal(p.screenshotFlash, 1);
  assert.equal(p.notifPop, 1);
  rig.frame(55);
  near(p.screenshotFlash, 0.75, 1e-12);
  near(p.notifPop, 1 - 55 / 300, 1e-12);
  rig.run(300, { dt: 50 });
  assert.equal(p.screenshotFlash, 0);
  assert.equal(p.notifPop, 0);
});

test('setHeld sets the ten flags by truth value and ignores other names', () => {
  const p = new Personality();
  const before = { ...p.held };
  for (const name of ['nope', 'Muted', 'constructor', '__proto__', 'toString', '']) p.setHeld(name, true);
  assert.deepEqual(p.held, before);
  assert.equal(Object.getPrototypeOf(p.held), Object.prototype);
  for (const [val, want] of [[1, true], [0, false], ['yes', true], ['', false], [true, true], [null, false]]) {
    p.setHeld('muted', val);
    assert.equal(p.held.muted, want);
  }
});

test('scrolling and typing are recomputed from their windows at every update', () => {
  const rig = new Rig();
  const p = rig.model;
  p.setHeld('scrolling', true);
  p.setHeld('typing', true);
  rig.frame();
  assert.equal(p.held.scrolling, false);
  assert.equal(p.held.typing, false);

  p.onScroll(3);
  p.onTyping();
  rig.run(399, { dt: 100 });
  assert.equal(p.held.scrolling, true);
  rig.frame(1);
  assert.equal(p.held.scrolling, false);
  assert.equal(p.held.typing, true);
  rig.run(4599, { dt: 100 });
  assert.equal(p.held.typing, true);
  rig.frame(1);
  assert.equal(p.held.typing, false);
});

test('five scroll reports, each less than 200 ms after the one before, make one fast scroll', async (t) => {
  const cases = [
    // [gaps between reports in ms, fast scrolls]
    [[0, 0, 0, 0], 1],
    [[50, 50, 50, 50], 1],
    [[199, 199, 199, 199], 1],
    [[100, 100, 100, 200], 0],
    [[100, 100, 100, 350], 0],
    [[0, 0, 0, 0, 0, 0, 0, 0, 0], 2],
    [[16, 16, 16, 16, 16, 16, 16, 16, 16], 2],
    [[0, 0, 0], 0],
  ];
  for (const [gaps, want] of cases) {
    await t.test(`${gaps.length + 1} reports, gaps ${gaps.join(' ')}`, () => {
      const rig = new Rig();
      const fired = recordFired(rig.model);
      rig.model.onScroll(1);
      for (const gap of gaps) {
        // Frames come in steps of at most 50 ms; the burst window runs down only in them.
        rig.run(gap, { dt: 50 });
        rig.model.onScroll(-1);
      }
      assert.equal(fired.count('fastscroll'), want);
    });
  }
});

test('a fast scroll grips the sides while the scroll tucks the hands', () => {
  const rig = settled();
  const p = rig.model;
  for (let i = 0; i < 4; i++) p.onScroll(1);
  rig.frame();
  assert.equal(p.prop, 'tuck');
  p.onScroll(1);
  rig.frame();
  assert.equal(p.prop, 'grip-sides');
  assert.equal(p._scrollCount, 0);
  // The fast scroll outlasts the 400 ms scroll window.
  rig.run(600);
  assert.equal(p.held.scrolling, false);
  assert.equal(p.prop, 'grip-sides');
  rig.run(100);
  assert.equal(p.prop, null);
});

test('resumeFromSleep restarts the idle clock and ends a blink; the next one is 4000..8000 ms away', () => {
  const rig = new Rig({ hour: 2, random: () => 0.75 });
  const p = rig.model;
  rig.run(40000, { dt: 100 });
  assert.equal(p.sleeping, true);
  p._blinking = 50;
  p.resumeFromSleep();
  assert.equal(p._idleMs, 0);
  assert.equal(p._blinking, 0);
  // The grandpa stage's blink factor of 4.5 plays no part here.
  assert.equal(p._blinkTimer, 7000);
  rig.frame();
  assert.equal(p.sleeping, false);
});
