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

// Copies every frame's pixels (straight alpha, RGBA) into a new texture.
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
