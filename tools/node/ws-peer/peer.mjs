// A WebSocket peer on 127.0.0.1 for the live-connection tests. It prints
// {"port":N} once listening, then one JSON line per thing it sees (the
// upgrade's path and headers, every message, pings, pongs, the close), and
// takes one JSON command a line on standard input, answering each with
// {"ev":"did","op":...} once carried out.
//   node peer.mjs [--tls CERT KEY] [--status N] [--no-upgrade] [--bad-accept]
// (--bad-accept answers 101 with a Sec-WebSocket-Accept that does not match.)
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { WebSocketServer } from 'ws';

const args = process.argv.slice(2);
let tls = null, status = 0, noUpgrade = false, badAccept = false;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--tls') { tls = { cert: readFileSync(args[i + 1]), key: readFileSync(args[i + 2]) }; i += 2; }
  else if (args[i] === '--status') { status = Number(args[++i]); }
  else if (args[i] === '--no-upgrade') { noUpgrade = true; }
  else if (args[i] === '--bad-accept') { badAccept = true; }
}

const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const server = tls ? createHttps(tls) : createHttp();
const wss = new WebSocketServer({ noServer: true, maxPayload: 64 * 1024 * 1024 });
let client = null;

server.on('upgrade', (req, socket, head) => {
  say({ ev: 'upgrade', path: req.url, headers: req.headers });
  if (noUpgrade) return;  // never answers: the handshake stalls
  if (badAccept) {
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
                 'Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n');
    return;
  }
  if (status) {
    const extra = status >= 300 && status < 400 ? 'Location: ws://127.0.0.1:1/elsewhere\r\n' : '';
    socket.end(`HTTP/1.1 ${status} Scripted\r\n${extra}Content-Length: 0\r\nConnection: close\r\n\r\n`);
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    client = ws;
    ws.on('message', (data, binary) => say({ ev: 'message', binary, text: data.toString('utf8'), bytes: data.length }));
    ws.on('ping', () => say({ ev: 'ping' }));
    ws.on('pong', () => say({ ev: 'pong' }));
    ws.on('close', (code, reason) => say({ ev: 'close', code, reason: reason.toString() }));
    say({ ev: 'open' });
  });
});

const run = (c) => {
  switch (c.op) {
    case 'send': client.send(c.text); break;
    case 'sendBinary': client.send(Buffer.from(c.b64, 'base64'), { binary: true }); break;
    case 'sendBig': client.send('a'.repeat(c.bytes)); break;
    case 'flood': for (let i = 0; i < c.count; i++) client.send(c.text); break;
    case 'ping': client.ping(); break;
    case 'close': client.close(c.code ?? 1000); break;
    case 'stall': client._socket.pause(); break;  // reads nothing more, answers no ping
    case 'drop': client.terminate(); break;
    case 'noop': break;
    case 'quit': process.exit(0);
  }
  say({ ev: 'did', op: c.op });
};

createInterface({ input: process.stdin }).on('line', (line) => {
  if (!line.trim()) return;
  try { run(JSON.parse(line)); } catch (e) { say({ ev: 'error', message: String(e) }); }
});
process.stdin.on('end', () => process.exit(0));
server.listen(0, '127.0.0.1', () => say({ port: server.address().port }));
