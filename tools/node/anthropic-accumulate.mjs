// Plays a recorded Anthropic event stream from a loopback server to the
// official SDK and prints the message it accumulates, as JSON:
// {text, tools: [{id, name, input}], stop_reason, usage} or {error}.
import Anthropic from '@anthropic-ai/sdk';
import { playRecording } from './playback.mjs';

playRecording(process.argv[2], async (port) => {
  const client = new Anthropic({ apiKey: 'test-key', baseURL: `http://127.0.0.1:${port}`, maxRetries: 0 });
  const stream = client.messages.stream({
    model: 'claude-haiku-5-5',
    max_tokens: 64,
    messages: [{ role: 'user', content: 'hi' }],
  });
  const message = await stream.finalMessage();
  return {
    text: message.content.filter((b) => b.type === 'text').map((b) => b.text).join(''),
    tools: message.content.filter((b) => b.type === 'tool_use').map((b) => ({ id: b.id, name: b.name, input: b.input })),
    stop_reason: message.stop_reason,
    usage: message.usage,
  };
});
