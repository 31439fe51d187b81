// The phone's page. The host serves it after lines that set `config` (the
// prompt's limits, the close codes and the sentences the host says too) and
// `readingTime`, the host's own rule for how long a card must be on the
// phone before it takes an answer.
(() => {
  const $ = (id) => document.getElementById(id);
  const status = $('status');
  const text = $('text');
  const card = $('card');
  const fresh = $('fresh');
  const question = $('question');
  const reason = $('reason');
  const notice = $('notice');
  const answers = $('answers');
  const approve = $('approve');
  const decline = $('decline');
  const field = $('prompt');
  const sendButton = $('send');
  const stop = $('stop');
  const connection = $('connection');

  // The page's clock (ms) and its timers; the browser tests' clock
  // (companion/tests/manual-time.js, run before the page) stands in for both.
  const clock = window.companionClock ?? {
    now: () => performance.now(),
    after: (ms, work) => {
      const timer = setTimeout(work, ms);
      return () => clearTimeout(timer);
    },
  };

  const stateNote = {
    ended: 'The session was ended on the computer.',
    notDone: 'The step on the card was not done.',
    lost: 'The connection to the computer was lost. To pair a phone again, end the session on the computer and open a new one.',
    reloaded: 'Reloading this page ended its pairing. To pair a phone again, end the session on the computer and open a new one.',
    taken: 'This session already has its phone. Only that phone can follow it.',
    notThis: "This is not this session's address. Scan the code on the computer again, or type the address it shows.",
  };
  const stopSent = 'Stop sent.';
  const nothingRan = 'Nothing was running, so there was nothing to stop.';

  // A tab that paired once keeps a mark: reloaded, it has lost its secret.
  const remembered = (() => {
    try {
      return window.sessionStorage.getItem('paired') === 'yes';
    } catch {
      return false;
    }
  })();
  const remember = () => {
    try {
      window.sessionStorage.setItem('paired', 'yes');
    } catch {}
  };
  const secret = location.hash.slice(1);
  history.replaceState(null, '', location.pathname);

  const characters = (t) =>
    typeof Intl === 'object' && Intl.Segmenter
      ? [...new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(t)].length
      : [...t].length;
  const fits = (t) => new TextEncoder().encode(t).length <= config.maxPromptBytes && characters(t) <= config.maxPrompt;

  let live = false;
  // The card on the page: its id and reading time, when it was drawn (on
  // `clock`, null until then), whether the host said it takes an answer,
  // and when the page's buttons began to take one.
  let cardID = '';
  let guard = 0;
  let drawnAt = null;
  let hostArmed = false;
  let armedAt = null;
  let cancelArm = null;
  // A card answered: its buttons wait for the next state.
  let answered = false;
  // When the last press began: a press begun before the buttons took a
  // tap is no answer, however late it ends.
  let pressedAt = -Infinity;
  let lastPrompt = '';

  const readable = () => drawnAt !== null && clock.now() - drawnAt >= guard;
  const armed = () => live && cardID !== '' && !answered && hostArmed && readable();
  const update = () => {
    const canAnswer = armed();
    if (canAnswer && armedAt === null) armedAt = clock.now();
    if (!canAnswer) armedAt = null;
    approve.disabled = !canAnswer;
    decline.disabled = !canAnswer;
    // A card that has just come says so until its buttons take a tap.
    card.classList.toggle('fresh', cardID !== '' && !canAnswer && !answered);
    fresh.hidden = !(cardID !== '' && !canAnswer && !answered && live);
    sendButton.disabled = !live;
    stop.disabled = !live;
    field.disabled = !live;
    document.body.classList.toggle('on', live);
    connection.textContent = live ? 'Connected' : 'Not connected';
  };
  const arm = () => {
    cancelArm?.();
    cancelArm = null;
    if (cardID && drawnAt !== null) {
      const left = guard - (clock.now() - drawnAt);
      if (left > 0) cancelArm = clock.after(left, arm);
    }
    update();
  };

  let send = () => {};
  // The card is on the screen once the frame that draws it comes: from
  // then its reading time runs, and the host is told.
  const drawn = (id) => {
    if (id !== cardID || drawnAt !== null) return;
    drawnAt = clock.now();
    send({ type: 'shown', id });
    arm();
  };
  const showCard = (id, body) => {
    const isNew = id !== cardID;
    if (isNew) {
      cardID = id;
      guard = id ? readingTime(body) : 0;
      drawnAt = null;
      hostArmed = false;
      // What was said of the card before ("Approve sent.") is not of this one.
      notice.textContent = '';
      if (id) requestAnimationFrame(() => drawn(id));
    }
    card.hidden = !id;
    answers.classList.toggle('off', !id);
    if (id) {
      const cut = body.indexOf('\n');
      question.textContent = cut < 0 ? body : body.slice(0, cut);
      reason.textContent = cut < 0 ? '' : body.slice(cut + 1);
      text.textContent = '';
    } else {
      question.textContent = '';
      reason.textContent = '';
      text.textContent = body;
    }
    arm();
    // On a small screen a new card may start below what shows: it comes into view.
    if (id && isNew) card.scrollIntoView({ block: 'start' });
  };
  // The page can act no more: the card goes, the typed text stays.
  const end = (words) => {
    const open = cardID !== '';
    live = false;
    showCard('', open ? stateNote.notDone : '');
    status.textContent = words;
    update();
  };

  update();
  if (!secret) {
    connection.textContent = 'Not connected';
    status.textContent = remembered ? stateNote.reloaded : stateNote.notThis;
    return;
  }
  connection.textContent = 'Connecting\u2026';
  const socket = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/ws');
  send = (message) => socket.readyState === WebSocket.OPEN && socket.send(JSON.stringify(message));
  let paired = false;
  socket.onopen = () => socket.send(JSON.stringify({ type: 'hello', secret }));
  socket.onclose = (event) => {
    if (!paired) {
      if (event.code === config.closePaired) end(stateNote.taken);
      else if (event.code === config.closeWrongSecret || event.code === 4001) end(stateNote.notThis);
      else end(stateNote.lost);
      return;
    }
    end(event.code === config.closeEnded ? stateNote.ended : stateNote.lost);
  };
  socket.onmessage = (event) => {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (message.type === 'paired') {
      paired = true;
      live = true;
      remember();
      update();
    } else if (message.type === 'state') {
      answered = false;
      status.textContent = message.status || '';
      showCard(message.id || '', message.text || '');
    } else if (message.type === 'armed') {
      if (message.id === cardID) {
        hostArmed = true;
        update();
      }
    } else if (message.type === 'halt') {
      status.textContent = 'Stopped.';
    } else if (message.type === 'idle') {
      notice.textContent = nothingRan;
    } else if (message.type === 'refused') {
      notice.textContent = message.text || '';
      if (message.about === 'prompt' && !field.value) field.value = lastPrompt;
      if (message.about === 'approve') answered = false;
      update();
    }
  };
  // Every press, wherever it lands, on the page's clock.
  document.addEventListener('pointerdown', () => (pressedAt = clock.now()), true);
  const answer = (type, event) => {
    if (!armed()) return;
    // A click of a press (not of a key) counts only if the press began
    // once the buttons took a tap.
    if (event.detail > 0 && !(armedAt !== null && pressedAt >= armedAt)) return;
    answered = true;
    update();
    notice.textContent = type === 'approve' ? 'Approve sent.' : 'Decline sent.';
    send({ type, id: cardID });
  };
  approve.onclick = (event) => answer('approve', event);
  decline.onclick = (event) => answer('decline', event);
  stop.onclick = () => {
    if (!live) return;
    notice.textContent = stopSent;
    send({ type: 'stop' });
  };
  $('ask').onsubmit = (event) => {
    event.preventDefault();
    if (!live || !field.value.trim()) return;
    if (cardID) {
      notice.textContent = config.cardFirst;
      return;
    }
    if (!fits(field.value)) {
      notice.textContent = config.tooLong;
      return;
    }
    notice.textContent = '';
    lastPrompt = field.value;
    send({ type: 'prompt', text: field.value });
    field.value = '';
  };
})();
