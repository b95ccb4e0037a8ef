'use strict';
// Playback commands and queries: what the engine receives, what JS gets back
// and what is logged, with and without an engine player.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { host, engine, videoPlayer, openLog, takeCalls } = require('./harness');

// The video exports carry every command; players are made by id on them.
const { api } = videoPlayer('commands');
openLog(api);

let idCount = 0;

function withPlayer() {
  const id = `cmd-${++idCount}`;
  takeCalls();
  api._native_init(id);
  const player = takeCalls('ijkmp_android_create')[0].player;
  host.hilog.take();
  return { id, player };
}

// An id whose binding object exists (its creation logs lines of its own) but
// that has no engine player.
function withoutPlayer() {
  const id = `cmd-${++idCount}`;
  api._getCurrentPosition(id);
  host.hilog.take();
  takeCalls();
  return { id, player: 0 };
}

function release(id) {
  api._release(id);
  takeCalls();
  host.hilog.take();
}

// Lines logged since the last look; errors marked with "!".
function lines() {
  return host.hilog.take()
    .filter((line) => !line.text.startsWith('napi_proxy-->message_loop'))
    .map((line) => ({ 4: line.text, 6: `!${line.text}` }[line.level] ?? `${line.level}:${line.text}`));
}

// Engine calls made on the JS thread since the last look, as [fn, ...args],
// less the reference counting, which has to balance. A pointer argument
// other than null reads as POINTER.
const POINTER = '<pointer>';
function engineCalls() {
  const calls = takeCalls().filter((call) => call.thread === engine.threadId());
  const refs = (fn) => calls.filter((call) => call.fn === fn && call.player !== 0).length;
  assert.equal(refs('ijkmp_inc_ref'), refs('ijkmp_dec_ref_p'), 'every reference taken is dropped');
  return calls
    .filter((call) => call.fn !== 'ijkmp_inc_ref' && call.fn !== 'ijkmp_dec_ref_p')
    .map((call) => [call.fn, ...call.args.map((arg) => (/^0x[0-9a-f]*[1-9a-f][0-9a-f]*$/.test(arg) ? POINTER : arg))]);
}

const TOKEN = 'Bearer-7f3a9c';
const KEY = '00112233445566778899aabbccddeeff';
const missing = (op) => `!napi_proxy-->ZorbMediaPlayer_${op} mp NULL`;
const result = (fn, value) => (player) => engine.setResult(fn, value, player);

// call: the JS call after the id. answer: what the engine is told to answer.
// engine, js: the engine calls and the JS result with a player; none: the JS
// result without one. Lines: `log` by the binding before the adapter call
// (default: its entry line), `adapter` by the adapter with a player,
// `missing` by the adapter without one (default: its missing-player line),
// `after(js)` by the binding after the adapter call.
const COMMANDS = [
  {
    call: ['_setDataSource', 'http://media/a.m3u8'],
    engine: [['ijkmp_set_data_source', 'http://media/a.m3u8']],
    log: ['napi-->setDataSource', 'napi-->setDataSource-->url:http://media/a.m3u8', 'napi-->setDataSource end id->{id}'],
    adapter: [334, 336, 338].map((n) => `!napi_proxy-->ZorbMediaPlayer_setDataSource ${n}`),
  },
  {
    call: ['_setDecryptTokenForHLS', TOKEN],
    engine: [['ijkmp_set_decrypt_token_for_hls', TOKEN]],
    log: ['napi-->setDecryptTokenForHLS', 'napi-->setDecryptTokenForHLS end id->{id}'],
  },
  {
    call: ['_setLocalDecryptKeyForHLS', KEY],
    engine: [['ijkmp_set_local_decrypt_key_for_hls', KEY]],
    log: ['napi-->setLocalDecryptKeyForHLS', 'napi-->setLocalDecryptKeyForHLS arguments read'],
    adapter: ['napi_proxy-->ZorbMediaPlayer_setLocalDecryptKeyForHLS'],
  },
  {
    call: ['_setOption', '4', 'timeout', '5000000'],
    engine: [['ijkmp_set_option', 4, 'timeout', '5000000']],
    log: ['napi-->setOption', 'napi-->setOption-->category:4,key:timeout,value:5000000'],
  },
  {
    call: ['_setOption', '1', 'headers', `Authorization: Bearer ${TOKEN}\r\n`],
    engine: [['ijkmp_set_option', 1, 'headers', `Authorization: Bearer ${TOKEN}\r\n`]],
    log: ['napi-->setOption', 'napi-->setOption-->category:1,key:headers,value:<redacted>'],
  },
  {
    call: ['_setOptionLong', '1', 'reconnect', '70000'],
    engine: [['ijkmp_set_option_int', 1, 'reconnect', 70000n]],
    log: ['napi-->setOptionLong', 'napi-->setOptionLong-->category:1,key:reconnect,value:70000'],
  },
  {
    call: ['_setVolume', '0.5', '1'],
    engine: [['ijkmp_android_set_volume', 0.5, 1]],
    log: ['napi-->setVolume', 'napi-->setVolume-->leftVolume:0.5,rightVolume:1'],
  },
  { call: ['_prepareAsync'], engine: [['ijkmp_prepare_async']] },
  { call: ['_start'], engine: [['ijkmp_start']] },
  { call: ['_stop'], engine: [['ijkmp_stop']] },
  { call: ['_pause'], engine: [['ijkmp_pause']] },
  { call: ['_seekTo', '1500'], engine: [['ijkmp_seek_to', 1500n]], log: ['napi-->seekTo', 'napi-->seekTo-->msec:1500'] },
  {
    call: ['_getDuration'], answer: result('ijkmp_get_duration', 2n ** 32n + 60000n),
    engine: [['ijkmp_get_duration']], js: 60000, none: 0,
  },
  {
    call: ['_getCurrentPosition'], answer: result('ijkmp_get_current_position', -1500n),
    engine: [['ijkmp_get_current_position']], js: -1500, none: 0, log: [],
  },
  {
    call: ['_isPlaying'], answer: result('ijkmp_is_playing', 1),
    engine: [['ijkmp_is_playing']], js: true, none: false, log: [],
    adapter: ['!napi_proxy-->ZorbMediaPlayer_isPlaying'],
    missing: ['!napi_proxy-->ZorbMediaPlayer_isPlaying', missing('isPlaying')],
  },
  { call: ['_setPropertyFloat', '10003', '1.5'], engine: [['ijkmp_set_property_float', 10003, 1.5]] },
  {
    call: ['_getPropertyFloat', '10003', '2'], answer: (player) => engine.setProperty(10003, 1.5, player),
    engine: [['ijkmp_get_property_float', 10003, 2]], js: '1.500000', none: '0.000000',
  },
  { call: ['_setPropertyLong', '20011', '70000'], engine: [['ijkmp_set_property_int64', 20011, 70000n]] },
  {
    call: ['_getPropertyLong', '20100', '9'], answer: (player) => engine.setProperty(20100, -5000000000n, player),
    engine: [['ijkmp_get_property_int64', 20100, 9n]], js: '-5000000000', none: '0',
  },
  {
    call: ['_getAudioSessionId'], answer: result('ijkmp_android_get_audio_session_id', 42),
    engine: [['ijkmp_android_get_audio_session_id']], js: 42, none: 0,
  },
  { call: ['_setLoopCount', '3'], engine: [['ijkmp_set_loop', 3]] },
  { call: ['_getLoopCount'], answer: result('ijkmp_get_loop', 5), engine: [['ijkmp_get_loop']], js: 5, none: 0 },
  {
    call: ['_getVideoCodecInfo'], answer: (player) => engine.setCodecInfo('video', 'h264, High', player),
    engine: [['ijkmp_get_video_codec_info', POINTER]], js: 'h264, High', none: '',
    after: (text) => [`napi-->getVideoCodecInfo result:${text}`],
  },
  {
    // No video stream: the engine leaves the text pointer as it was.
    call: ['_getVideoCodecInfo'], answer: (player) => engine.setCodecInfo('video', null, player),
    engine: [['ijkmp_get_video_codec_info', POINTER]], js: '', none: '',
    after: (text) => [`napi-->getVideoCodecInfo result:${text}`],
  },
  {
    call: ['_getAudioCodecInfo'], answer: (player) => engine.setCodecInfo('audio', 'aac, LC', player),
    engine: [['ijkmp_get_audio_codec_info', POINTER]], js: 'aac, LC', none: '',
    adapter: ['ZorbMediaPlayer_getAudioCodecInfo\n'],
    missing: ['ZorbMediaPlayer_getAudioCodecInfo\n', missing('getAudioCodecInfo')],
  },
  { call: ['_setStreamSelected', '1', 'true'], engine: [['ijkmp_set_stream_selected', 1, 1]] },
  {
    call: ['_setStreamSelected', '2', 'true'], answer: result('ijkmp_set_stream_selected', -22),
    engine: [['ijkmp_set_stream_selected', 2, 1]], adapter: ['failed to select 2'],
  },
  {
    call: ['_setStreamSelected', '3', 'TRUE'], answer: result('ijkmp_set_stream_selected', -22),
    engine: [['ijkmp_set_stream_selected', 3, 0]], adapter: ['failed to deselect 3'],
  },
  {
    call: ['_addExtSubtitleUrl', 'file:///subs/a.srt'],
    engine: [['ijkmp_add_ext_subtitle_url', 'file:///subs/a.srt']],
    log: ['napi-->addExtSubtitleUrl', 'napi-->ExtSubtitleUrl-->url:file:///subs/a.srt', 'napi-->ExtSubtitleUrl end id->{id}'],
  },
  { call: ['_startSrkit'], answer: result('ijkmp_start_srkit', -1), engine: [['ijkmp_start_srkit']], log: [], missing: [] },
  { call: ['_stopSrkit'], engine: [['ijkmp_stop_srkit']], log: [], missing: [] },
];

function expectedLines(row, id, js, hasPlayer) {
  const name = row.call[0].slice(1);
  const adapter = hasPlayer ? row.adapter ?? [] : row.missing ?? [missing(name)];
  return [...(row.log ?? [`napi-->${name}`]), ...adapter, ...(row.after ? row.after(js) : [])]
    .map((line) => line.replace('{id}', id));
}

function mentionsSecret(text) {
  return [TOKEN, KEY.slice(0, 8), KEY.slice(-8)].some((secret) => text.includes(secret));
}

test('with an engine player each command makes its one engine call and JS gets the answer', async (t) => {
  for (const row of COMMANDS) {
    await t.test(row.call.join(' '), () => {
      const { id, player } = withPlayer();
      row.answer?.(player);
      const js = api[row.call[0]](id, ...row.call.slice(1));
      assert.deepEqual(engineCalls(), row.engine);
      assert.equal(js, row.js);
      const logged = lines();
      assert.deepEqual(logged, expectedLines(row, id, js, true));
      assert.ok(!logged.some(mentionsSecret), 'no line shows the token or the key');
      release(id);
    });
  }
});

test('without an engine player each command calls nothing and gives its neutral value', async (t) => {
  for (const row of COMMANDS) {
    await t.test(row.call.join(' '), () => {
      const { id } = withoutPlayer();
      const js = api[row.call[0]](id, ...row.call.slice(1));
      assert.deepEqual(engineCalls(), []);
      assert.equal(js, row.none);
      assert.deepEqual(lines(), expectedLines(row, id, js, false));
    });
  }
});

// Argument texts and the engine call they make.
const PARSED = [
  [['_seekTo', '1500'], ['ijkmp_seek_to', 1500n]],
  [['_seekTo', 'abc'], ['ijkmp_seek_to', 0n]],
  [['_seekTo', '1.9'], ['ijkmp_seek_to', 1n]],
  [['_seekTo', '-5'], ['ijkmp_seek_to', -5n]],
  [['_seekTo', '4294967295'], ['ijkmp_seek_to', -1n]],
  [['_seekTo', 1500], ['ijkmp_seek_to', 0n]],
  [['_setLoopCount', '5000000000'], ['ijkmp_set_loop', 705032704]],
  [['_setLoopCount', '-4294967297'], ['ijkmp_set_loop', -1]],
  [['_setPropertyLong', '1', '4294967295'], ['ijkmp_set_property_int64', 1, -1n]],
  [['_setPropertyLong', '1', '5000000000'], ['ijkmp_set_property_int64', 1, 705032704n]],
  [['_setPropertyLong', '1', '70000'], ['ijkmp_set_property_int64', 1, 70000n]],
  [['_setPropertyLong', '1', '99999999999999999999'], ['ijkmp_set_property_int64', 1, -1n]],
  [['_getPropertyLong', '1', '5000000000'], ['ijkmp_get_property_int64', 1, 705032704n]],
  [['_setOptionLong', '1', 'k', '5000000000'], ['ijkmp_set_option_int', 1, 'k', 705032704n]],
  [['_setOption'], ['ijkmp_set_option', 0, '', '']],
  [['_setStreamSelected', '1', 'TRUE'], ['ijkmp_set_stream_selected', 1, 0]],
  [['_setStreamSelected', '1', '1'], ['ijkmp_set_stream_selected', 1, 0]],
  [['_setStreamSelected', '1', 'true '], ['ijkmp_set_stream_selected', 1, 0]],
  [['_setStreamSelected', '1'], ['ijkmp_set_stream_selected', 1, 0]],
  [['_setVolume', ' 2.5e-1', '0x1p-1'], ['ijkmp_android_set_volume', 0.25, 0.5]],
  [['_getPropertyFloat', '7', 'abc'], ['ijkmp_get_property_float', 7, 0]],
  [['_getPropertyFloat', '7', '1e39'], ['ijkmp_get_property_float', 7, 0]],
  [['_setDataSource', 'u'.repeat(3000)], ['ijkmp_set_data_source', 'u'.repeat(2047)]],
];

test('argument texts are converted by kind', () => {
  const { id } = withPlayer();
  for (const [call, expected] of PARSED) {
    api[call[0]](id, ...call.slice(1));
    assert.deepEqual(engineCalls(), [expected], JSON.stringify(call).slice(0, 80));
  }
  release(id);
});

test('a float text with no number or out of a float\'s range is refused with an error line', () => {
  const { id } = withPlayer();
  for (const call of [
    ['_setVolume', 'abc', '1'], ['_setVolume', '0.5', '1e39'], ['_setVolume', '', '1'],
    ['_setPropertyFloat', '10003', 'abc'], ['_setPropertyFloat', '10003', '-1e39'],
    ['_getPropertyFloat', '10003', 'abc'],
  ]) {
    const js = api[call[0]](id, ...call.slice(1));
    const errors = lines().filter((line) => line.startsWith('!'));
    assert.equal(errors.length, 1, call.join(' '));
    assert.match(errors[0], new RegExp(`^!napi-->${call[0].slice(1)}\\b`));
    if (call[0] === '_getPropertyFloat') {
      assert.deepEqual(engineCalls(), [['ijkmp_get_property_float', 10003, 0]], 'the getter asks with 0.0');
    } else {
      assert.deepEqual(engineCalls(), [], call.join(' '));
      assert.equal(js, undefined);
    }
  }
  release(id);
});

test('a descriptor source hands the engine a duplicate and leaves the caller\'s descriptor alone', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zorb-cmd-'));
  const file = path.join(dir, 'media.ts');
  fs.writeFileSync(file, 'media bytes');
  const fd = fs.openSync(file, 'r');
  t.after(() => {
    fs.closeSync(fd);
    fs.rmSync(dir, { recursive: true });
  });
  const { id, player } = withPlayer();

  api._setDataSourceFd(id, String(fd));
  const [[fn, url]] = engineCalls();
  assert.equal(fn, 'ijkmp_set_data_source');
  const duplicate = Number(/^pipe:(\d+)$/.exec(url)?.[1]);
  assert.ok(Number.isInteger(duplicate) && duplicate !== fd, `${url} names a new descriptor`);
  // The engine reads a duplicate of its own, taken during the call: the
  // module's is closed once the call returns.
  assert.throws(() => fs.fstatSync(duplicate), { code: 'EBADF' });
  const buffer = Buffer.alloc(32);
  assert.equal(buffer.toString('utf8', 0, fs.readSync(fd, buffer, 0, 32, 0)), 'media bytes');
  assert.deepEqual(lines(), ['napi-->setDataSourceFd', `napi-->setDataSourceFd-->fdStr:${fd}`,
    `napi-->setDataSourceFd end id->${id}`]);

  // A source the engine refuses is not its to close: the duplicate is closed here.
  engine.setResult('ijkmp_set_data_source', -38, player);
  api._setDataSourceFd(id, String(fd));
  const refused = Number(engineCalls()[0][1].slice('pipe:'.length));
  assert.throws(() => fs.fstatSync(refused), { code: 'EBADF' });

  // A descriptor that cannot be duplicated never reaches the engine.
  api._setDataSourceFd(id, '1000000');
  assert.deepEqual(engineCalls(), []);
  assert.ok(lines().some((line) => line.startsWith('!napi_proxy-->ZorbMediaPlayer_setDataSourceFd')));
  release(id);

  // Without a player nothing is duplicated: the lowest free descriptor stays free.
  const { id: nobody } = withoutPlayer();
  const probe = fs.openSync(file, 'r');
  fs.closeSync(probe);
  api._setDataSourceFd(nobody, String(fd));
  assert.deepEqual(engineCalls(), []);
  assert.deepEqual(lines().slice(-1), [missing('setDataSourceFd')]);
  const next = fs.openSync(file, 'r');
  fs.closeSync(next);
  assert.equal(next, probe);
});
