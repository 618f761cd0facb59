// The native side of CommandContext2D as tests and tools play it: a growable Float64Array,
// strings kept in the order they were interned, and every flushed frame kept as an array.
// `measureText(font, text)` answers for the page host's text measure.
export function recordingNative({ size = 256, measureText }) {
  const native = {
    array: new Float64Array(size),
    strings: [],
    frames: [],
    grows: [],
    buffer: () => native.array,
    grow(min) {
      native.grows.push(min);
      const next = new Float64Array(min);
      next.set(native.array);
      native.array = next;
      return next;
    },
    intern(s) {
      native.strings.push(s);
      return native.strings.length - 1;
    },
    flush(count) {
      native.frames.push(Array.from(native.array.subarray(0, count)));
    },
    measureText,
  };
  return native;
}
