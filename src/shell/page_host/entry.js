// The overlay page as the page host runs it: the page's own modules, started with what the host
// gives in place of a browser. The host's native half is globalThis.__glimraHost: the canvas's
// command sink and its backing image's size.

import { createOverlayPage } from '../../../web/main.js';
import { Personality } from '../../../web/state.js';
import { drawCursor, applyAppearance, characterExtent } from '../../../web/cursor.js';
import { Effects } from '../../../web/animations.js';
import { CommandContext2D } from './canvas/command-context.js';
import { createFramePace, pacedShell } from './frame-pace.js';

// The model asks for the local hour every frame. Working a Date's local fields out goes through the
// time zone's rules each time, but a Date keeps them once worked out, so one Date serves for up to
// this long: the hour's change then shows at most this late.
const CLOCK_REUSE_MS = 1000;

/** A wall clock for the model that hands out the same Date until it is a second old (or the clock went back). */
export function reusedClock(nowMs = Date.now) {
  let date = null;
  let stamp = 0;
  return () => {
    const t = nowMs();
    if (date === null || !(t >= stamp && t - stamp < CLOCK_REUSE_MS)) {
      date = new Date(t);
      stamp = t;
    }
    return date;
  };
}

class HostPersonality extends Personality {
  constructor(options = {}) {
    super({ now: reusedClock(), ...options });
  }
}

// A new canvas element's size.
const DEFAULT_SIZE = Object.freeze({ width: 300, height: 150 });

// As a canvas element converts what is set: a non-negative integer, else the default.
function canvasSize(value, fallback) {
  const n = Math.floor(Number(value));
  return Number.isFinite(n) && n >= 0 ? n : fallback;
}

/** The canvas element the page draws on: its size is the native backing image's, set anew (and cleared) on every write. */
export function createHostCanvas(host, Context2D = CommandContext2D) {
  let context = null;
  const size = { ...DEFAULT_SIZE };
  // What was drawn before the resize goes with the old image, and the context starts afresh.
  const setSize = (key, value) => {
    size[key] = canvasSize(value, DEFAULT_SIZE[key]);
    context.flush();
    host.resizeCanvas(size.width, size.height);
    context.reset();
  };
  const canvas = {
    get width() {
      return size.width;
    },
    set width(value) {
      setSize('width', value);
    },
    get height() {
      return size.height;
    },
    set height(value) {
      setSize('height', value);
    },
    style: {},
    getContext: (kind) => (kind === '2d' ? context : null),
  };
  context = new Context2D(host.canvas, canvas);
  host.resizeCanvas(size.width, size.height);
  return { canvas, context };
}

/** Starts the overlay page on the host's globals; every frame's drawing is handed over when the frame ends. */
export function startHostedOverlay({ host, globals = globalThis, Context2D = CommandContext2D, modules = {} }) {
  const { canvas, context } = createHostCanvas(host, Context2D);
  const now = () => globals.performance.now();
  // Set once the page is made; its first frame comes later.
  let pace = () => 1;
  // An event may start a reaction, whose first frame must not wait for a slow pace. The host keeps
  // the pace it was given, so only a change crosses to it.
  let paced;
  const repace = () => {
    const every = pace();
    if (every === paced) return;
    paced = every;
    host.setFrameEvery?.(every);
  };
  // The page asks for the same frame function every frame; its wrapper is kept, so that the host is
  // handed the same function each time rather than a new one to wrap.
  let wrapped = null;
  let wrapper = null;
  const handedOver = (frame) => {
    if (frame !== wrapped) {
      wrapped = frame;
      wrapper = (t) => {
        try {
          frame(t);
        } finally {
          context.flush();
          repace();
        }
      };
    }
    return wrapper;
  };
  const document = {
    getElementById: (id) => (id === 'stage' ? canvas : null),
    documentElement: { classList: { add() {}, remove() {} } },
  };
  const page = createOverlayPage({
    window: globals,
    document,
    storage: globals.localStorage,
    shell: pacedShell(globals.__SHELL__, repace),
    Personality: HostPersonality,
    Effects,
    drawCursor,
    applyAppearance,
    characterExtent,
    ...modules,
    now,
    requestFrame: (frame) => globals.requestAnimationFrame(handedOver(frame)),
    setTimeout: (fn, ms) => globals.setTimeout(fn, ms),
    clearTimeout: (id) => globals.clearTimeout(id),
    console: globals.console,
  });
  pace = createFramePace(page.state, now);
  return page;
}

if (globalThis.__glimraHost) startHostedOverlay({ host: globalThis.__glimraHost });
