// Plays a recorded Anthropic event stream from a loopback server to the
// official SDK and prints the message it accumulates, as JSON:
// {text, tools: [{id, name, input}], stop_reason, usage} or {error}.
import fs from 'node:fs';
import http from 'node:http';
import Anthropic from '@anthropic-ai/sdk';

const body = fs.readFileSync(process.argv[2]);
const server = http.createServer((req, res) => {
  req.resume();
  req.on('end', () => {
    res.writeHead(200, { 'content-type': 'text/event-stream' });
    res.end(body);
  });
});
server.listen(0, '127.0.0.1', async () => {
  const { port } = server.address();
  const client = new Anthropic({ apiKey: 'test-key', baseURL: `http://127.0.0.1:${port}`, maxRetries: 0 });
  let out;
  try {
    const stream = client.messages.stream({
      model: 'claude-haiku-5-5',
      max_tokens: 64,
      messages: [{ role: 'user', content: 'hi' }],
    });
    const message = await stream.finalMessage();
    out = {
      text: message.content.filter((b) => b.type === 'text').map((b) => b.text).join(''),
      tools: message.content.filter((b) => b.type === 'tool_use').map((b) => ({ id: b.id, name: b.name, input: b.input })),
      stop_reason: message.stop_reason,
      usage: message.usage,
    };
  } catch (e) {
    out = { error: String(e && e.message ? e.message : e) };
  }
  process.stdout.write(JSON.stringify(out));
  server.close();
});
