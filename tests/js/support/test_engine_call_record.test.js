'use strict';
// The record of calls: every function of the engine interface, its player
// and its arguments as the caller passed them.

const { describe, test, beforeEach, before, after } = require('node:test');
const assert = require('node:assert/strict');
const te = require('../../support/engine');

let player;
before(() => {
  player = te.createPlayerForTest({ holdBeforeTaking: true });
});
after(() => {
  te.releaseLoop(player);
  te.drive(player, 'ijkmp_shutdown');
  te.drive(player, 'ijkmp_dec_ref_p');
  assert.ok(te.waitFor(player, 'freed'), 'the tests left references behind');
});
beforeEach(() => te.reset());

// [function, arguments given to drive(), arguments recorded]
const cases = [
  ['ijkmp_android_set_surface', ['0x7f00deadbeef'], ['0x7f00deadbeef']],
  ['ijkmp_android_set_surface', [null], ['0x0']],
  ['ijkmp_set_weak_thiz', [0xabcdef12345n], ['0xabcdef12345']],
  ['ijkmp_get_weak_thiz', [], []],
  ['ijkmp_set_inject_opaque', ['0x10'], ['0x10']],
  ['ijkmp_set_data_source', ['pipe:17'], ['pipe:17']],
  ['ijkmp_set_data_source', [null], [null]],
  ['ijkmp_set_option', [1, 'user_agent', 'ZorbTest/1.0'], [1, 'user_agent', 'ZorbTest/1.0']],
  ['ijkmp_set_option', [4, 'overlay-format', null], [4, 'overlay-format', null]],
  ['ijkmp_set_option_int', [1, 'timeout', -(2n ** 63n)], [1, 'timeout', -(2n ** 63n)]],
  ['ijkmp_set_option_int', [4, 'start-on-prepared', 0], [4, 'start-on-prepared', 0n]],
  ['ijkmp_set_decrypt_token_for_hls', ['t0k3n'], ['t0k3n']],
  ['ijkmp_set_local_decrypt_key_for_hls', ['k'], ['k']],
  ['ijkmp_prepare_async', [], []],
  ['ijkmp_start', [], []],
  ['ijkmp_pause', [], []],
  ['ijkmp_stop', [], []],
  ['ijkmp_seek_to', [2n ** 40n], [2n ** 40n]],
  ['ijkmp_is_playing', [], []],
  ['ijkmp_get_current_position', [], []],
  ['ijkmp_get_duration', [], []],
  ['ijkmp_set_loop', [0], [0]],
  ['ijkmp_get_loop', [], []],
  ['ijkmp_android_set_volume', [0.25, 1.5], [0.25, 1.5]],
  ['ijkmp_android_get_audio_session_id', [], []],
  ['ijkmp_get_property_float', [10003, 1.0], [10003, 1.0]],
  ['ijkmp_set_property_float', [10006, 0.5], [10006, 0.5]],
  ['ijkmp_get_property_int64', [20100, -1n], [20100, -1n]],
  ['ijkmp_set_property_int64', [20011, 3n], [20011, 3n]],
  ['ijkmp_set_stream_selected', [2, 0], [2, 0]],
  ['ijkmp_add_ext_subtitle_url', ['file:///s.srt'], ['file:///s.srt']],
  ['ijkmp_start_srkit', [], []],
  ['ijkmp_stop_srkit', [], []],
  ['ijkmp_start_record', [42], [42]],
  ['ijkmp_stop_record', [], []],
  ['ijkmp_is_record', [], []],
  ['ijkmp_get_meta_l', [], []],
  ['ijkmp_adapt_media_control_reset', [], []],
  ['ijkmp_adapt_media_control_add', ['https://h/1.m3u8'], ['https://h/1.m3u8']],
  ['ijkmp_adapt_media_control_get_medias_count', [], []],
  ['ijkmp_adapt_media_control_get_medias_info', [0], []],
  ['ijkmp_adapt_media_control_index', [], []],
  ['ijkmp_adapt_media_control_select', [3], [3]],
  ['ijkmp_get_variant_count', [], []],
  ['ijkmp_get_variant_info', [0], []],
  ['ijkmp_get_current_variant_index', [], []],
  ['ijkmp_select_variant', [-1], [-1]],
  ['ijkmp_inc_ref', [], []],
  ['ijkmp_dec_ref_p', [], null],
];

describe('each call is recorded with its player and arguments', () => {
  for (const [fn, given, recorded] of cases) {
    test(`${fn}(${given.map(String).join(', ')})`, () => {
      te.drive(player, fn, ...given);
      const calls = te.calls();
      assert.equal(calls.length, 1, `exactly one call recorded: ${calls.map((call) => call.fn)}`);
      const [call] = calls;
      assert.equal(call.fn, fn);
      assert.equal(call.player, player);
      assert.equal(call.pointer, te.player(player).pointer);
      assert.equal(call.thread, te.threadId());
      if (recorded) assert.deepEqual(call.args, recorded);
    });
  }
});

describe('calls that hand things out record where they were handed', () => {
  const outParams = [
    ['ijkmp_get_video_codec_info', ['codec_info']],
    ['ijkmp_get_audio_codec_info', ['codec_info']],
    ['ijkmp_get_msg', ['msg', 'block']],
    ['ijkmp_dec_ref_p', ['pmp']],
  ];
  for (const [fn, names] of outParams) {
    test(fn, () => {
      // The reference that dec_ref_p drops.
      if (fn === 'ijkmp_dec_ref_p') te.drive(player, 'ijkmp_inc_ref');
      te.clearCalls();
      te.drive(player, fn, 0);
      const [call] = te.calls(fn);
      assert.deepEqual(call.argNames, names);
      assert.match(call.args[0], /^0x[0-9a-f]+$/);
      assert.notEqual(call.args[0], '0x0');
    });
  }
});

test('metadata calls are attributed to the player the node came from', () => {
  te.setMeta(player, { strings: { format: 'mp4' }, children: [{ ints: { width: 640 } }] });
  const root = te.drive(player, 'ijkmp_get_meta_l');
  const child = te.driveMeta('ijkmeta_get_child_l', root, 0);
  te.clearCalls();
  te.driveMeta('ijkmeta_get_string_l', root, 'format');
  te.driveMeta('ijkmeta_get_int64_l', child, 'width', -1n);
  te.driveMeta('ijkmeta_get_children_count_l', root);
  te.driveMeta('ijkmeta_get_child_l', root, 5);
  te.driveMeta('ijkmeta_get_string_l', '0x0', 'format');
  assert.deepEqual(
    te.calls().map(({ fn, player: owner, args }) => ({ fn, owner, args })),
    [
      { fn: 'ijkmeta_get_string_l', owner: player, args: [root, 'format'] },
      { fn: 'ijkmeta_get_int64_l', owner: player, args: [child, 'width', -1n] },
      { fn: 'ijkmeta_get_children_count_l', owner: player, args: [root] },
      { fn: 'ijkmeta_get_child_l', owner: player, args: [root, 5n] },
      { fn: 'ijkmeta_get_string_l', owner: 0, args: ['0x0', 'format'] },
    ],
  );
});

test('calls of several players and threads keep the order they were entered in', () => {
  const other = te.createPlayerForTest();
  te.drive(player, 'ijkmp_start');
  te.drive(other, 'ijkmp_start');
  te.drive(player, 'ijkmp_pause');
  te.drive(other, 'ijkmp_shutdown');
  assert.ok(te.waitFor(other, 'loopEnded'));
  const seen = te.calls((call) => call.fn !== 'ijkmp_get_msg');
  assert.deepEqual(
    seen.map((call) => [call.fn, call.player]),
    [
      ['ijkmp_android_create', other],
      ['ijkmp_start', player],
      ['ijkmp_start', other],
      ['ijkmp_pause', player],
      ['ijkmp_shutdown', other],
      ['ijkmp_dec_ref_p', other],
    ],
  );
  assert.equal(seen.at(-1).thread, te.player(other).loopThread);
  const loopTakes = te.calls({ fn: 'ijkmp_get_msg', player: other });
  assert.ok(loopTakes.length >= 1);
  assert.ok(loopTakes.every((call) => call.thread === te.player(other).loopThread));
  te.drive(other, 'ijkmp_dec_ref_p');
});

test('the global set-up is recorded without a player', () => {
  te.drive(0, 'ijkmp_global_init');
  assert.deepEqual(
    te.calls().map(({ fn, player: number, args }) => ({ fn, number, args })),
    [{ fn: 'ijkmp_global_init', number: 0, args: [] }],
  );
});

test('clearCalls and reset empty the record', () => {
  for (const clear of [te.clearCalls, te.reset]) {
    te.drive(player, 'ijkmp_start');
    clear();
    assert.deepEqual(te.calls(), []);
  }
});

test('calls() filters by name, by fields or by predicate', () => {
  te.drive(player, 'ijkmp_start');
  te.drive(player, 'ijkmp_seek_to', 5n);
  te.drive(player, 'ijkmp_seek_to', 9n);
  assert.equal(te.calls('ijkmp_seek_to').length, 2);
  assert.equal(te.calls({ fn: 'ijkmp_start', player }).length, 1);
  assert.equal(te.calls({ fn: 'ijkmp_start', player: player + 1000 }).length, 0);
  assert.deepEqual(
    te.calls((call) => call.args[0] === 9n).map((call) => call.fn),
    ['ijkmp_seek_to'],
  );
});
