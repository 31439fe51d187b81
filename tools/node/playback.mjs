// Serves a recorded event stream to every request on a loopback port, runs
// `read(port)` against it, and prints its answer as JSON: what it returned,
// or {error} when it threw.
import fs from 'node:fs';
import http from 'node:http';

export function playRecording(path, read) {
  const body = fs.readFileSync(path);
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      res.end(body);
    });
  });
  server.listen(0, '127.0.0.1', async () => {
    let out;
    try {
      out = await read(server.address().port);
    } catch (e) {
      out = { error: String(e && e.message ? e.message : e) };
    }
    process.stdout.write(JSON.stringify(out));
    server.close();
  });
}
