// The companion host as the app runs it, and phones that speak to it, for
// the host's tests. Every wait is bounded.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const folder = fileURLToPath(new URL('..', import.meta.url));
// Every wait is bounded by this much, far longer than any should take.
export const guard = 20_000;

export function within(promise, what, limit = guard) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`no ${what} within ${limit} ms`)), limit);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// One host as the app runs it, with what it printed on each stream.
export class Host {
  // With `manualClock` the host's clock stands still until setClock moves it.
  static async start(t, { manualClock = false } = {}) {
    const host = new Host(manualClock);
    t.after(() => host.stop());
    await host.waitFor((m) => m.type === 'open', 'the dashboard');
    return host;
  }

  constructor(manualClock) {
    const clock = manualClock ? ['--import', './tests/manual-clock.mjs'] : [];
    this.child = spawn(process.execPath, [...clock, 'host.mjs'], {
      cwd: folder,
      env: { PATH: process.env.PATH ?? '/usr/bin:/bin', TOVI_COMPANION_LISTEN: '127.0.0.1' },
      stdio: ['pipe', 'pipe', 'pipe', ...(manualClock ? ['ipc'] : [])],
    });
    this.lines = [];
    this.errors = '';
    this.exited = null;
    this.waiters = new Set();
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      this.lines.push(JSON.parse(line));
      this.wake();
    });
    this.child.stderr.on('data', (chunk) => {
      this.errors += chunk;
      this.wake();
    });
    this.child.on('exit', (code) => {
      this.exited = code;
      this.wake();
    });
  }

  wake() {
    for (const w of [...this.waiters]) w();
  }

  // Waits until `ready()` holds, re-testing after every line, log or exit.
  until(ready, what) {
    return within(
      new Promise((resolve) => {
        const test = () => {
          const value = ready();
          if (value) {
            this.waiters.delete(test);
            resolve(value);
          }
        };
        this.waiters.add(test);
        test();
      }),
      what,
    );
  }

  waitFor(match, what, from = 0) {
    return this.until(() => this.lines.slice(from).find(match), what);
  }

  get dashboard() {
    return new URL(this.lines.find((m) => m.type === 'open').url);
  }
  get secret() {
    return this.dashboard.hash.replace(/^#desk\./, '');
  }

  async phoneURL() {
    const page = await (await fetch(this.dashboard.origin + this.dashboard.pathname)).text();
    return new URL(/data-phone="([^"]*)"/.exec(page)[1]);
  }

  // The host still answers: its dashboard page comes back whole.
  async answers() {
    assert.equal(this.exited, null, `the host exited; it said: ${this.errors}`);
    const response = await fetch(this.dashboard.origin + this.dashboard.pathname);
    assert.equal(response.status, 200);
  }

  // Sets the host's clock (ms) and waits until it is in effect.
  async setClock(ms) {
    const done = new Promise((resolve) => {
      const heard = (message) => {
        if (message?.clock !== ms) return;
        this.child.off('message', heard);
        resolve();
      };
      this.child.on('message', heard);
    });
    this.child.send({ clock: ms });
    await within(done, 'the clock to be set');
  }

  write(message) {
    this.child.stdin.write(JSON.stringify(message) + '\n');
  }

  async stop() {
    if (this.exited !== null) return;
    this.child.stdin.end();
    await within(once(this.child, 'exit'), 'the host to exit');
  }
}

// A WebSocket client: every message it got, and its close.
export function client(url, { origin = url.origin, localAddress } = {}) {
  const ws = new WebSocket(`ws://${url.host}/ws`, { origin, localAddress });
  ws.got = [];
  ws.on('message', (data) => ws.got.push(JSON.parse(data.toString('utf8'))));
  ws.on('error', () => {});
  ws.closed = once(ws, 'close').then(([code]) => code);
  ws.opened = new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('unexpected-response', (_, response) => reject(new Error(`refused with ${response.statusCode}`)));
    ws.once('close', () => reject(new Error('closed before it opened')));
  });
  ws.opened.catch(() => {});
  return ws;
}

export async function nextMessage(ws, match, what) {
  return within(
    new Promise((resolve, reject) => {
      const look = () => {
        const found = ws.got.find(match);
        if (found) {
          ws.off('message', look);
          resolve(found);
        }
      };
      ws.on('message', look);
      ws.once('close', (code) => reject(new Error(`closed (${code}) before ${what}`)));
      look();
    }),
    what,
  );
}

// A phone that says hello with the right secret and is told it paired.
export async function pairedPhone(host, options = {}) {
  const ws = client(await host.phoneURL(), options);
  await within(ws.opened, 'the socket to open');
  ws.send(JSON.stringify({ type: 'hello', secret: host.secret }));
  await nextMessage(ws, (m) => m.type === 'paired', 'pairing');
  return ws;
}

