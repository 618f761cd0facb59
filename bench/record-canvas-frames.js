// Records the command streams the page host's canvas replays for two kinds of frame, as the
// overlay page makes them (through its repainter, so only what changed is in a frame), into
// bench/fixtures/ for bench/canvas_replay_bench.cpp:
//   canvas-idle.json      the character at rest, blinking, so each frame repaints it
//   canvas-confetti.json  the character throwing confetti
// Text is measured by the page host's own measure (build/tests/canvas_replay --measure).
//   node bench/record-canvas-frames.js [path/to/canvas_replay]
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CommandContext2D } from '../src/shell/page_host/canvas/command-context.js';
import { Repainter } from '../web/repaint.js';
import { drawCursor } from '../web/cursor.js';
import { Effects } from '../web/animations.js';
import { recordingNative } from '../tests/web/recording-native.js';
import { REST_MODEL } from '../tests/web/cursor-fixture.js';

const ROOT = fileURLToPath(new URL('..', import.meta.url));
const REPLAY = process.argv[2] ?? join(ROOT, 'build', 'tests', 'canvas_replay');
const FRAME_MS = 16.67;
const FRAMES = 60;
const SIZE = { width: 160, height: 160 };
const POINTER = { x: 60, y: 50 };

const REST = { ...REST_MODEL, scale: 1.35 };

function record(name, frameModel, effectsModel) {
  const measured = new Map();
  const native = recordingNative({
    size: 4096,
    measureText(font, text) {
      const key = `${font}\n${text}`;
      if (!measured.has(key)) measured.set(key, JSON.parse(execFileSync(REPLAY, ['--measure', font, text]))[text]);
      return measured.get(key);
    },
  });
  const ctx = new CommandContext2D(native);
  const painter = new Repainter(ctx, SIZE);
  let seed = 42;
  const effects = new Effects({ random: () => ((seed = (seed * 16807) % 2147483647) / 2147483647) });
  for (let f = 0; f < FRAMES; f++) {
    effects.update(FRAME_MS, effectsModel, POINTER.x, POINTER.y);
    const rec = painter.begin();
    rec.setTransform(1, 0, 0, 1, 0, 0);
    effects.draw(rec);
    drawCursor(rec, POINTER.x, POINTER.y, { ...REST, ...frameModel(f) }, 1000 + f * FRAME_MS);
    painter.end();
    ctx.flush();
  }
  const out = join(ROOT, 'bench', 'fixtures', `canvas-${name}.json`);
  writeFileSync(out, `${JSON.stringify({ ...SIZE, strings: native.strings, frames: native.frames })}\n`);
  const doubles = native.frames.reduce((n, f) => n + f.length, 0);
  console.log(`${out}: ${native.frames.length} frames, ${Math.round(doubles / native.frames.length)} doubles a frame`);
}

// A blink's lid closes and opens a little each frame.
const blink = (f) => ({ openL: 0.5 + 0.5 * Math.cos(f / 3), openR: 0.5 + 0.5 * Math.cos(f / 3) });
record('idle', blink, {});
record('confetti', (f) => ({ ...blink(f), mouthOpen: 0.4, prop: 'confetti-throw', handsOut: 1, propAnim: (f % 30) / 30 }),
  { throwingConfetti: true });
