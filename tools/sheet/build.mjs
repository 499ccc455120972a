// Builds the sprite sheet, its frame list, the logo images, the avatar catalogue and the
// desktop icon's SVG (the packaging rasterises it at each icon size with rsvg-convert).
//   node tools/sheet/build.mjs            (run by tools/build-assets)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Resvg } from '@resvg/resvg-js';
import { PNG } from 'pngjs';
import { frames, images, avatars } from './frames.mjs';
import { appIcon } from './shapes.mjs';
import { pack, compose, frameList, bleedEdgeColours } from './pack.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const assets = path.join(here, '..', '..', 'assets');

// Pixels per design unit: the game runs with a content scale factor of 2.
const SCALE = 2;

const fontFiles = ['Dosis-ExtraBold.ttf'].map((f) => path.join(assets, 'fonts', f));

function rasterise(name, svg) {
  const widthUnits = Number(svg.match(/<svg[^>]* width="([\d.]+)"/)[1]);
  const heightUnits = Number(svg.match(/<svg[^>]* height="([\d.]+)"/)[1]);
  const w = Math.round(widthUnits * SCALE), h = Math.round(heightUnits * SCALE);
  const r = new Resvg(svg, {
    fitTo: { mode: 'width', value: w },
    font: { fontFiles, loadSystemFonts: false, defaultFontFamily: 'Dosis' },
    shapeRendering: 2, // geometricPrecision: anti-aliased edges
  });
  const png = PNG.sync.read(r.render().asPng());
  if (png.width !== w || png.height !== h) {
    throw new Error(`${name}: rendered ${png.width}x${png.height}, expected ${w}x${h}`);
  }
  return { name, w, h, rgba: png.data };
}

const items = frames().map(({ name, svg }) => rasterise(name, svg));
const layout = pack(items);
fs.mkdirSync(path.join(assets, 'pListFiles'), { recursive: true });
fs.writeFileSync(path.join(assets, 'pListFiles', 'game-assets-1.png'), compose(items, layout));
fs.writeFileSync(path.join(assets, 'pListFiles', 'game-assets-1.plist'),
  frameList('game-assets-1.png', layout.placed));
console.log(`sheet: ${items.length} frames, ${layout.width}x${layout.height} pixels`);

for (const [file, svg] of images()) {
  const it = rasterise(file, svg);
  const out = new PNG({ width: it.w, height: it.h });
  it.rgba.copy(out.data);
  bleedEdgeColours(out.data, it.w, it.h);
  fs.mkdirSync(path.dirname(path.join(assets, file)), { recursive: true });
  fs.writeFileSync(path.join(assets, file), PNG.sync.write(out, { colorType: 6 }));
  console.log(`${file}: ${it.w}x${it.h} pixels`);
}

const catalogue = avatars.map((a) => ({ icon: a.frame, name: a.name }));
fs.mkdirSync(path.join(assets, 'levelFiles'), { recursive: true });
fs.writeFileSync(path.join(assets, 'levelFiles', 'avatars.json'),
  '[\n' + catalogue.map((c) => '  ' + JSON.stringify(c)).join(',\n') + '\n]\n');
console.log(`avatars: ${catalogue.length}`);

fs.writeFileSync(path.join(here, '..', '..', 'packaging', 'tessaly.svg'), appIcon() + '\n');
console.log('packaging/tessaly.svg');
