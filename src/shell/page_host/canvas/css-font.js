// The CSS `font` shorthand as the pages write it: [style] [variant] [weight] [stretch]
// size[/line-height] family, family... A parsed font is { style, weight, px, families, extras }
// (extras: the variant and stretch words) or null when the text is not a font, which the canvas
// then ignores.

const STYLES = new Set(['normal', 'italic', 'oblique']);
const WEIGHT_WORDS = { normal: 400, bold: 700, lighter: 100, bolder: 900 };
const IGNORED = new Set(['small-caps', 'ultra-condensed', 'extra-condensed', 'condensed', 'semi-condensed',
  'semi-expanded', 'expanded', 'extra-expanded', 'ultra-expanded']);
const SIZE_WORDS = { 'xx-small': 9, 'x-small': 10, small: 13, medium: 16, large: 18, 'x-large': 24, 'xx-large': 32 };
const UNITS = { px: 1, pt: 4 / 3, pc: 16, in: 96, cm: 96 / 2.54, mm: 96 / 25.4 };
// A canvas's relative sizes resolve against its own default font of 10px.
const DEFAULT_PX = 10;
const GENERIC = new Set(['serif', 'sans-serif', 'monospace', 'cursive', 'fantasy', 'system-ui']);

// Names that stand for a value of their own in CSS, so that no family may be called by them unquoted.
const RESERVED = new Set(['initial', 'inherit', 'unset', 'revert', 'revert-layer', 'default']);
// A CSS number: a point is followed by digits, so "12.px" has no size.
const SIZE = /^(\d+(?:\.\d+)?|\.\d+)(px|pt|pc|in|cm|mm|em|rem|%)$/;

function sizeOf(token) {
  const [size] = token.split('/');
  if (Object.hasOwn(SIZE_WORDS, size)) return SIZE_WORDS[size];
  const m = SIZE.exec(size);
  if (!m) return null;
  const v = Number(m[1]);
  if (m[2] === '%') return (v / 100) * DEFAULT_PX;
  if (m[2] === 'em' || m[2] === 'rem') return v * DEFAULT_PX;
  return v * UNITS[m[2]];
}

const isSpace = (ch) => ch === ' ' || ch === '\t' || ch === '\n' || ch === '\r' || ch === '\f';
const isNameChar = (ch) => /[\w-]/.test(ch) || ch >= '\u0080';
const isHex = (ch) => /[0-9a-f]/i.test(ch);

// Reads the family list of the shorthand as CSS tokenizes it: quoted names with their escapes (the
// end of the text closes an open quote), or runs of identifiers joined by single spaces; commas
// between. Null when the list is not one.
function familiesOf(text) {
  const out = [];
  let i = 0;
  // The character an escape at `i` (just past its backslash) stands for; advances `i`.
  const escaped = () => {
    let hex = '';
    while (hex.length < 6 && i < text.length && isHex(text[i])) hex += text[i++];
    if (!hex) return text[i++] ?? '';
    if (isSpace(text[i])) i++;
    const code = parseInt(hex, 16);
    return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? '\ufffd' : String.fromCodePoint(code);
  };
  const skipSpace = () => {
    while (isSpace(text[i])) i++;
  };
  for (;;) {
    skipSpace();
    const quote = text[i];
    if (quote === '"' || quote === "'") {
      let name = '';
      for (i++; i < text.length && text[i] !== quote; ) {
        const ch = text[i++];
        if (ch === '\n') return null;
        if (ch !== '\\') name += ch;
        else if (text[i] === '\n') i++;
        else name += escaped();
      }
      i++;
      out.push(name);
    } else {
      const words = [];
      while (i < text.length && text[i] !== ',') {
        // An identifier starts with a letter, "_", "--" or an escape, after at most one "-".
        const start = text[i] === '-' && text[i + 1] !== '-' ? text[i + 1] : text[i];
        if (!(start === '\\' || start === '-' || /[a-z_]/i.test(start ?? '') || start >= '\u0080')) return null;
        let word = '';
        while (i < text.length && (isNameChar(text[i]) || text[i] === '\\')) {
          if (text[i++] !== '\\') word += text[i - 1];
          else if (i >= text.length || text[i] === '\n') return null;
          else word += escaped();
        }
        words.push(word);
        skipSpace();
      }
      if (words.length === 0) return null;
      const first = words[0].toLowerCase();
      // A generic family stands alone; a reserved word alone names no family.
      if (GENERIC.has(first)) {
        if (words.length > 1) return null;
        out.push(first);
      } else if (words.length === 1 && RESERVED.has(first)) {
        return null;
      } else {
        out.push(words.join(' '));
      }
    }
    skipSpace();
    if (i >= text.length) return out;
    if (text[i++] !== ',') return null;
  }
}

export function parseFont(input) {
  const text = String(input).trim();
  let style = 'normal';
  let weight = 400;
  const extras = [];
  // The prefix keywords, then the size token, then the family list.
  const m = /^((?:[a-z0-9-]+\s+)*?)((?:\d+(?:\.\d+)?|\.\d+)[a-z%]+(?:\/\S+)?|(?:xx?-)?(?:small|large)(?:\/\S+)?|medium(?:\/\S+)?)\s+(.+)$/i
    .exec(text);
  if (!m) return null;
  for (const word of m[1].trim().split(/\s+/).filter(Boolean).map((w) => w.toLowerCase())) {
    if (STYLES.has(word)) {
      if (word !== 'normal') style = word;
    } else if (Object.hasOwn(WEIGHT_WORDS, word)) {
      weight = WEIGHT_WORDS[word];
    } else if (/^\d+$/.test(word) && Number(word) >= 1 && Number(word) <= 1000) {
      weight = Number(word);
    } else if (IGNORED.has(word)) {
      extras.push(word);
    } else {
      return null;
    }
  }
  const px = sizeOf(m[2].toLowerCase());
  const families = familiesOf(m[3]);
  if (px === null || !families) return null;
  return { style, weight, px, families, extras };
}

const IDENTIFIER = /^-?[a-z_][\w-]*$/i;

// How the canvas gives a font back: the words that are not the default, the size in pixels and
// the families, quoted where a name is not a plain identifier.
export function serializeFont({ style, weight, px, families, extras }) {
  const words = [];
  if (style !== 'normal') words.push(style);
  if (extras.includes('small-caps')) words.push('small-caps');
  if (weight !== 400) words.push(weight === 700 ? 'bold' : String(weight));
  words.push(...extras.filter((w) => w !== 'small-caps'), `${px}px`);
  const names = families.map((f) => (IDENTIFIER.test(f) && !RESERVED.has(f.toLowerCase()) ? f
    : `"${f.replace(/["\\]/g, '\\$&')}"`));
  return `${words.join(' ')} ${names.join(', ')}`;
}

// The form the native side reads: style|weight|size in px|family,family.
// Pango reads the families as a comma-separated list, so a name with a comma in it, which names no
// installed font, stays out rather than standing in as two names.
export function fontKey({ style, weight, px, families }) {
  return `${style}|${weight}|${px}|${families.filter((f) => !f.includes(',')).join(',')}`;
}
