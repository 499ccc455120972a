// Packs rasterised frames into one texture and writes its frame list.
import { PNG } from 'pngjs';

// Transparent pixels kept between frames and around the texture's border, so that linear
// filtering never pulls a neighbour's colour into a frame's edge.
export const PADDING = 2;

// Shelf packing: frames sorted tallest first fill rows left to right. Frames are never turned
// or trimmed, so each frame's size in the list is its picture's exact size. Returns the
// placements (input order kept) and the texture size.
export function pack(items, maxWidth = 2048) {
  const order = items.map((it, i) => i)
    .sort((a, b) => (items[b].h - items[a].h) || (items[b].w - items[a].w) ||
      (items[a].name < items[b].name ? -1 : 1));
  const placed = new Array(items.length);
  let x = PADDING, y = PADDING, rowH = 0, width = 0;
  for (const i of order) {
    const it = items[i];
    if (it.w + 2 * PADDING > maxWidth) throw new Error(`${it.name} is wider than the texture`);
    if (x + it.w + PADDING > maxWidth) {
      x = PADDING;
      y += rowH + PADDING;
      rowH = 0;
    }
    placed[i] = { name: it.name, x, y, w: it.w, h: it.h };
    x += it.w + PADDING;
    rowH = Math.max(rowH, it.h);
    width = Math.max(width, x);
  }
  return { placed, width, height: y + rowH + PADDING };
}

// Gives every fully transparent pixel the colour of the nearest visible ones, ring by ring
// outwards (each new pixel averages its already coloured neighbours, weighted by their
// opacity). Filtering mixes a frame's rim with the clear pixels beside it; were those black,
// a tinted frame would get a dark outline (a hexagon tinted the background colour would show
// its rim). Alpha is left as it is.
export function bleedEdgeColours(data, width, height) {
  const n = width * height;
  const known = new Uint8Array(n);
  let frontier = [];
  for (let i = 0; i < n; i++) if (data[i * 4 + 3] > 0) known[i] = 1;
  for (let i = 0; i < n; i++) {
    if (known[i]) continue;
    const x = i % width, y = (i - x) / width;
    if ((x > 0 && known[i - 1]) || (x + 1 < width && known[i + 1]) ||
        (y > 0 && known[i - width]) || (y + 1 < height && known[i + width])) frontier.push(i);
  }
  while (frontier.length) {
    const colours = frontier.map((i) => {
      const x = i % width, y = (i - x) / width;
      let r = 0, g = 0, b = 0, w = 0;
      for (let dy = -1; dy <= 1; dy++) {
        for (let dx = -1; dx <= 1; dx++) {
          const nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const j = ny * width + nx;
          if (!known[j]) continue;
          // Visible neighbours count by their opacity; already bled ones a little.
          const k = Math.max(data[j * 4 + 3], 1);
          r += data[j * 4] * k, g += data[j * 4 + 1] * k, b += data[j * 4 + 2] * k, w += k;
        }
      }
      return [Math.round(r / w), Math.round(g / w), Math.round(b / w)];
    });
    frontier.forEach((i, k) => {
      [data[i * 4], data[i * 4 + 1], data[i * 4 + 2]] = colours[k];
      known[i] = 1;
    });
    const next = [];
    for (const i of frontier) {
      const x = i % width, y = (i - x) / width;
      for (const j of [x > 0 ? i - 1 : -1, x + 1 < width ? i + 1 : -1, y > 0 ? i - width : -1,
        y + 1 < height ? i + width : -1]) {
        if (j >= 0 && !known[j]) {
          known[j] = 2;  // queued, not yet coloured
          next.push(j);
        }
      }
    }
    for (const j of next) known[j] = 0;
    frontier = next;
  }
}

// Copies every frame's pixels (straight alpha, RGBA) into a new texture and bleeds the frames'
// edge colours into the clear pixels around them.
export function compose(items, layout) {
  const out = new PNG({ width: layout.width, height: layout.height });
  out.data.fill(0);
  items.forEach((it, i) => {
    const p = layout.placed[i];
    for (let row = 0; row < it.h; row++) {
      const src = row * it.w * 4;
      const dst = ((p.y + row) * layout.width + p.x) * 4;
      it.rgba.copy(out.data, dst, src, src + it.w * 4);
    }
  });
  bleedEdgeColours(out.data, layout.width, layout.height);
  return PNG.sync.write(out, { colorType: 6 });
}

const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// The frame list: an XML property list with the texture's file name (beside the list) and,
// per frame name, its pixel rectangle in the texture (x, y of the top-left corner, y down).
export function frameList(textureName, placed) {
  const lines = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<plist version="1.0">',
    '<dict>',
    '  <key>texture</key>',
    `  <string>${esc(textureName)}</string>`,
    '  <key>frames</key>',
    '  <dict>',
  ];
  const sorted = [...placed].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  for (const p of sorted) {
    lines.push(`    <key>${esc(p.name)}</key>`);
    lines.push('    <dict>');
    for (const k of ['x', 'y', 'w', 'h']) lines.push(`      <key>${k}</key><integer>${p[k]}</integer>`);
    lines.push('    </dict>');
  }
  lines.push('  </dict>', '</dict>', '</plist>', '');
  return lines.join('\n');
}
