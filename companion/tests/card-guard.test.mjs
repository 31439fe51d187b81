// What the host lets through around a card, on a clock the test moves: an
// approve must come once the card has been on the phone for its reading
// time, counted from the phone's word that it drew it; a prompt waits for
// the card to go; every refusal and every ending is told to whoever it
// concerns.
//   node --test companion/tests/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Host, client, nextMessage, pairedPhone, within } from './harness.mjs';

const tooSoon = 'Nothing was approved: the tap came before the card could be read. Read it, then tap again.';
const cardGone = 'That card is no longer open, so nothing was approved.';
const cardFirst = 'Answer the card first. Your request stays here; send it once the card is gone.';

// The host sends card `id` (its text `text`) to the phone at `at` ms; waits
// until the phone has it.
async function sendCard(host, phone, id, at, text = `Pay?\nCard ${id}`) {
  await host.setClock(at);
  host.write({ type: 'state', status: 'Waiting for you', text, id });
  await nextMessage(phone, (m) => m.type === 'state' && m.id === id, `card ${id} on the phone`);
}

// Sends `message` at `at` ms, then a decline of `marker` (which always
// passes); answers what reached the app and what the phone was told.
async function sendAt(host, phone, message, at, marker) {
  await host.setClock(at);
  const from = host.lines.length;
  phone.got.length = 0;
  phone.send(JSON.stringify(message));
  phone.send(JSON.stringify({ type: 'decline', id: marker }));
  await host.waitFor((m) => m.type === 'decline' && m.id === marker, 'the marker', from);
  const passed = host.lines.slice(from).filter((m) => m.type !== 'decline' || m.id !== marker);
  const told = phone.got.filter((m) => m.type === 'refused');
  return { passed, told };
}

// The phone says it drew card `id` at `at` ms.
async function drawnAt(host, phone, id, at) {
  const { passed } = await sendAt(host, phone, { type: 'shown', id }, at, `drawn-${id}-${at}`);
  assert.deepEqual(passed, [], 'the phone\'s word that it drew a card stays with the host');
}

// A card sent at `at` and drawn on the phone at once.
async function showCard(host, phone, id, at, text) {
  await sendCard(host, phone, id, at, text);
  await drawnAt(host, phone, id, at);
}

const lines = (n) => Array.from({ length: n }, (_, i) => `Line ${i + 1} of the card.`).join('\n');

test('an approve is taken only once its card has been on the phone for its reading time', async (t) => {
  const cases = [
    { text: 'Pay?', after: 0, passes: false },
    { text: 'Pay?\nIt spends money.', after: 620, passes: false },
    { text: 'Pay?\nIt spends money.', after: 999, passes: false },
    { text: 'Pay?\nIt spends money.', after: 1000, passes: true },
    // Two text lines, the second as long as two of a phone's lines: three lines.
    { text: `Pay?\n${'x'.repeat(80)}`, after: 1499, passes: false },
    { text: `Pay?\n${'x'.repeat(80)}`, after: 1500, passes: true },
    { text: lines(6), after: 2999, passes: false },
    { text: lines(6), after: 3000, passes: true },
    // However long, five seconds.
    { text: lines(200), after: 4999, passes: false },
    { text: lines(200), after: 5000, passes: true },
  ];
  const host = await Host.start(t, { manualClock: true });
  const phone = await pairedPhone(host);
  let at = 10_000;
  for (const [n, c] of cases.entries()) {
    const id = `CARD-${n}`;
    await showCard(host, phone, id, at, c.text);
    const { passed, told } = await sendAt(host, phone, { type: 'approve', id }, at + c.after, 'mark');
    const what = `${c.after} ms after card ${n} was drawn`;
    assert.deepEqual(passed, c.passes ? [{ type: 'approve', id }] : [], what);
    assert.deepEqual(told.map((m) => m.text), c.passes ? [] : [tooSoon], `what the phone is told ${what}`);
    at += 10_000;
  }
});

test('the phone hears that a card takes an answer exactly when its reading time is over', async (t) => {
  const host = await Host.start(t, { manualClock: true });
  const phone = await pairedPhone(host);
  await showCard(host, phone, 'PAY', 1000, lines(3));
  await host.setClock(2000 + 499);
  assert.ok(!phone.got.some((m) => m.type === 'armed'), 'not armed before its time');
  await host.setClock(2500);
  assert.deepEqual(await nextMessage(phone, (m) => m.type === 'armed', 'the card armed'), { type: 'armed', id: 'PAY' });
  // A card that went before its time is never armed.
  await showCard(host, phone, 'GONE', 10_000);
  phone.got.length = 0;
  host.write({ type: 'state', status: '', text: 'Done.', id: '' });
  await nextMessage(phone, (m) => m.type === 'state' && m.id === '', 'the card to go');
  await host.setClock(20_000);
  await sendAt(host, phone, { type: 'decline', id: 'x' }, 20_000, 'settled');
  assert.ok(!phone.got.some((m) => m.type === 'armed'), 'a card that went is not armed');
});

// The page's word is the only way the host knows the card was drawn, and a
// page that lies can only make the wait longer: the time counts from when
// the word reached the host, and only for the card the host had sent.
test('the reading time counts from the phone\'s word that it drew the card, never from before', async (t) => {
  await t.test('a card drawn late', async (t) => {
    const host = await Host.start(t, { manualClock: true });
    const phone = await pairedPhone(host);
    await sendCard(host, phone, 'PAY', 0);
    await drawnAt(host, phone, 'PAY', 400);
    const early = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 1300, 'm1');
    assert.deepEqual(early.passed, [], '1 s after the card was sent, 0.9 s after it was drawn');
    assert.deepEqual(early.told.map((m) => m.text), [tooSoon]);
    const read = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 1400, 'm2');
    assert.deepEqual(read.passed, [{ type: 'approve', id: 'PAY' }]);
  });
  await t.test('a card the phone never says it drew', async (t) => {
    const host = await Host.start(t, { manualClock: true });
    const phone = await pairedPhone(host);
    await sendCard(host, phone, 'PAY', 0);
    const { passed, told } = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 60_000, 'm');
    assert.deepEqual(passed, []);
    assert.deepEqual(told.map((m) => m.text), [tooSoon]);
    assert.ok(!phone.got.some((m) => m.type === 'armed'));
  });
  await t.test('a word that came before the card, or names another', async (t) => {
    const host = await Host.start(t, { manualClock: true });
    const phone = await pairedPhone(host);
    await showCard(host, phone, 'EXPIRY', 0);
    await drawnAt(host, phone, 'PAY', 100);
    await sendCard(host, phone, 'PAY', 200);
    await drawnAt(host, phone, 'EXPIRY', 300);
    const { passed, told } = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 5000, 'm1');
    assert.deepEqual(passed, [], 'the Pay card was never said drawn once it had been sent');
    assert.deepEqual(told.map((m) => m.text), [tooSoon]);
    await drawnAt(host, phone, 'PAY', 6000);
    // Said again later, it changes nothing: the first word counts.
    await drawnAt(host, phone, 'PAY', 6500);
    const read = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 7000, 'm2');
    assert.deepEqual(read.passed, [{ type: 'approve', id: 'PAY' }]);
  });
});

test('a re-tap 0.8 s after the first answers the first card only, never the one that replaced it', async (t) => {
  const host = await Host.start(t, { manualClock: true });
  const phone = await pairedPhone(host);
  await showCard(host, phone, 'EXPIRY', 0);
  const first = await sendAt(host, phone, { type: 'approve', id: 'EXPIRY' }, 1200, 'm1');
  assert.deepEqual(first.passed, [{ type: 'approve', id: 'EXPIRY' }]);
  // The app's next card comes 180 ms later, is drawn at once; the second tap 0.8 s after the first.
  await showCard(host, phone, 'PAY', 1380, 'Pay for the order?\nIt spends money.');
  const second = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 2000, 'm2');
  assert.deepEqual(second.passed, [], 'the Pay card is not approved unseen');
  assert.deepEqual(second.told.map((m) => m.text), [tooSoon]);
  const read = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 2380, 'm3');
  assert.deepEqual(read.passed, [{ type: 'approve', id: 'PAY' }], 'once read, it can be approved');
});

test('an approve of a card the phone was not sent is refused', async (t) => {
  const host = await Host.start(t, { manualClock: true });
  const phone = await pairedPhone(host);
  await showCard(host, phone, 'SHOWN', 0);
  for (const id of ['OTHER', 'shown', '']) {
    const { passed, told } = await sendAt(host, phone, { type: 'approve', id }, 2000, `m-${id}`);
    assert.deepEqual(passed, [], `approve of "${id}"`);
    assert.deepEqual(told.map((m) => m.text), [cardGone]);
  }
  host.write({ type: 'state', status: '', text: 'Done.', id: '' });
  await nextMessage(phone, (m) => m.type === 'state' && m.id === '', 'the card to go');
  const { passed } = await sendAt(host, phone, { type: 'approve', id: 'SHOWN' }, 9000, 'm-after');
  assert.deepEqual(passed, [], 'a card that went cannot be approved');
});

test('a prompt while a card is on the phone is refused and said so; after, it passes', async (t) => {
  const host = await Host.start(t, { manualClock: true });
  const phone = await pairedPhone(host);
  await showCard(host, phone, 'CARD', 0);
  const during = await sendAt(host, phone, { type: 'prompt', text: 'open mail' }, 1000, 'm1');
  assert.deepEqual(during.passed, []);
  assert.deepEqual(during.told, [{ type: 'refused', about: 'prompt', text: cardFirst }]);
  host.write({ type: 'state', status: '', text: '', id: '' });
  await nextMessage(phone, (m) => m.type === 'state' && m.id === '', 'the card to go');
  const after = await sendAt(host, phone, { type: 'prompt', text: 'open mail' }, 2000, 'm2');
  assert.deepEqual(after.passed, [{ type: 'prompt', text: 'open mail' }]);
});

test('a second page is told the session has its phone; a wrong secret, that it is not this session', async (t) => {
  const host = await Host.start(t);
  const url = await host.phoneURL();
  const stranger = client(url);
  await within(stranger.opened, 'the socket to open');
  stranger.send(JSON.stringify({ type: 'hello', secret: 'A'.repeat(22) }));
  assert.equal(await within(stranger.closed, 'the wrong secret to be refused'), 4003);
  await pairedPhone(host);
  const second = client(url);
  assert.equal(await within(second.closed, 'the second page to be refused'), 4009);
});

test('the app hears when the phone leaves; the phone is told when the session ends', async (t) => {
  await t.test('the phone leaves', async (t) => {
    const host = await Host.start(t);
    const phone = await pairedPhone(host);
    phone.close(1001);
    await host.waitFor((m) => m.type === 'left', 'the app to hear the phone left');
    await host.answers();
  });
  await t.test('the session ends', async (t) => {
    const host = await Host.start(t);
    const phone = await pairedPhone(host);
    host.child.stdin.end();
    assert.equal(await within(phone.closed, 'the phone to be told'), 4000);
    await host.until(() => host.exited !== null, 'the host to exit');
    assert.ok(!host.lines.some((m) => m.type === 'left'), 'an ending is not a phone that left');
  });
});

test('the app\'s halt, and its word that a stop found nothing running, reach the phone', async (t) => {
  const host = await Host.start(t);
  const phone = await pairedPhone(host);
  for (const type of ['halt', 'idle']) {
    host.write({ type });
    assert.deepEqual(await nextMessage(phone, (m) => m.type === type, type), { type });
  }
});
