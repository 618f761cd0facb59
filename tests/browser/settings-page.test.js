// The settings page in headless Chromium, driven through a stand-in for the shell's script object.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { serverAndBrowser, artifactsDir, installShellStandIn } from './harness.js';

const SETTINGS_KEY = 'glimra_appearance_v1';
const WINDOW_SIZE = { width: 400, height: 620 };
const ANSWERS = { glimra_get_enabled: true, glimra_set_enabled: null, glimra_quit: null };
const DEFAULT_RECORD = { scale: 1, bodyColor: '#f4f5f7', irisColor: '#3a7afe' };

const session = serverAndBrowser();

// Opens the page in a fresh browser context, so every test starts with empty web storage.
// `stored` is put under the key before the page's script runs; `shell` is 'stand-in' (the
// harness's), 'none', or a function installed as an init script in its place.
async function openSettings(t, { answers = ANSWERS, stored, shell = 'stand-in', brokenStorage = false } = {}) {
  const context = await session.browser.newContext({ viewport: WINDOW_SIZE });
  t.after(() => context.close());
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // Missing files show up as failed responses; the browser's own favicon probe does not count.
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) {
      errors.push(message.text());
    }
  });
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      errors.push(`${response.status()} ${response.url()}`);
    }
  });

  if (shell === 'stand-in') {
    await installShellStandIn(page, answers);
    // The harness does not record listeners; wrap listen to see which events the page asks for.
    await page.addInitScript(() => {
      window.__shellListens = [];
      const listen = window.__SHELL__.event.listen;
      window.__SHELL__.event.listen = (name, handler) => {
        window.__shellListens.push(name);
        return listen(name, handler);
      };
    });
  } else if (typeof shell === 'function') {
    await page.addInitScript(shell);
  }
  if (stored !== undefined) {
    await page.addInitScript(([key, text]) => localStorage.setItem(key, text), [SETTINGS_KEY, stored]);
  }
  if (brokenStorage) {
    await page.addInitScript(() => {
      Storage.prototype.getItem = () => { throw new DOMException('storage is blocked', 'SecurityError'); };
      Storage.prototype.setItem = () => { throw new DOMException('storage is full', 'QuotaExceededError'); };
    });
  }

  await page.goto(`${session.server.url}/settings.html`);
  // Let the answer of glimra_get_enabled arrive.
  await page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
  return { page, errors };
}

function readPage(page) {
  return page.evaluate((key) => {
    const power = document.getElementById('power');
    const labels = (selector) => [...document.querySelectorAll(selector)].map((b) => b.textContent);
    let stored = null;
    try { stored = localStorage.getItem(key); } catch { stored = 'unreadable'; }
    return {
      on: power.classList.contains('on'),
      checked: power.getAttribute('aria-checked'),
      label: document.getElementById('power-label').textContent,
      active: {
        sizes: labels('#sizes .opt.active'),
        body: labels('#body .opt.active'),
        iris: labels('#iris .opt.active'),
      },
      stored,
      calls: window.__shellCalls ?? null,
      emits: window.__shellEmits ?? null,
    };
  }, SETTINGS_KEY);
}

function option(page, group, label) {
  return page.locator(`#${group} .opt`, { hasText: new RegExp(`^${label}$`) });
}

const ON = { on: true, checked: 'true', label: 'Glimra is on' };
const OFF = { on: false, checked: 'false', label: 'Glimra is off' };

function assertPower(state, expected) {
  assert.deepEqual({ on: state.on, checked: state.checked, label: state.label }, expected);
}

test('the page as loaded: texts, options in order, defaults highlighted, one state query', async (t) => {
  const { page, errors } = await openSettings(t);
  await page.screenshot({ path: join(await artifactsDir('settings-page'), 'settings.png') });

  const view = await page.evaluate(() => {
    const text = (selector) => document.querySelector(selector).textContent;
    const groupLabels = (id) => [...document.querySelectorAll(`#${id} .opt`)].map((b) => b.textContent);
    const dots = (id) => [...document.querySelectorAll(`#${id} .opt`)].map((b) => {
      const dot = b.querySelector('.dot');
      return dot && getComputedStyle(dot).backgroundColor;
    });
    const logo = document.querySelector('img.logo');
    return {
      title: document.title,
      logo: { src: logo.getAttribute('src'), alt: logo.alt, loaded: logo.naturalWidth },
      name: text('.title'),
      subtitle: text('.subtitle'),
      hint: text('.power .hint'),
      role: document.getElementById('power').getAttribute('role'),
      knobs: document.querySelectorAll('#power .knob').length,
      sections: [...document.querySelectorAll('.section-label')].map((l) => l.innerText),
      sizes: groupLabels('sizes'),
      body: groupLabels('body'),
      iris: groupLabels('iris'),
      sizeDots: document.querySelectorAll('#sizes .dot').length,
      bodyDots: dots('body'),
      irisDots: dots('iris'),
      quit: text('#quit'),
      tip: text('.tip'),
      keyCaps: [...document.querySelectorAll('.tip kbd')].map((k) => k.textContent),
      bottom: document.querySelector('.tip').getBoundingClientRect().bottom,
    };
  });

  assert.equal(view.title, 'Glimra');
  assert.deepEqual(view.logo, { src: 'logo.png', alt: 'Glimra', loaded: 256 });
  assert.equal(view.name, 'Glimra');
  assert.equal(view.subtitle, 'A cursor with eyes and a personality.');
  assert.equal(view.hint, 'Hide the system pointer and show the eyes.');
  assert.equal(view.role, 'switch');
  assert.equal(view.knobs, 1);
  assert.deepEqual(view.sections, ['SIZE', 'BODY COLOUR', 'EYE COLOUR']);
  assert.deepEqual(view.sizes, ['Tiny', 'Small', 'Normal', 'Large', 'XL', 'Huge']);
  assert.deepEqual(view.body, ['White', 'Yellow', 'Orange', 'Pink', 'Mint', 'Steel', 'Lavender', 'Dark']);
  assert.deepEqual(view.iris, ['Blue', 'Green', 'Purple', 'Amber', 'Red', 'Sky', 'Black']);
  assert.equal(view.sizeDots, 0);
  assert.deepEqual(view.bodyDots, [
    'rgb(244, 245, 247)', 'rgb(255, 213, 128)', 'rgb(255, 179, 71)', 'rgb(255, 182, 193)',
    'rgb(168, 230, 207)', 'rgb(176, 196, 222)', 'rgb(216, 180, 254)', 'rgb(45, 45, 45)',
  ]);
  assert.deepEqual(view.irisDots, [
    'rgb(58, 122, 254)', 'rgb(34, 197, 94)', 'rgb(168, 85, 247)', 'rgb(245, 158, 11)',
    'rgb(239, 68, 68)', 'rgb(14, 165, 233)', 'rgb(16, 18, 24)',
  ]);
  assert.equal(view.quit, 'Quit Glimra');
  assert.equal(view.tip, 'Tip: press Super Shift C anywhere to toggle.');
  assert.deepEqual(view.keyCaps, ['Super', 'Shift', 'C']);
  // The window cannot be resized, so everything has to fit in it.
  assert.ok(view.bottom <= WINDOW_SIZE.height, `tip ends at ${view.bottom}px`);

  const state = await readPage(page);
  assertPower(state, ON);
  assert.deepEqual(state.active, { sizes: ['Normal'], body: ['White'], iris: ['Blue'] });
  assert.deepEqual(state.calls, [{ command: 'glimra_get_enabled', args: {} }]);
  assert.deepEqual(await page.evaluate(() => window.__shellListens), ['enabled', 'setting']);
  assert.deepEqual(state.emits, []);
  assert.equal(state.stored, null, 'loading alone writes nothing');
  assert.deepEqual(errors, []);
});

test('the switch follows the state query, its own clicks and every "enabled" event', async (t) => {
  const { page, errors } = await openSettings(t, { answers: { ...ANSWERS, glimra_get_enabled: false } });
  assertPower(await readPage(page), OFF);

  await page.click('#power');
  let state = await readPage(page);
  assertPower(state, ON);
  assert.deepEqual(state.calls.at(-1), { command: 'glimra_set_enabled', args: { on: true } });

  await page.click('#power');
  state = await readPage(page);
  assertPower(state, OFF);
  assert.deepEqual(state.calls.at(-1), { command: 'glimra_set_enabled', args: { on: false } });

  // The tray's toggle or the global shortcut: only the event arrives.
  await page.evaluate(() => window.__deliver('enabled', true));
  assertPower(await readPage(page), ON);
  await page.evaluate(() => window.__deliver('enabled', false));
  assertPower(await readPage(page), OFF);

  await page.click('#quit');
  state = await readPage(page);
  assert.deepEqual(state.calls.map((c) => c.command),
    ['glimra_get_enabled', 'glimra_set_enabled', 'glimra_set_enabled', 'glimra_quit']);
  assert.deepEqual(state.emits, [], 'the switch and Quit emit nothing');
  assert.deepEqual(errors, []);
});

test('a choice stores the whole record, emits "setting" and moves only its own group\'s highlight', async (t) => {
  const stored = JSON.stringify({ scale: 1.2, bodyColor: '#FFD580', theme: 'dusk', extra: { a: 1 } });
  const { page, errors } = await openSettings(t, { stored });

  let state = await readPage(page);
  // 1.2 is no size on offer; upper-case hex digits match no colour.
  assert.deepEqual(state.active, { sizes: [], body: [], iris: ['Blue'] });

  await option(page, 'sizes', 'Normal').click();
  state = await readPage(page);
  assert.equal(state.stored,
    '{"scale":1,"bodyColor":"#FFD580","irisColor":"#3a7afe","theme":"dusk","extra":{"a":1}}');
  assert.deepEqual(state.emits, [{ name: 'setting', payload: { k: 'scale', v: '1' } }]);
  assert.deepEqual(state.active, { sizes: ['Normal'], body: [], iris: ['Blue'] });

  await option(page, 'body', 'Mint').click();
  await option(page, 'iris', 'Sky').click();
  await option(page, 'iris', 'Sky').click();
  state = await readPage(page);
  assert.deepEqual(JSON.parse(state.stored),
    { scale: 1, bodyColor: '#a8e6cf', irisColor: '#0ea5e9', theme: 'dusk', extra: { a: 1 } });
  assert.deepEqual(state.emits.slice(1).map((e) => e.payload), [
    { k: 'bodyColor', v: '#a8e6cf' },
    { k: 'irisColor', v: '#0ea5e9' },
    { k: 'irisColor', v: '#0ea5e9' },
  ]);
  assert.deepEqual(state.active, { sizes: ['Normal'], body: ['Mint'], iris: ['Sky'] });

  // Every size's text form, as the overlay page parses it.
  const sizeTexts = [];
  for (const label of ['Tiny', 'Small', 'Normal', 'Large', 'XL', 'Huge']) {
    await option(page, 'sizes', label).click();
    const { emits, stored: text } = await readPage(page);
    sizeTexts.push([emits.at(-1).payload.v, JSON.parse(text).scale]);
  }
  assert.deepEqual(sizeTexts, [['0.6', 0.6], ['0.8', 0.8], ['1', 1], ['1.4', 1.4], ['1.8', 1.8], ['2.2', 2.2]]);
  assert.deepEqual(errors, []);
});

test('"setting" events from the tray move the highlight to what the overlay page puts in force', async (t) => {
  const { page, errors } = await openSettings(t);
  const deliveries = [
    [{ k: 'scale', v: '1.4' }, { sizes: ['Large'], body: ['White'], iris: ['Blue'] }],
    [{ k: 'bodyColor', v: '#ffd580' }, { sizes: ['Large'], body: ['Yellow'], iris: ['Blue'] }],
    [{ k: 'irisColor', v: '#ef4444' }, { sizes: ['Large'], body: ['Yellow'], iris: ['Red'] }],
    // The overlay page falls back to the default size for one it cannot use.
    [{ k: 'scale', v: '9' }, { sizes: ['Normal'], body: ['Yellow'], iris: ['Red'] }],
    [{ k: 'theme', v: 'dusk' }, { sizes: ['Normal'], body: ['Yellow'], iris: ['Red'] }],
    [null, { sizes: ['Normal'], body: ['Yellow'], iris: ['Red'] }],
  ];
  for (const [payload, active] of deliveries) {
    await page.evaluate((p) => window.__deliver('setting', p), payload);
    assert.deepEqual((await readPage(page)).active, active, JSON.stringify(payload));
  }
  // A later choice here writes the record with what the tray chose.
  await option(page, 'sizes', 'Small').click();
  const state = await readPage(page);
  assert.deepEqual(JSON.parse(state.stored), { scale: 0.8, bodyColor: '#ffd580', irisColor: '#ef4444' });
  assert.deepEqual(state.emits, [{ name: 'setting', payload: { k: 'scale', v: '0.8' } }]);
  assert.deepEqual(errors, []);
});

const STORED_CASES = [
  { name: 'scale 1 highlights Normal', stored: '{"scale":1}', active: { sizes: ['Normal'], body: ['White'], iris: ['Blue'] } },
  { name: 'text scale in its text form', stored: '{"scale":"1.4"}', active: { sizes: ['Large'], body: ['White'], iris: ['Blue'] } },
  { name: 'a stored eye colour alone', stored: '{"irisColor":"#22c55e"}', active: { sizes: ['Normal'], body: ['White'], iris: ['Green'] } },
  { name: 'text that is not JSON', stored: '{"scale":1.4', defaults: true },
  { name: 'a JSON string', stored: '"abc"', defaults: true },
  { name: 'a JSON array', stored: '[0.6,"#ffd580"]', defaults: true },
  { name: 'JSON null', stored: 'null', defaults: true },
  { name: 'a JSON number', stored: '2.2', defaults: true },
  // Sizes beyond the offered ones would draw nothing, a mirrored character or one over the screen.
  ...['0', 'false', '-1', '1e6', '2.3', 'null', '"big"'].map((scale) => ({
    name: `scale ${scale} gives the default size`, stored: `{"scale":${scale},"irisColor":"#22c55e"}`,
    active: { sizes: ['Normal'], body: ['White'], iris: ['Green'] },
  })),
];

test('stored records: highlights, and defaults for text that is not a JSON object', async (t) => {
  for (const c of STORED_CASES) {
    const { page, errors } = await openSettings(t, { stored: c.stored });
    const state = await readPage(page);
    const expected = c.defaults ? { sizes: ['Normal'], body: ['White'], iris: ['Blue'] } : c.active;
    assert.deepEqual(state.active, expected, c.name);
    if (c.defaults) {
      // Writing back must not carry anything of the invalid text.
      await option(page, 'sizes', 'Tiny').click();
      assert.deepEqual(JSON.parse((await readPage(page)).stored), { ...DEFAULT_RECORD, scale: 0.6 }, c.name);
    }
    assert.deepEqual(errors, [], c.name);
  }
});

test('storage that cannot be read or written: defaults, and choices still highlight and emit', async (t) => {
  const { page, errors } = await openSettings(t, { brokenStorage: true });
  assert.deepEqual((await readPage(page)).active, { sizes: ['Normal'], body: ['White'], iris: ['Blue'] });

  await option(page, 'body', 'Dark').click();
  const state = await readPage(page);
  assert.deepEqual(state.active.body, ['Dark']);
  assert.deepEqual(state.emits, [{ name: 'setting', payload: { k: 'bodyColor', v: '#2d2d2d' } }]);
  assert.deepEqual(errors, []);
});

test('rejected commands change nothing and surface no error', async (t) => {
  const { page, errors } = await openSettings(t, { answers: {} });
  assertPower(await readPage(page), ON);

  await page.click('#power');
  await page.click('#quit');
  await page.evaluate(() => new Promise((ok) => setTimeout(ok, 0)));
  const state = await readPage(page);
  // The switch keeps the user's choice until an "enabled" event says otherwise.
  assertPower(state, OFF);
  assert.deepEqual(state.calls.map((c) => c.command), ['glimra_get_enabled', 'glimra_set_enabled', 'glimra_quit']);
  assert.deepEqual(errors, []);
});

const MISSING_SHELLS = [
  { name: 'no script object', shell: 'none' },
  {
    name: 'operations that are missing or throw',
    shell: () => {
      window.__SHELL__ = { invoke() { throw new Error('shell gone'); }, event: { listen: 'not a function' } };
    },
  },
];

test('without a working shell the page still builds and works on its own', async (t) => {
  for (const c of MISSING_SHELLS) {
    const { page, errors } = await openSettings(t, { shell: c.shell });
    assertPower(await readPage(page), ON);

    await page.click('#power');
    assertPower(await readPage(page), OFF);
    await option(page, 'sizes', 'XL').click();
    await option(page, 'iris', 'Red').click();
    await page.click('#quit');

    const state = await readPage(page);
    assert.deepEqual(state.active, { sizes: ['XL'], body: ['White'], iris: ['Red'] }, c.name);
    assert.deepEqual(JSON.parse(state.stored), { scale: 1.8, bodyColor: '#f4f5f7', irisColor: '#ef4444' }, c.name);
    assert.deepEqual(errors, [], c.name);
  }
});

test('the look: switch colours, knob travel and the chosen option', async (t) => {
  const { page } = await openSettings(t);
  // Transitions would make computed styles depend on timing.
  await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
  const look = async () => page.evaluate(() => {
    const style = (selector) => getComputedStyle(document.querySelector(selector));
    return {
      switchBg: style('#power').backgroundColor,
      knob: style('#power .knob').transform,
      active: style('#sizes .opt.active').borderColor,
      inactive: style('#sizes .opt:not(.active)').borderColor,
      quit: style('#quit').color,
      page: getComputedStyle(document.body).backgroundColor,
    };
  });
  assert.deepEqual(await look(), {
    switchBg: 'rgb(52, 199, 89)',
    knob: 'matrix(1, 0, 0, 1, 18, 0)',
    active: 'rgb(58, 122, 254)',
    inactive: 'rgb(47, 51, 64)',
    quit: 'rgb(255, 107, 107)',
    page: 'rgb(22, 24, 29)',
  });
  await page.evaluate(() => window.__deliver('enabled', false));
  const off = await look();
  assert.equal(off.switchBg, 'rgb(58, 63, 75)');
  assert.equal(off.knob, 'none');
  await page.screenshot({ path: join(await artifactsDir('settings-page'), 'settings-off.png') });
});
