// The phone companion's host. The app starts it as `node host.mjs` in this
// folder and speaks to it by JSON lines: on standard input "state" and
// "halt" and "idle" (the phone's stop found nothing running) for the
// phone; on standard output "open" (the dashboard to show on this
// computer), the phone's "prompt", "approve", "decline" and "stop", and
// "left" once the paired phone's connection has gone. Every value is a
// string.
//
// The dashboard listens on 127.0.0.1 only. The phone's page and socket
// listen on this computer's network address (TOVI_COMPANION_LISTEN, else
// the first IPv4 address that is not loopback) for as long as the host
// runs, that is while a session is open. A phone pairs once, with the
// one-time secret the dashboard carries in its "desk." fragment and shows
// as a QR code: its first message must carry it. One phone at a time;
// Host (once) and Origin must name the listener; messages are capped and
// rate-limited, and only the four kinds above are passed on. A card takes
// an approve only once it has been on the phone for its reading time: the
// phone says "shown" when it has drawn the card, and the host counts from
// when that reached it (never earlier than it sent the card, whatever the
// page says), then tells the phone "armed". An approve sooner, or of a
// card the phone was not sent, is refused: a second tap must not answer a
// card nobody has read. A socket that breaks the protocol is closed and
// logged on standard error; the host goes on.
import { createServer } from 'node:http';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';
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
// Close codes the page tells apart: the session ended on the computer, a
// wrong secret, and a session that already has its phone.
const closeEnded = 4000;
const closeWrongSecret = 4003;
const closePaired = 4009;
// The host's clock (ms) and its timers; the tests' manual clock
// (tests/manual-clock.mjs, loaded before the host) stands in for both.
const hostClock = globalThis.companionClock ?? {
  now: () => performance.now(),
  after: (ms, work) => {
    const timer = setTimeout(work, ms);
    return () => clearTimeout(timer);
  },
};
const clock = () => hostClock.now();

const say = (message) => process.stdout.write(JSON.stringify(message) + '\n');
const log = (text) => process.stderr.write(`companion: ${text}\n`);
const tooLong = `That request is too long for ${appName}. Shorten it and send it again.`;
const cardFirst = 'Answer the card first. Your request stays here; send it once the card is gone.';
const tooSoon = 'Nothing was approved: the tap came before the card could be read. Read it, then tap again.';
const cardGone = 'That card is no longer open, so nothing was approved.';
const freshCard = 'New card: read it first.';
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

// How long a card must have been on the phone before it takes an answer
// (ms): a second for up to two lines of a phone's width, half a second for
// each line more, at most five seconds. The page runs this same function.
function readingTime(text) {
  const lineWidth = 40;
  const least = 1000;
  const perLine = 500;
  const most = 5000;
  let lines = 0;
  for (const line of String(text).split('\n')) lines += Math.max(1, Math.ceil([...line].length / lineWidth));
  return Math.min(most, least + perLine * Math.max(0, lines - 2));
}

const withinPrompt = (text) => Buffer.byteLength(text, 'utf8') <= maxPromptBytes && withinGraphemes(text, maxPrompt);

// What becomes of a phone's message: { pass } goes to the app, { answer }
// back to the phone, { shown } is the phone's word that it drew a card;
// nothing for anything else.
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
    case 'shown':
      if (!only('type', 'id') || typeof message.id !== 'string' || message.id.length > maxID) return null;
      return { shown: message.id };
    case 'stop':
      return only('type') ? { pass: { type: 'stop' } } : null;
    default:
      return null;
  }
}

const escapeHTML = (text) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

const baseStyle = 'body{font-family:sans-serif;max-width:36em;margin:1em auto;padding:0 1em}';
const page = (title, body, script, connect = "'self'", style = baseStyle) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src data:; connect-src ${connect}">
<meta name="referrer" content="no-referrer">
<title>${escapeHTML(title)}</title>
<style>${style}</style>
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

// The phone's page: the status and the card in a part of their own that
// scrolls, the controls in a bar below it (beside it on a short landscape
// screen) that never moves and never covers a line. Approve and Decline
// keep their place (hidden, not removed) while no card is open, so a tap
// meant for one card lands on nothing when it is gone; every target is at
// least 48 px; every text is at least 4.5:1 on its ground in both looks.
// The card is in a live region, so a screen reader reads it when it comes.
const phoneBody = `<div id="view"><header>
<p id="link"><span id="dot" aria-hidden="true"></span><span id="connection">Connecting\u2026</span></p>
<p id="status" role="status" aria-live="polite" aria-atomic="true"></p>
</header>
<main>
<div id="cards" aria-live="assertive" aria-atomic="true">
<section id="card" hidden aria-labelledby="question"><p id="fresh" hidden>${freshCard}</p><h2 id="question"></h2><p id="reason"></p></section>
</div>
<p id="text"></p>
<p id="notice" role="alert"></p>
</main></div>
<footer>
<div id="answers" class="off"><button id="decline" type="button" disabled>Decline</button><button id="approve" type="button" disabled>Approve</button></div>
<form id="ask"><label for="prompt">Ask ${appName}</label>
<div class="row"><input id="prompt" maxlength="${maxPromptBytes}" autocomplete="off" enterkeyhint="send" disabled><button id="send" disabled>Send</button></div></form>
<button id="stop" type="button" disabled>Stop</button>
</footer>`;
const phoneStyle = `:root{color-scheme:light dark;--page:#fff;--ink:#1f1f1f;--line:#767676;--note:#8f3d00;--field:#fff;
--quiet:#efefef;--off:#e2e2e2;--off-ink:#454545;--new:#0b57d0;--new-ground:#e8f0fe;--go:#1a7f37;--halt:#b42318}
@media (prefers-color-scheme:dark){:root{--page:#121212;--ink:#f2f2f2;--line:#8f8f8f;--note:#ffb46b;--field:#1e1e1e;
--quiet:#2a2a2a;--off:#2a2a2a;--off-ink:#b3b3b3;--new:#8ab4f8;--new-ground:#17263d}}
*{box-sizing:border-box}
html{height:100%}
body{margin:0;height:100%;height:100dvh;display:flex;flex-direction:column;background:var(--page);color:var(--ink);
font:17px/1.45 system-ui,sans-serif;overflow-wrap:anywhere}
#view{flex:1 1 0;min-height:40%;overflow-y:auto;padding:12px 16px}
header p{margin:0}
#link{font-size:.9em;display:flex;align-items:center;gap:8px}
#dot{width:12px;height:12px;border-radius:50%;background:var(--line);flex:none}
body.on #dot{background:var(--go)}
#status{font-weight:600;margin:.4em 0}
#card{margin:.4em 0;padding:8px 12px;border:3px solid var(--line);border-radius:12px}
#card.fresh{border-color:var(--new);background:var(--new-ground)}
#fresh{margin:0;font-weight:700;color:var(--new)}
#fresh[hidden]{display:block;visibility:hidden}
#question{font-size:1.15em;margin:.2em 0}
#reason,#text{white-space:pre-line;margin:.4em 0}
#notice{color:var(--note);margin:.4em 0}
footer{flex:0 1 auto;min-height:0;overflow-y:auto;display:grid;grid-template-columns:minmax(0,1fr);gap:12px;
padding:12px 16px calc(12px + env(safe-area-inset-bottom));border-top:1px solid var(--line)}
button,input{font:inherit;min-height:48px;border-radius:10px;color:var(--ink)}
button{min-width:48px;padding:0 12px;border:2px solid var(--line);background:var(--quiet)}
#answers{display:flex;justify-content:space-between;gap:24px}
#answers.off{visibility:hidden}
#answers button{flex:0 1 40%;min-width:0}
#approve{background:var(--go);color:#fff;border-color:var(--go)}
#stop{background:var(--halt);color:#fff;border-color:var(--halt)}
#ask label{display:block;font-size:.9em;margin-bottom:4px}
.row{display:flex;gap:8px}
#prompt{flex:1 1 auto;width:100%;min-width:0;padding:0 12px;border:2px solid var(--line);background:var(--field)}
#send{flex:none}
button:disabled,#approve:disabled,#stop:disabled,input:disabled{background:var(--off);color:var(--off-ink);border:2px dashed var(--line)}
@media (max-width:299px){#view{min-height:30%;padding:8px}footer{gap:8px;padding:8px 8px calc(8px + env(safe-area-inset-bottom))}
#answers{flex-direction:column}#answers button{flex:none}}
@media (orientation:landscape) and (max-height:500px){body{flex-direction:row}
#view{min-height:0;min-width:50%}
footer{flex:0 1 24em;min-width:0;align-content:end;border-top:0;border-left:1px solid var(--line)}}`;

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

// The phone's page script (phone.js), with the limits and sentences it
// shares with the host.
const phoneScript = (() => {
  const config = { maxPrompt, maxPromptBytes, closeEnded, closeWrongSecret, closePaired, tooLong, cardFirst };
  try {
    return (
      `const config = ${JSON.stringify(config)};\nconst readingTime = ${readingTime};\n` +
      readFileSync(new URL('phone.js', here), 'utf8')
    );
  } catch {
    return '';
  }
})();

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
    const html = page(appName, phoneBody, '/phone.js', `'self' ws://${phoneAddress}:${phonePort}`, phoneStyle);
    return answer(response, 200, 'text/html; charset=utf-8', html);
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
  const from = socket.remoteAddress ?? '';
  // A second page is let in only to be told, in a close code its page reads,
  // that the session already has its phone.
  if (paired) return sockets.handleUpgrade(request, socket, head, (ws) => ws.close(closePaired, 'Already paired'));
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
    if (paired || !waiting.has(ws) || !hello || hello.type !== 'hello') {
      waiting.delete(ws);
      return ws.close(paired ? closePaired : 4001, 'Refused');
    }
    if (!sameSecret(hello.secret)) {
      waiting.delete(ws);
      return ws.close(closeWrongSecret, 'Not this session');
    }
    paired = true;
    waiting.delete(ws);
    for (const other of waiting.keys()) other.close(closePaired, 'Another phone paired');
    waiting.clear();
    pair(ws);
  });
}

// The card the phone was last sent: its reading time, when the phone said
// it drew it (on `clock`, null until then) and the timer that arms it.
let shown = { id: '', guard: 0, seenAt: null, cancel: null };

// Why the host refuses what the phone sent, now; nothing when it goes on.
function refusedNow(pass) {
  if (pass.type === 'prompt' && shown.id) return { type: 'refused', about: 'prompt', text: cardFirst };
  if (pass.type !== 'approve') return null;
  if (pass.id !== shown.id) return { type: 'refused', about: 'approve', text: cardGone };
  if (shown.seenAt === null || clock() - shown.seenAt < shown.guard)
    return { type: 'refused', about: 'approve', text: tooSoon };
  return null;
}

function sendState(ws, state) {
  if (state.id !== shown.id) {
    shown.cancel?.();
    shown = { id: state.id, guard: readingTime(state.text), seenAt: null, cancel: null };
  }
  ws.send(JSON.stringify(state));
}

// The phone drew card `id`: counted from now, the first time only, and only
// for the card it was sent; once its reading time is over the phone hears
// that the card takes an answer.
function cardSeen(ws, id) {
  if (!id || id !== shown.id || shown.seenAt !== null) return;
  const card = shown;
  card.seenAt = clock();
  const arm = () => {
    if (shown !== card || phone !== ws) return;
    const left = card.guard - (clock() - card.seenAt);
    if (left > 0) card.cancel = hostClock.after(left, arm);
    else ws.send(JSON.stringify({ type: 'armed', id: card.id }));
  };
  arm();
}

function pair(ws) {
  phone = ws;
  let tokens = burst;
  let filledAt = clock();
  ws.send(JSON.stringify({ type: 'paired' }));
  if (lastState) sendState(ws, lastState);
  ws.on('message', (data, binary) => {
    const now = clock();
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
    if (out?.answer) return ws.send(JSON.stringify(out.answer));
    if (out?.shown !== undefined) return cardSeen(ws, out.shown);
    if (!out?.pass) return;
    const refusal = refusedNow(out.pass);
    if (refusal) ws.send(JSON.stringify(refusal));
    else say(out.pass);
  });
  ws.on('close', () => {
    if (phone !== ws) return;
    phone = null;
    if (!quitting) say({ type: 'left' });
  });
}

const phoneOpen = () => phone && phone.readyState === phone.OPEN;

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
      if (phoneOpen()) sendState(phone, lastState);
    } else if (message.type === 'halt' || message.type === 'idle') {
      if (phoneOpen()) phone.send(JSON.stringify({ type: message.type }));
    }
  })
  .on('close', () => quit());

// The phone is told the session ended, in its close code; the host exits
// once that is sent, or after a short while.
let quitting = false;
function quit() {
  if (quitting) return;
  quitting = true;
  for (const ws of waiting.keys()) ws.terminate();
  if (!phoneOpen()) process.exit(0);
  phone.once('close', () => process.exit(0));
  phone.close(closeEnded, 'Session ended');
  setTimeout(() => process.exit(0), 1000).unref();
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
