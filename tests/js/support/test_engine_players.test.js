'use strict';
// Players of the test engine: numbering, references, who frees, shutdown.

const { describe, test, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const te = require('../../support/engine');

beforeEach(() => te.reset());

// Ends a test player whose loop is not held: shut down, then drop the
// caller's reference; whoever drops last frees it.
function finish(player) {
  te.drive(player, 'ijkmp_shutdown');
  te.drive(player, 'ijkmp_dec_ref_p');
  assert.ok(te.waitFor(player, 'freed'), `player ${player} was never freed`);
}

describe('numbering', () => {
  test('players are numbered in creation order and keep their record once freed', () => {
    const first = te.createPlayerForTest();
    const second = te.createPlayerForTest();
    assert.equal(second, first + 1);
    assert.notEqual(te.player(first).pointer, te.player(second).pointer);
    const pointer = te.player(first).pointer;
    finish(first);
    const record = te.player(first);
    assert.equal(record.freed, true);
    assert.equal(record.pointer, pointer);
    assert.equal(record.refs, 0);
    assert.equal(te.players().length, second);
    finish(second);
  });

  test('a refused creation makes no player', () => {
    const before = te.players().length;
    te.setResult('ijkmp_android_create', -12);
    assert.equal(te.createPlayerForTest(), null);
    assert.equal(te.players().length, before);
    assert.deepEqual(
      te.calls('ijkmp_android_create').map((call) => call.player),
      [0],
    );
  });
});

describe('references', () => {
  test('a new player holds the caller\'s reference and its message thread\'s', () => {
    const player = te.createPlayerForTest();
    const info = te.player(player);
    assert.equal(info.refs, 2);
    assert.notEqual(info.loopThread, 0);
    assert.notEqual(info.loopThread, te.threadId());
    finish(player);
  });

  test('inc_ref and dec_ref_p count up and down without freeing early', () => {
    const player = te.createPlayerForTest();
    te.drive(player, 'ijkmp_inc_ref');
    te.drive(player, 'ijkmp_inc_ref');
    assert.equal(te.player(player).refs, 4);
    assert.equal(te.drive(player, 'ijkmp_dec_ref_p'), true, 'dec_ref_p clears the caller\'s pointer');
    te.drive(player, 'ijkmp_dec_ref_p');
    assert.equal(te.player(player).refs, 2);
    assert.equal(te.player(player).freed, false);
    finish(player);
  });

  test('the last reference dropped on the JS thread frees the player there', () => {
    const player = te.createPlayerForTest();
    te.drive(player, 'ijkmp_shutdown');
    assert.ok(te.waitFor(player, 'loopEnded'));
    assert.equal(te.player(player).refs, 1);
    te.drive(player, 'ijkmp_dec_ref_p');
    const info = te.player(player);
    assert.equal(info.freed, true);
    assert.equal(info.freedThread, te.threadId());
  });

  test('the last reference dropped by the message loop frees the player on its own thread', () => {
    const player = te.createPlayerForTest({ holdAtAbort: true });
    te.drive(player, 'ijkmp_shutdown');
    te.drive(player, 'ijkmp_dec_ref_p');
    assert.equal(te.player(player).freed, false, 'the loop still holds its reference');
    te.releaseLoop(player);
    assert.ok(te.waitFor(player, 'freed'));
    assert.ok(te.waitFor(player, 'loopEnded'));
    const info = te.player(player);
    assert.equal(info.freedThread, info.loopThread);
    const drops = te.calls({ fn: 'ijkmp_dec_ref_p', player });
    assert.deepEqual(
      drops.map((call) => call.thread),
      [te.threadId(), info.loopThread],
    );
  });

  test('dec_ref_p tolerates a null player', () => {
    assert.equal(te.drive(0, 'ijkmp_dec_ref_p'), true);
    assert.deepEqual(te.calls('ijkmp_dec_ref_p').map((call) => call.player), [0]);
  });
});

describe('shutdown', () => {
  test('aborts the queue: the loop ends and get_msg reports -1 from then on', () => {
    const player = te.createPlayerForTest({ holdAtAbort: true });
    te.drive(player, 'ijkmp_shutdown');
    assert.ok(te.waitFor(player, 'shutdown'));
    for (const block of [0, 1]) {
      assert.equal(te.drive(player, 'ijkmp_get_msg', block).result, -1, `block ${block}`);
    }
    te.releaseLoop(player);
    assert.ok(te.waitFor(player, 'loopEnded'));
    assert.equal(te.player(player).loopResult, 0, 'the loop took no message');
    te.drive(player, 'ijkmp_dec_ref_p');
  });

  test('is idempotent', () => {
    const player = te.createPlayerForTest({ holdAtAbort: true });
    te.drive(player, 'ijkmp_shutdown');
    te.drive(player, 'ijkmp_shutdown');
    assert.equal(te.calls({ fn: 'ijkmp_shutdown', player }).length, 2);
    assert.equal(te.player(player).shutdown, true);
    assert.equal(te.player(player).refs, 2);
    te.releaseLoop(player);
    te.drive(player, 'ijkmp_dec_ref_p');
    assert.ok(te.waitFor(player, 'freed'));
  });

  const refusedAfterShutdown = [
    ['ijkmp_set_data_source', 'file:///a.mp4'],
    ['ijkmp_set_decrypt_token_for_hls', 'token'],
    ['ijkmp_set_local_decrypt_key_for_hls', '00112233445566778899aabbccddeeff'],
    ['ijkmp_prepare_async'],
    ['ijkmp_start'],
    ['ijkmp_pause'],
    ['ijkmp_stop'],
    ['ijkmp_seek_to', 1000n],
    ['ijkmp_is_playing'],
    ['ijkmp_get_loop'],
    ['ijkmp_android_get_audio_session_id'],
    ['ijkmp_set_stream_selected', 1, 1],
    ['ijkmp_add_ext_subtitle_url', 'file:///a.srt'],
    ['ijkmp_start_srkit'],
    ['ijkmp_stop_srkit'],
    ['ijkmp_start_record', 1],
    ['ijkmp_stop_record'],
    ['ijkmp_is_record'],
    ['ijkmp_adapt_media_control_add', 'file:///b.mp4'],
    ['ijkmp_adapt_media_control_get_medias_count'],
    ['ijkmp_adapt_media_control_index'],
    ['ijkmp_adapt_media_control_select', 0],
    ['ijkmp_get_variant_count'],
    ['ijkmp_get_current_variant_index'],
    ['ijkmp_select_variant', 0],
  ];

  test('every int-returning call after shutdown fails, even with a chosen result', () => {
    const player = te.createPlayerForTest();
    for (const [fn] of refusedAfterShutdown) te.setResult(fn, 0, player);
    te.drive(player, 'ijkmp_shutdown');
    for (const [fn, ...args] of refusedAfterShutdown) {
      assert.equal(te.drive(player, fn, ...args), te.errors.SHUT_DOWN, fn);
    }
    assert.equal(te.drive(player, 'ijkmp_get_current_position'), BigInt(te.errors.SHUT_DOWN));
    assert.equal(te.drive(player, 'ijkmp_get_duration'), BigInt(te.errors.SHUT_DOWN));
    assert.deepEqual(te.drive(player, 'ijkmp_get_video_codec_info'), { result: te.errors.SHUT_DOWN, text: null });
    te.drive(player, 'ijkmp_dec_ref_p');
    assert.ok(te.waitFor(player, 'freed'));
  });

  test('queries after shutdown hand out nothing and properties fall back to the default', () => {
    const player = te.createPlayerForTest();
    te.setMeta(player, { strings: { format: 'hls' } });
    te.setMediaItems(player, ['a']);
    te.setVariants(player, ['{}']);
    te.setProperty(20100, 5n, player);
    te.drive(player, 'ijkmp_shutdown');
    assert.equal(te.drive(player, 'ijkmp_get_meta_l'), '0x0');
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_get_medias_info', 1), null);
    assert.equal(te.drive(player, 'ijkmp_get_variant_info', 1), null);
    assert.equal(te.drive(player, 'ijkmp_get_property_int64', 20100, 7n), 7n);
    assert.equal(te.drive(player, 'ijkmp_get_property_float', 10003, 1.5), 1.5);
    te.drive(player, 'ijkmp_dec_ref_p');
    assert.ok(te.waitFor(player, 'freed'));
  });

  test('opaque values stay readable and writable after shutdown', () => {
    const player = te.createPlayerForTest();
    te.drive(player, 'ijkmp_set_weak_thiz', '0x1000');
    te.drive(player, 'ijkmp_shutdown');
    assert.equal(te.drive(player, 'ijkmp_get_weak_thiz'), '0x1000');
    assert.equal(te.drive(player, 'ijkmp_set_weak_thiz', null), '0x1000');
    assert.equal(te.drive(player, 'ijkmp_get_weak_thiz'), '0x0');
    te.drive(player, 'ijkmp_dec_ref_p');
    assert.ok(te.waitFor(player, 'freed'));
  });
});

test('calls on a null player are refused', () => {
  for (const fn of ['ijkmp_start', 'ijkmp_prepare_async', 'ijkmp_get_loop', 'ijkmp_is_record']) {
    assert.equal(te.drive(0, fn), te.errors.NO_PLAYER, fn);
  }
  assert.equal(te.drive(0, 'ijkmp_get_msg', 0).result, te.errors.NO_PLAYER);
  assert.equal(te.drive(0, 'ijkmp_get_weak_thiz'), '0x0');
  assert.ok(te.calls().every((call) => call.player === 0));
});

test('threads that use, post to and release one player concurrently free it exactly once', async () => {
  const { Worker } = require('node:worker_threads');
  const path = require('node:path');
  const player = te.createPlayerForTest();
  const workers = 4;
  const rounds = 300;
  // Each worker's reference is taken before it starts, as a module would.
  for (let k = 0; k < workers; k++) te.drive(player, 'ijkmp_inc_ref');
  const script = `
    const { parentPort, workerData: { engine, player, rounds } } = require('node:worker_threads');
    const te = require(engine);
    const tokens = [];
    for (let k = 0; k < rounds; k++) {
      te.drive(player, 'ijkmp_set_weak_thiz', '0x' + (k + 1).toString(16));
      te.drive(player, 'ijkmp_get_current_position');
      tokens.push(te.post(player, 502, k, 0, 'update ' + k));
    }
    te.drive(player, 'ijkmp_dec_ref_p');
    parentPort.postMessage({ tokens, thread: te.threadId() });`;
  const runs = Array.from({ length: workers }, () => {
    const worker = new Worker(script, {
      eval: true,
      workerData: { engine: path.resolve(__dirname, '../../support/engine'), player, rounds },
    });
    return new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
  });
  te.drive(player, 'ijkmp_shutdown');
  te.drive(player, 'ijkmp_dec_ref_p');
  const results = await Promise.all(runs);
  assert.ok(te.waitFor(player, 'freed'));
  const info = te.player(player);
  assert.ok(
    [info.loopThread, ...results.map((result) => result.thread)].includes(info.freedThread),
    'freed by the last thread to let go',
  );
  const posted = results.flatMap((result) => result.tokens).filter((token) => token !== 0);
  assert.ok(posted.every((token) => te.isReleased(token)), 'every queued payload was released');
  assert.equal(te.strayReleases(), 0);
  assert.equal(te.calls({ fn: 'ijkmp_dec_ref_p', player }).length, workers + 2);
});
