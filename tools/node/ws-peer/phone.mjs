// A scripted phone for the companion host's tests: it finds the phone's
// page through the dashboard, as a person scanning the code would, and
// connects to its socket. It prints one JSON line per thing it sees and
// takes one JSON command a line on standard input, answering each with
// {"ev":"did","op":...} once carried out.
//   connect {dashboard, secret?, origin?, host?}: pairs (secret, origin and
//     host replace the right ones when given; secret "" sends none)
//   send {text}, sendBig {bytes}, flood {count, text}, close, quit
//   answer {type, id}: "approve" or "decline" of card `id`, once the host
//     said the card takes one ("armed"); like the page, the phone says
//     "shown" of each card as it comes
import { createInterface } from 'node:readline';
import WebSocket from 'ws';

const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');
let socket = null;
// The cards that reached the phone, and those the host armed.
const cardSeen = new Set();
const cardArmed = new Map(); // id → resolve, or true once armed
const armedWithin = 20_000;

async function connect(c) {
  const dashboard = new URL(c.dashboard);
  const page = await (await fetch(dashboard.origin + dashboard.pathname)).text();
  const phone = new URL(/data-phone="([^"]*)"/.exec(page)[1]);
  const secret = c.secret ?? dashboard.hash.replace(/^#desk\./, '');
  const headers = {};
  if (c.host) headers.Host = c.host;
  socket = new WebSocket(`ws://${phone.host}/ws`, {
    origin: c.origin ?? phone.origin,
    headers,
  });
  await new Promise((resolve) => {
    socket.on('unexpected-response', (request, response) => {
      say({ ev: 'refused', status: response.statusCode });
      resolve();
    });
    socket.on('error', (error) => {
      say({ ev: 'error', message: String(error.message) });
      resolve();
    });
    socket.on('open', () => {
      say({ ev: 'open' });
      if (secret !== '') socket.send(JSON.stringify({ type: 'hello', secret }));
      resolve();
    });
    socket.on('message', (data) => {
      const text = data.toString('utf8');
      try {
        const message = JSON.parse(text);
        if (message.type === 'state' && message.id && !cardSeen.has(message.id)) {
          cardSeen.add(message.id);
          socket.send(JSON.stringify({ type: 'shown', id: message.id }));
        }
        if (message.type === 'armed') {
          const waiter = cardArmed.get(message.id);
          cardArmed.set(message.id, true);
          if (typeof waiter === 'function') waiter();
        }
      } catch {}
      say({ ev: 'message', text });
    });
    socket.on('close', (code) => say({ ev: 'close', code }));
  });
}

const run = async (c) => {
  switch (c.op) {
    case 'connect': await connect(c); break;
    case 'send': socket.send(c.text); break;
    case 'sendBig': socket.send('a'.repeat(c.bytes)); break;
    case 'flood': for (let i = 0; i < c.count; i++) socket.send(c.text); break;
    case 'close': socket.close(1000); break;
    case 'answer': {
      if (!cardSeen.has(c.id)) throw new Error(`card ${c.id} never reached the phone`);
      if (cardArmed.get(c.id) !== true) {
        let timer;
        await new Promise((resolve, reject) => {
          cardArmed.set(c.id, resolve);
          timer = setTimeout(() => reject(new Error(`card ${c.id} was not armed within ${armedWithin} ms`)), armedWithin);
        }).finally(() => clearTimeout(timer));
      }
      socket.send(JSON.stringify({ type: c.type, id: c.id }));
      break;
    }
    case 'quit': process.exit(0);
  }
  say({ ev: 'did', op: c.op });
};

let chain = Promise.resolve();
createInterface({ input: process.stdin })
  .on('line', (line) => {
    let command;
    try { command = JSON.parse(line); } catch { return; }
    chain = chain.then(() => run(command)).catch((error) => say({ ev: 'failed', op: command.op, message: String(error) }));
  })
  .on('close', () => process.exit(0));
