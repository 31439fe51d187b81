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
// Host (once) and Origin must name the listener; messages are capped and
// rate-limited, and only the four kinds above are passed on. A socket that
// breaks the protocol is closed and logged on standard error; the host
// goes on.
import { createServer } from 'node:http';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { networkInterfaces } from 'node:os';
import { createInterface } from 'node:readline';
import { WebSocketServer } from 'ws';

const appName = 'Lanternfly';
// A prompt: at most this many characters and this many bytes of UTF-8. The
// page checks both before it sends; the host answers a longer one.
const maxPrompt = 2000;
const maxPromptBytes = 8000;
// Holds the longest prompt however JSON escapes it (six bytes a byte at
// most), so a prompt over the limit is answered, never cut off.
const maxMessage = 64 * 1024;
const maxID = 64;
// Sockets that have not said hello: each has this long, and when they are
// too many the oldest of the address with the most goes, so they cannot
// keep a phone out.
const helloWithin = 3000;
const maxWaiting = 8;
// A token bucket per phone: this many messages at once, refilled this many a second.
const burst = 20;
const refill = 5;

const say = (message) => process.stdout.write(JSON.stringify(message) + '\n');
const log = (text) => process.stderr.write(`companion: ${text}\n`);
const tooLong = `That request is too long for ${appName}. Shorten it and send it again.`;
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

const withinPrompt = (text) => Buffer.byteLength(text, 'utf8') <= maxPromptBytes && withinGraphemes(text, maxPrompt);

// What becomes of a phone's message: { pass } goes to the app, { answer }
// back to the phone; nothing for anything else.
function forwarded(message) {
  if (!message || typeof message !== 'object' || Array.isArray(message)) return null;
  const keys = Object.keys(message);
  const strings = keys.every((key) => typeof message[key] === 'string');
  if (!strings) return null;
  const only = (...allowed) => keys.every((key) => allowed.includes(key));
  switch (message.type) {
    case 'prompt':
      if (!only('type', 'text') || typeof message.text !== 'string') return null;
      if (!withinPrompt(message.text)) return { answer: { type: 'refused', text: tooLong } };
      return { pass: { type: 'prompt', text: message.text } };
    case 'approve':
    case 'decline':
      if (!only('type', 'id') || typeof message.id !== 'string' || message.id.length > maxID) return null;
      return { pass: { type: message.type, id: message.id } };
    case 'stop':
      return only('type') ? { pass: { type: 'stop' } } : null;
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

// How many Host fields a request carries: HTTP/1.1 wants exactly one.
function hostFields(request) {
  let count = 0;
  for (let i = 0; i < request.rawHeaders.length; i += 2) if (request.rawHeaders[i].toLowerCase() === 'host') count++;
  return count;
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
  const notice = document.getElementById('notice');
  let cardID = '';
  // The host's own limit on a prompt, in characters and in bytes of UTF-8.
  const characters = (t) => typeof Intl === 'object' && Intl.Segmenter
    ? [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(t)].length : [...t].length;
  const fits = (t) => new TextEncoder().encode(t).length <= ${maxPromptBytes} && characters(t) <= ${maxPrompt};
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
    } else if (message.type === 'refused') {
      notice.textContent = message.text || '';
    }
  };
  document.getElementById('approve').onclick = () => cardID && send({ type: 'approve', id: cardID });
  document.getElementById('decline').onclick = () => cardID && send({ type: 'decline', id: cardID });
  document.getElementById('stop').onclick = () => send({ type: 'stop' });
  document.getElementById('ask').onsubmit = (event) => {
    event.preventDefault();
    const field = document.getElementById('prompt');
    if (!field.value.trim()) return;
    if (!fits(field.value)) { notice.textContent = ${JSON.stringify(tooLong)}; return; }
    notice.textContent = '';
    send({ type: 'prompt', text: field.value });
    field.value = '';
  };
})();`;

// The dashboard, on the loopback address only.
const phoneAddress = listenAddress();
let phonePort = 0;
const dashboard = createServer((request, response) => {
  if (hostFields(request) !== 1) return answer(response, 400, 'text/plain', 'Bad request');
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
const waiting = new Map(); // socket → the address it came from, oldest first
const phoneOrigin = () => `http://${phoneAddress}:${phonePort}`;
const phoneServer = createServer((request, response) => {
  if (hostFields(request) !== 1) return answer(response, 400, 'text/plain', 'Bad request');
  if (request.headers.host !== `${phoneAddress}:${phonePort}`) return answer(response, 421, 'text/plain', 'Misdirected');
  if (request.method !== 'GET') return answer(response, 405, 'text/plain', 'Not allowed');
  const path = request.url.split('?')[0];
  if (path === '/') {
    const body = `<p id="status"></p><pre id="text"></pre>
<div id="card" hidden><button id="approve">Approve</button><button id="decline">Decline</button></div>
<form id="ask"><input id="prompt" maxlength="${maxPromptBytes}" autocomplete="off"><button>Send</button></form>
<p id="notice"></p>
<button id="stop">Stop</button>`;
    return answer(response, 200, 'text/html; charset=utf-8', page(appName, body, '/phone.js', `'self' ws://${phoneAddress}:${phonePort}`));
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
  // A peer that resets the connection while it is refused must not end the host.
  socket.on('error', () => socket.destroy());
  const path = request.url.split('?')[0];
  if (hostFields(request) !== 1) return refuse(socket, 400, 'Bad Request');
  if (path !== '/ws') return refuse(socket, 404, 'Not Found');
  if (request.headers.host !== `${phoneAddress}:${phonePort}` || request.headers.origin !== phoneOrigin())
    return refuse(socket, 403, 'Forbidden');
  if (paired) return refuse(socket, 409, 'Conflict');
  const from = socket.remoteAddress ?? '';
  sockets.handleUpgrade(request, socket, head, (ws) => greet(ws, from));
});

// A socket that broke the protocol: the library closes it with the code
// that says why; it holds no waiting place meanwhile, and the host goes on.
function watch(ws, from) {
  ws.on('error', (error) => {
    waiting.delete(ws);
    log(`closed a socket from ${from}: ${error.message}`);
  });
}

// The oldest waiting socket of the address that holds the most.
function crowded() {
  const byAddress = new Map();
  for (const [ws, from] of waiting) {
    const held = byAddress.get(from) ?? { count: 0, oldest: ws };
    held.count++;
    byAddress.set(from, held);
  }
  let pick = null;
  for (const held of byAddress.values()) if (!pick || held.count > pick.count) pick = held;
  return pick?.oldest ?? null;
}

function greet(ws, from) {
  watch(ws, from);
  waiting.set(ws, from);
  while (waiting.size > maxWaiting) {
    const out = crowded();
    waiting.delete(out);
    out.terminate();
  }
  const timer = setTimeout(() => {
    waiting.delete(ws);
    ws.close(4001, 'No pairing');
  }, helloWithin);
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
    if (paired || !waiting.has(ws) || !hello || hello.type !== 'hello' || !sameSecret(hello.secret)) {
      waiting.delete(ws);
      return ws.close(4001, 'Refused');
    }
    paired = true;
    waiting.delete(ws);
    for (const other of waiting.keys()) other.close(4009, 'Another phone paired');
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
    if (out?.pass) say(out.pass);
    else if (out?.answer) ws.send(JSON.stringify(out.answer));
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
  for (const ws of [...waiting.keys(), ...(phone ? [phone] : [])]) ws.terminate();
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
