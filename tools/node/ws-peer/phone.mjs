// A scripted phone for the companion host's tests: it finds the phone's
// page through the dashboard, as a person scanning the code would, and
// connects to its socket. It prints one JSON line per thing it sees and
// takes one JSON command a line on standard input, answering each with
// {"ev":"did","op":...} once carried out.
//   connect {dashboard, secret?, origin?, host?}: pairs (secret, origin and
//     host replace the right ones when given; secret "" sends none)
//   send {text}, sendBig {bytes}, flood {count, text}, close, quit
//   answer {type, id}: "approve" or "decline" of card `id`, once the card
//     has been on the phone for 600 ms (the host takes no approve sooner)
import { createInterface } from 'node:readline';
import WebSocket from 'ws';

const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');
let socket = null;
// When each card's state first reached the phone.
const cardSeen = new Map();
const answerAfter = 600;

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
        if (message.type === 'state' && message.id && !cardSeen.has(message.id)) cardSeen.set(message.id, performance.now());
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
      const seen = cardSeen.get(c.id);
      if (seen === undefined) throw new Error(`card ${c.id} never reached the phone`);
      const left = seen + answerAfter - performance.now();
      if (left > 0) await new Promise((resolve) => setTimeout(resolve, left));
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
