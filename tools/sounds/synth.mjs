// Synthesises the game's sounds as 16-bit WAV files into the folder given as the first
// argument; tools/build-assets encodes them to mp3 with sox.
//   node tools/sounds/synth.mjs OUT_DIR
// Everything is computed from fixed numbers (and a fixed-seed generator for noise), so the
// output is the same on every run.
import fs from 'node:fs';
import path from 'node:path';

const RATE = 44100;
const TAU = 2 * Math.PI;

// Small deterministic generator (mulberry32) for noise.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const buffer = (seconds) => new Float64Array(Math.ceil(seconds * RATE));

// Attack then exponential decay with time constant `tau`, and a short release to zero at `len`.
function env(t, attack, tau, len) {
  if (t < 0 || t >= len) return 0;
  const a = t < attack ? t / attack : Math.exp(-(t - attack) / tau);
  const tail = Math.min(1, (len - t) / 0.01);
  return a * tail;
}

// A tone with a few harmonics: `partials` is a list of [frequency ratio, amplitude].
function tone(out, start, freq, len, { amp = 0.3, attack = 0.005, tau = 0.2, partials = [[1, 1]], vibrato = 0 } = {}) {
  const s0 = Math.floor(start * RATE);
  const n = Math.floor(len * RATE);
  const phases = partials.map(() => 0);
  for (let i = 0; i < n && s0 + i < out.length; i++) {
    const t = i / RATE;
    const f = freq * (1 + vibrato * Math.sin(TAU * 5.5 * t) * Math.min(1, t / 0.15));
    let v = 0;
    partials.forEach(([ratio, a], k) => {
      phases[k] += (TAU * f * ratio) / RATE;
      v += a * Math.sin(phases[k]);
    });
    out[s0 + i] += amp * env(t, attack, tau, len) * v;
  }
}

// Noise through a resonant band-pass whose centre moves from f0 to f1; `shape` gives the
// loudness over the normalised time 0..1.
function sweptNoise(out, start, len, f0, f1, q, amp, shape, seed) {
  const rand = rng(seed);
  const s0 = Math.floor(start * RATE);
  const n = Math.floor(len * RATE);
  let y1 = 0, y2 = 0;
  for (let i = 0; i < n && s0 + i < out.length; i++) {
    const u = i / n;
    const fc = f0 * Math.pow(f1 / f0, u);
    const w = (TAU * fc) / RATE;
    const r = Math.exp(-w / (2 * q));
    const x = rand() * 2 - 1;
    const y = (1 - r) * x + 2 * r * Math.cos(w) * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    out[s0 + i] += amp * shape(u) * y * 4;
  }
}

const bell = (u) => Math.sin(Math.PI * Math.min(1, Math.max(0, u)));

function normalise(out, peak) {
  let m = 0;
  for (const v of out) m = Math.max(m, Math.abs(v));
  if (m > 0) for (let i = 0; i < out.length; i++) out[i] *= peak / m;
  return out;
}

function writeWav(file, data, channels = 1) {
  const frames = data.length / channels;
  const buf = Buffer.alloc(44 + data.length * 2);
  buf.write('RIFF', 0);
  buf.writeUInt32LE(36 + data.length * 2, 4);
  buf.write('WAVEfmt ', 8);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(channels, 22);
  buf.writeUInt32LE(RATE, 24);
  buf.writeUInt32LE(RATE * channels * 2, 28);
  buf.writeUInt16LE(channels * 2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write('data', 36);
  buf.writeUInt32LE(frames * channels * 2, 40);
  for (let i = 0; i < data.length; i++) {
    buf.writeInt16LE(Math.max(-32767, Math.min(32767, Math.round(data[i] * 32767))), 44 + i * 2);
  }
  fs.writeFileSync(file, buf);
}

const note = (semitonesFromA4) => 440 * Math.pow(2, semitonesFromA4 / 12);
const N = { C4: -9, D4: -7, E4: -5, F4: -4, G4: -2, A4: 0, B4: 2, C5: 3, D5: 5, E5: 7, F5: 8, G5: 10, A5: 12, C6: 15, E6: 19, G6: 22, C7: 27 };
const hz = (name) => note(N[name]);

const sounds = {
  // a soft rising pop
  popup() {
    const out = buffer(0.16);
    const rand = rng(1);
    let ph = 0;
    for (let i = 0; i < out.length; i++) {
      const t = i / RATE;
      const f = 380 + 520 * (1 - Math.exp(-t / 0.03));
      ph += (TAU * f) / RATE;
      out[i] = env(t, 0.004, 0.035, 0.16) * (Math.sin(ph) + 0.15 * Math.sin(2 * ph)) +
        0.05 * env(t, 0.001, 0.004, 0.02) * (rand() * 2 - 1);
    }
    return normalise(out, 0.7);
  },
  // a short, dry click
  click() {
    const out = buffer(0.05);
    tone(out, 0, 1750, 0.05, { amp: 0.6, attack: 0.001, tau: 0.007, partials: [[1, 1], [2.1, 0.3]] });
    sweptNoise(out, 0, 0.015, 4000, 3000, 2, 0.4, (u) => 1 - u, 2);
    return normalise(out, 0.6);
  },
  // a quick pen stroke with a light tonal tick at its start
  connect() {
    const out = buffer(0.2);
    sweptNoise(out, 0, 0.18, 1600, 3400, 3, 0.5, (u) => Math.min(1, u / 0.15) * Math.pow(1 - u, 1.5), 3);
    tone(out, 0, 880, 0.12, { amp: 0.25, attack: 0.002, tau: 0.03, partials: [[1, 1], [2, 0.2]] });
    return normalise(out, 0.6);
  },
  // a bright three-note chime
  connect_reward() {
    const out = buffer(1.0);
    ['E6', 'G6', 'C7'].forEach((n, i) => {
      tone(out, i * 0.065, hz(n), 0.9 - i * 0.065, { amp: 0.3, attack: 0.002, tau: 0.22, partials: [[1, 1], [2.76, 0.18], [5.4, 0.06]] });
    });
    return normalise(out, 0.7);
  },
  // an airy whoosh as the board comes in
  board_load() {
    const out = buffer(0.6);
    sweptNoise(out, 0, 0.6, 350, 2600, 1.6, 0.5, (u) => Math.pow(bell(u), 1.5), 4);
    sweptNoise(out, 0, 0.6, 700, 5200, 2.5, 0.2, (u) => Math.pow(bell(u * 1.1), 2), 5);
    return normalise(out, 0.55);
  },
  // a short rising fanfare ending on a held chord
  win() {
    const out = buffer(1.6);
    const brass = [[1, 1], [2, 0.35], [3, 0.2], [4, 0.08]];
    [['C5', 0], ['E5', 0.11], ['G5', 0.22]].forEach(([n, t]) =>
      tone(out, t, hz(n), 0.16, { amp: 0.25, attack: 0.008, tau: 0.12, partials: brass }));
    ['C5', 'E5', 'G5', 'C6'].forEach((n) =>
      tone(out, 0.34, hz(n), 1.25, { amp: 0.16, attack: 0.015, tau: 0.5, partials: brass, vibrato: 0.004 }));
    tone(out, 0.34, hz('C6') * 2, 0.8, { amp: 0.05, attack: 0.002, tau: 0.25, partials: [[1, 1], [2.76, 0.2]] });
    return normalise(out, 0.7);
  },
  // a gentle descending phrase
  lose() {
    const out = buffer(1.7);
    const soft = [[1, 1], [2, 0.12], [3, 0.1]];
    [['G4', 0], ['E4', 0.24], ['D4', 0.48]].forEach(([n, t]) =>
      tone(out, t, hz(n), 0.32, { amp: 0.3, attack: 0.02, tau: 0.22, partials: soft }));
    tone(out, 0.72, hz('C4'), 0.95, { amp: 0.3, attack: 0.02, tau: 0.4, partials: soft, vibrato: 0.003 });
    tone(out, 0.72, hz('G4') / 2, 0.95, { amp: 0.1, attack: 0.03, tau: 0.4, partials: soft });
    return normalise(out, 0.6);
  },
  // a wood-block tick
  timer_tick() {
    const out = buffer(0.07);
    tone(out, 0, 1050, 0.07, { amp: 0.6, attack: 0.001, tau: 0.012, partials: [[1, 1], [2.32, 0.35], [4.1, 0.1]] });
    return normalise(out, 0.65);
  },
};

// The background track: 26 bars at 96 beats a minute (65 s), C - Am - F - G three times and a
// closing C that dies away, soft pads, a bass, a marimba-like arpeggio and a small melody.
// It starts from its first note and ends in silence, so the few milliseconds of silence that
// mp3 framing adds where the loop joins fall inside silence and cannot be heard.
function background() {
  const bpm = 96, beat = 60 / bpm, bar = 4 * beat;
  const chords = [
    ['C4', 'E4', 'G4'], ['A4', 'C5', 'E5'], ['F4', 'A4', 'C5'], ['G4', 'B4', 'D5'],
  ].map((c) => c.map(hz));
  const roots = ['C4', 'A4', 'F4', 'G4'].map((n) => hz(n) / 4);
  const bars = 26;
  const length = bars * bar;
  const L = buffer(length), R = buffer(length);
  const both = (fn) => { fn(L, 0); fn(R, 1); };
  const rand = rng(7);
  const pad = [[1, 1], [2, 0.12], [3, 0.05]];
  const mallet = [[1, 1], [4, 0.12], [9.9, 0.03]];
  const scale = ['C5', 'D5', 'E5', 'G5', 'A5'].map(hz);

  for (let b = 0; b < bars - 2; b++) {
    const ci = Math.floor(b / 2) % 4;
    const t0 = b * bar;
    const chord = chords[ci];
    // pad: one long soft chord every two bars, a little detuned between the ears
    if (b % 2 === 0) {
      chord.forEach((f) => both((out, ch) => tone(out, t0, f * (ch ? 1.002 : 0.998), 2 * bar + 0.3,
        { amp: 0.05, attack: 0.9, tau: 6, partials: pad })));
    }
    // bass on beats 1 and 3
    for (const k of [0, 2]) {
      both((out) => tone(out, t0 + k * beat, roots[ci], beat * 1.8, { amp: 0.14, attack: 0.02, tau: 0.6, partials: [[1, 1], [2, 0.25]] }));
    }
    // arpeggio in eighths, panned gently from side to side
    const arp = [chord[0], chord[1], chord[2], chord[1] * 2, chord[2], chord[1], chord[0] * 2, chord[2]];
    arp.forEach((f, k) => {
      const pan = 0.5 + 0.3 * Math.sin((b * 8 + k) * 0.7);
      tone(L, t0 + k * beat / 2, f, 0.6, { amp: 0.07 * (1 - pan) * 2, attack: 0.003, tau: 0.25, partials: mallet });
      tone(R, t0 + k * beat / 2, f, 0.6, { amp: 0.07 * pan * 2, attack: 0.003, tau: 0.25, partials: mallet });
    });
    // melody: a few pentatonic notes per bar, resting in every fourth bar
    if (b % 4 !== 3 && b >= 2) {
      for (let k = 0; k < 4; k++) {
        if (rand() < 0.35) continue;
        const f = scale[Math.floor(rand() * scale.length)];
        both((out) => tone(out, t0 + k * beat, f, beat * 1.4, { amp: 0.06, attack: 0.01, tau: 0.35, partials: [[1, 1], [2, 0.2], [3, 0.05]] }));
      }
    }
  }
  // closing: a C chord that rings out and dies before the end
  const tEnd = (bars - 2) * bar;
  [...chords[0], hz('C5')].forEach((f) => both((out, ch) => tone(out, tEnd, f * (ch ? 1.002 : 0.998), 2 * bar - 0.05,
    { amp: 0.06, attack: 0.3, tau: 1.1, partials: pad })));
  both((out) => tone(out, tEnd, roots[0], 2 * bar - 0.05, { amp: 0.14, attack: 0.02, tau: 0.8, partials: [[1, 1], [2, 0.25]] }));
  tone(L, tEnd, hz('C5'), 3, { amp: 0.08, attack: 0.003, tau: 0.6, partials: mallet });
  tone(R, tEnd, hz('C5'), 3, { amp: 0.08, attack: 0.003, tau: 0.6, partials: mallet });

  // the last 1.5 s fade to exact silence
  const fadeStart = length - 1.5;
  for (let i = 0; i < L.length; i++) {
    const t = i / RATE;
    if (t > fadeStart) {
      const g = Math.max(0, Math.cos(((t - fadeStart) / 1.5) * Math.PI / 2));
      L[i] *= g;
      R[i] *= g;
    }
  }
  let m = 0;
  for (let i = 0; i < L.length; i++) m = Math.max(m, Math.abs(L[i]), Math.abs(R[i]));
  const inter = new Float64Array(L.length * 2);
  for (let i = 0; i < L.length; i++) {
    inter[2 * i] = (L[i] * 0.7) / m;
    inter[2 * i + 1] = (R[i] * 0.7) / m;
  }
  return inter;
}

const outDir = process.argv[2];
if (!outDir) {
  console.error('usage: node tools/sounds/synth.mjs OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });
for (const [name, make] of Object.entries(sounds)) writeWav(path.join(outDir, `${name}.wav`), make());
writeWav(path.join(outDir, 'bg.wav'), background(), 2);
