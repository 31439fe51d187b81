// Plays a recorded chat-completions event stream from a loopback server to
// the official SDK and prints what its stream helper accumulates, as JSON:
// {text, tools: [{id, name, arguments}], finish_reason, usage} or {error}.
import fs from 'node:fs';
import http from 'node:http';
import OpenAI from 'openai';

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
  const client = new OpenAI({ apiKey: 'test-key', baseURL: `http://127.0.0.1:${port}/v1`, maxRetries: 0 });
  let out;
  try {
    const stream = client.chat.completions.stream({
      model: 'm-1',
      messages: [{ role: 'user', content: 'hi' }],
      stream_options: { include_usage: true },
    });
    const completion = await stream.finalChatCompletion();
    const message = completion.choices[0].message;
    out = {
      text: message.content ?? '',
      tools: (message.tool_calls ?? []).map((c) => ({ id: c.id, name: c.function.name, arguments: c.function.arguments })),
      finish_reason: completion.choices[0].finish_reason,
      usage: completion.usage ?? null,
    };
  } catch (e) {
    out = { error: String(e && e.message ? e.message : e) };
  }
  process.stdout.write(JSON.stringify(out));
  server.close();
});
