'use strict';
// What the engine answers: defaults, results a test chose, properties,
// codec texts and the state kept between calls.

const { describe, test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { Worker } = require('node:worker_threads');
const path = require('node:path');
const te = require('../../support/engine');

const PLAYBACK_RATE = 10003;
const PLAYBACK_VOLUME = 10006;
const VIDEO_DECODE_FPS = 10001;
const BIT_RATE = 20100;

let players = [];
function newPlayer() {
  const player = te.createPlayerForTest();
  players.push(player);
  return player;
}

beforeEach(() => te.reset());
afterEach(() => {
  for (const player of players) {
    te.drive(player, 'ijkmp_shutdown');
    te.drive(player, 'ijkmp_dec_ref_p');
  }
  players = [];
});

test('a fresh player answers with the defaults', () => {
  const player = newPlayer();
  const defaults = [
    ['ijkmp_prepare_async', [], 0],
    ['ijkmp_start', [], 0],
    ['ijkmp_seek_to', [100n], 0],
    ['ijkmp_is_playing', [], 0],
    ['ijkmp_get_current_position', [], 0n],
    ['ijkmp_get_duration', [], 0n],
    ['ijkmp_get_loop', [], 1],
    ['ijkmp_android_get_audio_session_id', [], player],
    ['ijkmp_set_stream_selected', [1, 1], 0],
    ['ijkmp_is_record', [], 0],
    ['ijkmp_get_weak_thiz', [], '0x0'],
    ['ijkmp_get_meta_l', [], '0x0'],
    ['ijkmp_adapt_media_control_get_medias_count', [], 0],
    ['ijkmp_adapt_media_control_index', [], -1],
    ['ijkmp_get_variant_count', [], 0],
    ['ijkmp_get_variant_info', [0], null],
    ['ijkmp_get_current_variant_index', [], -1],
    ['ijkmp_get_video_codec_info', [], { result: 0, text: null }],
    ['ijkmp_get_property_float', [PLAYBACK_RATE, 1.25], 1.25],
    ['ijkmp_get_property_int64', [BIT_RATE, -7n], -7n],
  ];
  for (const [fn, args, expected] of defaults) {
    assert.deepEqual(te.drive(player, fn, ...args), expected, fn);
  }
});

describe('chosen results', () => {
  test('a result for one player wins over one for every player', () => {
    const one = newPlayer();
    const other = newPlayer();
    te.setResult('ijkmp_get_duration', 60000);
    te.setResult('ijkmp_get_duration', 2n ** 40n, one);
    te.setResult('ijkmp_is_playing', true, other);
    assert.equal(te.drive(one, 'ijkmp_get_duration'), 2n ** 40n);
    assert.equal(te.drive(other, 'ijkmp_get_duration'), 60000n);
    assert.equal(te.drive(other, 'ijkmp_is_playing'), 1);
    assert.equal(te.drive(one, 'ijkmp_is_playing'), 0);
  });

  test('int results saturate instead of wrapping', () => {
    const player = newPlayer();
    te.setResult('ijkmp_start', 2n ** 40n, player);
    te.setResult('ijkmp_pause', -(2n ** 40n), player);
    assert.equal(te.drive(player, 'ijkmp_start'), 2 ** 31 - 1);
    assert.equal(te.drive(player, 'ijkmp_pause'), -(2 ** 31));
  });

  test('reset forgets chosen results', () => {
    const player = newPlayer();
    te.setResult('ijkmp_prepare_async', -5);
    te.reset();
    assert.equal(te.drive(player, 'ijkmp_prepare_async'), 0);
  });

  test('only functions with a result of their own can be chosen for', () => {
    for (const fn of ['ijkmp_get_weak_thiz', 'ijkmp_set_loop', 'ijkmp_get_meta_l', 'ijkmp_strat', '']) {
      assert.throws(() => te.setResult(fn, 0), TypeError, fn);
    }
  });

  test('a failing chosen result leaves the state as it was', () => {
    const player = newPlayer();
    te.setVariants(player, ['{}', '{}']);
    te.drive(player, 'ijkmp_adapt_media_control_add', 'a');
    te.setResult('ijkmp_adapt_media_control_select', -1, player);
    te.setResult('ijkmp_select_variant', -1, player);
    te.setResult('ijkmp_start_record', -1, player);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_select', 0), -1);
    assert.equal(te.drive(player, 'ijkmp_select_variant', 1), -1);
    assert.equal(te.drive(player, 'ijkmp_start_record', 3), -1);
    assert.equal(te.drive(player, 'ijkmp_adapt_media_control_index'), -1);
    assert.equal(te.drive(player, 'ijkmp_get_current_variant_index'), -1);
    assert.equal(te.drive(player, 'ijkmp_is_record'), 0);
  });
});

describe('properties', () => {
  test('are looked up in the player\'s setting, its own store, the setting for all, the default', () => {
    const player = newPlayer();
    const read = () => te.drive(player, 'ijkmp_get_property_float', PLAYBACK_RATE, -1);
    assert.equal(read(), -1);
    te.setProperty(PLAYBACK_RATE, 0.5);
    assert.equal(read(), 0.5);
    te.drive(player, 'ijkmp_set_property_float', PLAYBACK_RATE, 2);
    assert.equal(read(), 2);
    te.setProperty(PLAYBACK_RATE, 3.5, player);
    assert.equal(read(), 3.5);
    te.drive(player, 'ijkmp_set_property_float', PLAYBACK_RATE, 1.5);
    assert.equal(read(), 1.5, 'the player\'s later store replaces the test\'s setting for it');
  });

  test('only the settable ids are stored by the player', () => {
    const player = newPlayer();
    te.drive(player, 'ijkmp_set_property_float', PLAYBACK_VOLUME, 0.75);
    te.drive(player, 'ijkmp_set_property_float', VIDEO_DECODE_FPS, 30);
    te.drive(player, 'ijkmp_set_property_int64', BIT_RATE, 128000n);
    assert.equal(te.drive(player, 'ijkmp_get_property_float', PLAYBACK_VOLUME, 1), 0.75);
    assert.equal(te.drive(player, 'ijkmp_get_property_float', VIDEO_DECODE_FPS, 0), 0);
    assert.equal(te.drive(player, 'ijkmp_get_property_int64', BIT_RATE, 0n), 0n);
  });

  test('either kind of value answers either getter', () => {
    const player = newPlayer();
    te.setProperty(BIT_RATE, 2n ** 53n + 1n, player);
    te.setProperty(VIDEO_DECODE_FPS, 29.97, player);
    assert.equal(te.drive(player, 'ijkmp_get_property_int64', BIT_RATE, 0n), 2n ** 53n + 1n);
    assert.equal(te.drive(player, 'ijkmp_get_property_int64', VIDEO_DECODE_FPS, 0n), 29n);
    assert.equal(te.drive(player, 'ijkmp_get_property_float', VIDEO_DECODE_FPS, 0), Math.fround(29.97));
  });
});

describe('codec texts', () => {
  test('are handed out as copies, per kind, and a player\'s setting wins', () => {
    const one = newPlayer();
    const other = newPlayer();
    te.setCodecInfo('video', 'h264, High');
    te.setCodecInfo('audio', 'aac, LC');
    te.setCodecInfo('video', 'hevc, Main 10', one);
    assert.deepEqual(te.drive(one, 'ijkmp_get_video_codec_info'), { result: 0, text: 'hevc, Main 10' });
    assert.deepEqual(te.drive(other, 'ijkmp_get_video_codec_info'), { result: 0, text: 'h264, High' });
    assert.deepEqual(te.drive(other, 'ijkmp_get_audio_codec_info'), { result: 0, text: 'aac, LC' });
  });

  test('a stream without codec leaves the caller\'s pointer untouched', () => {
    const player = newPlayer();
    te.setCodecInfo('audio', 'opus');
    te.setCodecInfo('audio', null, player);
    assert.deepEqual(te.drive(player, 'ijkmp_get_audio_codec_info'), { result: 0, text: null });
  });
});

describe('state kept between calls', () => {
  test('the loop count', () => {
    const player = newPlayer();
    te.drive(player, 'ijkmp_set_loop', 0);
    assert.equal(te.drive(player, 'ijkmp_get_loop'), 0);
    te.setResult('ijkmp_get_loop', 7, player);
    assert.equal(te.drive(player, 'ijkmp_get_loop'), 7);
  });

  test('weak and injected values return what was stored before', () => {
    const player = newPlayer();
    assert.equal(te.drive(player, 'ijkmp_set_weak_thiz', '0xa1'), '0x0');
    assert.equal(te.drive(player, 'ijkmp_set_weak_thiz', '0xb2'), '0xa1');
    assert.equal(te.drive(player, 'ijkmp_get_weak_thiz'), '0xb2');
    assert.equal(te.drive(player, 'ijkmp_set_inject_opaque', '0xc3'), '0x0');
    assert.equal(te.drive(player, 'ijkmp_set_inject_opaque', null), '0xc3');
    assert.equal(te.drive(player, 'ijkmp_get_weak_thiz'), '0xb2', 'the two values are kept apart');
  });

  test('recording starts once and stops once', () => {
    const player = newPlayer();
    const steps = [
      ['ijkmp_start_record', [-1], te.errors.INVALID, 0],
      ['ijkmp_stop_record', [], te.errors.INVALID, 0],
      ['ijkmp_start_record', [5], 0, 1],
      ['ijkmp_start_record', [6], te.errors.BUSY, 1],
      ['ijkmp_stop_record', [], 0, 0],
      ['ijkmp_stop_record', [], te.errors.INVALID, 0],
    ];
    for (const [fn, args, result, recording] of steps) {
      assert.equal(te.drive(player, fn, ...args), result, `${fn}(${args})`);
      assert.equal(te.drive(player, 'ijkmp_is_record'), recording, `recording after ${fn}(${args})`);
    }
  });

  test('stop_record is recorded on the thread that called it', async () => {
    const player = newPlayer();
    te.drive(player, 'ijkmp_start_record', 5);
    te.setStopRecordDelay(20);
    const worker = new Worker(
      `const { parentPort, workerData } = require('node:worker_threads');
       const te = require(workerData.engine);
       const result = te.drive(workerData.player, 'ijkmp_stop_record');
       parentPort.postMessage({ result, thread: te.threadId() });`,
      { eval: true, workerData: { engine: path.resolve(__dirname, '../../support/engine'), player } },
    );
    const reply = await new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    await worker.terminate();
    assert.equal(reply.result, 0);
    const [call] = te.calls('ijkmp_stop_record');
    assert.equal(call.thread, reply.thread);
    assert.notEqual(call.thread, te.threadId());
    assert.equal(te.drive(player, 'ijkmp_is_record'), 0);
  });
});
