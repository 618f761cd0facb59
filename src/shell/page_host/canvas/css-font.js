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

function sizeOf(token) {
  const [size] = token.split('/');
  if (Object.hasOwn(SIZE_WORDS, size)) return SIZE_WORDS[size];
  const m = /^(\d+\.?\d*|\.\d+)(px|pt|pc|in|cm|mm|em|rem|%)$/.exec(size);
  if (!m) return null;
  const v = Number(m[1]);
  if (m[2] === '%') return (v / 100) * DEFAULT_PX;
  if (m[2] === 'em' || m[2] === 'rem') return v * DEFAULT_PX;
  return v * UNITS[m[2]];
}

function familiesOf(text) {
  const out = [];
  for (const part of text.split(',')) {
    const name = part.trim();
    const quoted = /^(["'])(.*)\1$/.exec(name);
    if (quoted) {
      out.push(quoted[2]);
    } else if (/^-?[a-z_][\w-]*(\s+-?[a-z_][\w-]*)*$/i.test(name)) {
      out.push(GENERIC.has(name.toLowerCase()) ? name.toLowerCase() : name.replace(/\s+/g, ' '));
    } else {
      return null;
    }
  }
  return out;
}

export function parseFont(input) {
  const text = String(input).trim();
  let style = 'normal';
  let weight = 400;
  const extras = [];
  // The prefix keywords, then the size token, then the family list.
  const m = /^((?:[a-z0-9-]+\s+)*?)((?:\d+\.?\d*|\.\d+)[a-z%]+(?:\/\S+)?|(?:xx?-)?(?:small|large)(?:\/\S+)?|medium(?:\/\S+)?)\s+(.+)$/i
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
  const names = families.map((f) => (IDENTIFIER.test(f) ? f : `"${f.replace(/["\\]/g, '\\$&')}"`));
  return `${words.join(' ')} ${names.join(', ')}`;
}

// The form the native side reads: style|weight|size in px|family,family.
export function fontKey({ style, weight, px, families }) {
  return `${style}|${weight}|${px}|${families.join(',')}`;
}
