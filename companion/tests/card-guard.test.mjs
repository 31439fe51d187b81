// What the host lets through around a card, on a clock the test moves: an
// approve must come half a second after its card reached the phone, a
// prompt waits for the card to go, and every refusal and every ending is
// told to whoever it concerns.
//   node --test companion/tests/
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Host, client, nextMessage, pairedPhone, within } from './harness.mjs';

const tooSoon = 'Nothing was approved: the tap came before the card could be read. Read it, then tap again.';
const cardGone = 'That card is no longer open, so nothing was approved.';
const cardFirst = 'Answer the card first. Your request stays here; send it once the card is gone.';

// The host sends `id`'s card to the phone at `at` ms; waits until the phone has it.
async function showCard(host, phone, id, at) {
  await host.setClock(at);
  host.write({ type: 'state', status: 'Waiting for you', text: `Pay?\nCard ${id}`, id });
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

test('an approve within half a second of its card reaching the phone is refused', async (t) => {
  const cases = [
    { after: 0, passes: false },
    { after: 120, passes: false },
    { after: 499, passes: false },
    { after: 500, passes: true },
    { after: 5000, passes: true },
  ];
  const host = await Host.start(t, { manualClock: true });
  const phone = await pairedPhone(host);
  let at = 10_000;
  for (const [n, c] of cases.entries()) {
    const id = `CARD-${n}`;
    await showCard(host, phone, id, at);
    const { passed, told } = await sendAt(host, phone, { type: 'approve', id }, at + c.after, 'mark');
    assert.deepEqual(passed, c.passes ? [{ type: 'approve', id }] : [], `${c.after} ms after`);
    assert.deepEqual(told.map((m) => m.text), c.passes ? [] : [tooSoon], `what the phone is told ${c.after} ms after`);
    at += 10_000;
  }
});

test('a double tap answers the first card only, never the one that replaced it', async (t) => {
  const host = await Host.start(t, { manualClock: true });
  const phone = await pairedPhone(host);
  await showCard(host, phone, 'EXPIRY', 0);
  const first = await sendAt(host, phone, { type: 'approve', id: 'EXPIRY' }, 600, 'm1');
  assert.deepEqual(first.passed, [{ type: 'approve', id: 'EXPIRY' }]);
  // The app's next card comes 200 ms later; the second tap 250 ms after the first.
  await showCard(host, phone, 'PAY', 800);
  const second = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 850, 'm2');
  assert.deepEqual(second.passed, [], 'the Pay card is not approved unseen');
  assert.deepEqual(second.told.map((m) => m.text), [tooSoon]);
  const read = await sendAt(host, phone, { type: 'approve', id: 'PAY' }, 1300, 'm3');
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
