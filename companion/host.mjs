// The phone companion's host. The app starts it as `node host.mjs` in this
// folder and speaks to it by JSON lines: on standard input "state" and
// "halt" for the phone; on standard output "open" (the dashboard to show
// on this computer) and the phone's "prompt", "approve", "decline" and
// "stop". Every value is a string.
//
// The dashboard listens on 127.0.0.1 only. The phone's page and socket
// listen on this computer's network address (TOVI_COMPANION_LISTEN, else
// the first IPv4 address that is not loopback) for as long as the host
// runs, that is while a session is open. A phone pairs once, with the
// one-time secret the dashboard carries in its "desk." fragment and shows
// as a QR code: its first message must carry it. One phone at a time;
// Host and Origin must name the listener; messages are capped and
// rate-limited, and only the four kinds above are passed on.
import { createServer } from 'node:http';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { networkInterfaces } from 'node:os';
import { createInterface } from 'node:readline';
import { WebSocketServer } from 'ws';

const maxMessage = 8 * 1024;
const maxPrompt = 2000;
const maxID = 64;
const helloWithin = 10_000;
const maxWaiting = 4;
// A token bucket per phone: this many messages at once, refilled this many a second.
const burst = 20;
const refill = 5;

const say = (message) => process.stdout.write(JSON.stringify(message) + '\n');
const secret = randomBytes(16).toString('base64url');

function listenAddress() {
  const given = process.env.TOVI_COMPANION_LISTEN;
  if (given) return given;
  for (const list of Object.values(networkInterfaces()))
    for (const address of list ?? []) if (address.family === 'IPv4' && !address.internal) return address.address;
  return null;
}

// Whether a text has at most `limit` user-perceived characters.
function withinGraphemes(text, limit) {
  if (typeof Intl === 'object' && Intl.Segmenter) {
    let count = 0;
    for (const _ of new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text))
      if (++count > limit) return false;
    return true;
  }
  return [...text].length <= limit;
}

function sameSecret(given) {
  if (typeof given !== 'string') return false;
  const a = Buffer.from(given);
  const b = Buffer.from(secret);
  return a.length === b.length && timingSafeEqual(a, b);
}

// What of a phone's message goes to the app; nothing for anything else.
function forwarded(message) {
  if (!message || typeof message !== 'object' || Array.isArray(message)) return null;
  const keys = Object.keys(message);
  const strings = keys.every((key) => typeof message[key] === 'string');
  if (!strings) return null;
  const only = (...allowed) => keys.every((key) => allowed.includes(key));
  switch (message.type) {
    case 'prompt':
      if (!only('type', 'text') || typeof message.text !== 'string') return null;
      if (!withinGraphemes(message.text, maxPrompt)) return null;
      return { type: 'prompt', text: message.text };
    case 'approve':
    case 'decline':
      if (!only('type', 'id') || typeof message.id !== 'string' || message.id.length > maxID) return null;
      return { type: message.type, id: message.id };
    case 'stop':
      return only('type') ? { type: 'stop' } : null;
    default:
      return null;
  }
}

const escapeHTML = (text) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

const page = (title, body, script, connect = "'self'") => `<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src data:; connect-src ${connect}">
<meta name="referrer" content="no-referrer">
<title>${escapeHTML(title)}</title>
<style>body{font-family:sans-serif;max-width:36em;margin:1em auto;padding:0 1em}pre{white-space:pre-wrap}button{font-size:1.1em;margin:.2em}</style>
</head><body>${body}<script src="${script}"></script></body></html>`;

function headers(extra = {}) {
  return { 'Cache-Control': 'no-store', 'X-Content-Type-Options': 'nosniff', 'Referrer-Policy': 'no-referrer', ...extra };
}

function answer(response, status, type, body) {
  response.writeHead(status, headers({ 'Content-Type': type }));
  response.end(body);
}

const here = new URL('.', import.meta.url);
const qrLibrary = (() => {
  try {
    return readFileSync(new URL('node_modules/qrcode-generator/qrcode.js', here));
  } catch {
    return null;
  }
})();

const dashboardScript = `(() => {
  const secret = location.hash.startsWith('#desk.') ? location.hash.slice(6) : '';
  const phone = document.body.dataset.phone;
  const where = document.getElementById('where');
  if (!phone) { where.textContent = 'This computer has no network address a phone can reach.'; return; }
  const link = phone + '#' + secret;
  where.textContent = link;
  if (typeof qrcode === 'function') {
    const qr = qrcode(0, 'M');
    qr.addData(link);
    qr.make();
    const img = document.createElement('img');
    img.alt = 'QR code of the phone page';
    img.src = qr.createDataURL(6, 4);
    document.getElementById('code').appendChild(img);
  }
  history.replaceState(null, '', location.pathname);
})();`;

const phoneScript = `(() => {
  const secret = location.hash.slice(1);
  history.replaceState(null, '', location.pathname);
  const status = document.getElementById('status');
  const text = document.getElementById('text');
  const card = document.getElementById('card');
  let cardID = '';
  const socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
  const send = (message) => socket.readyState === WebSocket.OPEN && socket.send(JSON.stringify(message));
  socket.onopen = () => socket.send(JSON.stringify({ type: 'hello', secret }));
  socket.onclose = () => { status.textContent = 'Disconnected. Open a new session on the computer to pair again.'; card.hidden = true; };
  socket.onmessage = (event) => {
    let message;
    try { message = JSON.parse(event.data); } catch { return; }
    if (message.type === 'state') {
      status.textContent = message.status || '';
      text.textContent = message.text || '';
      cardID = message.id || '';
      card.hidden = !cardID;
    } else if (message.type === 'halt') {
      status.textContent = 'Stopped.';
    }
  };
  document.getElementById('approve').onclick = () => cardID && send({ type: 'approve', id: cardID });
  document.getElementById('decline').onclick = () => cardID && send({ type: 'decline', id: cardID });
  document.getElementById('stop').onclick = () => send({ type: 'stop' });
  document.getElementById('ask').onsubmit = (event) => {
    event.preventDefault();
    const field = document.getElementById('prompt');
    if (field.value.trim()) send({ type: 'prompt', text: field.value });
    field.value = '';
  };
})();`;

// The dashboard, on the loopback address only.
const phoneAddress = listenAddress();
let phonePort = 0;
const dashboard = createServer((request, response) => {
  if (request.headers.host !== `127.0.0.1:${dashboard.address().port}`) return answer(response, 421, 'text/plain', 'Misdirected');
  if (request.method !== 'GET') return answer(response, 405, 'text/plain', 'Not allowed');
  const path = request.url.split('?')[0];
  if (path === '/tovi' || path === '/tovi/') {
    const phone = phoneAddress ? `http://${phoneAddress}:${phonePort}/` : '';
    const body = `<h1>Vudo &amp; Ravod</h1><p>Scan this with the phone, or open the address below on it.</p>
<div id="code"></div><p id="where"></p>`;
    const html = page('Vudo & Ravod', body, '/tovi/dashboard.js').replace('<body>', `<body data-phone="${escapeHTML(phone)}">`);
    return answer(response, 200, 'text/html; charset=utf-8', html);
  }
  if (path === '/tovi/dashboard.js') {
    const library = qrLibrary ? qrLibrary.toString('utf8') + '\n' : '';
    return answer(response, 200, 'text/javascript; charset=utf-8', library + dashboardScript);
  }
  answer(response, 404, 'text/plain', 'Not found');
});

// The phone's page and socket.
let phone = null;
let paired = false;
const waiting = new Set();
const phoneOrigin = () => `http://${phoneAddress}:${phonePort}`;
const phoneServer = createServer((request, response) => {
  if (request.headers.host !== `${phoneAddress}:${phonePort}`) return answer(response, 421, 'text/plain', 'Misdirected');
  if (request.method !== 'GET') return answer(response, 405, 'text/plain', 'Not allowed');
  const path = request.url.split('?')[0];
  if (path === '/') {
    const body = `<p id="status"></p><pre id="text"></pre>
<div id="card" hidden><button id="approve">Approve</button><button id="decline">Decline</button></div>
<form id="ask"><input id="prompt" maxlength="${maxPrompt * 4}" autocomplete="off"><button>Send</button></form>
<button id="stop">Stop</button>`;
    return answer(response, 200, 'text/html; charset=utf-8', page('Lanternfly', body, '/phone.js', `'self' ws://${phoneAddress}:${phonePort}`));
  }
  if (path === '/phone.js') return answer(response, 200, 'text/javascript; charset=utf-8', phoneScript);
  answer(response, 404, 'text/plain', 'Not found');
});

const sockets = new WebSocketServer({ noServer: true, maxPayload: maxMessage });
let lastState = null;

function refuse(socket, status, reason) {
  socket.end(`HTTP/1.1 ${status} ${reason}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
}

phoneServer.on('upgrade', (request, socket, head) => {
  const path = request.url.split('?')[0];
  if (path !== '/ws') return refuse(socket, 404, 'Not Found');
  if (request.headers.host !== `${phoneAddress}:${phonePort}` || request.headers.origin !== phoneOrigin())
    return refuse(socket, 403, 'Forbidden');
  if (paired || waiting.size >= maxWaiting) return refuse(socket, 409, 'Conflict');
  sockets.handleUpgrade(request, socket, head, (ws) => greet(ws));
});

function greet(ws) {
  waiting.add(ws);
  const timer = setTimeout(() => ws.close(4001, 'No pairing'), helloWithin);
  ws.once('close', () => {
    clearTimeout(timer);
    waiting.delete(ws);
  });
  ws.once('message', (data, binary) => {
    clearTimeout(timer);
    let hello = null;
    try {
      hello = binary ? null : JSON.parse(data.toString('utf8'));
    } catch {}
    if (paired || !hello || hello.type !== 'hello' || !sameSecret(hello.secret)) return ws.close(4001, 'Refused');
    paired = true;
    waiting.delete(ws);
    for (const other of waiting) other.close(4009, 'Another phone paired');
    waiting.clear();
    pair(ws);
  });
}

function pair(ws) {
  phone = ws;
  let tokens = burst;
  let filledAt = Date.now();
  ws.send(JSON.stringify({ type: 'paired' }));
  if (lastState) ws.send(JSON.stringify(lastState));
  ws.on('message', (data, binary) => {
    const now = Date.now();
    tokens = Math.min(burst, tokens + ((now - filledAt) / 1000) * refill);
    filledAt = now;
    if (tokens < 1) return;
    tokens -= 1;
    if (binary) return;
    let message;
    try {
      message = JSON.parse(data.toString('utf8'));
    } catch {
      return;
    }
    const out = forwarded(message);
    if (out) say(out);
  });
  ws.on('close', () => {
    if (phone === ws) phone = null;
  });
}

function toPhone(message) {
  if (phone && phone.readyState === phone.OPEN) phone.send(JSON.stringify(message));
}

createInterface({ input: process.stdin, crlfDelay: Infinity })
  .on('line', (line) => {
    let message;
    try {
      message = JSON.parse(line);
    } catch {
      return;
    }
    if (!message || typeof message !== 'object') return;
    if (message.type === 'state') {
      lastState = {
        type: 'state',
        status: String(message.status ?? ''),
        text: String(message.text ?? ''),
        id: String(message.id ?? ''),
      };
      toPhone(lastState);
    } else if (message.type === 'halt') {
      toPhone({ type: 'halt' });
    }
  })
  .on('close', () => quit());

function quit() {
  for (const ws of [...waiting, ...(phone ? [phone] : [])]) ws.terminate();
  process.exit(0);
}
process.on('SIGTERM', quit);
process.on('SIGINT', quit);

dashboard.listen(0, '127.0.0.1', () => {
  const open = () =>
    say({ type: 'open', url: `http://127.0.0.1:${dashboard.address().port}/tovi#desk.${secret}` });
  if (!phoneAddress) return open();
  phoneServer.listen(0, phoneAddress, () => {
    phonePort = phoneServer.address().port;
    open();
  });
});
