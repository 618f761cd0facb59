// The overlay page: turns the shell's events into calls on the behaviour model, keeps the
// user's appearance record in web storage and runs the render loop (model, particles, character).
// The page only listens; its window ignores the mouse, so every input arrives as an event.

import { initBrowserPreview, PREVIEW_MESSAGE } from './preview.js';
import { createTrace, createPoseTrace } from './trace.js';
import { Repainter } from './repaint.js';
import { createExtentReporter } from './extent.js';

export { PREVIEW_MESSAGE };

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
// The model's scale peaks at 1.35 x 1.18 in a zoom-in lean: the window is made for that size, so
// that it keeps one size through reactions.
const EXTENT_MODEL_SCALE = 1.6;


const LISTENED_EVENTS = ['cursor', 'fg-window', 'media', 'enabled', 'input', 'sys', 'setting', 'force-stage', 'force-ctx'];

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The settings page's smallest and largest sizes. A size outside them (0, false, -1, 1e6) would
// draw nothing, a mirrored character or one over the whole screen: such a size gives the default.
export const SCALE_RANGE = Object.freeze({ min: 0.6, max: 2.2 });
export function usableScale(v) {
  const scale = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
  return typeof scale === 'number' && scale >= SCALE_RANGE.min && scale <= SCALE_RANGE.max ? scale : DEFAULTS.scale;
}

// Stored members laid over the defaults; anything unreadable gives the defaults alone.
export function loadSettings(storage) {
  try {
    const text = storage.getItem(SETTINGS_KEY);
    const stored = text == null ? null : JSON.parse(text);
    if (!isRecord(stored)) return { ...DEFAULTS };
    const record = { ...DEFAULTS, ...stored };
    record.scale = usableScale(record.scale);
    return record;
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
  characterExtent = null,
  now = () => window.performance.now(),
  requestFrame = (cb) => window.requestAnimationFrame(cb),
  setTimeout = (fn, ms) => window.setTimeout(fn, ms),
  clearTimeout = (id) => window.clearTimeout(id),
  console = globalThis.console,
}) {
  const userSettings = loadSettings(storage);
  applyAppearance(userSettings);

  const canvas = document.getElementById('stage');
  const painter = new Repainter(canvas.getContext('2d'), canvas);
  const model = new Personality();
  const effects = new Effects();
  const tracePose = createPoseTrace(createTrace(shell));
  const reportExtent = createExtentReporter(shell);

  const width = window.innerWidth;
  const height = window.innerHeight;
  const s = {
    userSettings,
    model,
    effects,
    cursor: { x: width / 2, y: height / 2 },
    // The window's top-left corner on the monitor: positions are the monitor's, the canvas is the window's.
    origin: { x: 0, y: 0 },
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
    // Setting the size cleared the canvas.
    painter.invalidate();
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

  function setOrigin(x, y) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    s.origin.x = x;
    s.origin.y = y;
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
      userSettings.scale = usableScale(parseFloat(v));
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

      // The frame is drawn on a recording that the painter compares with the last frame's.
      // Particles stay where they are on the monitor while the window moves; the character is
      // drawn relative to the window, so that it is the same drawing while the window follows it.
      const ctx = painter.begin();
      const { x: ox, y: oy } = s.origin;
      ctx.setTransform(s.dpr, 0, 0, s.dpr, -ox * s.dpr, -oy * s.dpr);

      if (s.enabled) {
        model.update(dt, { vx: s.vel.x, vy: s.vel.y, speed, moved: s.movedThisFrame, now: t });
        tracePose(model);
        effects.update(dt, model, s.cursor.x, s.cursor.y);
        fade(t, dt);
        if (s.eyesAlpha > MIN_DRAW_ALPHA) {
          ctx.globalAlpha = s.eyesAlpha;
          effects.draw(ctx);
          ctx.setTransform(s.dpr, 0, 0, s.dpr, 0, 0);
          drawCursor(ctx, s.cursor.x - ox, s.cursor.y - oy, model);
        }
      }
      if (characterExtent) {
        // Switching off empties the particles, so they no longer hold the window.
        reportExtent(characterExtent(Math.max(model.scale, EXTENT_MODEL_SCALE)), effects.particles, t);
      }
    } finally {
      // Even a faulty frame must not end the loop for the rest of the run; it shows what it drew.
      s.movedThisFrame = false;
      try {
        painter.end();
      } finally {
        requestFrame(frame);
      }
    }
  }

  const glimraForce = {};
  window.glimraForce = glimraForce;

  const handlers = {
    cursor: (p) => {
      setOrigin(p?.ox, p?.oy);
      setCursor(p?.x, p?.y);
    },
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
    painter,
    glimraForce,
    resize,
    setCursor,
    setOrigin,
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

// Started only in a browser. The modules are loaded here, not imported at the top, so that node can
// import the page logic above without the model and the renderer.
async function boot() {
  const [{ Personality }, { drawCursor, applyAppearance, characterExtent }, { Effects }] = await Promise.all([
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
    characterExtent,
  });
}

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  boot().catch((err) => console.error('Glimra: overlay page failed to start', err));
}
