// Loaded before the host (node --import) by the host's tests: the host's
// clock and its timers (companionClock) read a time the test sets over the
// IPC channel; the timers due by then run before the time is answered.
import './manual-time.js';

process.on('message', (message) => {
  if (typeof message?.clock !== 'number') return;
  process.send({ clock: globalThis.companionClock.advanceTo(message.clock) });
});
// The channel alone does not keep the host running.
process.channel?.unref();
