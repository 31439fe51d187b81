// Loaded before the host (node --import) by the host's tests: the host's
// clock (performance.now) reads a time the test sets over the IPC channel,
// answered once in effect.
import { performance } from 'node:perf_hooks';

let now = 0;
performance.now = () => now;
process.on('message', (message) => {
  if (typeof message?.clock !== 'number') return;
  now = message.clock;
  process.send({ clock: now });
});
// The channel alone does not keep the host running.
process.channel?.unref();
