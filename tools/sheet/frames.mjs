// Every frame of the sheet "pListFiles/game-assets-1": its name as the game asks for it, its
// size in design units and where its picture comes from.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as S from './shapes.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = path.join(here, '..', 'node_modules');

// An icon of the Material Design Icons set (24 x 24 view box), white, `size` units square.
function mdi(name, size) {
  const text = fs.readFileSync(path.join(modules, '@mdi/svg/svg', `${name}.svg`), 'utf8');
  const d = text.match(/ d="([^"]+)"/)[1];
  return S.svg(size, size, `<g transform="scale(${size / 24})"><path d="${d}" fill="#ffffff"/></g>`);
}

// An icon placed by hand inside a frame: the 24-unit view box scaled by `k`, moved by (tx, ty).
function mdiPlaced(name, w, h, k, tx, ty, dropTail = '') {
  const text = fs.readFileSync(path.join(modules, '@mdi/svg/svg', `${name}.svg`), 'utf8');
  let d = text.match(/ d="([^"]+)"/)[1];
  if (dropTail && d.endsWith(dropTail)) d = d.slice(0, -dropTail.length);
  return S.svg(w, h, `<g transform="translate(${tx} ${ty}) scale(${k})"><path d="${d}" fill="#ffffff"/></g>`);
}

// A Twemoji picture (36 x 36 view box) in full colour, `art` units square, centred in a clear
// frame `size` units square.
function twemoji(code, size, art) {
  const text = fs.readFileSync(path.join(modules, '@twemoji/svg', `${code}.svg`), 'utf8');
  const view = 36 * size / art, margin = (view - 36) / 2;
  if (!text.includes('viewBox="0 0 36 36"')) throw new Error(`${code}: not a 36 x 36 picture`);
  return text.replace('viewBox="0 0 36 36"', `viewBox="${-margin} ${-margin} ${view} ${view}"`)
    .replace('<svg ', `<svg width="${size}" height="${size}" `);
}

// The avatar pictures, in catalogue order: frame name, the animal's name, Twemoji code point.
export const avatars = [
  ['dog', 'Dog', '1f436'], ['cat', 'Cat', '1f431'], ['mouse', 'Mouse', '1f42d'],
  ['hamster', 'Hamster', '1f439'], ['rabbit', 'Rabbit', '1f430'], ['fox', 'Fox', '1f98a'],
  ['bear', 'Bear', '1f43b'], ['panda', 'Panda', '1f43c'], ['koala', 'Koala', '1f428'],
  ['tiger', 'Tiger', '1f42f'], ['lion', 'Lion', '1f981'], ['cow', 'Cow', '1f42e'],
  ['pig', 'Pig', '1f437'], ['frog', 'Frog', '1f438'], ['monkey', 'Monkey', '1f435'],
  ['chicken', 'Chicken', '1f414'], ['penguin', 'Penguin', '1f427'], ['owl', 'Owl', '1f989'],
  ['wolf', 'Wolf', '1f43a'], ['boar', 'Boar', '1f417'], ['horse', 'Horse', '1f434'],
  ['unicorn', 'Unicorn', '1f984'], ['dragon', 'Dragon', '1f432'], ['raccoon', 'Raccoon', '1f99d'],
  ['zebra', 'Zebra', '1f993'], ['giraffe', 'Giraffe', '1f992'], ['chick', 'Chick', '1f425'],
  ['octopus', 'Octopus', '1f419'], ['hedgehog', 'Hedgehog', '1f994'], ['turtle', 'Turtle', '1f422'],
].map(([id, name, code]) => ({ frame: `avatar_${id}.png`, name, code }));

// An avatar frame is 80 units square with its picture 54 units across in the middle: the
// screens draw it at scale 1.3 in the ring of "round_big.png" (inner radius 53), and even the
// pictures that fill their corners (horse, zebra, unicorn) stay 3 units inside that ring.
const AVATAR_SIZE = 80, AVATAR_ART = 54;

export function frames() {
  const list = [
    // board
    ['hexa.png', S.hexa()],
    ['dot.png', S.disc(24, 26)],
    ['dot_line.png', S.dotLine()],
    ['connecting_line.png', S.connectingLine()],
    ['into.png', S.into()],
    // panels and discs
    ['square.png', S.square()],
    ['round_rect_1.png', S.roundRect(120, 38)],
    ['round_rect_2.png', S.buttonFace()],
    ['round_rect_3.png', S.buttonPressed()],
    ['round_small.png', S.ring(32, 3, 34)],
    ['round_big.png', S.ring(120, 7, 122)],
    ['ellipse.png', S.disc(110, 112)],
    ['stats_ring.png', S.ring(140, 12, 142)],
    ['slider_track.png', S.sliderTrack()],
    ['list_divider.png', S.listDivider()],
    // match screen
    ['bot_0.png', S.bot(0)],
    ['bot_1.png', S.bot(1)],
    ['bot_2.png', S.bot(2)],
    ['emoji_face.png', mdi('emoticon-happy', 96)],
    ['down_arrow.png', S.downArrow()],
      // the fingertip of the hand is at (65, 36) of its 130 x 190 frame, like the halo's rings:
    // drawn at scale 0.5 from 18 above its target, the fingertip lands on the target; the
    // icon's separate cuff is left out
    ['hand.png', mdiPlaced('hand-pointing-up', 130, 190, 7.5, -32.5, 21, 'M5,19H13V22H5V19Z')],
    ['hand_halo.png', S.handHalo()],
    // icons
    ['back.png', mdi('arrow-left', 60)],
    ['menu.png', mdi('menu', 60)],
    ['undo.png', mdi('undo-variant', 60)],
    ['hint.png', mdi('lightbulb', 60)],
    ['close.png', mdi('close-thick', 52)],
    ['play.png', mdi('play', 60)],
    ['battle.png', mdi('sword-cross', 60)],
    ['pvp.png', S.pvpBadge()],
    ['trophy.png', mdi('trophy', 60)],
    ['rate_app.png', mdi('star', 48)],
    ['help.png', mdi('help-circle', 48)],
    ['more_apps.png', mdi('apps', 48)],
    ['invite.png', mdi('share-variant', 48)],
    ['light_on.png', mdi('lightbulb-on', 48)],
    ['light_off.png', mdi('lightbulb-outline', 48)],
    ['right_arrow.png', mdi('chevron-right', 48)],
    ['lock.png', mdi('lock', 52)],
    ['message.png', mdi('message-text', 48)],
    ['info.png', mdi('information', 48)],
    ['quit.png', mdi('exit-run', 72)],
    ['time_out.png', mdi('timer-sand', 72)],
    ['alert.png', mdi('alert', 72)],
  ];
  for (const a of avatars) list.push([a.frame, twemoji(a.code, AVATAR_SIZE, AVATAR_ART)]);
  return list.map(([name, svg]) => ({ name, svg }));
}

export const images = () => [
  ['pngFiles/logo.png', S.logo()],
  ['pngFiles/logo_small.png', S.logoSmall()],
];
