// The overlay's frame rate: the display's while anything moves or reacts, every second refresh once the
// character has only its lasting looks to show (blinks, iris wander, breathing, sleep, a context's prop).
// Those look the same at half the rate, and the frames then cost half.

export const CALM_FRAME_EVERY = 2;
// How long the pointer stays still and nothing reacts before the rate drops, so that the eases that end a
// motion or a reaction still run at the full rate.
export const CALM_AFTER_MS = 1000;

// The eyes fade in or out (media in front): a transition, shown at the full rate.
function fading(alpha) {
  return alpha > 0.01 && alpha < 0.99;
}

/** After each frame: how many refreshes the next one waits, from the page's state at the frame's end. */
export function createFramePace(state, now) {
  let busyAt = -Infinity;
  return () => {
    const t = now();
    const busy =
      state.enabled &&
      (state.mdown || state.model.reacting || state.effects.reacting || fading(state.eyesAlpha));
    if (busy) busyAt = t;
    return t - Math.max(busyAt, state.lastMoveT) >= CALM_AFTER_MS ? CALM_FRAME_EVERY : 1;
  };
}

/** The shell's script object with every event handler followed by `repace`: an event may start a reaction. */
export function pacedShell(shell, repace) {
  if (!shell?.event?.listen) return shell;
  const listen = (name, handler) =>
    shell.event.listen(name, (e) => {
      try {
        return handler(e);
      } finally {
        repace();
      }
    });
  return { ...shell, event: { ...shell.event, listen } };
}
