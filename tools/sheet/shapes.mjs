// The game's own shapes as SVG, drawn in design units (the packer rasterises them at 2 pixels
// per unit). Everything is flat white so the screens can tint it; only the PvP badge and the
// logos carry their own colours. Sizes follow the board: hexagon radius 90, side 90.

const W = '#ffffff';

export function svg(w, h, body, extraDefs = '') {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">` +
    (extraDefs ? `<defs>${extraDefs}</defs>` : '') + body + '</svg>';
}

const f = (n) => Number(n.toFixed(3));

// Points of a pointy-topped hexagon (corner k at 30 + 60k degrees, y down in SVG).
function hexPoints(cx, cy, r) {
  const pts = [];
  for (let k = 0; k < 6; k++) {
    const a = (Math.PI / 180) * (30 + 60 * k);
    pts.push(`${f(cx + r * Math.cos(a))},${f(cy - r * Math.sin(a))}`);
  }
  return pts.join(' ');
}

// A hexagon whose straight sides lie at circumradius `r` and whose corners are rounded by
// `round`: a smaller polygon stroked with round joins.
function roundedHex(cx, cy, r, round, fill = W) {
  const inner = r - round / Math.cos(Math.PI / 6);
  return `<polygon points="${hexPoints(cx, cy, inner)}" fill="${fill}" stroke="${fill}" ` +
    `stroke-width="${2 * round}" stroke-linejoin="round"/>`;
}

// "hexa.png": circumradius 84. A won hexagon (scale 0.9) stands 65.5 from its centre to its
// sides, clear of the drawn sides' inner edges (77.9 less half their 10-unit stroke) by 7.4;
// the award's overshoot to 1.0 just reaches them, and at 0.7 and 0.5 it sits well inside the
// ring of dots.
export const hexa = () => {
  const w = 148, h = 170;
  return svg(w, h, roundedHex(w / 2, h / 2, 84, 6));
};

export const disc = (d, canvas = d + 2) =>
  svg(canvas, canvas, `<circle cx="${canvas / 2}" cy="${canvas / 2}" r="${d / 2}" fill="${W}"/>`);

export const ring = (outer, stroke, canvas = outer + 2) =>
  svg(canvas, canvas, `<circle cx="${canvas / 2}" cy="${canvas / 2}" r="${(outer - stroke) / 2}" ` +
    `fill="none" stroke="${W}" stroke-width="${stroke}"/>`);

// Guide line between two corner dots: five small dots, clear of the corner dots themselves.
export const dotLine = () => {
  const w = 90, h = 8;
  let body = '';
  for (let i = 0; i < 5; i++) body += `<circle cx="${18 + 13.5 * i}" cy="4" r="2.5" fill="${W}"/>`;
  return svg(w, h, body);
};

// A drawn side: one side long (90), a 10-unit stroke, 15 units of transparent margin above and
// below so the line's own tap target is 40 units thick.
export const connectingLine = () =>
  svg(90, 40, `<rect x="0" y="15" width="90" height="10" rx="5" fill="${W}"/>`);

export const square = () => svg(24, 24, `<rect width="24" height="24" fill="${W}"/>`);

// Nine-slice panels: every rounded corner lies inside the outer 32% of each side, so any
// centre rectangle whose insets are between 0.32 and 0.5 of the image keeps the corners whole.
export const roundRect = (size, radius) =>
  svg(size, size, `<rect width="${size}" height="${size}" rx="${radius}" fill="${W}"/>`);

// Button face: the rounded face stands on the top 92 units, leaving an 8-unit transparent lip
// at the bottom through which the button's shadow (round_rect_3 behind it) shows.
export const buttonFace = () =>
  svg(100, 100, `<rect width="100" height="92" rx="24" fill="${W}"/>`);

// Pressed face and shadow: the same face lowered by 8 units, so a pressed button covers its
// shadow and seems to sink into it.
export const buttonPressed = () =>
  svg(100, 100, `<rect y="8" width="100" height="92" rx="24" fill="${W}"/>`);

export const sliderTrack = () => svg(80, 40, `<rect width="80" height="40" rx="20" fill="${W}"/>`);

export const listDivider = () => {
  const defs = '<linearGradient id="g" x1="0" x2="1" y1="0" y2="0">' +
    '<stop offset="0" stop-color="#fff" stop-opacity="0"/>' +
    '<stop offset="0.12" stop-color="#fff" stop-opacity="1"/>' +
    '<stop offset="0.88" stop-color="#fff" stop-opacity="1"/>' +
    '<stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>';
  return svg(660, 4, '<rect x="0" y="1" width="660" height="2" rx="1" fill="url(#g)"/>', defs);
};

// Turn arrow: a rounded triangle pointing down.
export const downArrow = () =>
  svg(44, 28, `<polygon points="6,5 38,5 22,23" fill="${W}" stroke="${W}" stroke-width="8" ` +
    'stroke-linejoin="round"/>');

// Blocked-hexagon mark: a bold rounded cross.
export const into = () => {
  const bar = `<rect x="8" y="33" width="64" height="14" rx="7" fill="${W}"/>`;
  return svg(80, 80, `<g transform="rotate(45 40 40)">${bar}</g><g transform="rotate(-45 40 40)">${bar}</g>`);
};

// Halo of the tutorial hand: drawn in the hand's own frame (130 x 190), two rings around the
// fingertip at (65, 36).
export const handHalo = () =>
  svg(130, 190, `<circle cx="65" cy="36" r="22" fill="none" stroke="${W}" stroke-width="5"/>` +
    `<circle cx="65" cy="36" r="32" fill="none" stroke="${W}" stroke-width="3" opacity="0.55"/>`);

// Robot faces, white with transparent features, standing on a narrow neck so they sit on the
// bottom of a round avatar disc (anchored at their bottom middle, 6 units above the disc's
// bottom). 0 friendly, 1 stern, 2 menacing.
export function bot(level) {
  const w = 88, h = 88;
  // mask: white keeps, black cuts the features out
  let cut = '';
  let extra = '';
  if (level === 0) {
    cut += '<circle cx="31" cy="44" r="8" fill="#000"/><circle cx="57" cy="44" r="8" fill="#000"/>';
    cut += '<path d="M32 58 Q44 68 56 58" fill="none" stroke="#000" stroke-width="5" stroke-linecap="round"/>';
    extra += `<rect x="41.5" y="6" width="5" height="14" rx="2.5" fill="${W}"/><circle cx="44" cy="7" r="5.5" fill="${W}"/>`;
    extra += `<rect x="4" y="34" width="8" height="20" rx="4" fill="${W}"/><rect x="76" y="34" width="8" height="20" rx="4" fill="${W}"/>`;
  } else if (level === 1) {
    cut += '<rect x="22" y="38" width="17" height="11" rx="3" fill="#000"/><rect x="49" y="38" width="17" height="11" rx="3" fill="#000"/>';
    cut += '<rect x="30" y="58" width="28" height="5" rx="2.5" fill="#000"/>';
    extra += `<rect x="28" y="8" width="5" height="13" rx="2.5" fill="${W}"/><circle cx="30.5" cy="8" r="4.5" fill="${W}"/>`;
    extra += `<rect x="55" y="8" width="5" height="13" rx="2.5" fill="${W}"/><circle cx="57.5" cy="8" r="4.5" fill="${W}"/>`;
    extra += `<rect x="4" y="34" width="8" height="20" rx="3" fill="${W}"/><rect x="76" y="34" width="8" height="20" rx="3" fill="${W}"/>`;
  } else {
    // slanted angry eyes and a jagged grin, horn-like antennae
    cut += '<polygon points="20,36 40,43 38,51 22,47" fill="#000" stroke="#000" stroke-width="2" stroke-linejoin="round"/>';
    cut += '<polygon points="68,36 48,43 50,51 66,47" fill="#000" stroke="#000" stroke-width="2" stroke-linejoin="round"/>';
    cut += '<polygon points="26,57 62,57 59,66 54,61 49,66 44,61 39,66 34,61 29,66" fill="#000" stroke="#000" stroke-width="1.5" stroke-linejoin="round"/>';
    extra += `<polygon points="18,24 10,4 30,20" fill="${W}" stroke="${W}" stroke-width="4" stroke-linejoin="round"/>`;
    extra += `<polygon points="70,24 78,4 58,20" fill="${W}" stroke="${W}" stroke-width="4" stroke-linejoin="round"/>`;
    extra += `<polygon points="2,32 12,36 12,56 2,50" fill="${W}" stroke="${W}" stroke-width="3" stroke-linejoin="round"/>`;
    extra += `<polygon points="86,32 76,36 76,56 86,50" fill="${W}" stroke="${W}" stroke-width="3" stroke-linejoin="round"/>`;
  }
  const headRx = [16, 10, 6][level];
  const defs = '<mask id="m" maskUnits="userSpaceOnUse" x="0" y="0" width="88" height="88">' +
    `<rect x="11" y="18" width="66" height="58" rx="${headRx}" fill="#fff"/>${cut}</mask>`;
  const body = `<rect x="11" y="18" width="66" height="58" rx="${headRx}" fill="${W}" mask="url(#m)"/>` +
    `<rect x="34" y="74" width="20" height="14" rx="3" fill="${W}"/>` + extra;
  return svg(w, h, body, defs);
}

// "pvp.png": a small coral badge, drawn untinted over the blue multiplayer button.
export const pvpBadge = () =>
  svg(84, 40, '<rect x="2" y="2" width="80" height="36" rx="18" fill="#ee5253" stroke="#ffffff" stroke-width="3"/>' +
    '<text x="42" y="29" text-anchor="middle" font-family="Dosis" font-weight="800" font-size="25" ' +
    'letter-spacing="1.5" fill="#ffffff">PVP</text>');

// Player colours of the game, used by the logos.
const RED = '#de645e', BLUE = '#2e85cc', GREEN = '#4fb74f', ORANGE = '#ffa800';

// "pngFiles/logo.png": the emblem, a small honeycomb whose cells are won by the four players.
export function logo() {
  const w = 300, h = 280;
  const r = 52, pitch = 2 * r * Math.cos(Math.PI / 6) + 8, row = 1.5 * r + 7;
  const cx = w / 2, cy = h / 2;
  const cells = [
    [cx - pitch / 2, cy - row, RED], [cx + pitch / 2, cy - row, BLUE],
    [cx - pitch, cy, GREEN], [cx, cy, '#ffffff'], [cx + pitch, cy, ORANGE],
    [cx - pitch / 2, cy + row, BLUE], [cx + pitch / 2, cy + row, RED],
  ];
  let body = '';
  for (const [x, y, c] of cells) body += roundedHex(x, y, r, 8, c);
  // the centre cell is still open: a ring of dots on its corners
  for (let k = 0; k < 6; k++) {
    const a = (Math.PI / 180) * (30 + 60 * k);
    body += `<circle cx="${f(cx + (r - 12) * Math.cos(a))}" cy="${f(cy - (r - 12) * Math.sin(a))}" r="6" fill="#3e606f"/>`;
  }
  return svg(w, h, body);
}

// "packaging/tessaly.svg": the desktop icon, the emblem on a rounded square of the dark theme's
// slate, so that it reads on light and dark panels alike.
export function appIcon() {
  const size = 512, inset = 24;
  const emblem = logo();
  const inner = emblem.slice(emblem.indexOf('>') + 1, emblem.lastIndexOf('</svg>'));
  const scale = 1.4, w = 300, h = 280;
  return svg(size, size,
    `<rect x="${inset}" y="${inset}" width="${size - 2 * inset}" height="${size - 2 * inset}" rx="96" fill="#2d4e66"/>` +
    `<g transform="translate(${f((size - w * scale) / 2)} ${f((size - h * scale) / 2)}) scale(${scale})">${inner}</g>`);
}

// "pngFiles/logo_small.png": the wordmark, its letters in the player colours.
export function logoSmall() {
  const w = 230, h = 64;
  const letters = ['T', 'E', 'S', 'S', 'A', 'L', 'Y'];
  const colours = [RED, BLUE, GREEN, ORANGE, RED, BLUE, GREEN];
  let body = '';
  letters.forEach((ch, i) => {
    body += `<text x="${18 + i * 32.3}" y="54" text-anchor="middle" font-family="Dosis" font-weight="800" ` +
      `font-size="58" fill="${colours[i]}">${ch}</text>`;
  });
  return svg(w, h, body);
}
