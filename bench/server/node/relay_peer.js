// A plain relay of the game's protocol on Node's ws package, for comparing tessaly-server with
// under bench_relay_load (see bench/README.md). It registers, pairs first come first served and
// relays in-game payloads with the checks that cost time per message: the envelope is parsed,
// the addressee must be the opponent, and a "drawn" must be the mover's and name an undrawn edge.
// It leaves out what the load never exercises (hexagon geometry, rematches, limits).
//   NODE_PATH=tests/server/node/node_modules node bench/server/node/relay_peer.js PORT [APP_KEY]
'use strict';
const WebSocket = require('ws');

const port = Number(process.argv[2] || 8080);
const appKey = process.argv[3] || '7e55a1c0ffee';
const server = new WebSocket.Server({host: '127.0.0.1', port, maxPayload: 4096});
let waiting = null;
let games = 0;

function send(ws, obj) {
  ws.send(JSON.stringify(obj));
}

function startMatch(a, b) {
  const game = {gameId: `g${++games}`, invited: 0, p1: a.player, p2: b.player};
  const room = {seats: [a, b], mover: -1, drawn: new Set(), edges: 0};
  a.room = room; a.seat = 0;
  b.room = room; b.seat = 1;
  send(a.ws, {res: 'game_connected', game});
  send(b.ws, {res: 'game_connected', game});
}

function relay(c, m) {
  const room = c.room;
  if (!room) return;
  const to = room.seats[1 - c.seat];
  if (m.to !== to.player.cId) return;
  const p = m.p;
  if (p && p.a === 'toss') {
    room.mover = p.first_turn === room.seats[0].player.uId ? 0 : 1;
    room.drawn.clear();
    room.edges = Array.isArray(p.gs) ? 2 * p.gs[0] * p.gs[1] + p.gs[0] + p.gs[1] : 0;
  } else if (p && p.a === 'drawn') {
    if (c.seat !== room.mover || !Number.isInteger(p.idx) || p.idx < 0 || p.idx >= room.edges ||
        room.drawn.has(p.idx)) {
      c.ws.close(1008, 'illegal move');
      return;
    }
    room.drawn.add(p.idx);
    room.mover = 1 - room.mover;
  }
  send(to.ws, {res: 'nm', da: p});
}

server.on('connection', (ws) => {
  const c = {ws, player: null, room: null, seat: -1};
  send(ws, {res: 'connected'});
  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    let m;
    try { m = JSON.parse(data.toString()); } catch (e) { return; }
    if (!c.player) {
      if (m.z !== appKey || !m.user || typeof m.cId !== 'string') {
        ws.close(1008, 'bad registration');
        return;
      }
      const u = m.user;
      c.player = {cId: m.cId, fcm: u.fcm || '', uId: u.uId, name: u.name, country: u.country,
        avatar: u.avatar | 0, wins: u.wins | 0, losses: u.losses | 0, mp_ver: u.mp_ver | 0};
      send(ws, {res: 'auth_success'});
    } else if (m.z === 'm') {
      relay(c, m);
    } else if (m.z === 'quick_match' && !c.room) {
      send(ws, {res: 'game_created'});
      if (waiting && waiting !== c) {
        const a = waiting;
        waiting = null;
        startMatch(a, c);
      } else {
        waiting = c;
      }
    }
  });
  ws.on('close', () => {
    if (waiting === c) waiting = null;
    const room = c.room;
    if (room) {
      const other = room.seats[1 - c.seat];
      if (other.room === room) send(other.ws, {res: 'opponent_left'});
      other.room = null;
    }
  });
});
