// The first half of the frame update: the clamp of the step, the age stage, motion and the idle clock, the
// change of context, the context reactions, the fidget, the idle tiers, the start-up sequence, the
// effects of one-shot events and the held system states.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { MOVING, Rig, STILL, near, recordFired, settled, targetOf, withForce } from './state-harness.js';

afterEach(() => {
  delete globalThis.glimraForce;
});

test('dt is clamped to 0..100 ms', async (t) => {
  for (const [dt, want] of [[-50, 0], [0, 0], [NaN, 0], [40, 40], [100, 100], [250, 100], [Infinity, 100]]) {
    await t.test(String(dt), () => {
      const rig = new Rig();
      const p = rig.model;
      const before = { openL: p.openL, scale: p.scale, handsOut: p.handsOut };
      p.update(dt, { ...STILL, now: 0 });
      assert.equal(p._startupTimer, want);
      assert.equal(p._contextTimer, want);
      assert.equal(p._idleMs, want);
      if (want === 0) assert.deepEqual({ openL: p.openL, scale: p.scale, handsOut: p.handsOut }, before);
    });
  }
});

test('update returns the model itself', () => {
  const rig = new Rig();
  assert.equal(rig.frame(), rig.model);
});

test('the stage follows the local hour at every update', () => {
  const rig = new Rig({ hour: 9 });
  rig.frame();
  assert.equal(rig.model.stageName, 'baby');
  for (const [hour, name] of [[12, 'adult'], [21, 'mature'], [22, 'old'], [23, 'very-tired'], [0, 'grandpa'], [5, 'grandpa'], [6, 'baby']]) {
    rig.hour = hour;
    rig.frame();
    assert.equal(rig.model.stageName, name, `hour ${hour}`);
  }
});

test('a stage forced through the development object stands for its hour; other names fall back', () => {
  const rig = new Rig({ hour: 14 });
  for (const [stage, want] of [
    ['grandpa', 'grandpa'], ['baby', 'baby'], ['very-tired', 'very-tired'], ['old', 'old'], ['mature', 'mature'],
    ['toddler', 'adult'], [null, 'adult'], ['constructor', 'adult'],
  ]) {
    withForce({ stage }, () => rig.frame());
    assert.equal(rig.model.stageName, want, String(stage));
  }
  rig.frame();
  assert.equal(rig.model.stageName, 'adult');
});

test('the idle clock restarts only on a reported position with a raw speed above 0.06 px/ms', () => {
  const rig = new Rig();
  const p = rig.model;
  rig.run(1000, { dt: 100 });
  assert.equal(p._idleMs, 1000);
  for (const [input, restarts] of [
    [{ moved: true, speed: 0.06 }, false],
    [{ moved: false, speed: 5 }, false],
    [{ moved: true, speed: 0.061 }, true],
  ]) {
    const before = p._idleMs;
    rig.frame(10, input);
    assert.equal(p._idleMs, restarts ? 0 : before + 10, JSON.stringify(input));
  }
});

test('the moving test looks at the smoothed speed', () => {
  const rig = new Rig();
  const p = rig.model;
  rig.frame(1000 / 60, { ...MOVING, speed: 0.1 });
  // 0.1 × 0.35 = 0.035: not yet moving, though the idle clock restarted.
  assert.equal(p.moving, false);
  assert.equal(p._idleMs, 0);
  rig.frame(1000 / 60, { ...MOVING, speed: 0.1 });
  assert.equal(p.moving, true);
  p.setHeld('moving', true);
  rig.run(2000);
  assert.equal(p.moving, true);
});

test('entering a context restarts its timers; the first frame reads dt; the same name restarts nothing', () => {
  const rig = settled();
  const p = rig.model;
  p.propPhase = 0.7;
  p._propPhaseTimer = 123;
  rig.enter('Safari Gmail https://mail.google.com/', 16);
  assert.equal(p.context, 'email');
  assert.equal(p._prevContext, 'email');
  assert.equal(p._contextTimer, 16);
  assert.equal(p._idleRepeatTimer, 16);
  assert.equal(p._oneShotDone, false);
  assert.equal(p._propPhaseTimer, 0);
  assert.equal(p.propPhase, 0);
  rig.enter('Safari Gmail https://mail.google.com/', 16, MOVING);
  assert.equal(p._contextTimer, 32);
  // The repeat timer counts only frames without motion.
  rig.run(200, { dt: 20, input: MOVING });
  assert.equal(p._contextTimer, 232);
  assert.equal(p._idleRepeatTimer, 16);
});

test('a forced context stays after the override is cleared, until the next title', () => {
  const rig = settled();
  const p = rig.model;
  withForce({ context: 'music' }, () => rig.frame());
  assert.equal(p.context, 'music');
  assert.equal(p.playingMusic, true);
  withForce({ context: null }, () => rig.frame());
  assert.equal(p.context, 'music');
  rig.frame();
  assert.equal(p.context, 'music');
  rig.enter('Finder  ');
  assert.equal(p.context, 'idle');
  assert.equal(p.playingMusic, false);
  // A forced name outside the contexts has no reaction.
  withForce({ context: 'no-such-context' }, () => rig.frame());
  assert.equal(p.context, 'no-such-context');
  assert.equal(p.prop, null);
});

test('"success" throws confetti once per entry', () => {
  const rig = settled();
  const p = rig.model;
  const fired = recordFired(p);
  rig.enter('Safari Order confirmed https://shop.example/');
  assert.equal(fired.count('success'), 1);
  assert.equal(p.throwingConfetti, true);
  assert.equal(p.prop, 'confetti-throw');
  // Fired inside the frame, the event shows progress 0 in it.
  assert.equal(p.propAnim, 0);
  rig.run(3100, { dt: 100 });
  assert.equal(p.throwingConfetti, false);
  rig.run(10000, { dt: 100 });
  assert.equal(fired.count('success'), 1);
  rig.enter('Safari Receipt https://shop.example/');
  assert.equal(fired.count('success'), 1, 'the same context under another title is no new entry');
  rig.enter('');
  rig.enter('Safari Order confirmed https://shop.example/');
  assert.equal(fired.count('success'), 2);
});

test('an event fired between frames already shows dt ÷ duration in the next frame', () => {
  const rig = settled();
  rig.model.fireEvent('copy');
  rig.frame(65);
  assert.equal(rig.model.prop, 'paper-grab');
  near(rig.model.propAnim, 0.1);
});

// Runs a rig frame by frame in steps of dt and records the value that `read` takes from the model.
function trace(rig, ms, dt, read, input = STILL) {
  const out = [];
  rig.run(ms, { dt, input, each: (m) => void out.push(read(m)) });
  return out;
}

test('"coding": the first sip after 4000 ms of idleness, each later one 10000 ms after the one before', () => {
  const rig = settled();
  const p = rig.model;
  // The context timer at each sip.
  const fired = recordFired(p, () => p._contextTimer);
  rig.enter('Xcode  ', 100);
  assert.equal(p.prop, 'coffee-pen');
  assert.equal(p.propAnim, 0);
  // Motion pauses the count and does not restart it.
  p.setHeld('moving', true);
  rig.run(3000, { dt: 100 });
  p.setHeld('moving', false);
  rig.run(26000, { dt: 100 });
  // Less the 3000 ms of motion, the sips come at 4100, 14200 and 24300 ms of idleness: the first frame
  // past 4000, then the first frame past 10000 after each sip.
  assert.deepEqual(fired.times('__sip'), [7100, 17200, 27300]);
});

test('"coding": the sip opens the mouth and lifts the cup with the sip\'s progress', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Xcode  ', 100);
  rig.run(4000, { dt: 100 });
  assert.ok(p._evActive('__sip'));
  const anims = trace(rig, 1000, 100, (m) => m.propAnim);
  anims.forEach((a, i) => near(a, (i + 1) * 0.05, 1e-12));
  assert.equal(p.prop, 'coffee-pen');
  assert.ok(p.mouthOpen > 0.5, `mouth ${p.mouthOpen}`);
  // Typing tucks the hands for 5000 ms after the report; the mug and pen come back afterwards.
  p.onTyping();
  rig.frame(100);
  assert.equal(p.prop, 'tuck');
  rig.run(4800, { dt: 100 });
  assert.equal(p.prop, 'tuck');
  rig.frame(100);
  assert.equal(p.held.typing, false);
  assert.equal(p.prop, 'coffee-pen');
});

test('a sip still running after leaving "coding" lifts the cup in place of the new page prop', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Xcode  ', 100);
  rig.run(4100, { dt: 100 });
  assert.ok(p._evActive('__sip'));
  rig.enter('Safari amazon https://www.amazon.com/', 100);
  assert.equal(p.context, 'shopping');
  assert.equal(p.prop, 'coffee-pen');
  rig.run(2000, { dt: 100 });
  assert.equal(p.prop, 'basket');
  assert.equal(p.propAnim, 0);
});

test('"social": popcorn bites after 4000 ms, then after every 10000 ms more of idleness', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari reddit https://www.reddit.com/', 100);
  const phases = trace(rig, 30000, 100, (m) => m.propPhase);
  // Frame n (from 2) has the repeat timer at n × 100 until the first bite ends at 5200 ms.
  const at = (ms) => phases[ms / 100 - 2];
  assert.equal(at(4000), 0);
  near(at(4100), 100 / 1200);
  near(at(4600), 0.5);
  assert.equal(at(5200), 1);
  assert.equal(p._oneShotDone, true);
  assert.equal(at(5300), 0);
  assert.equal(at(15200), 0);
  near(at(15300), 100 / 1200);
  assert.equal(at(16400), 1);
  assert.equal(at(16500), 0);
  assert.equal(p.prop, 'popcorn');
});

test('"social": motion during a bite drops the phase; the bite goes on once idle again', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari reddit https://www.reddit.com/', 100);
  rig.run(4500, { dt: 100 });
  near(p.propPhase, 0.5);
  p.setHeld('moving', true);
  rig.frame(100);
  assert.equal(p.propPhase, 0);
  assert.equal(p.prop, 'tuck');
  p.setHeld('moving', false);
  rig.frame(100);
  near(p.propPhase, 700 / 1200);
});

test('"video": the hands place the 3D glasses for the intro and after every 18000 ms of idleness', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari netflix https://www.netflix.com/', 100);
  const props = trace(rig, 40000, 100, (m) => m.prop);
  const at = (ms) => props[ms / 100 - 2];
  assert.equal(at(1600), 'glasses-place');
  assert.equal(at(1700), 'glasses-place', 'the frame that ends the intro still shows the pose');
  assert.equal(at(1800), null);
  assert.equal(at(18000), null);
  assert.equal(at(18100), 'glasses-place');
  assert.equal(at(19300), 'glasses-place');
  assert.equal(at(19400), null);
  // The repeat timer restarted at 19300: the next placing starts 18100 ms later.
  assert.equal(at(37300), null);
  assert.equal(at(37400), 'glasses-place');
  assert.ok(p.glasses3D > 0.99);
});

test('"video" scales the gaze of motion by 0.3', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari netflix https://www.netflix.com/');
  rig.run(3000, { input: { ...MOVING, vx: 3, vy: 4 } });
  near(p.lookX, 0.18, 1e-6);
  near(p.lookY, 0.24, 1e-6);
});


// The stretches of frames in which `on` holds, as [first, last] times in ms after the entry frame, for
// frames of dt that follow an entry frame of dt.
function spans(rig, ms, dt, on, input = STILL) {
  const out = [];
  let t = dt;
  let prev = false;
  rig.run(ms, {
    dt,
    input,
    each: (m) => {
      t += dt;
      const now = on(m);
      if (now && !prev) out.push([t, t]);
      if (now) out[out.length - 1][1] = t;
      prev = now;
    },
  });
  return out;
}

// True in frames in which the prop timer advanced.
function propTimerRuns() {
  let last = 0;
  return (m) => {
    const ran = m._propPhaseTimer !== last;
    last = m._propPhaseTimer;
    return ran;
  };
}

test('"search": the intro scans even while moving, but motion tucks the hands', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari duckduckgo https://duckduckgo.com/', 100);
  assert.equal(p.prop, 'scan');
  rig.run(1000, { dt: 100, input: MOVING });
  assert.equal(p.prop, 'tuck');
  rig.run(1200, { dt: 100 });
  assert.equal(p.prop, 'scan');
  assert.equal(p._oneShotDone, true);
  rig.frame(100);
  assert.equal(p.prop, null, 'hands 0 leave the pose unshown');
});

test('"search": after the intro the scan plays after every 20000 ms of idleness', () => {
  const rig = settled();
  rig.enter('Safari duckduckgo https://duckduckgo.com/', 100);
  // The intro from the entry frame (at 100, not traced) to the first frame past 2200; then from the
  // first frame past 20000 ms on the repeat timer to the first past 22200, which restarts it.
  assert.deepEqual(spans(rig, 50000, 100, (m) => m.prop === 'scan'), [
    [200, 2300], [20100, 22300], [42400, 44600],
  ]);
});

test('"form": the pen scribbles for the intro, then for 1400 ms after every 20000 ms of idleness', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari Typeform https://example.typeform.com/', 100);
  near(p.propPhase, 100 / 1400);
  assert.deepEqual(spans(rig, 45000, 100, propTimerRuns()), [[200, 1500], [20100, 21500], [41600, 43000]]);
  assert.equal(p.prop, 'pen');
  rig.run(700, { dt: 100 });
  assert.equal(p.propPhase, 0, 'no phase between scribbles');
});

test('"maps": after every 15000 ms of idleness the character glances to one side and the other', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari Google Maps https://www.google.com/maps', 100);
  assert.equal(p.context, 'maps');
  rig.run(15300, { dt: 100 });
  // e = 300 / 1800 at the repeat timer's 15300: the gaze target is x = sin(e × 2π) × 0.75, y = 0.15.
  const before = p.lookX;
  rig.frame(100);
  const e = 400 / 1800;
  near(targetOf(before, p.lookX, 0.25, 100), Math.sin(e * 2 * Math.PI) * 0.75, 1e-9);
  assert.equal(p.prop, 'compass');
});

test('"maps": the look-around lasts 1800 ms and restarts the repeat timer', () => {
  const rig = settled();
  rig.enter('Safari Google Maps https://www.google.com/maps', 100);
  // The frame at 16800 ms reaches e = 1 and restarts the timer.
  assert.deepEqual(spans(rig, 40000, 100, (m) => m._idleRepeatTimer > 15000), [[15100, 16700], [31900, 33500]]);
});

test('"news": the reading scan comes after 4000 ms of idleness over all visits, then every 10000 ms', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari BBC News https://www.bbc.co.uk/news', 100);
  rig.run(2900, { dt: 100 });
  // Leaving the context keeps the reading timers.
  rig.enter('');
  rig.run(5000, { dt: 100 });
  rig.enter('Safari BBC News https://www.bbc.co.uk/news', 100);
  near(p._readCooldown, 4000 - 3100, 1e-9);
  // Both reading timers stand still while moving.
  rig.run(3000, { dt: 100, input: MOVING });
  near(p._readCooldown, 900, 1e-9);
  const scans = spans(rig, 30000, 100, (m) => m._readMs > 0);
  assert.equal(scans.length, 3);
  // Each scan lasts 2000 ms, and the next starts 10000 ms after its end.
  for (const [a, b] of scans) assert.equal(b - a, 1900);
  assert.equal(scans[1][0] - scans[0][1], 10100);
  assert.equal(p.prop, 'newspaper');
});

test('"news": the scan sweeps the gaze twice across the paper and rests it on the paper between', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari BBC News https://www.bbc.co.uk/news', 100);
  rig.run(1000, { dt: 100 });
  let y = p.lookY;
  rig.frame(100);
  near(targetOf(y, p.lookY, 0.25, 100), 0.32);
  rig.run(2800, { dt: 100 });
  assert.equal(p._readMs, 2000);
  // 500 ms into the scan: p = 0.25, so x = (0.5 − 0.5) × 1.2 = 0.
  rig.run(400, { dt: 100 });
  const x = p.lookX;
  y = p.lookY;
  rig.frame(100);
  near(targetOf(x, p.lookX, 0.25, 100), 0, 1e-9);
  near(targetOf(y, p.lookY, 0.25, 100), 0.5, 1e-9);
});

test('"calendar" taps for 1800 ms, then the phase holds', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari Google Calendar https://calendar.google.com/', 100);
  near(p.propPhase, 100 / 1800);
  rig.run(800, { dt: 100 });
  near(p.propPhase, 0.5);
  rig.run(5000, { dt: 100 });
  assert.equal(p.propPhase, 1);
  assert.equal(p.prop, 'clipboard');
});

test('intro contexts hold their prop until the context timer passes their intro', async (t) => {
  const cases = [
    // [title, pose, intro ms, phase period or null]
    ['Safari Wikipedia https://en.wikipedia.org/', 'glasses-place', 1800, null],
    ['Safari DoorDash https://www.doordash.com/', 'belly-thumbs', 2200, 1100],
    ['Safari Tinder https://tinder.com/', 'cover-eyes', 3000, null],
    ['Safari LinkedIn https://www.linkedin.com/', 'blazer', 2000, 1000],
    ['Safari Google Meet https://meet.google.com/', 'blazer', 2000, 1000],
  ];
  for (const [title, pose, intro, period] of cases) {
    await t.test(pose + ' ' + intro, () => {
      const rig = settled();
      const p = rig.model;
      rig.enter(title, 100);
      rig.run(intro - 100, { dt: 100 });
      assert.equal(p.prop, pose);
      if (period !== null) near(p.propPhase, (intro % period) / period);
      else assert.equal(p.propPhase, 0);
      rig.frame(100);
      assert.equal(p.prop, pose, 'the frame that passes the intro still shows it');
      rig.frame(100);
      assert.equal(p.prop, null);
    });
  }
});

test('context targets show in the eased outputs', async (t) => {
  const cases = [
    // [title, field, target]
    ['Safari Wikipedia https://en.wikipedia.org/', 'glassesRead', 1],
    ['Safari Tinder https://tinder.com/', 'blush', 0.7],
    ['Safari pornhub https://example.com/', 'blush', 1],
    ['Safari LinkedIn https://www.linkedin.com/', 'tie', 1],
    ['Safari Google Meet https://meet.google.com/', 'wide', 0.6],
    ['Spotify  ', 'headphones', 1],
    ['Spotify  ', 'squint', 0.18],
    ['Safari netflix https://www.netflix.com/', 'glasses3D', 1],
    ['Safari netflix https://www.netflix.com/', 'squint', 0.3],
    ['Safari amazon https://www.amazon.com/', 'wide', 0.2],
    ['Safari Checkout https://shop.example/', 'sweat', 0.5],
    ['Safari Checkout https://shop.example/', 'wide', 0.4],
    ['Steam  ', 'wide', 0.3],
    ['Slack  ', 'squint', 0.25],
    ['Calculator  ', 'squint', 0.35],
    ['TextEdit  ', 'squint', 0.7],
    ['TextEdit  ', 'sweat', 0.4],
  ];
  for (const [title, field, want] of cases) {
    await t.test(`${title.trim()} ${field}`, () => {
      // The baby stage wears no reading glasses of its own.
      const rig = settled({ hour: 8 });
      rig.enter(title);
      rig.run(6000);
      near(rig.model[field], want, 1e-3);
    });
  }
});

test('"typing" sweats only while the pointer is nearly still', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('TextEdit  ');
  rig.run(6000, { input: { ...MOVING, speed: 0.03 } });
  near(p.sweat, 0, 1e-3);
  rig.run(6000);
  near(p.sweat, 0.4, 1e-3);
});

test('"music" sways the gaze with the page clock, moving or not, and plays music', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Spotify  ');
  assert.equal(p.playingMusic, true);
  for (const input of [STILL, MOVING]) {
    rig.run(500, { input });
    const x = p.lookX;
    rig.frame(16, input);
    near(targetOf(x, p.lookX, 0.25, 16), Math.sin(rig.now * 0.00065) * 0.7, 1e-9);
  }
});

test('"nsfw" and "calculator" advance their phase only while not moving', async (t) => {
  for (const [title, pose, period] of [['Safari nsfw https://example.com/', 'cover-eyes', 15000], ['Calculator  ', 'calculator', 1400]]) {
    await t.test(pose, () => {
      const rig = settled();
      const p = rig.model;
      rig.enter(title, 100);
      rig.run(900, { dt: 100 });
      near(p.propPhase, (1000 % period) / period);
      p.setHeld('moving', true);
      rig.run(500, { dt: 100 });
      near(p.propPhase, (1000 % period) / period);
      p.setHeld('moving', false);
      rig.run(800, { dt: 100 });
      near(p.propPhase, (1800 % period) / period);
      assert.equal(p.prop, pose);
    });
  }
});

test('"instagram" runs its camera phase for the intro and restarts it after 25000 ms of idleness', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari Instagram https://www.instagram.com/', 100);
  rig.run(900, { dt: 100 });
  near(p.propPhase, 1000 / 1800);
  rig.run(5000, { dt: 100 });
  near(p.propPhase, 1900 / 1800 - 1);
  assert.equal(p._oneShotDone, true);
  rig.run(19000, { dt: 100 });
  assert.equal(p._idleRepeatTimer, 25000);
  rig.frame(100);
  assert.equal(p._idleRepeatTimer, 0);
  assert.equal(p._propPhaseTimer, 0);
  assert.equal(p.propPhase, 0);
  assert.equal(p.prop, 'camera');
});

test('"checkout": the eye twitch comes after 10000 ms in the context over all visits', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari Checkout https://shop.example/', 100);
  rig.run(5900, { dt: 100 });
  rig.enter('');
  rig.run(20000, { dt: 100 });
  assert.equal(p._twitchActive, false);
  rig.enter('Safari Checkout https://shop.example/', 100);
  const twitches = spans(rig, 30000, 100, (m) => m._twitchActive);
  // 6000 ms were spent before, so the first twitch starts in the frame at 4000 ms of this visit and lasts
  // 220 ms; each later one starts 10000 ms after the one before.
  assert.deepEqual(twitches, [[4000, 4100], [14000, 14100], [24000, 24100]]);
});

test('"checkout": a twitch cut off by leaving the context finishes when the context returns', () => {
  const rig = settled();
  const p = rig.model;
  p._twitchCooldown = 0;
  rig.enter('Safari Checkout https://shop.example/', 100);
  assert.equal(p._twitchActive, true);
  assert.equal(p._twitchMs, 120);
  rig.enter('', 100);
  rig.run(3000, { dt: 100 });
  assert.equal(p._twitchActive, true);
  assert.equal(p._twitchMs, 120);
  rig.enter('Safari Checkout https://shop.example/', 100);
  assert.equal(p._twitchActive, true);
  rig.frame(100);
  assert.equal(p._twitchActive, false);
});

test('the generic fidget bobs a held prop after 8000..12000 ms, then every 15000..20000 ms', () => {
  const rig = settled({ random: () => 0.5 });
  const p = rig.model;
  rig.enter('Safari amazon https://www.amazon.com/', 100);
  // The cooldown starts at 8000 + 0.5 × 4000 = 10000 and counts from the entry frame at 100 ms, so the
  // first bob starts at 10000 ms; each bob's 650 ms end in the frame at its start + 700, and the next
  // starts 15000 + 0.5 × 5000 = 17500 ms after that.
  const bobs = spans(rig, 50000, 100, (m) => m._fidgetMs > 0);
  assert.deepEqual(bobs, [[10000, 10600], [28200, 28800], [46400, 47000]]);
});

test('the generic fidget lifts the hands with sin, and motion cuts a bob short', () => {
  const rig = settled();
  const p = rig.model;
  p._fidgetCooldown = 0;
  rig.enter('Safari amazon https://www.amazon.com/', 50);
  assert.equal(p._fidgetMs, 650);
  rig.frame(50);
  const bob = p.propBob;
  rig.frame(50);
  near(targetOf(bob, p.propBob, 0.3, 50), Math.sin((100 / 650) * Math.PI), 1e-9);
  p.setHeld('moving', true);
  rig.frame(50);
  assert.equal(p._fidgetMs, 0);
  p.setHeld('moving', false);
  rig.frame(50);
  assert.equal(p._fidgetMs, 650, 'the cut bob starts again from its beginning');
});

test('the generic fidget leaves contexts with their own action alone', () => {
  const rig = settled();
  const p = rig.model;
  p._fidgetCooldown = 0;
  rig.enter('Xcode  ', 50);
  rig.run(2000, { dt: 50 });
  assert.equal(p._fidgetMs, 0);
  assert.equal(p._fidgetCooldown, 0);
});

test('idle tiers begin strictly after 5000, 10000 and 30000 ms of the idle clock', () => {
  const rig = settled();
  const p = rig.model;
  rig.run(5000, { dt: 100 });
  assert.equal(p._idleMs, 5000);
  assert.equal(p.prop, null);
  assert.equal(p._wanderPhase, Math.PI);
  rig.frame(100);
  assert.equal(p.prop, 'rest');
  near(p._wanderPhase, Math.PI + 0.16);
  rig.run(4900, { dt: 100 });
  assert.equal(p._idleMs, 10000);
  assert.equal(p.prop, 'rest');
  rig.frame(100);
  assert.equal(p.prop, 'under-face');
  rig.run(19900, { dt: 100 });
  assert.equal(p._idleMs, 30000);
  assert.equal(p.sleeping, false);
  assert.equal(p.prop, 'under-face');
  rig.frame(100);
  assert.equal(p.sleeping, true);
  assert.equal(p.prop, 'limp');
});

test('asleep: eyes shut, mouth at 0.5, no blinking; motion or resumeFromSleep wakes it', () => {
  const rig = settled();
  const p = rig.model;
  rig.run(31000, { dt: 100 });
  const blinkTimer = p._blinkTimer;
  rig.run(30000, { dt: 100 });
  assert.equal(p.sleeping, true);
  assert.equal(p._blinkTimer, blinkTimer);
  near(p.openL, 0, 1e-9);
  near(p.openR, 0, 1e-9);
  near(p.mouthOpen, 0.5, 1e-9);
  assert.equal(p.handsOut > 0.99, true);
  rig.frame(16, MOVING);
  assert.equal(p.sleeping, false);
  rig.run(31000, { dt: 100 });
  assert.equal(p.sleeping, true);
  p.resumeFromSleep();
  rig.frame(16);
  assert.equal(p.sleeping, false);
});

test('sleep needs the "idle" context', () => {
  const rig = settled();
  rig.enter('Xcode  ');
  rig.run(90000, { dt: 100, each: (m) => m.sleeping });
  assert.equal(rig.model.sleeping, false);
  assert.ok(rig.model._idleMs > 90000);
});

test('the start-up brings the hands in over 700 ms, brushes from the next frame and ends at 5000 ms', () => {
  const rig = new Rig();
  const p = rig.model;
  const hands = [];
  let prevHands = p.handsOut;
  const phases = [];
  rig.run(5000, {
    dt: 100,
    each: (m) => {
      hands.push(targetOf(prevHands, m.handsOut, 0.16, 100));
      prevHands = m.handsOut;
      phases.push(m.propPhase);
      if (m._startupTimer < 5000) assert.equal(m.prop, 'toothbrush');
    },
  });
  const at = (list, ms) => list[ms / 100 - 1];
  near(at(hands, 100), 1 / 7);
  near(at(hands, 700), 1);
  assert.equal(at(phases, 700), 0, 'the hands are out, the brushing has not begun');
  near(at(phases, 800), 100 / 700);
  near(at(phases, 1400), 0, 1e-9);
  near(at(hands, 4000), 1);
  near(at(phases, 3900), (3200 % 700) / 700);
  assert.equal(at(phases, 4000), at(phases, 3900), 'no brushing at 4000 ms');
  near(at(hands, 4500), 0.5);
  assert.equal(p._startupDone, true);
  assert.notEqual(p.prop, 'toothbrush', 'the frame that reaches 5000 ms is no longer the start-up');
});

test('the development object can play the start-up again', () => {
  const rig = settled();
  const p = rig.model;
  const force = { retriggerStartup: true };
  withForce(force, () => rig.frame(100));
  assert.equal(force.retriggerStartup, false);
  assert.equal(p.prop, 'toothbrush');
  assert.equal(p._startupTimer, 100);
  rig.run(4800, { dt: 100 });
  assert.equal(p.prop, 'toothbrush');
  rig.frame(100);
  assert.equal(p._startupDone, true);
});

test('one-shot events set the eyes in table order', async (t) => {
  const cases = [
    // [events, field, rate, target]
    [['success'], 'wide', 0.25, 1],
    [['downloadcomplete'], 'wide', 0.25, 0.6],
    [['fistpump'], 'wide', 0.25, 0.5],
    [['spark'], 'wide', 0.25, 0.6],
    [['awe'], 'wide', 0.25, 1],
    [['notif'], 'wide', 0.25, 1],
    [['fastscroll'], 'wide', 0.25, 0.8],
    [['success', 'fastscroll'], 'wide', 0.25, 0.8],
    [['fastscroll', 'success'], 'wide', 0.25, 0.8],
    [['awe', 'spark'], 'wide', 0.25, 1],
    [['zoomin'], 'wide', 0.25, 0.7],
    [['zoomin', 'fistpump'], 'wide', 0.25, 0.7],
    [['zoomin', 'success'], 'wide', 0.25, 1],
    [['volmax'], 'squint', 0.2, 0.7],
    [['zoomout'], 'squint', 0.2, 0.5],
    [['volmax', 'zoomout'], 'squint', 0.2, 0.7],
  ];
  for (const [events, field, rate, want] of cases) {
    await t.test(`${events.join('+')} ${field}`, () => {
      const rig = settled();
      for (const e of events) rig.model.fireEvent(e);
      const before = rig.model[field];
      rig.frame(100);
      near(targetOf(before, rig.model[field], rate, 100), want, 1e-9);
    });
  }
});

test('"success" and "downloadcomplete" raise their effect flags only while they run', () => {
  const rig = settled();
  const p = rig.model;
  p.fireEvent('downloadcomplete');
  rig.frame(100);
  assert.equal(p.celebrating, true);
  assert.equal(p.prop, 'celebrate');
  rig.run(2000, { dt: 100 });
  assert.equal(p.celebrating, false);
});

test('volmax and zoom keep the squint of a context when it is larger', () => {
  const rig = settled();
  rig.enter('TextEdit  ');
  rig.model.fireEvent('zoomout');
  const before = rig.model.squint;
  rig.frame(100);
  near(targetOf(before, rig.model.squint, 0.2, 100), 0.7, 1e-9);
});

test('held system states: the first flag set gives the pose; low battery turns pale', async (t) => {
  const cases = [
    // [flags, pose, phase period or null, sweat target, pale target]
    [['muted'], 'shush', null, 0, 0],
    [['lowBattery'], 'clutch-chest', 15000, 0, 1],
    [['highCpu'], 'wipe', 2200, 0.8, 0],
    [['downloading'], 'watch-tap', 8000, 0, 0],
    [['muted', 'highCpu'], 'shush', null, 0, 0],
    [['lowBattery', 'highCpu'], 'clutch-chest', 15000, 0, 1],
    [['muted', 'lowBattery'], 'shush', null, 0, 1],
    [['highCpu', 'downloading'], 'wipe', 2200, 0.8, 0],
  ];
  for (const [flags, pose, period, sweat, pale] of cases) {
    await t.test(flags.join('+'), () => {
      const rig = settled();
      const p = rig.model;
      for (const flag of flags) p.setHeld(flag, true);
      const phaseBefore = p.propPhase;
      rig.run(8000);
      assert.equal(p.prop, pose);
      if (period !== null) near(p.propPhase, (rig.now % period) / period, 1e-12);
      else assert.equal(p.propPhase, phaseBefore);
      near(p.sweat, sweat, 1e-3);
      near(p.pale, pale, 0.02);
      near(p.handsOut, 1, 1e-3);
    });
  }
});
