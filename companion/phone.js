// The phone's page. The host serves it after a line that sets `config`: the
// prompt's limits, the card's guard in milliseconds, the close codes and the
// sentences the host says too.
(() => {
  const $ = (id) => document.getElementById(id);
  const status = $('status');
  const text = $('text');
  const card = $('card');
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
  let cardID = '';
  let shownAt = 0;
  let armTimer = null;
  // A card answered: its buttons wait for the next state.
  let answered = false;
  let lastPrompt = '';

  const armed = () => live && cardID !== '' && !answered && performance.now() - shownAt >= config.cardGuard;
  const update = () => {
    const canAnswer = armed();
    approve.disabled = !canAnswer;
    decline.disabled = !canAnswer;
    sendButton.disabled = !live;
    stop.disabled = !live;
    field.disabled = !live;
    document.body.classList.toggle('on', live);
    connection.textContent = live ? 'Connected' : 'Not connected';
  };
  const arm = () => {
    clearTimeout(armTimer);
    const left = config.cardGuard - (performance.now() - shownAt);
    if (cardID && left > 0) armTimer = setTimeout(arm, left);
    update();
  };
  const showCard = (id, body) => {
    if (id !== cardID) {
      cardID = id;
      shownAt = performance.now();
      // What was said of the card before ("Approve sent.") is not of this one.
      notice.textContent = '';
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
  const send = (message) => socket.readyState === WebSocket.OPEN && socket.send(JSON.stringify(message));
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
  const answer = (type) => {
    if (!armed()) return;
    answered = true;
    update();
    notice.textContent = type === 'approve' ? 'Approve sent.' : 'Decline sent.';
    send({ type, id: cardID });
  };
  approve.onclick = () => answer('approve');
  decline.onclick = () => answer('decline');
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
