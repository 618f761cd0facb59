// Particle effects: small glyphs that float up around the pointer and fade out.
// They only read the behaviour model's record; positions are CSS pixels of the page.

// Velocities and spin are given per 60 Hz frame, so motion is scaled by dt / FRAME_MS.
const FRAME_MS = 16.67;
const GRAVITY = 0.012;
const FADE_IN_SHARE = 0.15;
// Every particle has its own size, and a font text per size costs the engine a fresh font lookup
// (a fraction of a millisecond each in Chromium). One font at a fixed size, scaled to the
// particle's size, draws the same glyph without that.
const BASE_FONT_PX = 20;
const BASE_FONT = `700 ${BASE_FONT_PX}px -apple-system, "Segoe UI Emoji", system-ui, sans-serif`;

const NOTE_GLYPHS = ['\u266A', '\u266B', '\u2669', '\u266C'];
const CONFETTI_GLYPHS = ['\u2726', '\u2605', '\u25CF', '\u25B2', '\u25A0'];
const CONFETTI_COLORS = ['#ff4060', '#44dd88', '#4488ff', '#ffcc00', '#ff8844', '#dd44ff'];

const CONFETTI_INTERVAL_MS = 180;
const NOTIF_COOLDOWN_MS = 400;
const NOTIF_THRESHOLD = 0.85;

export class Particle {
  constructor(x, y, { vx, vy, ttl, text, size, color, spin = 0, reaction = false }, random = Math.random) {
    this.x = x;
    this.y = y;
    this.vx = vx;
    this.vy = vy;
    this.life = 0;
    this.ttl = ttl;
    this.text = text;
    this.size = size;
    this.color = color;
    this.spin = spin;
    this.rot = (random() - 0.5) * 0.6;
    // Thrown by a reaction (confetti, a notification's "!"), not part of a lasting look.
    this.reaction = reaction;
  }

  get dead() {
    return this.life >= this.ttl;
  }

  // The position moves with the velocity from before this step's gravity.
  update(dt) {
    const s = dt / FRAME_MS;
    this.life += dt;
    this.x += this.vx * s;
    this.y += this.vy * s;
    this.vy += GRAVITY * s;
    this.rot += this.spin * s;
  }

  // Linear fade-in over the first 15 % of life, then linear fade-out to the end.
  opacity() {
    const p = this.life / this.ttl;
    const a = p < FADE_IN_SHARE ? p / FADE_IN_SHARE : 1 - (p - FADE_IN_SHARE) / (1 - FADE_IN_SHARE);
    return Math.max(0, a);
  }

  draw(ctx) {
    const alpha = this.opacity();
    if (alpha <= 0) return;
    ctx.save();
    // Multiplies the page's fade so the particles fade together with the character.
    ctx.globalAlpha *= alpha;
    ctx.translate(this.x, this.y);
    ctx.rotate(this.rot);
    const k = this.size / BASE_FONT_PX;
    ctx.scale(k, k);
    ctx.font = BASE_FONT;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillStyle = this.color;
    ctx.fillText(this.text, 0, 0);
    ctx.restore();
  }
}

export class Effects {
  constructor({ random = Math.random } = {}) {
    this.random = random;
    this.particles = [];
    this._zzzCooldown = 0;
    this._musicCooldown = 0;
    this._confettiTimer = 0;
    this._heartCooldown = 0;
    this._notifCooldown = 0;
  }

  update(dt, model, px, py) {
    const r = this.random;

    this._zzzCooldown -= dt;
    this._musicCooldown -= dt;

    if (model.sleeping && this._zzzCooldown <= 0) {
      this._zzzCooldown = 900 + r() * 400;
      this._emitZ(px, py);
    }

    if (model.playingMusic && !model.moving && this._musicCooldown <= 0) {
      this._musicCooldown = 8000 + r() * 2000;
      this._emitNote(px, py);
      this._emitNote(px, py);
    }

    if (model.throwingConfetti || model.celebrating) {
      this._confettiTimer -= dt;
      if (this._confettiTimer <= 0) {
        this._confettiTimer = CONFETTI_INTERVAL_MS;
        const count = model.throwingConfetti ? 6 : 4;
        for (let i = 0; i < count; i++) this._emitConfetti(px, py);
      }
    } else {
      // So the next activation bursts in its very first frame.
      this._confettiTimer = 0;
    }

    this._heartCooldown -= dt;
    if (model.context === 'dating' && this._heartCooldown <= 0) {
      this._heartCooldown = 3200 + r() * 1600;
      this._emitHeart(px, py);
    }

    if (model.notifPop > NOTIF_THRESHOLD && this._notifCooldown <= 0) {
      this._notifCooldown = NOTIF_COOLDOWN_MS;
      this._emitNotif(px, py);
    }
    this._notifCooldown -= dt;

    for (const p of this.particles) p.update(dt);
    if (this.particles.length > 0) this.particles = this.particles.filter((p) => !p.dead);
  }

  // Whether a particle of a reaction is still in the air.
  get reacting() {
    return this.particles.some((p) => p.reaction);
  }

  // Newest last, so it is painted on top.
  draw(ctx) {
    for (const p of this.particles) p.draw(ctx);
  }

  _spawn(x, y, options) {
    this.particles.push(new Particle(x, y, options, this.random));
  }

  _pick(list) {
    return list[Math.floor(this.random() * list.length)];
  }

  _emitZ(px, py) {
    this._spawn(px + 16, py - 4, {
      vx: 0.25,
      vy: -0.5,
      ttl: 1800,
      text: 'z',
      size: 12 + this.random() * 8,
      color: '#cdd6e6',
      spin: 0,
    });
  }

  _emitNote(px, py) {
    const r = this.random;
    const x = px + 10 + r() * 10;
    const y = py - 2 + (r() - 0.5) * 6;
    this._spawn(x, y, {
      vx: 0.25 + r() * 0.4,
      vy: -0.75 - r() * 0.5,
      ttl: 1600 + r() * 600,
      text: this._pick(NOTE_GLYPHS),
      size: 13 + r() * 7,
      color: '#1ed760',
      spin: (r() - 0.5) * 0.012,
    });
  }

  _emitConfetti(px, py) {
    const r = this.random;
    const x = px + (r() - 0.5) * 30;
    const y = py + (r() - 0.5) * 10;
    this._spawn(x, y, {
      vx: (r() - 0.5) * 2.2,
      vy: -1.8 - r() * 1.5,
      ttl: 900 + r() * 600,
      text: this._pick(CONFETTI_GLYPHS),
      size: 9 + r() * 9,
      color: this._pick(CONFETTI_COLORS),
      spin: (r() - 0.5) * 0.05,
      reaction: true,
    });
  }

  _emitHeart(px, py) {
    const r = this.random;
    const x = px + (r() - 0.5) * 16;
    this._spawn(x, py - 1, {
      vx: (r() - 0.5) * 0.5,
      vy: -0.6 - r() * 0.45,
      ttl: 1700 + r() * 600,
      text: '\u2665',
      size: 10 + r() * 7,
      color: r() < 0.5 ? '#ff5277' : '#ff86a8',
      spin: (r() - 0.5) * 0.012,
    });
  }

  _emitNotif(px, py) {
    this._spawn(px + 14, py - 8, {
      vx: 0.1,
      vy: -0.7,
      ttl: 800,
      text: '!',
      size: 18,
      color: '#ff5277',
      spin: 0,
      reaction: true,
    });
  }
}
