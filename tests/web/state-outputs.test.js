// The second half of the frame update: the hand pose, the hand lag, the development overrides, flinch,
// blink, eye openness, the gaze overrides and the eased outputs.
import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { EVENT_DUR, EVENT_POSE, EVENT_PRIORITY } from '../../web/state.js';
import { MOVING, Rig, STILL, near, settled, targetOf, withForce } from './state-harness.js';

afterEach(() => {
  delete globalThis.glimraForce;
});

// The openness targets of both eyes in the next frame, read back from the eased values at their rates.
function openTargets(rig, dt = 16, input = STILL) {
  const p = rig.model;
  const [l, r] = [p.openL, p.openR];
  const twitching = p._twitchActive;
  rig.frame(dt, input);
  const rateL = p._twitchActive || twitching ? 0.75 : 0.5;
  return [targetOf(l, p.openL, rateL, dt), targetOf(r, p.openR, 0.5, dt)];
}

test('the running event of highest priority that has a pose owns the hands', () => {
  const posed = EVENT_PRIORITY.filter((e) => EVENT_POSE[e]);
  for (let i = 0; i < posed.length; i++) {
    for (let j = i + 1; j < posed.length; j++) {
      for (const order of [[posed[i], posed[j]], [posed[j], posed[i]]]) {
        const rig = settled();
        for (const e of order) rig.model.fireEvent(e);
        rig.frame(16);
        assert.equal(rig.model.prop, EVENT_POSE[posed[i]], order.join(' then '));
        near(rig.model.propAnim, 16 / EVENT_DUR[posed[i]], 1e-12);
      }
    }
  }
});

test('events without a pose leave the hands to the lower rules and do not block lower events', () => {
  const rig = settled();
  const p = rig.model;
  p.fireEvent('zoomin');
  rig.frame();
  assert.equal(p.prop, null);
  p.setHeld('mouseDown', true);
  rig.frame();
  assert.equal(p.prop, 'grip-hold');
  p.fireEvent('newwindow');
  p.fireEvent('zoomout');
  p.fireEvent('click');
  rig.frame();
  assert.equal(p.prop, 'head-pat');
  // The sip has no priority: it lifts the cup only through the page prop.
  p.setHeld('mouseDown', false);
  rig.run(400);
  p.fireEvent('__sip');
  rig.frame();
  assert.equal(p.prop, null);
});

test('the start-up owns the hands: a click shows no head pat, a screenshot no camera but a wink', () => {
  const rig = new Rig();
  const p = rig.model;
  rig.frame(100);
  p.fireEvent('click');
  rig.frame(100);
  assert.equal(p.prop, 'toothbrush');
  p.fireEvent('screenshot');
  rig.run(400, { dt: 100 });
  assert.equal(p.prop, 'toothbrush');
  const [l, r] = openTargets(rig, 100);
  near(r, 0, 1e-9);
  near(l, 0.9575, 1e-9);
});

test('"dblclick" taps twice: punchDouble while it runs', () => {
  const rig = settled();
  const p = rig.model;
  p.fireEvent('dblclick');
  rig.frame(100);
  assert.equal(p.punchDouble, true);
  assert.equal(p.prop, 'head-pat');
  rig.run(400, { dt: 100 });
  assert.equal(p.punchDouble, false);
  p.fireEvent('click');
  rig.frame(100);
  assert.equal(p.punchDouble, false);
  assert.equal(p.prop, 'head-pat');
});

test('hand pose rules in order', async (t) => {
  const cases = [
    // [title, held flags, input, pose, hands]
    ['', ['dragging'], STILL, 'drag-strain', 1],
    ['', ['fileDragging'], STILL, 'box-carry', 1],
    ['', ['dragging', 'fileDragging'], MOVING, 'box-carry', 1],
    ['', ['mouseDown'], MOVING, 'grip-hold', 1],
    ['', ['mouseDown', 'dragging'], MOVING, 'drag-strain', 1],
    ['', [], MOVING, 'tuck', 0],
    ['', ['moving'], STILL, 'tuck', 0],
    ['Safari amazon https://www.amazon.com/', ['moving'], STILL, 'tuck', 0],
    ['Safari amazon https://www.amazon.com/', [], STILL, 'basket', 1],
    ['Safari amazon https://www.amazon.com/', ['muted'], STILL, 'shush', 1],
    ['Safari amazon https://www.amazon.com/', ['muted'], MOVING, 'tuck', 0],
    ['Safari amazon https://www.amazon.com/', ['downloading'], STILL, 'watch-tap', 1],
    ['Slack  ', [], STILL, null, 0],
  ];
  for (const [title, flags, input, pose, hands] of cases) {
    await t.test(`${title.trim() || 'idle'} ${flags.join('+')} ${input === MOVING ? 'moving' : 'still'}`, () => {
      const rig = settled();
      const p = rig.model;
      rig.enter(title);
      for (const flag of flags) p.setHeld(flag, true);
      rig.run(3000, { input });
      assert.equal(p.prop, pose);
      near(p.handsOut, hands, 1e-3);
    });
  }
});

test('scroll and typing reports tuck the hands', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari amazon https://www.amazon.com/');
  p.onScroll(1);
  rig.frame();
  assert.equal(p.prop, 'tuck');
  rig.run(400);
  assert.equal(p.prop, 'basket');
  p.onTyping();
  rig.frame();
  assert.equal(p.prop, 'tuck');
});

test('the drag pose takes its phase from the page clock', () => {
  const rig = settled();
  const p = rig.model;
  p.setHeld('dragging', true);
  rig.frame(37);
  near(p.propPhase, (rig.now % 900) / 900, 1e-12);
  assert.equal(p.propAnim, 0);
});

test('"tuck" withdraws the arms smoothly; without a pose no arms are drawn', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari amazon https://www.amazon.com/');
  rig.run(2000);
  const out = p.handsOut;
  rig.frame(16, MOVING);
  assert.equal(p.prop, 'tuck');
  assert.ok(p.handsOut < out && p.handsOut > 0.5, `hands ${p.handsOut}`);
  rig.run(500);
  assert.equal(p.prop, 'basket');
  // A one-shot pose ends at once, though the arms have not withdrawn yet.
  rig.enter('');
  p.fireEvent('copy');
  rig.run(640);
  assert.equal(p.prop, 'paper-grab');
  rig.frame(16);
  assert.equal(p.prop, null);
  assert.ok(p.handsOut > 0.5, `hands ${p.handsOut}`);
});

test('a stage with a cane rests its hands when nothing else claims them', async (t) => {
  const cases = [
    // [hour, title, idle ms, pose, hands]
    [22, 'Slack  ', 8000, 'rest', 0.9],
    [2, 'Slack  ', 1000, 'rest', 0.9],
    [22, '', 3000, 'rest', 0.9],
    // In "idle" after 5000 ms the idle rule gives the pose before the cane rule looks.
    [22, '', 8000, 'rest', 0.85],
    [14, '', 8000, 'rest', 0.85],
    [14, 'Slack  ', 8000, null, 0],
    [23, 'Safari amazon https://www.amazon.com/', 3000, 'basket', 1],
  ];
  for (const [hour, title, ms, pose, hands] of cases) {
    await t.test(`hour ${hour} ${title.trim() || 'idle'} ${ms} ms`, () => {
      const rig = settled({ hour });
      rig.enter(title);
      rig.run(ms - 16);
      assert.equal(rig.model.prop, pose);
      near(rig.model.handsOut, hands, 1e-3);
    });
  }
  await t.test('a moving character with a cane tucks', () => {
    const rig = settled({ hour: 22 });
    rig.run(1000, { input: MOVING });
    assert.equal(rig.model.prop, 'tuck');
  });
});

test('the hands lag behind the motion by up to 6 design units', async (t) => {
  const cases = [
    // [vx, vy, handDX, handDY]
    [0, 0, 0, 0],
    [10, 0, -3, 0],
    [-10, 4, 3, -1.2],
    [20, -20, -6, 6],
    [-80, 35, 6, -6],
  ];
  for (const [vx, vy, dx, dy] of cases) {
    await t.test(`${vx},${vy}`, () => {
      const rig = settled();
      rig.run(2000, { input: { ...MOVING, vx, vy } });
      near(rig.model.handDX, dx, 1e-6);
      near(rig.model.handDY, dy, 1e-6);
      rig.run(2000);
      near(rig.model.handDX, 0, 1e-6);
    });
  }
});

test('the gaze follows the direction of motion', () => {
  const rig = settled();
  rig.run(2000, { input: { ...MOVING, vx: -3, vy: 4 } });
  near(rig.model.lookX, -0.6, 1e-6);
  near(rig.model.lookY, 0.8, 1e-6);
  rig.run(2000);
  near(rig.model.lookX, 0, 1e-6);
});

test('development overrides', async (t) => {
  const cases = [
    // [force, field, value]
    [{ prop: 'wave' }, 'prop', 'wave'],
    [{ prop: 'wave' }, 'handsOut', 1],
    [{ prop: '' }, 'prop', null],
    [{ prop: '' }, 'handsOut', 0],
    [{ prop: null }, 'prop', 'basket'],
    [{ bags: true }, 'darkBags', 1],
    [{ wrinkles: true }, 'wrinkles', 1],
    [{ babyEyes: true }, 'babyEyes', 1],
    [{ hunched: true }, 'hunched', 1],
    [{ blush: true }, 'blush', 1],
    [{ pale: true }, 'pale', 1],
    [{ tie: true }, 'tie', 1],
    [{ headphones: true }, 'headphones', 1],
    [{ forceSun: true }, 'glassesSun', 1],
    [{ force3D: true }, 'glasses3D', 1],
    [{ forceRead: false }, 'glassesRead', 1],
    [{}, 'glassesSun', 0],
  ];
  for (const [force, field, want] of cases) {
    await t.test(`${JSON.stringify(force)} ${field}`, () => {
      const rig = settled();
      rig.enter('Safari amazon https://www.amazon.com/');
      withForce(force, () => rig.run(12000, { dt: 50 }));
      if (typeof want === 'number') near(rig.model[field], want, 1e-3);
      else assert.equal(rig.model[field], want);
    });
  }
  await t.test('forceRead gives the baby reading glasses', () => {
    const rig = settled({ hour: 8 });
    rig.run(3000);
    near(rig.model.glassesRead, 0, 1e-3);
    withForce({ forceRead: true }, () => rig.run(3000));
    near(rig.model.glassesRead, 1, 1e-3);
  });
});

test('the stage sets the look of age', async (t) => {
  const fields = ['browWhite', 'cane', 'babyEyes', 'wrinkles', 'darkBags', 'hunched', 'glassesRead'];
  const cases = [
    [8, [0, 0, 1, 0, 0, 0, 0]],
    [14, [0, 0, 0, 0, 0, 0, 1]],
    [20, [0, 0, 0, 1, 0, 0, 1]],
    [22, [1, 1, 0, 1, 0, 0, 1]],
    [23, [1, 1, 0, 1, 1, 0, 1]],
    [3, [1, 1, 0, 1, 1, 1, 1]],
  ];
  for (const [hour, want] of cases) {
    await t.test(`hour ${hour}`, () => {
      const rig = settled({ hour });
      rig.run(30000, { dt: 50, input: MOVING });
      assert.deepEqual(fields.map((f) => Math.round(rig.model[f] * 1000) / 1000), want);
    });
  }
});

test('the resting openness of each stage', async (t) => {
  for (const [hour, stage, want] of [
    [8, 'baby', 1], [14, 'adult', 0.9575], [19, 'mature', 0.83], [22, 'old', 0.643], [23, 'very-tired', 0.558],
    [1, 'grandpa', 0.507],
  ]) {
    await t.test(stage, () => {
      const rig = settled({ hour });
      rig.run(3000);
      assert.equal(rig.model.stageName, stage);
      near(rig.model.openL, want, 1e-9);
      near(rig.model.openR, want, 1e-9);
    });
  }
});

test('the openness composes lid, squint, wide, blanket, sleep and roll', async (t) => {
  const cases = [
    // [hour, title, event, openness]
    [14, 'TextEdit  ', null, 0.9575 * (1 - 0.7 * 0.55)],
    [14, 'Safari Checkout https://shop.example/', null, 0.9575 + 0.4 * (1 - 0.9575) * 0.9],
    [14, '', 'blanket', 1 - 0.75 * 0.85],
    [2, '', 'blanket', 1 - 0.75 * 0.85],
    [8, '', 'blanket', 1 - 0.75 * 0.85],
  ];
  for (const [hour, title, event, want] of cases) {
    await t.test(`${hour} ${title.trim()} ${event ?? ''}`, () => {
      const rig = settled({ hour });
      rig.enter(title);
      rig.run(1500);
      if (event) rig.model.fireEvent(event);
      rig.run(1000);
      near(rig.model.openL, want, 1e-6);
      near(rig.model.openR, want, 1e-6);
    });
  }
  await t.test('the eye roll opens the eyes by up to 0.1', () => {
    const rig = settled({ hour: 22 });
    rig.model.fireEvent('undo');
    rig.run(350, { dt: 50 });
    const [l, r] = openTargets(rig, 50);
    near(l, 0.643 + 0.1, 1e-9);
    near(r, 0.643 + 0.1, 1e-9);
  });
});

// Blink starts and the time the eyes stay shut in each blink, frame by frame in steps of 1 ms.
function blinks(rig, ms) {
  const starts = [];
  const lengths = [];
  const [base] = openTargets(rig, 1);
  let shut = false;
  for (let t = 1; t <= ms; t++) {
    const [l] = openTargets(rig, 1);
    const now = l < base - 1e-9;
    if (now && !shut) {
      starts.push(t);
      lengths.push(0);
    }
    if (now) lengths[lengths.length - 1] += 1;
    shut = now;
  }
  return { starts, lengths };
}

test('blink lengths and intervals per stage', async (t) => {
  const cases = [
    // [hour or force, blink length, factor]
    [8, 130, 1],
    [14, 130, 1],
    [20, 130, 1],
    [22, 187.2, 1.6],
    [23, 327.6, 2.8],
    [4, 526.5, 4.5],
    ['slowBlink', 468, 4],
  ];
  for (const [hour, length, factor] of cases) {
    for (const r of [0, 0.5, 0.999]) {
      await t.test(`${hour} r=${r}`, () => {
        const forced = hour === 'slowBlink';
        const rig = new Rig({ hour: forced ? 14 : hour, random: () => r });
        // "chatting" keeps the character awake however long it rests.
        rig.model.setTitle('Slack  ');
        const interval = (4000 + r * 4000) * factor;
        const run = () => blinks(rig, 4000 + r * 4000 + 2 * interval + length + 100);
        const { starts, lengths } = forced ? withForce({ slowBlink: true }, run) : run();
        // The first blink comes 4000 + r × 4000 ms after the creation, whatever the stage; openTargets
        // took one frame of 1 ms before the count began.
        assert.equal(starts.length, 3);
        near(starts[0] + 1, 4000 + r * 4000, 1);
        near(starts[1] - starts[0], interval, 1);
        near(starts[2] - starts[1], interval, 1);
        for (const shut of lengths) assert.ok(shut >= length - 1 && shut <= length, `shut ${shut} ms of ${length}`);
      });
    }
  }
});

test('a flinch word squeezes the eyes for 320 ms every 1400 ms, the first time at once', async (t) => {
  for (const [calm, title] of [
    ['Finder  ', 'Finder Trash  '],
    ['Safari Settings https://github.com/glimra/x/settings', 'Safari Delete repository https://github.com/glimra/x/settings'],
  ]) {
    await t.test(title, () => {
      const rig = settled();
      rig.model.setTitle(calm);
      rig.frame(10);
      const [base] = openTargets(rig, 10);
      rig.model.setTitle(title);
      const spans = [];
      let prev = false;
      for (let t = 10; t <= 5000; t += 10) {
        const [l, r] = openTargets(rig, 10);
        const shut = l < base - 1e-9;
        if (shut) near(r, l, 1e-12, 'both eyes squeeze');
        if (shut && !prev) spans.push([t, t]);
        if (shut) spans[spans.length - 1][1] = t;
        prev = shut;
      }
      assert.deepEqual(spans, [[10, 310], [1410, 1710], [2810, 3110], [4210, 4510]]);
    });
  }
});

test('"checkout": the twitch shuts only the left eye for 220 ms, which reopens at rate 0.5', () => {
  const rig = settled();
  const p = rig.model;
  rig.enter('Safari Checkout https://shop.example/', 20);
  rig.run(9960, { dt: 20 });
  assert.equal(p._twitchActive, false);
  const base = p.openL;
  rig.frame(20);
  assert.equal(p._twitchActive, true);
  let minL = 1;
  // The twitch's 220 ms run down from the frame in which it starts.
  rig.run(180, { dt: 20, each: (m) => void (minL = Math.min(minL, m.openL)) });
  assert.equal(p._twitchActive, true);
  near(p.openR, base, 1e-9);
  assert.ok(minL < 1e-3, `left eye ${minL}`);
  const l = p.openL;
  rig.frame(20);
  assert.equal(p._twitchActive, false);
  near(targetOf(l, p.openL, 0.5, 20), base, 1e-9);
});

test('the twitch flag keeps the left eye\'s faster rate outside "checkout", without shutting it', () => {
  const rig = settled();
  const p = rig.model;
  p._twitchCooldown = 0;
  rig.enter('Safari Checkout https://shop.example/', 20);
  assert.equal(p._twitchActive, true);
  rig.enter('Slack  ', 20);
  const l = p.openL;
  rig.frame(20);
  assert.equal(p._twitchActive, true);
  near(targetOf(l, p.openL, 0.75, 20), 0.9575 * (1 - 0.25 * 0.55), 1e-9);
});

test('the screenshot wink shuts the right eye from about 124 ms to about 826 ms', () => {
  const rig = settled();
  const p = rig.model;
  p.fireEvent('screenshot');
  const shut = [];
  for (let t = 2; t <= 950; t += 2) {
    const r = p.openR;
    const l = p.openL;
    rig.frame(2);
    const winking = p._evActive('screenshot') && Math.sin(p._evProgress('screenshot') * Math.PI) > 0.4;
    const rate = winking ? 0.6 : 0.5;
    if (targetOf(r, p.openR, rate, 2) < 1e-9) shut.push(t);
    near(targetOf(l, p.openL, 0.5, 2), 0.9575, 1e-9, 'the left eye stays open');
    if (t === 500) assert.equal(p.prop, 'camera');
  }
  assert.equal(shut[0], 126);
  assert.equal(shut[shut.length - 1], 824);
  assert.equal(shut.length, (824 - 126) / 2 + 1);
});

test('the zoom lean peaks at 1.593 and dips to 1.161 halfway', async (t) => {
  for (const [events, want] of [[['zoomin'], 1.35 * 1.18], [['zoomout'], 1.35 * 0.86], [['zoomin', 'zoomout'], 1.35 * 0.86]]) {
    await t.test(events.join('+'), () => {
      const rig = settled();
      for (const e of events) rig.model.fireEvent(e);
      rig.run(300, { dt: 50 });
      const s = rig.model.scale;
      rig.frame(50);
      near(targetOf(s, rig.model.scale, 0.22, 50), want, 1e-9);
      rig.run(2000);
      near(rig.model.scale, 1.35, 1e-3);
    });
  }
  assert.equal(Math.round(1.35 * 1.18 * 1000) / 1000, 1.593);
  assert.equal(Math.round(1.35 * 0.86 * 1000) / 1000, 1.161);
});

// The gaze target of the next frame, read back at the rate of each axis.
function gazeTarget(rig, dt, rateX) {
  const p = rig.model;
  const [x, y] = [p.lookX, p.lookY];
  rig.frame(dt);
  return [targetOf(x, p.lookX, rateX, dt), targetOf(y, p.lookY, 0.25, dt)];
}

test('"undo" rolls the eyes up from the right to the left and back', () => {
  const rig = settled();
  rig.model.fireEvent('undo');
  rig.run(350, { dt: 50 });
  const [x, y] = gazeTarget(rig, 50, 0.25);
  near(x, -0.6, 1e-9);
  near(y, -0.7, 1e-9);
  // Where the roll first passes 0.1 the gaze stands at about x 0.57.
  const rig2 = settled();
  rig2.model.fireEvent('undo');
  rig2.run(25, { dt: 25 });
  const [x2] = gazeTarget(rig2, 1, 0.25);
  const roll = Math.sin((26 / 800) * Math.PI);
  assert.ok(roll > 0.1);
  near(x2, Math.cos(roll * Math.PI) * 0.6, 1e-9);
  assert.ok(Math.abs(x2 - 0.57) < 0.01);
});

test('"newwindow" darts the eyes; a roll wins over the dart', () => {
  const rig = settled();
  rig.model.fireEvent('newwindow');
  rig.run(100);
  const [x, y] = gazeTarget(rig, 16, 0.6);
  near(x, Math.sin(rig.now * 0.012) * 0.9, 1e-9);
  near(y, 0, 1e-9);
  rig.model.fireEvent('undo');
  rig.run(384, { dt: 16 });
  const [rx, ry] = gazeTarget(rig, 16, 0.6);
  const roll = Math.sin((400 / 800) * Math.PI);
  near(rx, Math.cos(roll * Math.PI) * 0.6, 1e-9);
  near(ry, -0.7 * roll, 1e-9);
});
