// CSS colours as the canvas reads them: the named and the system colours, #rgb/#rgba/#rrggbb/#rrggbbaa,
// rgb()/rgba() with numbers or percentages, hsl()/hsla(), and "transparent". A colour is
// [r, g, b, a] with the channels in 0..255 and the alpha in 0..1; anything else is null.

const NAMED = {
  aliceblue: 0xf0f8ff, antiquewhite: 0xfaebd7, aqua: 0x00ffff, aquamarine: 0x7fffd4, azure: 0xf0ffff,
  beige: 0xf5f5dc, bisque: 0xffe4c4, black: 0x000000, blanchedalmond: 0xffebcd, blue: 0x0000ff,
  blueviolet: 0x8a2be2, brown: 0xa52a2a, burlywood: 0xdeb887, cadetblue: 0x5f9ea0, chartreuse: 0x7fff00,
  chocolate: 0xd2691e, coral: 0xff7f50, cornflowerblue: 0x6495ed, cornsilk: 0xfff8dc, crimson: 0xdc143c,
  cyan: 0x00ffff, darkblue: 0x00008b, darkcyan: 0x008b8b, darkgoldenrod: 0xb8860b, darkgray: 0xa9a9a9,
  darkgreen: 0x006400, darkgrey: 0xa9a9a9, darkkhaki: 0xbdb76b, darkmagenta: 0x8b008b, darkolivegreen: 0x556b2f,
  darkorange: 0xff8c00, darkorchid: 0x9932cc, darkred: 0x8b0000, darksalmon: 0xe9967a, darkseagreen: 0x8fbc8f,
  darkslateblue: 0x483d8b, darkslategray: 0x2f4f4f, darkslategrey: 0x2f4f4f, darkturquoise: 0x00ced1,
  darkviolet: 0x9400d3, deeppink: 0xff1493, deepskyblue: 0x00bfff, dimgray: 0x696969, dimgrey: 0x696969,
  dodgerblue: 0x1e90ff, firebrick: 0xb22222, floralwhite: 0xfffaf0, forestgreen: 0x228b22, fuchsia: 0xff00ff,
  gainsboro: 0xdcdcdc, ghostwhite: 0xf8f8ff, gold: 0xffd700, goldenrod: 0xdaa520, gray: 0x808080,
  green: 0x008000, greenyellow: 0xadff2f, grey: 0x808080, honeydew: 0xf0fff0, hotpink: 0xff69b4,
  indianred: 0xcd5c5c, indigo: 0x4b0082, ivory: 0xfffff0, khaki: 0xf0e68c, lavender: 0xe6e6fa,
  lavenderblush: 0xfff0f5, lawngreen: 0x7cfc00, lemonchiffon: 0xfffacd, lightblue: 0xadd8e6, lightcoral: 0xf08080,
  lightcyan: 0xe0ffff, lightgoldenrodyellow: 0xfafad2, lightgray: 0xd3d3d3, lightgreen: 0x90ee90,
  lightgrey: 0xd3d3d3, lightpink: 0xffb6c1, lightsalmon: 0xffa07a, lightseagreen: 0x20b2aa,
  lightskyblue: 0x87cefa, lightslategray: 0x778899, lightslategrey: 0x778899, lightsteelblue: 0xb0c4de,
  lightyellow: 0xffffe0, lime: 0x00ff00, limegreen: 0x32cd32, linen: 0xfaf0e6, magenta: 0xff00ff,
  maroon: 0x800000, mediumaquamarine: 0x66cdaa, mediumblue: 0x0000cd, mediumorchid: 0xba55d3,
  mediumpurple: 0x9370db, mediumseagreen: 0x3cb371, mediumslateblue: 0x7b68ee, mediumspringgreen: 0x00fa9a,
  mediumturquoise: 0x48d1cc, mediumvioletred: 0xc71585, midnightblue: 0x191970, mintcream: 0xf5fffa,
  mistyrose: 0xffe4e1, moccasin: 0xffe4b5, navajowhite: 0xffdead, navy: 0x000080, oldlace: 0xfdf5e6,
  olive: 0x808000, olivedrab: 0x6b8e23, orange: 0xffa500, orangered: 0xff4500, orchid: 0xda70d6,
  palegoldenrod: 0xeee8aa, palegreen: 0x98fb98, paleturquoise: 0xafeeee, palevioletred: 0xdb7093,
  papayawhip: 0xffefd5, peachpuff: 0xffdab9, peru: 0xcd853f, pink: 0xffc0cb, plum: 0xdda0dd,
  powderblue: 0xb0e0e6, purple: 0x800080, rebeccapurple: 0x663399, red: 0xff0000, rosybrown: 0xbc8f8f,
  royalblue: 0x4169e1, saddlebrown: 0x8b4513, salmon: 0xfa8072, sandybrown: 0xf4a460, seagreen: 0x2e8b57,
  seashell: 0xfff5ee, sienna: 0xa0522d, silver: 0xc0c0c0, skyblue: 0x87ceeb, slateblue: 0x6a5acd,
  slategray: 0x708090, slategrey: 0x708090, snow: 0xfffafa, springgreen: 0x00ff7f, steelblue: 0x4682b4,
  tan: 0xd2b48c, teal: 0x008080, thistle: 0xd8bfd8, tomato: 0xff6347, turquoise: 0x40e0d0, violet: 0xee82ee,
  wheat: 0xf5deb3, white: 0xffffff, whitesmoke: 0xf5f5f5, yellow: 0xffff00, yellowgreen: 0x9acd32,
};

// The system colours as Chromium resolves them on Linux in the light scheme; "currentcolor" is the
// canvas's own text colour, black, since no style sheet colours the page host's canvas.
const SYSTEM = {
  activeborder: 0x000000, activecaption: 0xffffff, activetext: 0xff0000, appworkspace: 0xffffff,
  background: 0xffffff, buttonborder: 0x000000, buttonface: 0xefefef, buttonhighlight: 0xefefef,
  buttonshadow: 0xefefef, buttontext: 0x000000, canvas: 0xffffff, canvastext: 0x000000, captiontext: 0x000000,
  currentcolor: 0x000000, field: 0xffffff, fieldtext: 0x000000, graytext: 0x808080, highlighttext: 0xffffff,
  inactiveborder: 0x000000, inactivecaption: 0xffffff, inactivecaptiontext: 0x808080, infobackground: 0xffffff,
  infotext: 0x000000, linktext: 0x0000ee, mark: 0xffff00, marktext: 0x000000, menu: 0xffffff, menutext: 0x000000,
  scrollbar: 0xffffff, selecteditem: 0x1967d2, selecteditemtext: 0xffffff, threeddarkshadow: 0x000000,
  threedface: 0xefefef, threedhighlight: 0x000000, threedlightshadow: 0x000000, threedshadow: 0x000000,
  visitedtext: 0x551a8b, window: 0xffffff, windowframe: 0x000000, windowtext: 0x000000,
};
// The one system colour that is not opaque: the selection's.
const HIGHLIGHT = [0, 65, 198, 0.8];

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
// A CSS number: a point is followed by digits, so "1." is no number.
const NUMBER = /^[+-]?(\d+(\.\d+)?|\.\d+)(e[+-]?\d+)?$/i;

// A channel: a number in 0..255 or a percentage of 255, rounded as browsers store them.
function channel(text) {
  const pct = text.endsWith('%');
  const body = pct ? text.slice(0, -1) : text;
  if (!NUMBER.test(body)) return null;
  const v = Number(body);
  return Math.round(clamp(pct ? (v * 255) / 100 : v, 0, 255));
}

function alphaOf(text) {
  if (text === undefined) return 1;
  const pct = text.endsWith('%');
  const body = pct ? text.slice(0, -1) : text;
  if (!NUMBER.test(body)) return null;
  return clamp(pct ? Number(body) / 100 : Number(body), 0, 1);
}

function hue(text) {
  const m = /^(.*?)(deg|rad|grad|turn)?$/.exec(text);
  if (!NUMBER.test(m[1])) return null;
  const v = Number(m[1]);
  const turns = { deg: 1 / 360, rad: 1 / (2 * Math.PI), grad: 1 / 400, turn: 1 }[m[2] ?? 'deg'];
  const h = (v * turns) % 1;
  return h < 0 ? h + 1 : h;
}

function hslToRgb(h, s, l) {
  const k = (n) => (n + h * 12) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1));
  return [f(0), f(8), f(4)].map((v) => Math.round(v * 255));
}

// The arguments of a function colour, comma-separated or in the space-separated form with "/ alpha".
function argumentsOf(body) {
  const text = body.trim();
  if (text.includes(',')) return text.split(',').map((s) => s.trim());
  const [main, alpha, extra] = text.split('/').map((s) => s.trim());
  if (extra !== undefined) return null;
  const parts = main.split(/\s+/);
  return alpha === undefined ? parts : [...parts, alpha];
}

function functional(name, body) {
  const args = argumentsOf(body);
  if (!args || args.length < 3 || args.length > 4 || args.some((a) => a === '')) return null;
  const a = alphaOf(args[3]);
  if (a === null) return null;
  if (name === 'rgb' || name === 'rgba') {
    const rgb = args.slice(0, 3).map(channel);
    // Numbers and percentages are not mixed.
    const pcts = args.slice(0, 3).filter((s) => s.endsWith('%')).length;
    if (rgb.includes(null) || (pcts !== 0 && pcts !== 3)) return null;
    return [...rgb, a];
  }
  const h = hue(args[0]);
  if (h === null || !args[1].endsWith('%') || !args[2].endsWith('%')) return null;
  const s = Number(args[1].slice(0, -1));
  const l = Number(args[2].slice(0, -1));
  if (!NUMBER.test(args[1].slice(0, -1)) || !NUMBER.test(args[2].slice(0, -1))) return null;
  return [...hslToRgb(h, clamp(s / 100, 0, 1), clamp(l / 100, 0, 1)), a];
}

function hex(digits) {
  if (!/^[0-9a-f]+$/i.test(digits)) return null;
  const n = digits.length;
  if (n === 3 || n === 4) {
    const v = [...digits].map((d) => parseInt(d, 16) * 17);
    return [v[0], v[1], v[2], n === 4 ? v[3] / 255 : 1];
  }
  if (n === 6 || n === 8) {
    const v = [0, 2, 4, 6].map((i) => parseInt(digits.slice(i, i + 2), 16));
    return [v[0], v[1], v[2], n === 8 ? v[3] / 255 : 1];
  }
  return null;
}

export function parseColor(input) {
  const text = String(input).trim().toLowerCase();
  if (text.startsWith('#')) return hex(text.slice(1));
  if (text === 'transparent') return [0, 0, 0, 0];
  const named = Object.hasOwn(NAMED, text) ? NAMED[text] : Object.hasOwn(SYSTEM, text) ? SYSTEM[text] : undefined;
  if (named !== undefined) return [(named >> 16) & 255, (named >> 8) & 255, named & 255, 1];
  if (text === 'highlight') return [...HIGHLIGHT];
  // The end of the text closes a function left open, as CSS reads it.
  const m = /^(rgba?|hsla?)\(([^()]*)\)?$/.exec(text);
  return m ? functional(m[1], m[2]) : null;
}

// How the canvas gives a colour back: #rrggbb when opaque, rgba(r, g, b, a) otherwise.
export function serializeColor([r, g, b, a]) {
  if (a === 1) return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  // Browsers keep an 8-bit alpha and print the shortest decimal that reads back to it.
  const byte = Math.round(a * 255);
  let text = '0';
  for (let digits = 1; digits <= 3; digits++) {
    text = (byte / 255).toFixed(digits);
    if (Math.round(Number(text) * 255) === byte) break;
  }
  return `rgba(${r}, ${g}, ${b}, ${Number(text)})`;
}
