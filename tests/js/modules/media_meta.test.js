'use strict';
// "_getMediaMeta": the engine's metadata tree as JS sees it, with the streams
// as a JSON-array text in a String object.
const test = require('node:test');
const assert = require('node:assert/strict');
const { engine, audioModule, logTexts, openLog, takeCalls } = require('./harness');

const audio = audioModule();
openLog(audio);

const ID = 'meta';
takeCalls();
audio._native_setup_audio(ID);
const [{ player: PLAYER }] = takeCalls('ijkmp_android_create');

const INT64_MIN = -(2n ** 63n);

// The snapshot of the player's metadata when the engine holds `tree`.
function snapshot(tree) {
  engine.setMeta(PLAYER, tree);
  return audio._getMediaMeta(ID);
}

// The streams of a root that has only `children`, as [key, value] pairs each.
function streamPairs(...children) {
  return JSON.parse(snapshot({ children }).streams).map((stream) => Object.entries(stream));
}

function streamsText(...children) {
  return String(snapshot({ children }).streams);
}

// The module's references on the player; its message loop holds one more.
function moduleRefs() {
  return engine.player(PLAYER).refs - 1;
}

test('without a player or without metadata the snapshot is an empty object', () => {
  audio._native_setup_audio('meta-released');
  audio._release('meta-released');
  const refs = moduleRefs();
  for (const [what, call] of [
    ['no metadata', () => snapshot(null)],
    ['a released player', () => audio._getMediaMeta('meta-released')],
  ]) {
    logTexts();
    const meta = call();
    assert.deepEqual(meta, {}, what);
    assert.equal(Object.getPrototypeOf(meta), Object.prototype, what);
    assert.deepEqual(logTexts(), ['napi-->getMediaMeta'], what);
  }
  snapshot({ children: [{ strings: { type: 'video' } }] });
  assert.equal(moduleRefs(), refs, 'each call gave back the reference it took');
  assert.deepEqual(audio._getMediaMeta('meta-never-seen'), {});
});

test('the scalar keys come in the map\'s order, strings first, then integers, then defaults', () => {
  const meta = snapshot({
    strings: { format: 'hls,applehttp', bitrate: '800000', video: '0', start_us: 'text wins' },
    ints: { duration_us: 1234567, start_us: 5, audio: -3n, timedtext: INT64_MIN },
    children: [],
  });
  assert.deepEqual(Object.keys(meta),
    ['duration_us', 'bitrate', 'format', 'streams', 'video', 'timedtext', 'audio', 'start_us']);
  assert.deepEqual({ ...meta, streams: String(meta.streams) }, {
    duration_us: '1234567', bitrate: '800000', format: 'hls,applehttp', streams: '[]', video: '0',
    timedtext: '-1', audio: '-3', start_us: 'text wins',
  });
  assert.equal(snapshot({ ints: { duration_us: 2n ** 63n - 1n } }).duration_us, '9223372036854775807');

  const empty = snapshot({});
  assert.deepEqual({ ...empty, streams: String(empty.streams) }, {
    duration_us: 'unknown', bitrate: 'unknown', format: 'unknown', streams: '[]', video: '-1', timedtext: '-1',
    audio: '-1', start_us: 'unknown',
  });
});

test('the engine\'s tags text comes through as a plain string under "tags", after the fixed keys, and only when there is one', () => {
  const tags = '{"title":"Caf\u00e9 \\"live\\"","artist":"\u5b57"}';
  const meta = snapshot({ strings: { tags, format: 'mp3' }, children: [] });
  assert.equal(typeof meta.tags, 'string');
  assert.equal(meta.tags, tags);
  assert.deepEqual(JSON.parse(meta.tags), { title: 'Caf\u00e9 "live"', artist: '\u5b57' });
  assert.deepEqual(Object.keys(meta),
    ['duration_us', 'bitrate', 'format', 'streams', 'video', 'timedtext', 'audio', 'start_us', 'tags']);
  assert.equal(meta.format, 'mp3', 'the fixed keys keep their values beside it');
  assert.equal(Object.hasOwn(snapshot({ strings: { format: 'mp3' } }), 'tags'), false);
});

test('"streams" is a String object whose text parses to one object of strings per stream', () => {
  const meta = snapshot({ children: [{ strings: { type: 'video', width: '1280' } }, { strings: { type: 'audio' } }] });
  assert.equal(typeof meta.streams, 'object');
  assert.ok(meta.streams instanceof String);
  assert.equal(typeof meta.format, 'string');
  const streams = JSON.parse(meta.streams);
  assert.equal(streams.length, 2);
  assert.ok(streams.every((s) => Object.values(s).every((v) => typeof v === 'string')));
  assert.deepEqual(streams.map((s) => s.type), ['video', 'audio']);
});

const COMMON = ['codec_name', 'codec_profile', 'codec_level', 'codec_long_name', 'codec_pixel_format', 'bitrate',
  'codec_profile_id'];
const VIDEO = ['width', 'height', 'fps_num', 'tbr_num', 'tbr_den', 'sar_num', 'sar_den'];
const AUDIO = ['sample_rate', 'channel_layout'];

// A child whose every key holds the string "<key>!", besides its type.
function fullStream(type, keys) {
  return { strings: { type, ...Object.fromEntries(keys.map((k) => [k, `${k}!`])) } };
}

test('each stream lists the keys of its type, in the order of its map', () => {
  const everything = ['language', 'title', ...COMMON, ...VIDEO, ...AUDIO, 'fps_den'];
  const cases = [
    ['video', ['bitrate', 'width', 'title', 'codec_pixel_format', 'sar_den', 'height', 'codec_level', 'sar_num',
      'type', 'codec_profile_id', 'tbr_den', 'codec_profile', 'language', 'codec_name', 'fps_num', 'tbr_num',
      'codec_long_name']],
    ['audio', ['bitrate', 'type', 'codec_profile_id', 'title', 'codec_profile', 'codec_pixel_format', 'sample_rate',
      'channel_layout', 'language', 'codec_name', 'codec_long_name', 'codec_level']],
  ];
  for (const [type, order] of cases) {
    const [pairs] = streamPairs(fullStream(type, everything));
    assert.deepEqual(pairs, order.map((key) => [key, key === 'type' ? type : `${key}!`]), type);
  }
  // Any other type carries the first ten keys only.
  const [timedtext] = streamPairs(fullStream('timedtext', everything));
  assert.deepEqual(timedtext.map(([key]) => key).sort(), ['type', 'language', 'title', ...COMMON].sort());
});

test('type, language and title fall back to integers and "unknown"; the other keys take strings only', () => {
  assert.equal(streamsText({ strings: { type: 'timedtext', language: 'chi' } }),
    '[{"language":"chi","type":"timedtext","title":"unknown"}]');
  const numbers = { language: 7, title: -1, width: 1280, bitrate: 9 };
  assert.deepEqual(streamPairs({ strings: { type: 'video' }, ints: numbers }),
    [[['language', '7'], ['type', 'video'], ['title', '-1']]]);
});

test('values are escaped as JSON strings in the streams text, so titles from files parse back unchanged', () => {
  assert.equal(streamsText({ strings: { type: 'audio', title: 'say "hi" \\ back' } }),
    '[{"language":"unknown","type":"audio","title":"say \\"hi\\" \\\\ back"}]');
  for (const title of ['a "b"', 'C:\\films\\', 'ends in \\', 'line\nbreak\ttab\r', '\u0001\u001f', 'caf\u00e9 \u5b57\u5e55', '\\"']) {
    assert.deepEqual(streamPairs({ strings: { type: 'audio', title } })[0][2], ['title', title], JSON.stringify(title));
  }
  assert.equal(snapshot({ strings: { format: 'x"y\\' } }).format, 'x"y\\', 'only the streams text is escaped');
});

test('null children, children without a string type and invalid external subtitles leave no trace', () => {
  const subtitle = (ints) => ({ strings: { type: 'timedtext', title: JSON.stringify(ints) }, ints });
  const cases = [
    [{ is_ext_subtitle: 1, is_valid: 0 }, false],
    [{ is_ext_subtitle: 1 }, false],
    [{ is_ext_subtitle: 1, is_valid: 1 }, true],
    [{ is_ext_subtitle: 0, is_valid: 0 }, true],
    [{ is_ext_subtitle: 2, is_valid: 0 }, true],
    [{}, true],
  ];
  const children = [null, { ints: { type: 1 } }, { strings: { language: 'eng' } }];
  for (const [ints] of cases) children.push(subtitle(ints), null);
  children.push({ strings: { type: 'video' }, ints: { is_ext_subtitle: 1, is_valid: 0 } });

  const streams = JSON.parse(streamsText(...children));
  assert.deepEqual(streams.map((s) => [s.type, s.title]), [
    ...cases.filter(([, listed]) => listed).map(([ints]) => ['timedtext', JSON.stringify(ints)]),
    ['video', 'unknown'],
  ]);
  assert.equal(streamsText(null, { ints: { type: 2 } }), '[]');
  // A listed subtitle file says so: is_ext_subtitle "1".
  assert.deepEqual(streams.filter((s) => s.is_ext_subtitle === '1').map((s) => s.title), [JSON.stringify({ is_ext_subtitle: 1, is_valid: 1 })]);
});
