'use strict';
// Recording: "_startRecord" and "_isRecord" answer at once; "_stopRecord"
// makes its engine call off the JS thread and settles a promise afterwards.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, engine, videoPlayer, openLog, takeCalls, until } = require('./harness');

const { api } = videoPlayer('recording');
openLog(api);

let idCount = 0;

function withPlayer() {
  const id = `rec-${++idCount}`;
  takeCalls();
  api._native_init(id);
  const player = takeCalls('ijkmp_android_create')[0].player;
  host.hilog.take();
  return { id, player };
}

function withoutPlayer() {
  const id = `rec-${++idCount}`;
  api._isRecord(id);
  host.hilog.take();
  takeCalls();
  return { id, player: 0 };
}

const RECORD_CALLS = ['ijkmp_start_record', 'ijkmp_stop_record', 'ijkmp_is_record'];

// The recording calls since the last look, as [fn, ...args].
function recordCalls() {
  return takeCalls(...RECORD_CALLS).map((call) => [call.fn, ...call.args]);
}

function lines() {
  return host.hilog.take().filter((line) => !line.text.startsWith('napi_proxy-->message_loop'))
    .map((line) => (line.level === 4 ? line.text : `${line.level}:${line.text}`));
}

// call: the JS call after the id; answer: what the engine is told first;
// engine, js: the engine calls and the JS result with a player; none: the
// JS result without one.
const CALLS = [
  { call: ['_startRecord', 5], engine: [['ijkmp_start_record', 5]], js: 0, none: 0 },
  {
    call: ['_startRecord', 5], answer: (p) => engine.setResult('ijkmp_start_record', engine.errors.BUSY, p),
    engine: [['ijkmp_start_record', 5]], js: engine.errors.BUSY, none: 0,
  },
  { call: ['_startRecord', '5'], engine: [], js: -22, none: -22 },
  { call: ['_startRecord'], engine: [], js: -22, none: -22 },
  {
    call: ['_isRecord'], answer: (p) => engine.setResult('ijkmp_is_record', 1, p),
    engine: [['ijkmp_is_record']], js: 1, none: 0,
  },
];

test('"_startRecord" and "_isRecord" return the engine\'s number, and log only their entry line', async (t) => {
  for (const row of CALLS) {
    await t.test(`${row.call.join(' ')} with a player`, () => {
      const { id, player } = withPlayer();
      row.answer?.(player);
      assert.equal(api[row.call[0]](id, ...row.call.slice(1)), row.js);
      assert.deepEqual(recordCalls(), row.engine);
      assert.deepEqual(lines(), [`napi-->${row.call[0].slice(1)}`]);
      api._release(id);
    });
    await t.test(`${row.call.join(' ')} without a player`, () => {
      const { id } = withoutPlayer();
      assert.equal(api[row.call[0]](id, ...row.call.slice(1)), row.none);
      assert.deepEqual(recordCalls(), []);
      assert.deepEqual(lines(), [`napi-->${row.call[0].slice(1)}`]);
    });
  }
});

test('"_stopRecord" stops off the JS thread and resolves with the engine\'s result', async () => {
  const { id, player } = withPlayer();
  api._startRecord(id, 5);
  assert.equal(api._isRecord(id), 1);
  takeCalls();
  host.hilog.take();

  const pending = api._stopRecord(id);
  assert.ok(pending instanceof Promise);
  assert.equal(await pending, 0);
  const [stop] = takeCalls('ijkmp_stop_record');
  assert.equal(stop.player, player);
  assert.notEqual(stop.thread, engine.threadId(), 'the engine call ran on a worker');
  assert.equal(api._isRecord(id), 0);
  assert.equal(await api._stopRecord(id), engine.errors.INVALID, 'a second stop gets the engine\'s refusal');
  assert.deepEqual(lines(), ['napi-->stopRecord', 'napi-->isRecord', 'napi-->stopRecord']);
  api._release(id);

  const { id: nobody } = withoutPlayer();
  assert.equal(await api._stopRecord(nobody), 0);
  assert.deepEqual(takeCalls(...RECORD_CALLS), []);
  assert.deepEqual(lines(), ['napi-->stopRecord']);
});

test('stops in flight at once each settle with their own player\'s result', async (t) => {
  engine.setStopRecordDelay(100);
  t.after(() => engine.setStopRecordDelay(0));
  const players = [withPlayer(), withPlayer(), withPlayer()];
  players.forEach(({ player }, i) => engine.setResult('ijkmp_stop_record', 10 + i, player));
  const { id: nobody } = withoutPlayer();

  const results = await Promise.all([...players.map(({ id }) => api._stopRecord(id)), api._stopRecord(nobody),
    api._stopRecord(players[0].id)]);
  assert.deepEqual(results, [10, 11, 12, 0, 10]);
  const stops = takeCalls('ijkmp_stop_record');
  assert.deepEqual(stops.map((call) => call.player).sort(),
    [players[0].player, players[0].player, players[1].player, players[2].player].sort());
  assert.ok(stops.every((call) => call.thread !== engine.threadId()));
  players.forEach(({ id }) => api._release(id));
});

test('a player released while its stop is running stays alive until the stop is done', async (t) => {
  engine.setStopRecordDelay(200);
  t.after(() => engine.setStopRecordDelay(0));
  const { id, player } = withPlayer();
  api._startRecord(id, 5);
  takeCalls();

  const pending = api._stopRecord(id);
  await until(() => engine.calls('ijkmp_stop_record').length > 0, 'the stop to reach the engine');
  api._release(id);
  // The stop either finished before the shutdown or found the player shut down.
  assert.ok([0, engine.errors.SHUT_DOWN].includes(await pending));
  assert.ok(engine.waitFor(player, 'freed'));
});
