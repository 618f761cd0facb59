// WebIDL's conversions at the 2D context's boundary, so that the context's own methods see the
// values the canvas's steps are written for. A page may pass "10" or an object with valueOf where a
// number goes, or an object with toString where a string goes; browsers convert those, and throw
// where a required argument is missing or an enumeration gets a value it does not have.
//
// The wrappers take their arguments as named parameters and convert them in place, so a call costs
// no array and no closure: the overlay makes hundreds of these calls a frame.

const INTERFACE = 'CanvasRenderingContext2D';
const finite = Number.isFinite;

// ToNumber, which throws for a BigInt or a Symbol as WebIDL's `double` conversion does. A number
// passes as it is: converting it again would box a new copy of it for every call.
export const toDouble = (value) => (typeof value === 'number' ? value : +value);
// ToString, which throws for a Symbol as WebIDL's `DOMString` conversion does.
export const toDOMString = (value) => `${value}`;

function notEnough(name, required, present) {
  return new TypeError(`Failed to execute '${name}' on '${INTERFACE}': ${required} argument${required > 1 ? 's' : ''} ` +
    `required, but only ${present} present.`);
}

// `body` behind the conversion of its first `count` arguments (1, 2, 4, 5, 6 or 7) to unrestricted
// doubles: each goes through ToNumber in order, and a call with any of them infinite or NaN does
// nothing, as the canvas's methods say. The arguments after them (arc's and ellipse's direction) go
// to the body as given, and are never converted. Numbers pass as they are (see toDouble). x − x is 0
// for a finite x and NaN otherwise, so one sum tells whether all are finite.
export function withDoubles(name, count, body) {
  if (![1, 2, 4, 5, 6, 7].includes(count)) throw new RangeError(`no conversion of ${count} doubles`);
  return function (a, b, c, d, e, f, g, h) {
    if (arguments.length < count) throw notEnough(name, count, arguments.length);
    if (typeof a !== 'number') a = +a;
    let zero = a - a;
    if (count > 1) {
      if (typeof b !== 'number') b = +b;
      zero += b - b;
    }
    if (count > 2) {
      if (typeof c !== 'number') c = +c;
      if (typeof d !== 'number') d = +d;
      zero += c - c + (d - d);
    }
    if (count > 4) {
      if (typeof e !== 'number') e = +e;
      zero += e - e;
    }
    if (count > 5) {
      if (typeof f !== 'number') f = +f;
      zero += f - f;
    }
    if (count > 6) {
      if (typeof g !== 'number') g = +g;
      zero += g - g;
    }
    if (zero === 0) body.call(this, a, b, c, d, e, f, g, h);
  };
}

// fillText(DOMString text, double x, double y, optional double maxWidth): the body gets the text,
// the point and the width limit (Infinity when none is given); a limit that is given must be finite.
export function withTextAndPoint(name, body) {
  return function (text, x, y, maxWidth) {
    if (arguments.length < 3) throw notEnough(name, 3, arguments.length);
    text = `${text}`;
    x = toDouble(x);
    y = toDouble(y);
    const limited = maxWidth !== undefined;
    if (limited) maxWidth = toDouble(maxWidth);
    if (finite(x) && finite(y) && (!limited || finite(maxWidth))) body.call(this, text, x, y, limited ? maxWidth : Infinity);
  };
}

// An optional enumeration argument: the body gets the value's index in `values`, the first when it
// is left out; a value not among them throws.
export function withEnum(name, type, values, body) {
  return function (value) {
    if (value === undefined) return body.call(this, 0);
    const text = `${value}`;
    const index = values.indexOf(text);
    if (index < 0) {
      throw new TypeError(`Failed to execute '${name}' on '${INTERFACE}': The provided value '${text}' is not a valid ` +
        `enum value of type ${type}.`);
    }
    return body.call(this, index);
  };
}

// setTransform(a, b, c, d, e, f) or setTransform(optional DOMMatrix2DInit transform = {}): the body
// gets the six numbers, converted and checked as for the other calls.
const MEMBERS = [['a', 'm11', 1], ['b', 'm12', 0], ['c', 'm21', 0], ['d', 'm22', 1], ['e', 'm41', 0], ['f', 'm42', 0]];

export function withMatrix(name, body) {
  const six = withDoubles(name, 6, body);
  return function (a, b, c, d, e, f) {
    if (arguments.length >= 6) return six.call(this, a, b, c, d, e, f);
    if (arguments.length > 1 || (a !== undefined && a !== null && typeof a !== 'object' && typeof a !== 'function')) {
      throw new TypeError(`Failed to execute '${name}' on '${INTERFACE}': The provided value is not of type 'DOMMatrix2DInit'.`);
    }
    // The dictionary's members, read in their names' order, each under its short or its matrix
    // name, which must agree.
    const member = (key) => (a?.[key] === undefined ? undefined : toDouble(a[key]));
    const shorts = MEMBERS.map(([short]) => member(short));
    const m = MEMBERS.map(([short, long, fallback], k) => {
      const sv = shorts[k];
      const lv = member(long);
      if (sv !== undefined && lv !== undefined && !(sv === lv || (Number.isNaN(sv) && Number.isNaN(lv)))) {
        throw new TypeError(`Failed to execute '${name}' on '${INTERFACE}': The '${short}' property should equal the ` +
          `'${long}' property.`);
      }
      return lv ?? sv ?? fallback;
    });
    return six.call(this, m[0], m[1], m[2], m[3], m[4], m[5]);
  };
}
