// The overlay page: turns the shell's events into calls on the behaviour model, keeps the
// user's appearance record in web storage and runs the render loop (model, particles, character).
// The page only listens; its window ignores the mouse, so every input arrives as an event.

export const SETTINGS_KEY = 'glimra_appearance_v1';
export const DEFAULTS = Object.freeze({ scale: 1.0, bodyColor: '#f4f5f7', irisColor: '#3a7afe' });

export const KEY_EVENT = Object.freeze({
  copy: 'copy',
  paste: 'paste',
  undo: 'undo',
  print: 'print',
  screenshot: 'screenshot',
  zoomin: 'zoomin',
  zoomout: 'zoomout',
  selectall: 'highlight',
});

// The media fade: with a video playing and the pointer still this long, the drawing fades out.
export const IDLE_HIDE_MS = 3000;
export const FADE_MS = 220;
const MIN_DRAW_ALPHA = 0.01;

const DRAG_THRESHOLD_PX = 6;
const CLICK_DELAY_MS = 250;
// A longer gap between frames means frames stopped (sleep, hidden window): resume instead of jumping.
const LONG_FRAME_MS = 1000;
const SUBSTITUTE_DT_MS = 16.67;
const VEL_KEEP = 0.7;
const VEL_TAKE = 0.3;

export const PREVIEW_MESSAGE = 'Glimra: browser preview mode \u2014 dev panel active.';

const LISTENED_EVENTS = ['cursor', 'fg-window', 'media', 'enabled', 'input', 'sys', 'setting', 'force-stage', 'force-ctx'];

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Stored members laid over the defaults; anything unreadable gives the defaults alone.
export function loadSettings(storage) {
  try {
    const text = storage.getItem(SETTINGS_KEY);
    const stored = text == null ? null : JSON.parse(text);
    return isRecord(stored) ? { ...DEFAULTS, ...stored } : { ...DEFAULTS };
  } catch {
    return { ...DEFAULTS };
  }
}

// A failed write leaves the in-memory record in force.
export function saveSettings(storage, record) {
  try {
    storage.setItem(SETTINGS_KEY, JSON.stringify(record));
  } catch {
    // Storage full, disabled or missing: nothing to do.
  }
}

/**
 * Builds the page around its collaborators and starts it: appearance, canvas, model, particles,
 * listeners (or browser-preview mode without the shell's script object) and the first frame.
 * Everything the browser provides is passed in, so the logic runs under node with fakes.
 */
export function createOverlayPage({
  window,
  document,
  storage,
  shell,
  Personality,
  Effects,
  drawCursor,
  applyAppearance,
  now = () => window.performance.now(),
  requestFrame = (cb) => window.requestAnimationFrame(cb),
  setTimeout = (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout = (id) => window.clearTimeout(id),
  console = globalThis.console,
}) {
  const userSettings = loadSettings(storage);
  applyAppearance(userSettings);

  const canvas = document.getElementById('stage');
  const ctx = canvas.getContext('2d');
  const model = new Personality();
  const effects = new Effects();

  const width = window.innerWidth;
  const height = window.innerHeight;
  const s = {
    userSettings,
    model,
    effects,
    cursor: { x: width / 2, y: height / 2 },
    lastPos: { x: width / 2, y: height / 2 },
    vel: { x: 0, y: 0 },
    movedThisFrame: false,
    enabled: true,
    mediaActive: false,
    lastMoveT: now(),
    eyesAlpha: 1,
    dpr: window.devicePixelRatio || 1,
    mdown: false,
    dragging: false,
    downAt: null,
    pendingSingle: null,
    lastCharging: null,
    lastVol: 100,
    lastT: 0,
  };

  function resize() {
    s.dpr = window.devicePixelRatio || 1;
    const w = window.innerWidth;
    const h = window.innerHeight;
    canvas.width = Math.round(w * s.dpr);
    canvas.height = Math.round(h * s.dpr);
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
  }

  function setCursor(x, y) {
    // The native side writes a coordinate that is not finite as null; such a report has no position.
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    if (x !== s.cursor.x || y !== s.cursor.y) s.lastMoveT = now();
    s.cursor.x = x;
    s.cursor.y = y;
    s.movedThisFrame = true;
    if (s.mdown && s.downAt && !s.dragging) {
      if (Math.hypot(x - s.downAt.x, y - s.downAt.y) > DRAG_THRESHOLD_PX) {
        s.dragging = true;
        model.setHeld('dragging', true);
      }
    }
  }

  function onDown() {
    // A press without the release of an earlier drag (a lost "up") must not leave the drag pose stuck.
    if (s.dragging) model.setHeld('dragging', false);
    s.mdown = true;
    s.dragging = false;
    s.downAt = { x: s.cursor.x, y: s.cursor.y };
    model.setHeld('mouseDown', true);
  }

  function cancelPendingSingle() {
    if (s.pendingSingle !== null) clearTimeout(s.pendingSingle);
    s.pendingSingle = null;
  }

  // A single release waits for a possible second click; a double click cancels the wait.
  function onUp(clicks) {
    model.setHeld('mouseDown', false);
    if (s.dragging) {
      model.fireEvent('drop');
      model.setHeld('dragging', false);
      s.dragging = false;
      s.mdown = false;
      s.downAt = null;
      return;
    }
    s.mdown = false;
    s.downAt = null;
    if (clicks >= 2) {
      cancelPendingSingle();
      model.fireEvent('dblclick');
    } else if (clicks === 1) {
      cancelPendingSingle();
      s.pendingSingle = setTimeout(() => {
        s.pendingSingle = null;
        model.fireEvent('click');
      }, CLICK_DELAY_MS);
    }
  }

  function applyInput(p) {
    switch (p?.t) {
      case 'down':
        onDown();
        break;
      case 'up':
        // The right button's press already fired "rightclick".
        if (p.b !== 'right') onUp(p.clicks || 1);
        break;
      case 'rightclick':
        model.fireEvent('rightclick');
        break;
      case 'scroll':
        model.onScroll(p.dy ?? 0);
        break;
      case 'typing':
        model.onTyping();
        break;
      case 'key':
        if (Object.hasOwn(KEY_EVENT, p.a)) model.fireEvent(KEY_EVENT[p.a]);
        break;
      default:
        break;
    }
  }

  function applySys(p) {
    switch (p?.t) {
      case 'battery':
        // Only a change to charging sparks, never the first report.
        if (p.charging === true && s.lastCharging === false) model.fireEvent('spark');
        s.lastCharging = p.charging === true;
        model.setHeld('lowBattery', p.level <= 20 && !p.charging);
        break;
      case 'cpu':
        model.setHeld('highCpu', p.high);
        break;
      case 'audio':
        model.setHeld('muted', p.muted);
        if (p.vol >= 100 && s.lastVol < 100) model.fireEvent('volmax');
        s.lastVol = p.vol;
        break;
      case 'willsleep':
        model.fireEvent('blanket');
        break;
      case 'didwake':
        model.resumeFromSleep();
        break;
      case 'fullscreen':
        if (p.on === true) model.fireEvent('awe');
        break;
      default:
        break;
    }
  }

  // Every setting, known or not, ends with the whole record applied and stored, so the
  // overlay page's record is the one that stays after the settings page's own write.
  function applySetting(p) {
    const k = p?.k;
    const v = p?.v;
    if (k === 'scale') {
      const scale = parseFloat(v);
      // A text that is no number would make the character vanish; keep the size in force.
      if (Number.isFinite(scale)) userSettings.scale = scale;
    } else if (k === 'bodyColor' || k === 'irisColor') {
      userSettings[k] = v;
    }
    applyAppearance(userSettings);
    saveSettings(storage, userSettings);
  }

  function setEnabled(on) {
    s.enabled = on === true;
    if (!s.enabled) effects.particles.length = 0;
  }

  function fade(t, dt) {
    const idle = t - s.lastMoveT;
    const target = s.mediaActive && idle > IDLE_HIDE_MS ? 0 : 1;
    s.eyesAlpha += (target - s.eyesAlpha) * Math.min(1, dt / FADE_MS);
  }

  function frame(t) {
    try {
      // A frame stamped before the start-up clock reading must not run anything backwards.
      let dt = Math.max(0, t - s.lastT);
      s.lastT = t;
      if (dt > LONG_FRAME_MS) {
        model.resumeFromSleep();
        dt = SUBSTITUTE_DT_MS;
      }

      const dx = s.cursor.x - s.lastPos.x;
      const dy = s.cursor.y - s.lastPos.y;
      s.vel.x = s.vel.x * VEL_KEEP + dx * VEL_TAKE;
      s.vel.y = s.vel.y * VEL_KEEP + dy * VEL_TAKE;
      const speed = Math.hypot(dx, dy) / Math.max(dt, 1);
      s.lastPos.x = s.cursor.x;
      s.lastPos.y = s.cursor.y;

      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, canvas.width, canvas.height);
      ctx.setTransform(s.dpr, 0, 0, s.dpr, 0, 0);

      if (s.enabled) {
        model.update(dt, { vx: s.vel.x, vy: s.vel.y, speed, moved: s.movedThisFrame, now: t });
        effects.update(dt, model, s.cursor.x, s.cursor.y);
        fade(t, dt);
        if (s.eyesAlpha > MIN_DRAW_ALPHA) {
          ctx.save();
          ctx.globalAlpha = s.eyesAlpha;
          effects.draw(ctx);
          drawCursor(ctx, s.cursor.x, s.cursor.y, model);
          ctx.restore();
        }
      }
    } finally {
      // Even a faulty frame must not end the loop for the rest of the run.
      s.movedThisFrame = false;
      requestFrame(frame);
    }
  }

  const glimraForce = {};
  window.glimraForce = glimraForce;

  const handlers = {
    cursor: (p) => setCursor(p?.x, p?.y),
    'fg-window': (p) => model.setTitle(p),
    media: (p) => {
      s.mediaActive = p === true;
    },
    enabled: setEnabled,
    input: applyInput,
    sys: applySys,
    setting: applySetting,
    'force-stage': (p) => {
      glimraForce.stage = p || null;
    },
    'force-ctx': (p) => {
      glimraForce.context = p || null;
    },
  };

  const page = {
    state: s,
    glimraForce,
    resize,
    setCursor,
    onDown,
    onUp,
    applyInput,
    applySys,
    applySetting,
    setEnabled,
    frame,
  };

  resize();
  window.addEventListener('resize', resize);

  if (shell?.event?.listen) {
    for (const name of LISTENED_EVENTS) {
      const handler = handlers[name];
      Promise.resolve(shell.event.listen(name, (e) => handler(e?.payload))).catch(() => {});
    }
  } else {
    initBrowserPreview(page, { window, document, console });
  }

  s.lastT = now();
  requestFrame(frame);
  return page;
}

// ---------------------------------------------------------------------------------------------
// Browser-preview mode: the page opened outside the program. The browser's own input drives the
// same functions, and the development panel reaches the model's overrides through glimraForce.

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

function initBrowserPreview(page, { window, document, console }) {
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

// Started only in a browser. The modules are loaded here, not imported at the top, so that node can
// import the page logic above without the model and the renderer.
async function boot() {
  const [{ Personality }, { drawCursor, applyAppearance }, { Effects }] = await Promise.all([
    import('./state.js'),
    import('./cursor.js'),
    import('./animations.js'),
  ]);
  let storage = null;
  try {
    storage = window.localStorage;
  } catch {
    // Storage refused by the browser: the defaults apply and writes are dropped.
  }
  createOverlayPage({
    window,
    document,
    storage,
    shell: window.__SHELL__,
    Personality,
    Effects,
    drawCursor,
    applyAppearance,
  });
}

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  boot().catch((err) => console.error('Glimra: overlay page failed to start', err));
}
