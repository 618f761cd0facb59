// What the overlay's window must hold, told to the native side, which keeps the window just that
// large at the pointer: the character's box around the pointer and the box of the particles in
// flight (CSS pixels of the monitor). The particles' box reaches ahead of where they are, in
// coarse steps, so that the window is resized seldom and is already there when they arrive.

export const EXTENT_COMMAND = 'glimra_overlay_extent';
// Particles move a few pixels a frame; the window follows a frame or two after a report.
export const PARTICLE_LEAD_PX = 40;
export const PARTICLE_GRID_PX = 32;

const down = (v) => Math.floor(v / PARTICLE_GRID_PX) * PARTICLE_GRID_PX;
const up = (v) => Math.ceil(v / PARTICLE_GRID_PX) * PARTICLE_GRID_PX;

// A particle moves by its velocity every 60 Hz frame, and only gravity changes that, pulling
// down: to either side and upwards none goes further in the rest of its life than its velocity
// carries it.
const VELOCITY_FRAME_MS = 1000 / 60;

// How far a particle can still go along its velocity, [dx, dy] (0 for one that tells no velocity
// or life).
function reach(p) {
  const frames = (p.ttl - p.life) / VELOCITY_FRAME_MS;
  if (!Number.isFinite(frames) || frames <= 0) return [0, 0];
  const dx = p.vx * frames, dy = Math.min(0, p.vy) * frames;
  return [Number.isFinite(dx) ? dx : 0, Number.isFinite(dy) ? dy : 0];
}

// [x0, y0, x1, y1] around every particle (a glyph centred on its position, at most `size` from
// it whatever its turn) and where it can still fly up and sideways, or null when none is in
// flight. Reaching that far ahead, the box grows when particles are thrown, not while they rise:
// a window that grows upwards or to the left moves its origin while the character stays, and a
// compositing manager that composes an old frame with a new place shows it displaced.
export function particleBox(particles) {
  if (particles.length === 0) return null;
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const p of particles) {
    const [dx, dy] = reach(p);
    x0 = Math.min(x0, p.x - p.size + Math.min(0, dx));
    y0 = Math.min(y0, p.y - p.size + dy);
    x1 = Math.max(x1, p.x + p.size + Math.max(0, dx));
    y1 = Math.max(y1, p.y + p.size);
  }
  const finite = Number.isFinite;
  if (!finite(x0) || !finite(y0) || !finite(x1) || !finite(y1)) return null;
  const lead = PARTICLE_LEAD_PX;
  return [down(x0 - lead), down(y0 - lead), up(x1 + lead), up(y1 + lead)];
}

const sameBox = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];
const sameExtent = (sent, character, particles) =>
  sent !== null &&
  sent.left === character.left && sent.top === character.top &&
  sent.right === character.right && sent.bottom === character.bottom &&
  (sent.particles === null ? particles === null : particles !== null && sameBox(sent.particles, particles));

// A box that sticks out of the window's grows it at once; one that fits in a smaller window
// shrinks it only once it has fitted that long. Particles that swing across a step (a turning
// glyph, a falling one at the top of its arc, a burst of new ones) and a character whose arm
// swings in and out would otherwise resize the window back and forth from frame to frame, faster
// than a compositing manager follows: kwin, which learns of a size only after the window has
// taken the next, then shows the pixels of the size before at the new place.
export const PARTICLE_SHRINK_AFTER_MS = 400;

const inside = (a, b) => a[0] >= b[0] && a[1] >= b[1] && a[2] <= b[2] && a[3] <= b[3];
const union = (a, b) => [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];

// The box [x0, y0, x1, y1] to send for `box` while `held` was sent last, as said above. With
// `keepOrigin` its top and left edges, the window's origin, only ever give way outwards: while
// particles fly, the window never moves under a character that stays.
function createHold(keepOrigin) {
  let fitsSince = null; // since when the box fits in a smaller one than the one sent
  return (box, held, now) => {
    if (box === null || held === null) {
      fitsSince = null;
      return box;
    }
    if (keepOrigin) box = [Math.min(box[0], held[0]), Math.min(box[1], held[1]), box[2], box[3]];
    if (!inside(box, held)) {
      fitsSince = null;
      return union(box, held);
    }
    if (sameBox(box, held)) {
      fitsSince = null;
      return box;
    }
    fitsSince ??= now;
    if (now - fitsSince < PARTICLE_SHRINK_AFTER_MS) return held;
    fitsSince = null;
    return box;
  };
}

// The character's box as distances from the pointer, and back.
const aroundBox = (c) => [-c.left, -c.top, c.right, c.bottom];
const boxAround = (b) => ({ left: -b[0], top: -b[1], right: b[2], bottom: b[3] });

// Sends the extent when it differs from the last one sent. A refused call is not repeated: the
// window keeps its last extent, and the next change is sent again. `now` is the frame's time (ms).
export function createExtentReporter(shell) {
  if (typeof shell?.invoke !== 'function') return () => {};
  let sent = null;
  const holdCharacter = createHold(false);
  const holdParticles = createHold(true);
  return function report(reported, particles, now = 0) {
    const character = boxAround(holdCharacter(aroundBox(reported), sent && aroundBox(sent), now));
    const box = holdParticles(particleBox(particles), sent?.particles ?? null, now);
    if (sameExtent(sent, character, box)) return;
    const extent = { ...character, particles: box };
    sent = extent;
    Promise.resolve()
      .then(() => shell.invoke(EXTENT_COMMAND, extent))
      .catch(() => {});
  };
}
