// The behaviour model's constant tables, its small helpers and the sorting of the foreground string into
// a page context.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  AGE_STAGES,
  APP_NAME_CONTEXTS,
  CONTEXT_KEYWORDS,
  CUSTOM_ACTION_CTX,
  EVENT_DUR,
  EVENT_POSE,
  EVENT_PRIORITY,
  FLINCH_KEYWORDS,
  HOST_KEYWORDS,
  HOST_KEYWORDS_WITHOUT_TLD,
  Personality,
  STAGE_HOURS,
  approach,
  clamp01,
  classifyContext,
  matchesAppName,
  matchesKeyword,
  stageForHour,
} from '../../web/state.js';

const PAGE_CONTEXTS = [
  'idle', 'shopping', 'checkout', 'success', 'video', 'music', 'gaming', 'social', 'banking', 'search', 'email',
  'news', 'wiki', 'maps', 'calendar', 'food', 'dating', 'nsfw', 'linkedin', 'instagram', 'meet', 'form',
  'chatting', 'coding', 'calculator', 'typing',
];

test('approach covers the share rate of the distance per 60 Hz frame, whatever the frame rate', () => {
  assert.equal(approach(0, 1, 0.5, 1000 / 60), 0.5);
  assert.equal(approach(2, 7, 0.3, 0), 2);
  // Two half frames land where one whole frame does.
  const half = approach(approach(0, 1, 0.25, 1000 / 120), 1, 0.25, 1000 / 120);
  assert.ok(Math.abs(half - 0.25) < 1e-12);
  assert.equal(approach(5, 5, 0.9, 16), 5);
});

test('clamp01 limits to 0..1', () => {
  for (const [v, want] of [[-0.5, 0], [0, 0], [0.3, 0.3], [1, 1], [4, 1]]) assert.equal(clamp01(v), want);
});

test('stageForHour follows the local hour', () => {
  const want = [
    'grandpa', 'grandpa', 'grandpa', 'grandpa', 'grandpa', 'grandpa',
    'baby', 'baby', 'baby', 'baby', 'baby', 'baby',
    'adult', 'adult', 'adult', 'adult', 'adult', 'adult',
    'mature', 'mature', 'mature', 'mature',
    'old', 'very-tired',
  ];
  for (let hour = 0; hour < 24; hour++) assert.equal(stageForHour(hour), want[hour], `hour ${hour}`);
});

test('the age stages stand in the order of the day, each from its first hour', () => {
  assert.deepEqual(AGE_STAGES.map((s) => [s.name, s.from]), [
    ['baby', 6], ['adult', 12], ['mature', 18], ['old', 22], ['very-tired', 23], ['grandpa', 0],
  ]);
  for (const s of AGE_STAGES) assert.equal(stageForHour(s.from), s.name);
  assert.deepEqual(AGE_STAGES.map((s) => s.restLid), [0, 0.05, 0.2, 0.42, 0.52, 0.58]);
  assert.deepEqual(AGE_STAGES.map((s) => s.slow), [1, 1, 1, 1.6, 2.8, 4.5]);
  assert.deepEqual(AGE_STAGES.filter((s) => s.cane).map((s) => s.name), ['old', 'very-tired', 'grandpa']);
  assert.deepEqual(AGE_STAGES.filter((s) => s.glasses === 'none').map((s) => s.name), ['baby']);
});

test('each forced stage hour lies in its stage', () => {
  assert.deepEqual(Object.keys(STAGE_HOURS), AGE_STAGES.map((s) => s.name));
  for (const [name, hour] of Object.entries(STAGE_HOURS)) assert.equal(stageForHour(hour), name);
});

test('the tables have the sizes and order of the classification rules', () => {
  assert.deepEqual(APP_NAME_CONTEXTS.map(([c, names]) => [c, names.length]), [
    ['coding', 65], ['calculator', 6], ['calendar', 6], ['typing', 19], ['email', 10], ['music', 5], ['video', 7],
    ['chatting', 11], ['meet', 5], ['gaming', 9], ['maps', 1],
  ]);
  assert.deepEqual(CONTEXT_KEYWORDS.map(([c, words]) => [c, words.length]), [
    ['success', 15], ['checkout', 40], ['nsfw', 14], ['dating', 21], ['instagram', 1], ['linkedin', 1],
    ['meet', 12], ['banking', 118], ['form', 18], ['food', 26], ['maps', 14], ['calendar', 9], ['wiki', 7],
    ['news', 46], ['email', 16], ['search', 15], ['shopping', 59], ['video', 29], ['music', 20], ['gaming', 28],
    ['social', 21], ['chatting', 16], ['coding', 61], ['typing', 19],
  ]);
  // Together the two tables yield every page context but "idle".
  const yielded = new Set([...APP_NAME_CONTEXTS, ...CONTEXT_KEYWORDS].map(([c]) => c));
  assert.deepEqual([...yielded].sort(), PAGE_CONTEXTS.filter((c) => c !== 'idle').sort());
  for (const [, list] of [...APP_NAME_CONTEXTS, ...CONTEXT_KEYWORDS]) {
    for (const entry of list) assert.equal(entry, entry.toLowerCase());
    assert.equal(new Set(list).size, list.length);
  }
  assert.deepEqual(FLINCH_KEYWORDS, ['trash', 'delete', 'move to bin', 'recycle bin', 'empty trash']);
  assert.equal(CUSTOM_ACTION_CTX.size, 12);
  for (const c of CUSTOM_ACTION_CTX) assert.ok(PAGE_CONTEXTS.includes(c));
});

test('the event tables agree: every event with a priority has a duration and a pose entry', () => {
  assert.equal(EVENT_PRIORITY.length, 22);
  assert.deepEqual(Object.keys(EVENT_POSE), EVENT_PRIORITY);
  assert.deepEqual(Object.keys(EVENT_DUR), [...EVENT_PRIORITY, '__sip']);
  assert.deepEqual(EVENT_PRIORITY.filter((e) => EVENT_POSE[e] === null), ['zoomin', 'zoomout', 'newwindow']);
  assert.equal(EVENT_DUR.__sip, 2000);
  assert.equal(EVENT_DUR.click, 300);
  assert.equal(EVENT_POSE.dblclick, 'head-pat');
  assert.equal(EVENT_POSE.click, 'head-pat');
});

test('matchesAppName: the whole string, or the name followed by one blank', () => {
  const cases = [
    ['code', 'code', true],
    ['code  ', 'code', true],
    ['code x', 'code', true],
    ['codex', 'code', false],
    [' code', 'code', false],
    ['xcode', 'code', false],
    ['visual studio code  ', 'visual studio', true],
  ];
  for (const [title, name, want] of cases) assert.equal(matchesAppName(title, name), want, `${title}|${name}`);
});

test('classifyContext', async (t) => {
  const cases = [
    // Empty strings.
    ['', 'idle'],
    ['finder  ', 'idle'],
    // Application names followed by blanks (a native application in front).
    ['code  ', 'coding'],
    ['terminal  ', 'coding'],
    ['mail  ', 'email'],
    ['notes  ', 'typing'],
    ['tv  ', 'video'],
    ['maps  ', 'maps'],
    ['zoom.us  ', 'meet'],
    ['battle.net  ', 'gaming'],
    ['calculator', 'calculator'],
    // The first application list with a match wins: "notion" is typing, not coding.
    ['notion  ', 'typing'],
    // A browser's string begins with the browser's name: a tab titled "code…" is no editor.
    ['google chrome code review tool https://example.com/', 'idle'],
    ['safari codex release notes https://example.com/', 'typing'],
    // Keyword lists in their order.
    ['safari your shopping cart https://shop.example/', 'checkout'],
    ['google chrome amazon music https://music.amazon.com/', 'shopping'],
    ['google chrome youtube music https://music.youtube.com/', 'video'],
    ['safari purchase a gift card https://example.com/', 'banking'],
    ['safari design ideas https://example.com/', 'gaming'],
    ['safari sign up for design news https://example.com/', 'form'],
    ['safari payment successful https://example.com/', 'success'],
    ['safari receipt for your checkout https://example.com/', 'success'],
    ['firefox inbox (3) - gmail https://mail.google.com/', 'email'],
    ['arc stack overflow https://stackoverflow.com/', 'coding'],
    ['arc my app https://localhost:3000/', 'coding'],
    ['arc my app https://127.0.0.1/', 'coding'],
    ['safari x https://github.com/glimra', 'coding'],
    ['safari home / x https://x.com/home', 'social'],
    ['safari meeting https://meet.google.com/abc', 'meet'],
    ['safari https://www.google.com/search?q=cats', 'search'],
    ['safari station https://www.last.fm/user', 'music'],
    ['safari wikipedia, the free encyclopedia https://en.wikipedia.org/', 'wiki'],
    ['safari instagram https://www.instagram.com/', 'instagram'],
    ['safari linkedin https://www.linkedin.com/feed', 'linkedin'],
    ['safari tinder https://tinder.com/', 'dating'],
    ['safari uber eats https://www.ubereats.com/', 'food'],
    ['safari bbc https://www.bbc.co.uk/', 'news'],
    ['safari google calendar https://calendar.google.com/', 'calendar'],
    ['safari untitled form https://forms.gle/x', 'form'],
    ['safari kite https://kite.zerodha.com/', 'banking'],
    ['safari the chat https://open.rocket.chat/', 'chatting'],
    ['safari nsfw gallery https://example.com/', 'nsfw'],
    ['google chrome google docs https://docs.google.com/', 'typing'],
    ['safari https://example.com/checkout', 'checkout'],
  ];
  for (const [title, want] of cases) {
    await t.test(JSON.stringify(title), () => assert.equal(classifyContext(title), want));
  }
});

test('host names match only as whole hosts, so other hosts that end in their letters do not', () => {
  const cases = [
    ['safari files https://www.dropbox.com/home', 'idle'],
    ['safari all files https://app.box.com/folder/0', 'idle'],
    ['safari tracking https://www.fedex.com/en-us/home.html', 'idle'],
    ['safari my site https://www.wix.com/dashboard', 'idle'],
    ['safari home https://x.com/home', 'social'],
    ['safari home https://www.x.com', 'social'],
    ['safari post https://mobile.x.com/i/status/1', 'social'],
    ['safari feed https://vk.com/feed', 'social'],
    ['safari repo https://gist.github.com/glimra', 'coding'],
    ['safari accounts https://online.citi.com/', 'banking'],
    ['safari my app http://127.0.0.1:8080/', 'coding'],
    ['safari my app http://127.0.0.10/', 'idle'],
    ['safari cats https://www.google.com/search?q=cats', 'search'],
    ['safari cats https://www.google.com/searchlight', 'idle'],
    ['safari directions https://maps.google.co.uk/', 'maps'],
    ['safari apis https://maps.googleapis.com/', 'idle'],
  ];
  for (const [title, want] of cases) assert.equal(classifyContext(title), want, title);

  const keywords = new Set(CONTEXT_KEYWORDS.flatMap(([, words]) => words));
  const hosts = [...HOST_KEYWORDS].map((h) => [h, h]);
  const withoutTld = [...HOST_KEYWORDS_WITHOUT_TLD].map((h) => [h, `${h}.com`]);
  for (const [name, host] of [...hosts, ...withoutTld]) {
    assert.ok(keywords.has(name), `${name} is a keyword`);
    for (const address of [`https://${host}/`, `https://www.${host}`, `http://${host}:80/`, host]) {
      assert.equal(matchesKeyword(`safari page ${address}`, name), true, address);
    }
    assert.equal(matchesKeyword(`safari page https://a${host}/`, name), false, `a${host}`);
    if (!name.endsWith(':')) {
      const glued = HOST_KEYWORDS.has(name) ? `${host}a/` : `${name}a.com/`;
      assert.equal(matchesKeyword(`safari page https://${glued}`, name), false, glued);
    }
  }
});

test('setTitle lower-cases the string and counts a missing one as empty', () => {
  const p = new Personality();
  p.setTitle('Safari PAYMENT SUCCESSFUL https://example.com/');
  assert.equal(p.context, 'success');
  p.setTitle('Code  ');
  assert.equal(p.context, 'coding');
  for (const blank of [undefined, null, '']) {
    p.setTitle('Code  ');
    p.setTitle(blank);
    assert.equal(p.context, 'idle');
  }
});

test('setTitle marks a flinch word in any context', () => {
  const p = new Personality();
  for (const [title, hot, context] of [
    ['Finder Trash  ', true, 'idle'],
    ['Google Chrome Delete repository · GitHub https://github.com/', true, 'coding'],
    ['Safari Recycle Bin https://example.com/', true, 'idle'],
    ['Safari move to bin https://mail.google.com/', true, 'idle'],
    ['Safari Deleted https://example.com/', true, 'idle'],
    ['Safari nothing here https://example.com/', false, 'idle'],
  ]) {
    p.setTitle(title);
    assert.equal(p._flinchHot, hot, title);
    assert.equal(p.context, context, title);
  }
});

test('a new model starts with the initial record', () => {
  const p = new Personality({ random: () => 0.25 });
  assert.equal(p.scale, 1.35);
  assert.equal(p.openL, 1);
  assert.equal(p.openR, 1);
  assert.equal(p.prop, null);
  assert.equal(p.context, 'idle');
  assert.equal(p.stageName, 'baby');
  assert.equal(p.handsOut, 0);
  assert.deepEqual(p.held, {
    moving: false, scrolling: false, typing: false, mouseDown: false, dragging: false, fileDragging: false,
    lowBattery: false, highCpu: false, muted: false, downloading: false,
  });
  // The random source is injected: 4000 + r × 4000, r × TAU and 8000 + r × 4000.
  assert.equal(p._blinkTimer, 5000);
  assert.equal(p._wanderPhase, Math.PI / 2);
  assert.equal(p._fidgetCooldown, 9000);
  assert.equal(p._prevContext, null);
});
