// Decodes a byte stream with eventsource-parser, once whole and once split
// at every possible point, and prints {events: [{event, data}], consistent}.
import fs from 'node:fs';
import { createParser } from 'eventsource-parser';

const bytes = fs.readFileSync(process.argv[2]);

function decode(chunks) {
  const events = [];
  const parser = createParser({
    onEvent(e) {
      events.push({ event: e.event === undefined ? null : e.event, data: e.data });
    },
  });
  const decoder = new TextDecoder('utf-8');
  for (const chunk of chunks) parser.feed(decoder.decode(chunk, { stream: true }));
  parser.feed(decoder.decode());
  return events;
}

const whole = decode([bytes]);
const expected = JSON.stringify(whole);
let consistent = true;
for (let at = 0; at <= bytes.length; at++) {
  if (JSON.stringify(decode([bytes.subarray(0, at), bytes.subarray(at)])) !== expected) {
    consistent = false;
    break;
  }
}
process.stdout.write(JSON.stringify({ events: whole, consistent }));
