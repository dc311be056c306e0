// SPDX-License-Identifier: GPL-3.0-or-later
// A plain broadcast relay of the chat protocol on Node's `ws`, for the
// throughput benchmark to hold our server against: wss:// with the same
// certificate, every connection starts in "CW Room" and gets the counts,
// join_room moves it, a chat or cw naming a room moves its sender there and
// goes to every member of the room (the sender too) as it came; changes of
// the counts reach every client within 200 ms. Frames it cannot read are
// dropped.
//   node relay.js --port 0 --cert cert.pem --key key.pem
// Prints "listening on wss://127.0.0.1:PORT/" once it listens.
'use strict';
const fs = require('fs');
const https = require('https');
const { WebSocketServer } = require('ws');

const ROOMS = [
  'CW Room', 'DX Room \u2013 10 m', 'DX Room \u2013 15 m', 'DX Room \u2013 20 m',
  'DX Room \u2013 40 m', 'DX Room \u2013 80 m', 'Alpha Room', 'Bravo Room', 'Charlie Room',
  'Delta Room', 'Echo Room', 'Foxtrot Room', 'Hotel Room', 'India Room', 'Juliett Room',
  'Kilo Room', 'Whiskey Room', 'X-Ray Room', 'Yankee Room', 'One Room',
];
const index = new Map(ROOMS.map((name, i) => [name, i]));

function option(name, fallback) {
  const at = process.argv.indexOf('--' + name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

const members = ROOMS.map(() => new Set());
let countsTimer = null;

function roomsMessage() {
  const rooms = {};
  ROOMS.forEach((name, i) => { rooms[name] = members[i].size; });
  return JSON.stringify({ type: 'rooms', rooms, timing: true });
}

function countsChanged() {
  if (countsTimer) return;
  countsTimer = setTimeout(() => {
    countsTimer = null;
    const text = roomsMessage();
    for (const room of members) for (const ws of room) ws.send(text);
  }, 200);
}

function move(ws, room) {
  if (ws.room === room) return;
  members[ws.room].delete(ws);
  members[room].add(ws);
  ws.room = room;
  countsChanged();
}

const server = https.createServer({
  cert: fs.readFileSync(option('cert')),
  key: fs.readFileSync(option('key')),
  minVersion: 'TLSv1.3',
});
const wss = new WebSocketServer({ server, maxPayload: 64 * 1024 });

wss.on('connection', (ws) => {
  ws.room = 0;
  members[0].add(ws);
  ws.send(roomsMessage());
  countsChanged();
  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    let message;
    try { message = JSON.parse(data); } catch { return; }
    if (message === null || typeof message !== 'object') return;
    const room = index.get(message.room);
    if (room === undefined) return;
    if (message.type === 'join_room') { move(ws, room); return; }
    if (message.type !== 'chat' && message.type !== 'cw') return;
    move(ws, room);
    for (const member of members[room]) member.send(data, { binary: false });
  });
  ws.on('close', () => {
    members[ws.room].delete(ws);
    countsChanged();
  });
  ws.on('error', () => {});
});

server.listen(Number(option('port', '0')), option('host', '127.0.0.1'), () => {
  console.log(`listening on wss://127.0.0.1:${server.address().port}/`);
});
