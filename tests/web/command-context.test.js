import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CommandContext2D, OP } from '../../src/shell/page_host/canvas/command-context.js';
import { parseColor } from '../../src/shell/page_host/canvas/css-color.js';
import { parseFont } from '../../src/shell/page_host/canvas/css-font.js';
import { recordingNative } from './recording-native.js';

// Metrics of every run: 10 wide, ink 1 left to 9 right, 8 up and 2 down; em box 8 over 2.
const METRICS = {
  width: 10, actualBoundingBoxLeft: -1, actualBoundingBoxRight: 9, actualBoundingBoxAscent: 8,
  actualBoundingBoxDescent: 2, fontBoundingBoxAscent: 9, fontBoundingBoxDescent: 3, emHeightAscent: 8,
  emHeightDescent: 2,
};

// A native side as the page host gives it, with a small buffer so that growth happens.
function fakeNative(size = 8) {
  const native = recordingNative({
    size,
    measureText(font, text) {
      native.measures.push([font, text]);
      return METRICS;
    },
  });
  native.measures = [];
  return native;
}

function frame(draw) {
  const native = fakeNative();
  const ctx = new CommandContext2D(native);
  draw(ctx);
  ctx.flush();
  return { ops: native.frames[0], native, ctx };
}

test('calls are written as an opcode and their arguments, and flush hands the count over and starts again', () => {
  const { ops, native, ctx } = frame((c) => {
    c.save();
    c.translate(1, 2);
    c.beginPath();
    c.moveTo(3, 4);
    c.quadraticCurveTo(5, 6, 7, 8);
    c.arc(1, 1, 2, 0, 3, true);
    c.fill('evenodd');
    c.clip();
    c.restore();
  });
  assert.deepEqual(ops, [
    OP.SAVE, OP.TRANSLATE, 1, 2, OP.BEGIN_PATH, OP.MOVE_TO, 3, 4, OP.QUADRATIC_CURVE_TO, 5, 6, 7, 8,
    OP.ARC, 1, 1, 2, 0, 3, 1, OP.FILL, 1, OP.CLIP, 0, OP.RESTORE,
  ]);
  assert.ok(native.grows.length > 0, 'an 8-double buffer had to grow');
  ctx.lineTo(1, 1);
  assert.equal(ctx.flush(), 3);
  assert.deepEqual(native.frames[1], [OP.LINE_TO, 1, 1]);
});

test('the buffer grows keeping what was written, however long the frame', () => {
  const native = fakeNative(4);
  const ctx = new CommandContext2D(native);
  for (let i = 0; i < 5000; i++) ctx.lineTo(i, -i);
  ctx.flush();
  const ops = native.frames[0];
  assert.equal(ops.length, 15000);
  assert.deepEqual(ops.slice(0, 3), [OP.LINE_TO, 0, -0]);
  assert.deepEqual(ops.slice(-3), [OP.LINE_TO, 4999, -4999]);
  assert.ok(native.grows.length < 12, `grows geometrically (${native.grows.length} grows)`);
});

test('values the canvas ignores are ignored: nothing is written and the getter keeps what is in force', () => {
  const cases = [
    ['lineWidth', [0, -1, NaN, Infinity, 'x'], 3, 3],
    ['miterLimit', [0, -2, NaN], 4, 4],
    ['globalAlpha', [-0.1, 1.5, NaN], 0.25, 0.25],
    ['shadowBlur', [-1, Infinity], 2, 2],
    ['shadowOffsetX', [NaN, -Infinity], -3, -3],
    ['lineCap', ['flat', '', null], 'round', 'round'],
    ['lineJoin', ['sharp'], 'bevel', 'bevel'],
    ['textAlign', ['middle', 'centre'], 'center', 'center'],
    ['textBaseline', ['center', 'baseline'], 'middle', 'middle'],
    ['fillStyle', ['#12', 'rgb(1,2)', 'nocolour', 42, null, 'rgb(10%, 2, 3)'], 'RED', '#ff0000'],
    ['strokeStyle', ['hsl(10, 20, 30)'], 'rgba(0, 0, 255, 0.5)', 'rgba(0, 0, 255, 0.5)'],
    ['shadowColor', ['#ggg'], '#00000047', 'rgba(0, 0, 0, 0.28)'],
    ['font', ['20px', 'bold', '12 px serif', 'x-big serif', '12.px serif', '12px inherit', 'initial', '12px a\nb'],
      'bold 12px serif', 'bold 12px serif'],
  ];
  for (const [name, bad, good, shown] of cases) {
    const native = fakeNative(64);
    const ctx = new CommandContext2D(native);
    const before = ctx[name];
    for (const v of bad) ctx[name] = v;
    assert.equal(ctx[name], before, `${name} kept its value`);
    assert.equal(ctx.flush(), 0, `${name}: nothing written for bad values`);
    ctx[name] = good;
    assert.equal(ctx[name], shown, `${name} = ${good}`);
    const written = ctx.flush();
    ctx[name] = good;
    assert.equal(ctx.flush(), 0, `${name}: setting what is in force writes nothing`);
    if (!['textAlign', 'textBaseline'].includes(name)) assert.ok(written > 0, `${name} was written`);
  }
});

test('CSS colours read as browsers read them', () => {
  const cases = [
    ['#f4f5f7', [244, 245, 247, 1]],
    ['#abc', [170, 187, 204, 1]],
    ['#ff000080', [255, 0, 0, 128 / 255]],
    ['#0f08', [0, 255, 0, 136 / 255]],
    ['rgba(0,0,0,0.28)', [0, 0, 0, 0.28]],
    ['rgb(255 128 0 / 50%)', [255, 128, 0, 0.5]],
    ['rgb(100%, 50%, 0%)', [255, 128, 0, 1]],
    ['rgba(300, -5, 20, 2)', [255, 0, 20, 1]],
    ['hsl(120, 100%, 25%)', [0, 128, 0, 1]],
    ['hsla(0deg, 100%, 50%, 0.5)', [255, 0, 0, 0.5]],
    ['  Transparent ', [0, 0, 0, 0]],
    ['rebeccapurple', [102, 51, 153, 1]],
    ['#12345', null],
    ['rgb(1, 2, 3, 4, 5)', null],
    ['hsl(10, 20, 30)', null],
    ['constructor', null],
    // The end of the text closes a function left open; a point must be followed by digits.
    ['rgb(0, 255, 0', [0, 255, 0, 1]],
    ['hsla(120, 100%, 50%, 0.5', [0, 255, 0, 0.5]],
    ['rgb(0, 255, 0))', null],
    ['rgb(1., 2, 3)', null],
    ['rgb(100.%, 0%, 0%)', null],
    ['rgb(1e2, .5e1, 0)', [100, 5, 0, 1]],
    // System colours, as Chromium resolves them in the light scheme.
    ['ThreeDDarkShadow', [0, 0, 0, 1]],
    ['ButtonFace', [239, 239, 239, 1]],
    ['Canvas', [255, 255, 255, 1]],
    ['CanvasText', [0, 0, 0, 1]],
    ['Highlight', [0, 65, 198, 0.8]],
    ['currentColor', [0, 0, 0, 1]],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseColor(text), want, text);
  const { ops } = frame((c) => {
    c.fillStyle = 'rgba(0,0,0,0.28)';
    c.shadowColor = 'transparent';
  });
  assert.deepEqual(ops, [OP.FILL_COLOR, 0, 0, 0, 0.28], 'the default shadow colour writes nothing');
});

test('the font shorthand gives style, weight, size in pixels and the family list', () => {
  assert.deepEqual(parseFont('700 20px -apple-system, "Segoe UI Emoji", system-ui, sans-serif'), {
    style: 'normal', weight: 700, px: 20, families: ['-apple-system', 'Segoe UI Emoji', 'system-ui', 'sans-serif'],
    extras: [],
  });
  assert.deepEqual(parseFont('italic small-caps bold 12pt/1.5 Georgia, serif'),
    { style: 'italic', weight: 700, px: 16, families: ['Georgia', 'serif'], extras: ['small-caps'] });
  assert.deepEqual(parseFont('10px sans-serif'),
    { style: 'normal', weight: 400, px: 10, families: ['sans-serif'], extras: [] });
  for (const bad of ['20px', 'heavy 20px serif', '20px serif,', '-5px serif', '20px serif "x"', '12.px serif',
    // A CSS-wide keyword, or "default", alone names no family; a generic family stands alone.
    'inherit', '10px initial', '10px INHERIT', '10px serif, unset', '10px revert', '10px revert-layer', '10px default',
    '12px serif default', '12px sans-serif bold', '12px 3d']) {
    assert.equal(parseFont(bad), null, bad);
  }
  // The getter gives the font back as Chromium does.
  const shown = [
    ['700 20px -apple-system, "Segoe UI Emoji", system-ui, sans-serif',
      'bold 20px -apple-system, "Segoe UI Emoji", system-ui, sans-serif'],
    ['italic small-caps 400 12pt/1.5 Georgia, Times New Roman', 'italic small-caps 16px Georgia, "Times New Roman"'],
    ['300 10.5px SANS-SERIF', '300 10.5px sans-serif'],
    ['10px "a\\"b, c", serif', '10px "a\\"b, c", serif'],
    ['10px Foo initial', '10px "Foo initial"'],
    ['12px default serif', '12px "default serif"'],
    ['12px "default"', '12px "default"'],
    ['12px "unclosed', '12px unclosed'],
    ["12px 'x\\\\y'", '12px "x\\\\y"'],
    ['12px "a\\62 c"', '12px abc'],
    ['12px a\\,b', '12px "a,b"'],
  ];
  const { ctx } = frame(() => {});
  for (const [set, want] of shown) {
    ctx.font = set;
    assert.equal(ctx.font, want, set);
  }
});

test('save and restore cover every state member, and restore past the first save does nothing', () => {
  const native = fakeNative(256);
  const ctx = new CommandContext2D(native);
  const values = {
    fillStyle: '#102030', strokeStyle: '#405060', lineWidth: 2, lineCap: 'round', lineJoin: 'bevel',
    miterLimit: 3, globalAlpha: 0.5, shadowColor: '#708090', shadowBlur: 4, shadowOffsetX: 5, shadowOffsetY: 6,
    font: 'bold 20px serif', textAlign: 'center', textBaseline: 'middle',
  };
  Object.assign(ctx, values);
  ctx.save();
  Object.assign(ctx, {
    fillStyle: 'red', strokeStyle: 'blue', lineWidth: 9, lineCap: 'square', lineJoin: 'round', miterLimit: 9,
    globalAlpha: 0.1, shadowColor: 'red', shadowBlur: 9, shadowOffsetX: 9, shadowOffsetY: 9, font: '9px serif',
    textAlign: 'left', textBaseline: 'top',
  });
  ctx.restore();
  for (const [k, v] of Object.entries(values)) assert.equal(ctx[k], v, k);
  // Later groups at the same depths come back the same way.
  for (let round = 1; round <= 2; round++) {
    ctx.save();
    ctx.fillStyle = 'lime';
    ctx.save();
    ctx.lineWidth = 7;
    ctx.restore();
    assert.equal(ctx.lineWidth, 2, `inner group ${round}`);
    ctx.restore();
    for (const [k, v] of Object.entries(values)) assert.equal(ctx[k], v, `${k} after group ${round}`);
  }
  ctx.flush();
  ctx.restore();
  assert.equal(ctx.flush(), 0, 'an unbalanced restore is not written');
  // After a restore the native side is back to the saved state too: setting it again writes nothing.
  ctx.fillStyle = '#102030';
  assert.equal(ctx.flush(), 0);
  ctx.reset();
  assert.equal(ctx.fillStyle, '#000000');
  assert.equal(ctx.font, '10px sans-serif');
  assert.equal(ctx.flush(), 1);
});

test('fonts and texts cross to the native side once each; metrics are asked once per font and text', () => {
  const { ops, native } = frame((c) => {
    for (let i = 0; i < 3; i++) {
      c.font = '700 20px serif';
      c.fillText('\u2665', i, 0);
      c.font = '10px sans-serif';
      c.fillText('\u2665', i, 0);
    }
  });
  assert.deepEqual(native.strings, ['normal|700|20|serif', '\u2665', 'normal|400|10|sans-serif']);
  assert.deepEqual(native.measures, [['normal|700|20|serif', '\u2665'], ['normal|400|10|sans-serif', '\u2665']]);
  assert.deepEqual(ops.slice(0, 7), [OP.FONT, 0, OP.FILL_TEXT, 1, 0, 0, 1]);
});

test('fillText writes the left end of the alphabetic baseline for each alignment and baseline', () => {
  // METRICS: width 10, em 8 over 2, font ascent 9, descent 3.
  const cases = [
    ['start', 'alphabetic', 100, 50],
    ['left', 'top', 100, 58],
    ['center', 'middle', 95, 53],
    ['right', 'bottom', 90, 48],
    ['end', 'hanging', 90, 50 + 0.8 * 9],
    ['center', 'ideographic', 95, 47],
  ];
  for (const [align, baseline, x, y] of cases) {
    const { ops } = frame((c) => {
      c.textAlign = align;
      c.textBaseline = baseline;
      c.fillText('a', 100, 50);
    });
    assert.deepEqual(ops, [OP.FILL_TEXT, 0, x, y, 1], `${align} ${baseline}`);
  }
  const squeezed = frame((c) => {
    c.textAlign = 'center';
    c.fillText('a', 100, 50, 5);
    c.fillText('a', 100, 50, 0);
    c.fillText('a', NaN, 50);
    c.fillText('', 100, 50);
  });
  assert.deepEqual(squeezed.ops, [OP.FILL_TEXT, 0, 97.5, 50, 0.5], 'maxWidth squeezes; zero, NaN and empty draw nothing');
});

test('measureText gives the box around the anchor for the alignment and baseline in force', () => {
  const { ctx } = frame(() => {});
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  const m = ctx.measureText('z');
  assert.deepEqual(
    [m.width, m.actualBoundingBoxLeft, m.actualBoundingBoxRight, m.actualBoundingBoxAscent, m.actualBoundingBoxDescent],
    [10, 4, 4, 5, 5],
  );
});

test('transform and path calls with non-finite arguments are dropped; negative radii throw as on a canvas', () => {
  const { ops, ctx } = frame((c) => {
    c.translate(NaN, 1);
    c.scale(1, Infinity);
    c.rotate(undefined);
    c.setTransform(1, 0, 0, 1, 0, NaN);
    c.moveTo(1, NaN);
    c.rect(0, 0, 1, Infinity);
    c.arc(0, 0, NaN, 0, 1);
  });
  assert.deepEqual(ops, []);
  assert.throws(() => ctx.arc(0, 0, -1, 0, 1), /negative/);
  assert.throws(() => ctx.ellipse(0, 0, 1, -1, 0, 0, 1), /negative/);
  ctx.setTransform({ a: 2, d: 3 });
  ctx.ellipse(1, 2, 3, 4, 5, 6, 7);
  ctx.flush();
});

test('arguments are converted as WebIDL converts them, once, before the call does its work', () => {
  const valued = { valueOf: () => 7 };
  const { ops, ctx } = frame((c) => {
    c.lineTo('10', 20);
    c.fillRect('0', 0, 5, '5');
    c.moveTo(valued, null);
    c.arc('1', 1, '2', 0, '3', 'yes');
    c.setTransform({ a: '2', m22: 3 });
    c.lineTo('ten', 1);
    c.fillRect(0, 0, {}, 1);
    c.fill('evenodd');
    c.fill(undefined);
    c.fillStyle = { toString: () => 'red' };
    c.lineWidth = '3';
  });
  assert.deepEqual(ops, [
    OP.LINE_TO, 10, 20, OP.FILL_RECT, 0, 0, 5, 5, OP.MOVE_TO, 7, 0, OP.ARC, 1, 1, 2, 0, 3, 1,
    OP.SET_TRANSFORM, 2, 0, 0, 3, 0, 0, OP.FILL, 1, OP.FILL, 0, OP.FILL_COLOR, 255, 0, 0, 1, OP.LINE_WIDTH, 3,
  ]);
  assert.equal(ctx.fillStyle, '#ff0000');
  // Conversion runs for every argument in order, and only then does a non-finite one stop the call.
  const seen = [];
  const spy = (v) => ({ valueOf: () => (seen.push(v), v) });
  ctx.rect(spy(1), spy(NaN), spy(3), spy(4));
  assert.deepEqual(seen, [1, NaN, 3, 4]);
  assert.equal(ctx.flush(), 0);
  // What browsers throw for: a missing argument, a value outside an enumeration, a Symbol or a BigInt.
  const throwing = [
    () => ctx.lineTo(1), () => ctx.arc(1, 1, 1, 0), () => ctx.fillText('a', 1), () => ctx.setTransform(1, 2, 3),
    () => ctx.setTransform(5), () => ctx.setTransform({ a: 1, m11: 2 }), () => ctx.fill('bogus'), () => ctx.clip('EvenOdd'),
    () => ctx.moveTo(Symbol('x'), 1), () => ctx.lineTo(1n, 1), () => { ctx.fillStyle = Symbol('x'); },
    () => { ctx.lineWidth = 2n; }, () => { ctx.lineCap = Symbol('x'); }, () => ctx.fillText(Symbol('x'), 0, 0),
  ];
  for (const call of throwing) assert.throws(call, TypeError, String(call));
  assert.equal(ctx.flush(), 0);
});

test('fillText converts its text and limit; a limit that is given must be finite', () => {
  const { ops } = frame((c) => {
    c.fillText(12, '100', 50, '5');
    c.fillText('a', 100, 50, Infinity);
    c.fillText('a', 100, 50, NaN);
    c.fillText('a', 100, 50, undefined);
  });
  assert.deepEqual(ops, [OP.FILL_TEXT, 0, 100, 50, 0.5, OP.FILL_TEXT, 1, 100, 50, 1]);
});

test('a family whose name holds a comma stays out of the key Pango reads as a list', () => {
  const { native } = frame((c) => {
    c.font = '10px "a\\"b, c", serif';
  });
  assert.deepEqual(native.strings, ['normal|400|10|serif']);
});
