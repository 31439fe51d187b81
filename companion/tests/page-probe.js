// Run before the phone's page by its browser tests, after manual-time.js
// (the page's clock and its timers stand still until the test moves them
// with companionClock.advance(ms)): every message the page's socket hears
// is kept in companionHeard.
(() => {
  window.companionHeard = [];
  const Socket = window.WebSocket;
  window.WebSocket = class extends Socket {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (event) => {
        try {
          window.companionHeard.push(JSON.parse(event.data));
        } catch {}
      });
    }
  };
})();
