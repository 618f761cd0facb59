// The page's trace for tests: what the page decided, sent as lines to the program's standard error.
// The native side answers the first line with whether its test variable is set; when it is not, the
// page sends nothing more, so a normal run costs one command call at start-up.

// Lines traced before the answer wait for it, up to a bound.
const MAX_PENDING = 200;

export function createTrace(shell) {
  if (typeof shell?.invoke !== 'function') return () => {};
  let state = 'asking';
  const pending = [];
  const send = (line) => Promise.resolve(shell.invoke('glimra_trace', { line }));
  send('overlay page started')
    .then((on) => {
      state = on === true ? 'on' : 'off';
      if (state === 'on') for (const line of pending.splice(0)) send(line).catch(() => {});
      pending.length = 0;
    })
    .catch(() => {
      state = 'off';
    });
  return (line) => {
    if (state === 'on') send(line).catch(() => {});
    else if (state === 'asking' && pending.length < MAX_PENDING) pending.push(line);
  };
}

// Traces the hand pose whenever a frame's decision differs from the last one traced.
export function createPoseTrace(trace) {
  let last;
  return (model) => {
    const pose = model.prop ?? 'none';
    if (pose === last) return;
    last = pose;
    trace(`pose ${pose}`);
  };
}
