// A clock that stands still until a test moves it, with timers on it: the
// companionClock that the host and the page read when it is there (see
// manual-clock.mjs for the host and page-probe.js for the page). Moving it
// runs the timers due by then, in order, each at its own time.
(() => {
  let now = 0;
  const timers = new Set();
  const advanceTo = (until) => {
    for (;;) {
      let next = null;
      for (const timer of timers) if (timer.at <= until && (!next || timer.at < next.at)) next = timer;
      if (!next) break;
      timers.delete(next);
      now = Math.max(now, next.at);
      next.work();
    }
    now = Math.max(now, until);
    return now;
  };
  globalThis.companionClock = {
    now: () => now,
    after: (ms, work) => {
      const timer = { at: now + ms, work };
      timers.add(timer);
      return () => timers.delete(timer);
    },
    advanceTo,
    advance: (ms) => advanceTo(now + ms),
  };
})();
