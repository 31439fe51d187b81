// Headless Chromium for the companion page's tests, driven through
// chromedriver's WebDriver API on loopback. It prints one JSON line per
// event and takes one JSON command a line on standard input, answering each
// with {"ev":"did","op":...,"value":...} once carried out, or
// {"ev":"failed","op":...,"message":...}.
//   open {name, url, width, height, dark, before}: a new browser on `url`,
//     a phone of `width` by `height` CSS px (390 by 844 unless given), in
//     the dark look when `dark`, running the script files `before` (if
//     any, in order) ahead of every document's own
//   emulate {name, width, height, dark}: the same phone turned, zoomed (a
//     smaller width) or switched to the other look
//   cdp {name, cmd, params}: a DevTools command's result (the page's
//     accessibility tree, say)
//   run {name, script, args}: the script's value in the page
//   waitFor {name, script, args, limit}: polls the script until its value
//     is truthy (at most `limit` ms), the value
//   tap {name, selector, times, gap}: taps the element's centre `times`
//     times, `gap` ms apart, at the same place whatever is there by then
//   type {name, selector, text}, reload {name}, screenshot {name, path},
//   close {name}, quit
// Chromium runs with a fresh profile, no network services of its own, and
// --no-sandbox only when this runs as root (the sandbox cannot start then).
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const chromium = process.env.TOVI_CHROMIUM || '/usr/bin/chromium';
const chromedriver = process.env.TOVI_CHROMEDRIVER || '/usr/bin/chromedriver';
const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let driver = null;
let origin = '';
const browsers = new Map(); // name → { session, profile }

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function call(method, path, body) {
  const response = await fetch(origin + path, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.message ?? response.status}`);
  return answer.value;
}

async function startDriver() {
  if (driver) return;
  const port = await freePort();
  driver = spawn(chromedriver, [`--port=${port}`, '--allowed-ips=127.0.0.1'], { stdio: ['ignore', 'ignore', 'inherit'] });
  driver.on('exit', () => (driver = null));
  origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 400; i++) {
    try {
      if ((await call('GET', '/status')).ready) return;
    } catch {}
    await pause(25);
  }
  throw new Error('chromedriver did not start');
}

async function open(c) {
  await startDriver();
  const width = c.width ?? 390;
  const height = c.height ?? 844;
  const profile = mkdtempSync(join(tmpdir(), 'tovi-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
    `--window-size=${width},${height}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const created = await call('POST', '/session', {
    capabilities: {
      alwaysMatch: {
        browserName: 'chrome',
        'goog:chromeOptions': {
          binary: chromium,
          args,
          mobileEmulation: { deviceMetrics: { width, height, pixelRatio: 2, touch: true } },
        },
      },
    },
  });
  browsers.set(c.name, { session: created.sessionId, profile });
  if (c.dark) await emulate({ name: c.name, dark: true });
  for (const file of [c.before ?? []].flat()) {
    const source = readFileSync(file, 'utf8');
    await cdp({ name: c.name, cmd: 'Page.addScriptToEvaluateOnNewDocument', params: { source } });
  }
  await call('POST', `/session/${created.sessionId}/url`, { url: c.url });
}

const session = (name) => {
  const browser = browsers.get(name);
  if (!browser) throw new Error(`no browser named ${name}`);
  return `/session/${browser.session}`;
};
const run = (c) => call('POST', `${session(c.name)}/execute/sync`, { script: c.script, args: c.args ?? [] });
const cdp = (c) => call('POST', `${session(c.name)}/goog/cdp/execute`, { cmd: c.cmd, params: c.params ?? {} });

async function emulate(c) {
  if (c.width !== undefined || c.height !== undefined) {
    const params = { width: c.width ?? 390, height: c.height ?? 844, deviceScaleFactor: 2, mobile: true };
    await cdp({ name: c.name, cmd: 'Emulation.setDeviceMetricsOverride', params });
  }
  if (c.dark !== undefined) {
    const value = c.dark ? 'dark' : 'light';
    await cdp({ name: c.name, cmd: 'Emulation.setEmulatedMedia', params: { features: [{ name: 'prefers-color-scheme', value }] } });
  }
}

async function waitFor(c) {
  const until = Date.now() + (c.limit ?? 20000);
  for (;;) {
    const value = await run(c);
    if (value) return value;
    if (Date.now() > until) throw new Error(`no ${c.what ?? 'condition'} within ${c.limit ?? 20000} ms`);
    await pause(20);
  }
}

async function tap(c) {
  const where = await run({
    name: c.name,
    script: 'const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];',
    args: [c.selector],
  });
  const [x, y] = where.map(Math.round);
  const actions = [{ type: 'pointerMove', duration: 0, x, y, origin: 'viewport' }];
  for (let i = 0; i < (c.times ?? 1); i++) {
    if (i > 0) actions.push({ type: 'pause', duration: c.gap ?? 250 });
    actions.push({ type: 'pointerDown', button: 0 }, { type: 'pause', duration: 40 }, { type: 'pointerUp', button: 0 });
  }
  await call('POST', `${session(c.name)}/actions`, {
    actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' }, actions }],
  });
  await call('DELETE', `${session(c.name)}/actions`);
}

async function type(c) {
  const element = await call('POST', `${session(c.name)}/element`, { using: 'css selector', value: c.selector });
  const id = Object.values(element)[0];
  await call('POST', `${session(c.name)}/element/${id}/value`, { text: c.text });
}

async function close(name) {
  const browser = browsers.get(name);
  if (!browser) return;
  browsers.delete(name);
  try {
    await call('DELETE', `/session/${browser.session}`);
  } finally {
    rmSync(browser.profile, { recursive: true, force: true });
  }
}

async function quit() {
  for (const name of [...browsers.keys()]) await close(name).catch(() => {});
  driver?.kill();
  process.exit(0);
}

const commands = {
  open,
  run,
  emulate,
  cdp,
  waitFor,
  tap,
  type,
  reload: (c) => call('POST', `${session(c.name)}/refresh`, {}),
  screenshot: async (c) => writeFileSync(c.path, Buffer.from(await call('GET', `${session(c.name)}/screenshot`), 'base64')),
  close: (c) => close(c.name),
  quit,
};

let chain = Promise.resolve();
createInterface({ input: process.stdin })
  .on('line', (line) => {
    let command;
    try {
      command = JSON.parse(line);
    } catch {
      return;
    }
    chain = chain
      .then(async () => {
        const work = commands[command.op];
        if (!work) throw new Error(`no command ${command.op}`);
        say({ ev: 'did', op: command.op, value: (await work(command)) ?? null });
      })
      .catch((error) => say({ ev: 'failed', op: command.op, message: String(error?.message ?? error) }));
  })
  .on('close', () => {
    chain.then(quit, quit);
  });
process.on('SIGTERM', quit);
