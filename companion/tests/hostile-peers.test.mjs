// The companion host against peers that break the rules: malformed frames
// on raw sockets, overlong prompts, sockets that never say hello, requests
// with two Host fields. Each runs a host of its own on 127.0.0.1 and checks
// that it goes on and that a real phone still pairs.
//   node --test companion/tests/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { connect as connectTCP } from 'node:net';
import { randomBytes } from 'node:crypto';
import vm from 'node:vm';
import WebSocket from 'ws';
import { Host, client, guard, nextMessage, pairedPhone, within } from './harness.mjs';

// What a real phone's prompt does once a hostile peer is done.
async function aPhoneStillPairsAndIsHeard(host) {
  const phone = await pairedPhone(host);
  const from = host.lines.length;
  phone.send(JSON.stringify({ type: 'prompt', text: 'still here' }));
  await host.waitFor((m) => m.type === 'prompt' && m.text === 'still here', 'the prompt', from);
  return phone;
}

// One WebSocket frame as a client would send it, with the mask and the bits
// the case asks for.
function frame(opcode, payload, { fin = true, rsv = 0, masked = true } = {}) {
  const body = Buffer.from(payload);
  const head = [((fin ? 0x80 : 0) | (rsv << 4) | opcode) & 0xff];
  const maskBit = masked ? 0x80 : 0;
  if (body.length < 126) head.push(maskBit | body.length);
  else if (body.length < 65536) head.push(maskBit | 126, body.length >> 8, body.length & 0xff);
  else {
    head.push(maskBit | 127, 0, 0, 0, 0);
    const n = body.length;
    head.push((n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff);
  }
  if (!masked) return Buffer.concat([Buffer.from(head), body]);
  const mask = randomBytes(4);
  const out = Buffer.from(body);
  for (let i = 0; i < out.length; i++) out[i] ^= mask[i % 4];
  return Buffer.concat([Buffer.from(head), mask, out]);
}

// A raw socket upgraded to the phone's WebSocket, with what it read after.
async function rawSocket(url) {
  const socket = connectTCP({ host: url.hostname, port: Number(url.port) });
  socket.on('error', () => {});
  await within(once(socket, 'connect'), 'the connection');
  const key = randomBytes(16).toString('base64');
  socket.write(
    `GET /ws HTTP/1.1\r\nHost: ${url.host}\r\nOrigin: ${url.origin}\r\nUpgrade: websocket\r\n` +
      `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`,
  );
  let read = Buffer.alloc(0);
  socket.on('data', (chunk) => (read = Buffer.concat([read, chunk])));
  socket.ended = once(socket, 'close');
  await within(
    new Promise((resolve) => {
      const look = () => read.includes('\r\n\r\n') && resolve();
      socket.on('data', look);
      look();
    }),
    'the upgrade',
  );
  assert.match(read.toString('latin1'), /^HTTP\/1\.1 101 /);
  read = read.subarray(read.indexOf('\r\n\r\n') + 4);
  // The close code of the host's close frame, when one came.
  socket.closeCode = () => (read.length >= 4 && (read[0] & 0x0f) === 0x8 ? read.readUInt16BE(2) : null);
  return socket;
}

const closeWith = (code) => {
  const b = Buffer.alloc(2);
  b.writeUInt16BE(code);
  return b;
};

// Frames the WebSocket library refuses, each with the close code it says why with.
const badFrames = [
  { name: 'text that is not UTF-8', bytes: () => frame(0x1, Buffer.from([0xc3, 0x28])), code: 1007 },
  { name: 'a message over the cap', bytes: () => frame(0x1, Buffer.alloc(70 * 1024, 0x61)), code: 1009 },
  { name: 'an unmasked frame', bytes: () => frame(0x1, 'hi', { masked: false }), code: 1002 },
  { name: 'a reserved opcode', bytes: () => frame(0x3, 'hi'), code: 1002 },
  { name: 'a reserved bit', bytes: () => frame(0x1, 'hi', { rsv: 0b100 }), code: 1002 },
  { name: 'close code 1005', bytes: () => frame(0x8, closeWith(1005)), code: 1002 },
  { name: 'a fragmented control frame', bytes: () => frame(0x9, 'x', { fin: false }), code: 1002 },
];

test('a malformed frame before the hello closes that socket only', async (t) => {
  const host = await Host.start(t);
  const url = await host.phoneURL();
  for (const bad of badFrames) {
    const socket = await rawSocket(url);
    socket.write(bad.bytes());
    await within(socket.ended, `the host to close the socket for ${bad.name}`);
    assert.equal(socket.closeCode(), bad.code, bad.name);
    await host.answers();
  }
  await host.until(() => host.errors.split('\n').filter((l) => l.startsWith('companion: closed a socket')).length >= badFrames.length, 'a log line for each');
  assert.ok(!host.errors.includes(host.secret), 'the log never carries the secret');
  await aPhoneStillPairsAndIsHeard(host);
});

test('a malformed frame from the paired phone closes it and the host goes on', async (t) => {
  for (const bad of badFrames) {
    await t.test(bad.name, async (t) => {
      const host = await Host.start(t);
      const phone = await pairedPhone(host);
      phone._socket.write(bad.bytes());
      assert.equal(await within(phone.closed, 'the phone to be closed'), bad.code);
      await host.answers();
      host.write({ type: 'state', status: 'Working', text: 'after', id: '' });
      host.write({ type: 'halt' });
      await host.answers();
    });
  }
});

test('a prompt is limited in characters and bytes, and one over is answered', async (t) => {
  const host = await Host.start(t);
  const phone = await pairedPhone(host);
  const family = '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}\u200D\u{1F466}'; // one character of 25 bytes
  const cases = [
    { name: '2800 letters of three bytes', text: '\u0915'.repeat(2800), passes: false },
    { name: '2000 letters of four bytes', text: '\u{1F600}'.repeat(2000), passes: true },
    { name: '2001 letters', text: 'a'.repeat(2001), passes: false },
    { name: '321 characters of 25 bytes', text: family.repeat(321), passes: false },
    { name: '320 characters of 25 bytes', text: family.repeat(320), passes: true },
    { name: 'control characters JSON writes six bytes each', text: '\u0001'.repeat(2000), passes: true },
    { name: 'quotes JSON writes two bytes each', text: '"'.repeat(2000), passes: true },
  ];
  for (const c of cases) {
    const from = host.lines.length;
    phone.got.length = 0;
    phone.send(JSON.stringify({ type: 'prompt', text: c.text }));
    phone.send(JSON.stringify({ type: 'prompt', text: 'marker' }));
    await host.waitFor((m) => m.text === 'marker', 'the marker', from);
    const passed = host.lines.slice(from).some((m) => m.type === 'prompt' && m.text === c.text);
    assert.equal(passed, c.passes, c.name);
    if (!c.passes) {
      const refused = await nextMessage(phone, (m) => m.type === 'refused', `the answer to ${c.name}`);
      assert.equal(refused.text, 'That request is too long for Lanternfly. Shorten it and send it again.');
    }
  }
  assert.equal(phone.readyState, WebSocket.OPEN, 'the phone stays paired');
});

// The phone's own page, run with just enough of a browser around it.
async function phonePage(host) {
  const url = await host.phoneURL();
  const html = await (await fetch(url)).text();
  const script = await (await fetch(new URL('/phone.js', url))).text();
  const elements = {};
  const classes = () => {
    const set = new Set();
    return { toggle: (name, on) => (on ? set.add(name) : set.delete(name)), contains: (name) => set.has(name) };
  };
  const element = (id) => (elements[id] ??= { id, textContent: '', value: '', hidden: false, classList: classes() });
  const sent = [];
  class FakeSocket {
    static OPEN = 1;
    readyState = 1;
    constructor() {
      FakeSocket.last = this;
    }
    send(text) {
      sent.push(JSON.parse(text));
    }
  }
  const context = {
    location: { hash: '#secret', protocol: 'http:', host: url.host, pathname: '/' },
    history: { replaceState() {} },
    document: { getElementById: element, body: { classList: classes() } },
    window: { sessionStorage: { getItem: () => null, setItem() {} } },
    performance: { now: () => 0 },
    setTimeout: () => 0,
    clearTimeout() {},
    WebSocket: FakeSocket,
    TextEncoder,
    Intl,
    JSON,
  };
  vm.runInNewContext(script, context);
  const socket = FakeSocket.last;
  socket.onmessage({ data: JSON.stringify({ type: 'paired' }) });
  sent.length = 0;
  const submit = (text) => {
    element('prompt').value = text;
    element('ask').onsubmit({ preventDefault() {} });
  };
  return { html, sent, element, submit, socket };
}

// Opens `count` sockets from `localAddress` that never say hello.
async function idleSockets(t, url, count, localAddress) {
  const idle = [];
  for (let i = 0; i < count; i++) {
    const ws = client(url, { localAddress });
    idle.push(ws);
    await within(ws.opened, 'an idle socket to open');
  }
  t.after(() => idle.forEach((ws) => ws.terminate()));
  return idle;
}

test('sockets that never say hello cannot keep a phone out', async (t) => {
  await t.test('from the phone\'s own address', async (t) => {
    const host = await Host.start(t);
    const idle = await idleSockets(t, await host.phoneURL(), 20, '127.0.0.1');
    await aPhoneStillPairsAndIsHeard(host);
    await Promise.all(idle.map((ws) => within(ws.closed, 'the idle sockets to be let go')));
  });
  await t.test('from another address, before and after the phone opens', async (t) => {
    const host = await Host.start(t);
    const url = await host.phoneURL();
    const before = await idleSockets(t, url, 20, '127.0.0.2');
    const phone = client(url, { localAddress: '127.0.0.1' });
    await within(phone.opened, 'the phone to open');
    const after = await idleSockets(t, url, 20, '127.0.0.2');
    phone.send(JSON.stringify({ type: 'hello', secret: host.secret }));
    await nextMessage(phone, (m) => m.type === 'paired', 'pairing');
    const codes = await Promise.all([...before, ...after].map((ws) => within(ws.closed, 'the idle sockets to go')));
    // Cut for a newer one, let go at the hello deadline, or told another phone paired.
    assert.ok(codes.every((code) => [1006, 4001, 4009].includes(code)), `closed with ${[...new Set(codes)]}`);
  });
});

test('a socket that says nothing is let go after a short time', async (t) => {
  const host = await Host.start(t);
  const ws = client(await host.phoneURL());
  await within(ws.opened, 'the socket to open');
  assert.equal(await within(ws.closed, 'the socket to be let go', 10_000), 4001);
  await aPhoneStillPairsAndIsHeard(host);
});

// A raw request and the status line that answered it.
async function rawRequest(port, lines) {
  const socket = connectTCP({ host: '127.0.0.1', port });
  socket.on('error', () => {});
  await within(once(socket, 'connect'), 'the connection');
  socket.write(lines.join('\r\n') + '\r\n\r\n');
  let read = '';
  socket.on('data', (chunk) => (read += chunk.toString('latin1')));
  await within(once(socket, 'close'), 'the answer');
  return Number(/^HTTP\/1\.1 (\d+)/.exec(read)?.[1]);
}

test('a request with two Host fields is refused with 400', async (t) => {
  const host = await Host.start(t);
  const phone = await host.phoneURL();
  const dashboard = host.dashboard;
  const upgrade = [
    `Origin: ${phone.origin}`,
    'Upgrade: websocket',
    'Connection: Upgrade',
    `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}`,
    'Sec-WebSocket-Version: 13',
  ];
  const cases = [
    { name: 'the dashboard', port: Number(dashboard.port), path: '/tovi', own: dashboard.host, extra: [] },
    { name: 'the phone page', port: Number(phone.port), path: '/', own: phone.host, extra: [] },
    { name: 'the phone socket', port: Number(phone.port), path: '/ws', own: phone.host, extra: upgrade },
  ];
  for (const c of cases) {
    const ask = (hosts) =>
      rawRequest(c.port, [`GET ${c.path} HTTP/1.1`, ...hosts.map((h) => `Host: ${h}`), ...c.extra, 'Connection: close']);
    for (const hosts of [
      [c.own, 'evil.example'],
      [c.own, c.own],
      ['evil.example', c.own],
    ])
      assert.equal(await ask(hosts), 400, `${c.name} with Host ${hosts.join(' and ')}`);
    if (c.extra.length === 0) assert.equal(await ask([c.own]), 200, `${c.name} with its own Host once`);
  }
  await aPhoneStillPairsAndIsHeard(host);
});
