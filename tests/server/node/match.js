// Two players made with the ws package register with tessaly-server, get paired, toss, draw a
// few edges, and one quits. Usage: node match.js PORT APP_KEY. Prints "ok" and exits 0 when
// every step went as expected; otherwise prints what went wrong and exits 1.
'use strict';
const WebSocket = require('ws');

const [port, appKey] = process.argv.slice(2);
const url = `ws://127.0.0.1:${port}/`;
const deadline = setTimeout(() => fail('timed out'), 10000);

function fail(why) {
  console.log(`failed: ${why}`);
  process.exit(1);
}

// One player: a socket, an inbox of non-ping messages, and a way to wait for the next one.
function player(uId) {
  const cId = `tlw${uId}`;
  const ws = new WebSocket(url);
  const inbox = [];
  const waiters = [];
  ws.on('message', (data, isBinary) => {
    if (isBinary) return fail(`${uId} got a binary frame`);
    const m = JSON.parse(data.toString());
    if (m.res === 'ping') {
      ws.send(JSON.stringify({cId, z: 'pong'}));
      return;
    }
    if (waiters.length) waiters.shift()(m); else inbox.push(m);
  });
  ws.on('error', (e) => fail(`${uId}: ${e.message}`));
  const next = () => new Promise((resolve) => {
    if (inbox.length) resolve(inbox.shift()); else waiters.push(resolve);
  });
  const expect = async (res) => {
    const m = await next();
    if (m.res !== res) fail(`${uId} expected ${res}, got ${JSON.stringify(m)}`);
    return m;
  };
  const send = (obj) => ws.send(JSON.stringify(obj));
  const closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
  return {uId, cId, ws, next, expect, send, closed};
}

async function register(p) {
  await p.expect('connected');
  p.send({cId: p.cId, z: appKey, user: {fcm: 'fcm', uId: p.uId, name: `Node${p.uId}`,
    country: 'NL', wins: 0, losses: 0, avatar: 2, mp_ver: 2}});
  await p.expect('auth_success');
  p.send({cId: p.cId, appId: 'tilewright', z: 'quick_match', criteria: 1});
  await p.expect('game_created');
}

async function main() {
  const a = player('nodeA');
  await register(a);
  const b = player('nodeB');
  await register(b);
  const ga = await a.expect('game_connected');
  const gb = await b.expect('game_connected');
  if (ga.game.gameId !== gb.game.gameId) fail('the two players got different games');
  if (ga.game.p1.uId !== 'nodeA' || ga.game.p2.cId !== 'tlwnodeB') fail('wrong seats');

  const relay = async (from, to, p) => {
    from.send({cId: from.cId, z: 'm', to: to.cId, p});
    const m = await to.expect('nm');
    if (JSON.stringify(m.da) !== JSON.stringify(p)) fail(`relayed ${JSON.stringify(m.da)}`);
  };
  await relay(a, b, {a: 'toss', first_turn: 'nodeA', color: 3, gs: [3, 3]});
  // Five moves cannot complete a hexagon, so the turn alternates.
  const moves = [0, 10, 20, 30, 37];
  for (let i = 0; i < moves.length; ++i) {
    const [from, to] = i % 2 === 0 ? [a, b] : [b, a];
    await relay(from, to, {a: 'drawn', idx: moves[i]});
  }
  await relay(b, a, {a: 'opponent_quit'});
  b.ws.close(1000);
  await a.expect('opponent_left');
  a.ws.close(1000);
  await Promise.all([a.closed, b.closed]);
  clearTimeout(deadline);
  console.log('ok');
}

main().catch((e) => fail(e.stack || String(e)));
