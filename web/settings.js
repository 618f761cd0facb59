// The settings window: on/off switch, appearance choices and Quit.
// A plain script at the end of the body, so the page's elements already exist when it runs.
// The page never draws the character: choices travel to the overlay page as "setting" events.
'use strict';

// Same key and defaults as the overlay page, which owns the record.
const SETTINGS_KEY = 'glimra_appearance_v1';
const DEFAULTS = Object.freeze({ scale: 1.0, bodyColor: '#f4f5f7', irisColor: '#3a7afe' });

// (label, value) in display order. Sizes are numbers, colours are text.
const SIZES = [
  ['Tiny', 0.6],
  ['Small', 0.8],
  ['Normal', 1.0],
  ['Large', 1.4],
  ['XL', 1.8],
  ['Huge', 2.2],
];

const BODY = [
  ['White', '#f4f5f7'],
  ['Yellow', '#ffd580'],
  ['Orange', '#ffb347'],
  ['Pink', '#ffb6c1'],
  ['Mint', '#a8e6cf'],
  ['Steel', '#b0c4de'],
  ['Lavender', '#d8b4fe'],
  ['Dark', '#2d2d2d'],
];

const IRIS = [
  ['Blue', '#3a7afe'],
  ['Green', '#22c55e'],
  ['Purple', '#a855f7'],
  ['Amber', '#f59e0b'],
  ['Red', '#ef4444'],
  ['Sky', '#0ea5e9'],
  ['Black', '#101218'],
];

const POWER_LABELS = { on: 'Glimra is on', off: 'Glimra is off' };

// A size beyond the smallest and largest offered would draw nothing or fill the screen: the
// overlay page puts the default in force instead, and so does this page.
function isUsableScale(value) {
  const sizes = SIZES.map(([, size]) => size);
  const scale = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof scale === 'number' && scale >= Math.min(...sizes) && scale <= Math.max(...sizes);
}

// Stored members are laid over the defaults; members this page does not know are kept so that
// writing the copy back loses nothing. Anything that is not a JSON object counts as invalid.
function loadSettings() {
  try {
    const text = window.localStorage.getItem(SETTINGS_KEY);
    const stored = text === null ? {} : JSON.parse(text);
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return { ...DEFAULTS };
    // Spread defines own members, so even a stored "__proto__" stays a plain member.
    const record = { ...DEFAULTS, ...stored };
    if (!isUsableScale(record.scale)) record.scale = DEFAULTS.scale;
    return record;
  } catch {
    return { ...DEFAULTS };
  }
}

function saveSettings(record) {
  try {
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(record));
  } catch {
    // Full or blocked storage: the choice still reaches the overlay page for this run.
  }
}

// The shell's script object is missing when the page is opened outside the application,
// and any single operation may be missing too; each lookup answers null then.
function shellInvoke() {
  const shell = window.__SHELL__;
  if (!shell || typeof shell.invoke !== 'function') return null;
  return (command, args) => shell.invoke(command, args);
}

function shellEvent(operation) {
  const events = window.__SHELL__ && window.__SHELL__.event;
  if (!events || typeof events[operation] !== 'function') return null;
  return (...args) => events[operation](...args);
}

// Runs a shell operation whose failure the page does not report: a throw or a rejection
// is swallowed so it never surfaces as an uncaught error. Returns the promise, if any.
function quietly(operation) {
  try {
    const result = operation();
    if (result && typeof result.then === 'function') {
      result.then(undefined, () => {});
      return result;
    }
    return undefined;
  } catch {
    return undefined;
  }
}

const appearance = loadSettings();

// A button is highlighted when its value's text form equals the copy's, so a stored 1 and
// the option 1.0 match while "#FFD580" and "#ffd580" do not.
function refreshHighlight(group, key) {
  const current = String(appearance[key]);
  for (const button of group.querySelectorAll('.opt')) {
    button.classList.toggle('active', button.dataset.value === current);
  }
}

const GROUP_OF_KEY = { scale: 'sizes', bodyColor: 'body', irisColor: 'iris' };

// A choice made anywhere (the tray, this page) reaches every page as "setting": the copy and
// the highlight follow what the overlay page puts in force for it.
function onSetting(payload) {
  const k = payload && payload.k;
  const v = payload && payload.v;
  if (k === 'scale') {
    const scale = parseFloat(v);
    appearance.scale = isUsableScale(scale) ? scale : DEFAULTS.scale;
  } else if (k === 'bodyColor' || k === 'irisColor') {
    appearance[k] = v;
  } else {
    return;
  }
  refreshHighlight(document.getElementById(GROUP_OF_KEY[k]), k);
}

function buildGroup(groupId, options, key, kind) {
  const group = document.getElementById(groupId);
  for (const [label, value] of options) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'opt';
    button.dataset.value = String(value);
    if (kind === 'swatch') {
      const dot = document.createElement('span');
      dot.className = 'dot';
      dot.style.background = value;
      button.appendChild(dot);
    }
    button.appendChild(document.createTextNode(label));
    button.addEventListener('click', () => {
      chooseAppearance(key, value);
      refreshHighlight(group, key);
    });
    group.appendChild(button);
  }
  refreshHighlight(group, key);
}

// Stores the whole copy first, then tells the overlay page, whose own save comes after ours.
function chooseAppearance(key, value) {
  appearance[key] = value;
  saveSettings(appearance);
  const emit = shellEvent('emit');
  if (emit) quietly(() => emit('setting', { k: key, v: String(value) }));
}

function setPowerUI(on) {
  const powerSwitch = document.getElementById('power');
  powerSwitch.classList.toggle('on', Boolean(on));
  powerSwitch.setAttribute('aria-checked', on ? 'true' : 'false');
  document.getElementById('power-label').textContent = on ? POWER_LABELS.on : POWER_LABELS.off;
}

// The switch shows the user's choice at once; the "enabled" event that follows confirms or
// corrects it, so the command's answer is not waited for.
function onPowerClick() {
  const next = !document.getElementById('power').classList.contains('on');
  setPowerUI(next);
  const invoke = shellInvoke();
  if (invoke) quietly(() => invoke('glimra_set_enabled', { on: next }));
}

function onQuitClick() {
  const invoke = shellInvoke();
  if (invoke) quietly(() => invoke('glimra_quit', {}));
}

function start() {
  buildGroup('sizes', SIZES, 'scale', 'text');
  buildGroup('body', BODY, 'bodyColor', 'swatch');
  buildGroup('iris', IRIS, 'irisColor', 'swatch');

  document.getElementById('power').addEventListener('click', onPowerClick);

  const invoke = shellInvoke();
  if (invoke) {
    const answer = quietly(() => invoke('glimra_get_enabled', {}));
    if (answer) answer.then(setPowerUI, () => {});
  }
  const listen = shellEvent('listen');
  if (listen) {
    quietly(() => listen('enabled', (event) => setPowerUI(event.payload)));
    quietly(() => listen('setting', (event) => onSetting(event.payload)));
  }

  document.getElementById('quit').addEventListener('click', onQuitClick);
}

start();
