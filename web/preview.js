// ---------------------------------------------------------------------------------------------
// Browser-preview mode: the page opened outside the program. The browser's own input drives the
// same functions, and the development panel reaches the model's overrides through glimraForce.
export const PREVIEW_MESSAGE = 'Glimra: browser preview mode \u2014 dev panel active.';

const DEV_STAGES = ['baby', 'adult', 'mature', 'old', 'very-tired', 'grandpa'];

const DEV_CONTEXTS = [
  'idle', 'shopping', 'checkout', 'success', 'video', 'music', 'gaming', 'social', 'banking', 'search',
  'email', 'news', 'wiki', 'maps', 'calendar', 'food', 'dating', 'nsfw', 'linkedin', 'instagram', 'meet',
  'form', 'chatting', 'coding', 'calculator', 'typing',
];

const DEV_POSES = [
  'toothbrush', 'controller', 'popcorn', 'basket', 'wallet', 'briefcase', 'scan', 'envelope', 'newspaper',
  'glasses-place', 'compass', 'clipboard', 'belly-thumbs', 'cover-eyes', 'blazer', 'camera', 'coffee-pen',
  'calculator', 'pen', 'confetti-throw', 'head-pat', 'lightning', 'punch', 'menu-card', 'drop-release',
  'paper-grab', 'paper-slap', 'wave', 'highlighter', 'peace', 'print-present', 'fist-pump', 'celebrate',
  'chest-hand', 'grip-sides', 'spark-reach', 'ears-cover', 'blanket', 'awe-spread', 'shush', 'clutch-chest',
  'fan', 'wipe', 'watch-tap', 'box-carry', 'drag-strain', 'grip-hold', 'under-face', 'limp', 'rest', 'tuck',
];

const DEV_LOOKS = [
  ['bags', 'Bags'], ['wrinkles', 'Wrinkles'], ['babyEyes', 'Baby eyes'], ['hunched', 'Hunched'],
  ['blush', 'Blush'], ['pale', 'Pale'], ['tie', 'Tie'], ['headphones', 'Headphones'],
  ['forceSun', 'Sunglasses'], ['force3D', '3D glasses'], ['forceRead', 'Reading glasses'], ['slowBlink', 'Slow blink'],
];

const DEV_EVENTS = [
  'success', 'downloadcomplete', 'blanket', 'awe', 'print', 'screenshot', 'fistpump', 'spark', 'volmax',
  'notif', 'drop', 'paste', 'copy', 'undo', 'highlight', 'rightclick', 'dblclick', 'click', 'fastscroll',
  'zoomin', 'zoomout', 'newwindow',
];

const DEV_HELD = [
  'moving', 'scrolling', 'typing', 'mouseDown', 'dragging', 'fileDragging', 'lowBattery', 'highCpu', 'muted',
  'downloading',
];

const DEV_APPEARANCE = [
  ['scale', 'Size', ['0.6', '0.8', '1.0', '1.4', '1.8', '2.2']],
  ['bodyColor', 'Body', ['#f4f5f7', '#ffd580', '#ffb347', '#ffb6c1', '#a8e6cf', '#b0c4de', '#d8b4fe', '#2d2d2d']],
  ['irisColor', 'Eyes', ['#3a7afe', '#22c55e', '#a855f7', '#f59e0b', '#ef4444', '#0ea5e9', '#101218']],
];

const DEV_READOUT = [
  'stageName', 'context', 'prop', 'handsOut', 'propAnim', 'propPhase', 'openL', 'openR', 'wide', 'squint',
  'glassesRead', 'glassesSun', 'glasses3D', 'blush', 'pale', 'darkBags',
];
const READOUT_MS = 200;

export function initBrowserPreview(page, { window, document, console }) {
  const { state: s } = page;
  const model = s.model;
  const dev = document.getElementById('dev');
  const inDev = (e) => dev && e.target instanceof window.Node && dev.contains(e.target);

  document.documentElement.classList.add('preview');

  window.addEventListener('mousemove', (e) => page.setCursor(e.clientX, e.clientY));
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || inDev(e)) return;
    page.setCursor(e.clientX, e.clientY);
    page.onDown();
  });
  window.addEventListener('mouseup', (e) => {
    // Only a press that began on the stage counts; the browser's detail is the click count.
    if (e.button !== 0 || !s.mdown) return;
    page.onUp(e.detail || 1);
  });
  window.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if (!inDev(e)) page.applyInput({ t: 'rightclick' });
  });

  const touchPoint = (e) => e.changedTouches?.[0];
  window.addEventListener('touchstart', (e) => {
    const t = touchPoint(e);
    if (!t || inDev(e)) return;
    page.setCursor(t.clientX, t.clientY);
    page.onDown();
  }, { passive: true });
  window.addEventListener('touchmove', (e) => {
    const t = touchPoint(e);
    if (t) page.setCursor(t.clientX, t.clientY);
  }, { passive: true });
  window.addEventListener('touchend', () => {
    if (s.mdown) page.onUp(1);
  });

  window.addEventListener('wheel', (e) => {
    if (!inDev(e)) page.applyInput({ t: 'scroll', dy: Math.round(e.deltaY) });
  }, { passive: true });

  document.addEventListener('copy', () => page.applyInput({ t: 'key', a: 'copy' }));
  document.addEventListener('cut', () => page.applyInput({ t: 'key', a: 'copy' }));
  document.addEventListener('paste', () => page.applyInput({ t: 'key', a: 'paste' }));
  document.addEventListener('fullscreenchange', () => {
    page.applySys({ t: 'fullscreen', on: Boolean(document.fullscreenElement) });
  });
  window.addEventListener('keydown', (e) => onPreviewKey(page, e));

  window.navigator?.getBattery?.().then((battery) => {
    const report = () => page.applySys({
      t: 'battery',
      level: Math.round(battery.level * 100),
      charging: battery.charging,
    });
    report();
    battery.addEventListener('levelchange', report);
    battery.addEventListener('chargingchange', report);
  }).catch(() => {});

  const hint = document.createElement('div');
  hint.id = 'preview-hint';
  hint.textContent = 'Browser preview \u2014 move the mouse, click, drag, scroll or type.';
  document.body.appendChild(hint);

  if (dev) initDevPanel(page, { window, document, dev, model });
  console.log(PREVIEW_MESSAGE);
}

// Shortcuts as the input tap would report them; copy and paste come as clipboard events.
function onPreviewKey(page, e) {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.toLowerCase();
  let action = null;
  if (e.key === 'PrintScreen' || (mod && e.shiftKey && key === 's')) action = 'screenshot';
  else if (mod && key === 'a') action = 'selectall';
  else if (mod && key === 'z') action = 'undo';
  else if (mod && key === 'p') action = 'print';
  else if (mod && (key === '=' || key === '+')) action = 'zoomin';
  else if (mod && key === '-') action = 'zoomout';
  if (action) {
    e.preventDefault();
    page.applyInput({ t: 'key', a: action });
  } else if (!mod && (key.length === 1 || key === 'backspace' || key === 'enter')) {
    page.applyInput({ t: 'typing' });
  }
}

function initDevPanel(page, { window, document, dev, model }) {
  const force = page.glimraForce;
  const el = (tag, props = {}, children = []) => {
    const node = document.createElement(tag);
    Object.assign(node, props);
    for (const child of children) node.append(child);
    return node;
  };
  const button = (label, action, value) => {
    const b = el('button', { type: 'button', textContent: label });
    b.dataset.action = action;
    if (value !== undefined) b.dataset.value = value;
    return b;
  };
  const section = (title, ...content) => el('section', {}, [el('h3', { textContent: title }), ...content]);
  const select = (action, options) => {
    const sel = el('select');
    sel.dataset.action = action;
    for (const [label, value] of options) sel.append(el('option', { textContent: label, value }));
    return sel;
  };
  const row = (items) => el('div', { className: 'row' }, items);
  // A select's values are text, so "no override" and "no pose" get markers of their own.
  const NO_OVERRIDE = '\u0000auto';

  const heldNames = model.held ? Object.keys(model.held) : DEV_HELD;
  const readout = el('pre', { className: 'readout' });
  const collapse = button('\u2013', 'collapse');
  const body = el('div', { className: 'body' }, [
    section('Stage', row([button('clock', 'stage', ''), ...DEV_STAGES.map((n) => button(n, 'stage', n))])),
    section('Context', select('context', [['(none)', NO_OVERRIDE], ...DEV_CONTEXTS.map((n) => [n, n])])),
    section('Pose', select('prop', [['(model)', NO_OVERRIDE], ['(no arms)', ''], ...DEV_POSES.map((n) => [n, n])])),
    section('Looks', row(DEV_LOOKS.map(([k, label]) => button(label, 'look', k)))),
    section('Events', row(DEV_EVENTS.map((n) => button(n, 'event', n)))),
    section('Held', row(heldNames.map((n) => button(n, 'held', n)))),
    section('Start-up', row([button('replay start-up', 'startup')])),
    ...DEV_APPEARANCE.map(([k, label, values]) => section(label, row(values.map((v) => {
      const b = button(k === 'scale' ? `${v}\u00d7` : '', 'setting', v);
      b.dataset.key = k;
      if (k !== 'scale') {
        b.className = 'swatch';
        b.style.background = v;
        b.title = v;
      }
      return b;
    })))),
    section('Model', readout),
  ]);
  dev.replaceChildren(el('header', {}, [el('strong', { textContent: 'Glimra dev' }), collapse]), body);
  dev.hidden = false;

  dev.addEventListener('click', (e) => {
    const b = e.target.closest?.('button');
    if (!b || !dev.contains(b)) return;
    const { action, value } = b.dataset;
    switch (action) {
      case 'stage':
        force.stage = value || null;
        break;
      case 'look':
        force[value] = !force[value];
        break;
      case 'event':
        model.fireEvent(value);
        break;
      case 'held':
        model.setHeld(value, !model.held?.[value]);
        break;
      case 'startup':
        force.retriggerStartup = true;
        break;
      case 'setting':
        page.applySetting({ k: b.dataset.key, v: value });
        break;
      case 'collapse':
        dev.classList.toggle('collapsed');
        break;
      default:
        break;
    }
    refresh();
  });
  dev.addEventListener('change', (e) => {
    const sel = e.target;
    if (sel.dataset?.action === 'context') {
      force.context = sel.value === NO_OVERRIDE ? null : sel.value;
      // A forced context outlives its override until the next title; preview has no window to
      // send one, so clearing the override goes back to the context of an empty title.
      if (force.context === null) model.setTitle('');
    }
    if (sel.dataset?.action === 'prop') force.prop = sel.value === NO_OVERRIDE ? null : sel.value;
  });

  const fmt = (v) => (typeof v === 'number' ? v.toFixed(2) : String(v));
  function refresh() {
    readout.textContent = DEV_READOUT.map((k) => `${k.padEnd(12)} ${fmt(model[k])}`).join('\n');
    for (const b of dev.querySelectorAll('button[data-action]')) {
      const { action, value } = b.dataset;
      let on = false;
      if (action === 'stage') on = (force.stage || '') === value;
      else if (action === 'look') on = Boolean(force[value]);
      else if (action === 'held') on = Boolean(model.held?.[value]);
      else if (action === 'setting') {
        const current = page.state.userSettings[b.dataset.key];
        on = b.dataset.key === 'scale' ? Number(value) === current : value === current;
      }
      b.classList.toggle('on', on);
    }
  }
  refresh();
  window.setInterval(refresh, READOUT_MS);
}
