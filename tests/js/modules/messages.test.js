'use strict';
// Engine messages reaching the one JS listener.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { inspect, isDeepStrictEqual } = require('node:util');
const { spawnSync } = require('node:child_process');
const { engine, videoPlayer, audioModule, logTexts, openLog, takeCalls, until } = require('./harness');

const audio = audioModule();
openLog(audio);

function createPlayer(api, id) {
  takeCalls();
  api._native_setup_audio ? api._native_setup_audio(id) : api._native_init(id);
  return takeCalls('ijkmp_android_create')[0].player;
}

async function allReleased(tokens) {
  await until(() => tokens.every((token) => engine.isReleased(token)), 'payload releases');
}

test('messages that come before any listener are dropped and their payloads released', async () => {
  const { api, xc } = videoPlayer();
  openLog(api);
  xc.createSurface();
  const player = createPlayer(api, '');
  const tokens = [engine.post(player, 200, 0, 0, 'payload'), engine.post(player, 800, 0, 0, 'text')];
  await allReleased(tokens);
  assert.deepEqual(logTexts().filter((t) => t.startsWith('napi-->post_event')), []);
  api._release('');
});

// engine message -> what the listener receives (null: nothing) and the loop's own line.
const TABLE = [
  [[0], [0, 0, 0], 'FFP_MSG_FLUSH:\n'],
  [[100, -5], [100, -10000, -5], 'FFP_MSG_ERROR: -5\n'],
  [[200], [1, 0, 0], 'FFP_MSG_PREPARED:\n'],
  [[300], [2, 0, 0], 'FFP_MSG_COMPLETED:\n'],
  [[400, 640, 480], [5, 640, 480], 'FFP_MSG_VIDEO_SIZE_CHANGED: 640, 480\n'],
  [[401, 4, 3], [10001, 4, 3], 'FFP_MSG_SAR_CHANGED: 4, 3\n'],
  [[402, 7, 7], [200, 3, 0], 'FFP_MSG_VIDEO_RENDERING_START:\n'],
  [[403], [200, 10002, 0], 'FFP_MSG_AUDIO_RENDERING_START:\n'],
  [[404, 90], [200, 10001, 90], 'FFP_MSG_VIDEO_ROTATION_CHANGED: 90\n'],
  [[405], [200, 10003, 0], 'FFP_MSG_AUDIO_DECODED_START:\n'],
  [[406], [200, 10004, 0], 'FFP_MSG_VIDEO_DECODED_START:\n'],
  [[407], [200, 10005, 0], 'FFP_MSG_OPEN_INPUT:\n'],
  [[408], [200, 10006, 0], 'FFP_MSG_FIND_STREAM_INFO:\n'],
  [[409], [200, 10007, 0], 'FFP_MSG_COMPONENT_OPEN:\n'],
  [[410], [200, 10010, 0], 'FFP_MSG_FRAMECHASING_START:\n'],
  [[411], [200, 10011, 0], 'FFP_MSG_FRAMECHASING_END:\n'],
  [[420], [200, 10012, 0], 'FFP_MSG_MEDIA_CHANGE_START:\n'],
  [[421], [200, 10013, 0], 'FFP_MSG_MEDIA_CHANGE_END:\n'],
  [[422, 0, 9, Buffer.from('a\r\nb\n\nc\x01d')], [200, 422, 0, 'a b cd'], 'FFP_MSG_EXT_SEI_NALU:\n'],
  [[422, 0, 0], [200, 422, 0, ''], 'FFP_MSG_EXT_SEI_NALU:\n'],
  [[422, 0, -3, 'abc'], [200, 422, 0, ''], 'FFP_MSG_EXT_SEI_NALU:\n'],
  [[425, 2, 1280], [425, 2, 1280], null],
  [[426, 1, 2], [426, 1, 2], null],
  [[427, 3, 4], [427, 3, 4], null],
  [[428, 5, 5, 'Now playing'], [200, 428, 0, 'Now playing'], null],
  [[429, 1, 2], [201, 1, 2], 'FFP_MSG_AUDIO_INTERRUPT:\n'],
  [[430, 12000], [200, 10014, 12000], 'FFP_MSG_LIVE_WINDOW_JUMP: 12000\n'],
  [[500, 37, 9], [200, 701, 37], 'FFP_MSG_BUFFERING_START:\n'],
  [[501, 5], [200, 702, 5], 'FFP_MSG_BUFFERING_END:\n'],
  [[502, 40, 2000], [3, 40, 2000], null],
  [[503, 1, 1], null, null],
  [[504, 1, 1], null, null],
  [[600, 1500], [4, 0, 0], 'FFP_MSG_SEEK_COMPLETE:\n'],
  [[700, 1, 1], null, null],
  [[800, 1, 1, 'h\u00e9llo \u4e16\u754c'], [99, 0, 0, 'h\u00e9llo \u4e16\u754c'], null],
  [[800, 1, 1], [99, 0, 0], null],
  [[800, 0, 0, Buffer.from([0x61, 0xc0, 0xaf, 0x62, 0xed, 0xa0, 0x80, 0])], [99, 0, 0, 'a\ufffdb\ufffd'], null],
  [[900, 1500], [200, 10100, 1500], 'FFP_MSG_ACCURATE_SEEK_COMPLETE:\n'],
  [[999], null, 'unknown FFP_MSG_xxx(999)\n'],
  [[-1], null, 'unknown FFP_MSG_xxx(-1)\n'],
  [[423], null, 'unknown FFP_MSG_xxx(423)\n'],
];

test('every engine message is mapped, logged and released as its row says', async () => {
  const received = [];
  audio._setMessageListener('msg-table', (...args) => received.push(args));
  const player = createPlayer(audio, 'msg-table');
  logTexts();
  const tokens = TABLE.map(([[what, a1 = 0, a2 = 0, payload]]) =>
    engine.post(player, what, a1, a2, payload === undefined && what !== 800 && what !== 422 ? 'owned' : payload));
  const forwarded = TABLE.filter(([, js]) => js !== null);
  await until(() => received.length === forwarded.length, 'listener calls');
  await allReleased(tokens.filter((token) => engine.payloadState(token) !== 'none'));

  assert.deepEqual(received, forwarded.map(([, js]) => js));
  const expectedLines = TABLE.flatMap(([, js, line]) =>
    [line, js && `napi-->post_event-->what:${js[0]}`].filter(Boolean));
  assert.deepEqual(logTexts(), expectedLines);
  audio._release('msg-table');
});

test('the last registered listener gets the messages of every player, in order', async () => {
  const a = [];
  const b = [];
  const one = createPlayer(audio, 'order-1');
  const two = createPlayer(audio, 'order-2');
  audio._setMessageListener('order-1', (...args) => a.push(args));
  audio._setMessageListener('order-2', (what, arg1) => b.push([what, arg1]));
  const count = 2000;
  for (let i = 0; i < count; i++) {
    engine.post(i % 2 ? two : one, 502, i, 7);
  }
  await until(() => b.length === count, 'deliveries');
  assert.deepEqual(a, []);
  const fromOne = b.filter(([, arg1]) => arg1 % 2 === 0).map(([, arg1]) => arg1);
  const fromTwo = b.filter(([, arg1]) => arg1 % 2 === 1).map(([, arg1]) => arg1);
  assert.deepEqual(fromOne, [...fromOne].sort((x, y) => x - y), 'player one in posting order');
  assert.deepEqual(fromTwo, [...fromTwo].sort((x, y) => x - y), 'player two in posting order');
  assert.ok(b.every(([what]) => what === 3));
  audio._release('order-1');
  audio._release('order-2');
});

test('each message is delivered with the id of the player that posted it as the receiver', async () => {
  const ids = ['', 'route-a', 'route-b', 'r\u00e9-\u4e16', 'route-d'];
  const received = [];
  audio._setMessageListener('route-a', function listener(what, arg1) { received.push([this, arg1]); });
  const players = ids.map((id) => createPlayer(audio, id));
  const count = 500;
  for (let i = 0; i < count; i++) {
    engine.post(players[i % ids.length], 502, i, 0);
  }
  await until(() => received.length === count, 'deliveries');
  const wrong = received.filter(([receiver, arg1]) => receiver !== ids[arg1 % ids.length]);
  assert.deepEqual(wrong, []);

  // An id used again names the new player's loop; the old loop has ended.
  audio._release('route-b');
  const again = createPlayer(audio, 'route-b');
  received.length = 0;
  engine.post(again, 502, 7, 0);
  await until(() => received.length === 1, 'the new player\'s message');
  assert.deepEqual(received, [['route-b', 7]]);
  ids.forEach((id) => audio._release(id));
});

// The drain delivers at most 16,384 messages per wake-up of the JS thread.
// The flood comes in waves: the first races the drain; each later one is
// queued whole while the listener holds the JS thread at the end of the wave
// before, so that the second wave's delivery ends on the budget with the
// third waiting behind it.
test('a flood beyond the drain budget arrives whole and in order, and the loop runs in between', async () => {
  const bounds = [0, 5000, 25000, 40000];
  const message = (i) => (i % 5 === 4 ? [428, 0, 0, `text ${i}`] : [502, i, 2 * i + 1]);
  const wave = (k) => Array.from({ length: bounds[k + 1] - bounds[k] }, (_, j) => message(bounds[k] + j));
  const received = [];
  const tokens = [];
  let immediateAt = Infinity;
  const queueWave = (k) => {
    engine.flood(player, wave(k));
    tokens.push(...engine.joinFlood());
    // The loop releases a payload only after handing its message over.
    for (const giveUp = Date.now() + 60000; !engine.isReleased(tokens.at(-1));) {
      if (Date.now() > giveUp) throw new Error(`wave ${k} not handed over`);
    }
  };
  audio._setMessageListener('budget', (...args) => {
    received.push(args);
    if (received.length === bounds[1]) {
      tokens.push(...engine.joinFlood());
      queueWave(1);
    } else if (received.length === bounds[2]) {
      queueWave(2);
      setImmediate(() => { immediateAt = received.length; });
    }
  });
  const player = createPlayer(audio, 'budget');
  engine.flood(player, wave(0));
  await until(() => received.length >= bounds[2], 'the flood queued', 1e6);
  await until(() => received.length >= bounds[3], 'the rest of the flood');

  const expected = wave(0).concat(wave(1), wave(2))
    .map(([what, arg1, arg2, text]) => (text ? [200, 428, 0, text] : [3, arg1, arg2]));
  assert.equal(received.length, expected.length);
  const wrong = received.findIndex((args, i) => !isDeepStrictEqual(args, expected[i]));
  assert.equal(wrong, -1, `message ${wrong}: ${inspect(received[wrong])} instead of ${inspect(expected[wrong])}`);
  assert.ok(immediateAt < bounds[3], 'an immediate set during the flood waited for all of it');
  await allReleased(tokens.filter((token) => engine.payloadState(token) !== 'none'));
  audio._release('budget');
});

// Spins until the message loop has handed the message of `token` over (it
// releases the payload only after that), keeping the JS thread busy so that
// everything handed over meanwhile is drained in one batch.
function handedOver(token) {
  for (const giveUp = Date.now() + 60000; !engine.isReleased(token);) {
    if (Date.now() > giveUp) throw new Error('message not handed over');
  }
}

test('after a registration of anything but a function, messages reach nobody, even in the same batch', async (t) => {
  for (const [name, notAListener] of [['undefined', undefined], ['a number', 42], ['a string', 'fn'], ['an object', {}]]) {
    await t.test(name, async () => {
      const seen = [];
      audio._setMessageListener('unregistered', (...args) => seen.push(args));
      const player = createPlayer(audio, 'unregistered');
      handedOver(engine.post(player, 428, 0, 0, 'before'));
      audio._setMessageListener('unregistered', notAListener);
      handedOver(engine.post(player, 428, 0, 0, 'after'));
      await until(() => seen.length > 0, 'the message queued before');
      // Later batches would deliver nothing either: give them the chance.
      for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
      assert.deepEqual(seen, [[200, 428, 0, 'before']]);
      audio._release('unregistered');
    });
  }
});

test('a listener that throws does not stop the messages that follow', async () => {
  const seen = [];
  audio._setMessageListener('throwing', (what, arg1, arg2) => {
    seen.push(arg2);
    throw new Error('listener failure');
  });
  const player = createPlayer(audio, 'throwing');
  for (const n of [1, 2, 3]) engine.post(player, 100, n);
  await until(() => seen.length === 3, 'three calls');
  assert.deepEqual(seen, [1, 2, 3]);
  audio._release('throwing');
});

test('after the queue is aborted the loop stops, drops its reference once, and queued messages still arrive', async () => {
  const seen = [];
  audio._setMessageListener('abort', (what, arg1, arg2) => seen.push(arg2));
  const player = createPlayer(audio, 'abort');
  for (const n of [1, 2, 3]) engine.post(player, 100, n);
  await until(() => seen.length === 3, 'queued messages');
  assert.deepEqual(seen, [1, 2, 3]);
  logTexts();
  audio._release('abort');
  assert.ok(engine.waitFor(player, 'freed'));
  assert.equal(engine.post(player, 100, 4), 0, 'a freed player takes no messages');
  const loopDrops = takeCalls('ijkmp_dec_ref_p').filter((c) => c.player === player && c.thread === engine.player(player).loopThread);
  assert.equal(loopDrops.length, 1);
  assert.deepEqual(logTexts().filter((t) => t.startsWith('FFP_') || t.startsWith('napi-->post_event')), []);
});

test('the process can exit while a player floods messages', () => {
  const child = path.join(__dirname, 'fixtures', 'exit_while_flooding.js');
  for (const mode of ['exit', 'drain']) {
    const result = spawnSync(process.execPath, [child, mode], { encoding: 'utf8', timeout: 60000 });
    assert.equal(result.signal, null, `${mode}: ${result.stderr}`);
    assert.equal(result.status, 0, `${mode}: ${result.stderr}`);
    assert.match(result.stdout, /listener called/);
  }
});
