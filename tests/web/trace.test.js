// The page's test trace: one question at start-up, then lines only when the native side said yes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTrace, createPoseTrace } from '../../web/trace.js';

function shellAnswering(answer) {
  const calls = [];
  return {
    calls,
    invoke(command, args) {
      calls.push([command, args.line]);
      return Promise.resolve(answer);
    },
  };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('with tracing off the page asks once and sends nothing more', async () => {
  for (const answer of [false, null, 'true']) {
    const shell = shellAnswering(answer);
    const trace = createTrace(shell);
    trace('pose grip-hold');
    await settle();
    trace('pose none');
    await settle();
    assert.deepEqual(shell.calls, [['glimra_trace', 'overlay page started']], String(answer));
  }
});

test('with tracing on, lines from before the answer follow it in order, then each line is sent', async () => {
  const shell = shellAnswering(true);
  const trace = createTrace(shell);
  trace('pose toothbrush');
  trace('pose none');
  await settle();
  trace('pose head-pat');
  assert.deepEqual(shell.calls.map(([, line]) => line), ['overlay page started', 'pose toothbrush', 'pose none', 'pose head-pat']);
});

test('a refused or missing command leaves the trace silent', async () => {
  const refusing = { calls: 0, invoke() { this.calls++; return Promise.reject(new Error('command glimra_trace not found')); } };
  const trace = createTrace(refusing);
  await settle();
  trace('pose none');
  assert.equal(refusing.calls, 1);
  assert.doesNotThrow(() => createTrace(undefined)('pose none'));
});

test('the pose trace sends a line only when the pose changes, an empty pose as none', () => {
  const lines = [];
  const tracePose = createPoseTrace((line) => lines.push(line));
  for (const prop of [null, null, 'grip-hold', 'grip-hold', 'head-pat', undefined, 'tuck']) tracePose({ prop });
  assert.deepEqual(lines, ['pose none', 'pose grip-hold', 'pose head-pat', 'pose none', 'pose tuck']);
});
