// Plays a recorded chat-completions event stream from a loopback server to
// the official SDK and prints what its stream helper accumulates, as JSON:
// {text, tools: [{id, name, arguments}], finish_reason, usage} or {error}.
import OpenAI from 'openai';
import { playRecording } from './playback.mjs';

playRecording(process.argv[2], async (port) => {
  const client = new OpenAI({ apiKey: 'test-key', baseURL: `http://127.0.0.1:${port}/v1`, maxRetries: 0 });
  const stream = client.chat.completions.stream({
    model: 'm-1',
    messages: [{ role: 'user', content: 'hi' }],
    stream_options: { include_usage: true },
  });
  const completion = await stream.finalChatCompletion();
  const message = completion.choices[0].message;
  return {
    text: message.content ?? '',
    tools: (message.tool_calls ?? []).map((c) => ({ id: c.id, name: c.function.name, arguments: c.function.arguments })),
    finish_reason: completion.choices[0].finish_reason,
    usage: completion.usage ?? null,
  };
});
