'use strict';
// Timed text of embedded streams and subtitle files as the listener
// receives it (99): plain text at its time, a clear at its end.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { PROP, TEST_OPTIONS, media, openVideo } = require('./harness');
const { startMediaServer } = require('./fixtures/media_server');

const TIMED_TEXT = 99;
const FRAME_MS = 40;

// The two cues every subtitle clip carries (scripts/make-test-media.sh), as
// they must reach the application: formatting gone, lines split by "\n".
const CUES = [
  { text: 'Première ligne\nseconde ligne', start: 300, end: 900 },
  { text: 'deux', start: 1200, end: 1800 },
];

// Notes with every message how many arguments the listener was called with
// and where playback was at that moment.
function notePositions(player) {
  player.api._setMessageListener(player.id, (...args) => {
    if (!player.released) player.messages.push([args[0], args[1], args[2], args[3], { argc: args.length, at: player.position() }]);
  });
}

const streamsOf = (player) => JSON.parse(String(player.call('_getMediaMeta').streams ?? '[]'));

test('timed text of embedded streams and subtitle files reaches the listener plain, at its time, and is cleared at its end', TEST_OPTIONS, async (t) => {
  const server = await startMediaServer(t, Object.fromEntries(['subs.mp4', 'subs.mkv', 'video.mp4'].map((c) => [`/${c}`, fs.readFileSync(media(c))])));
  const cases = [
    { name: 'mov_text in MP4', clip: 'subs.mp4', stream: 1 },
    { name: 'SubRip in Matroska', clip: 'subs.mkv', stream: 1 },
    { name: 'ASS in Matroska, selected', clip: 'subs.mkv', select: 2, stream: 2 },
    { name: 'SRT file', clip: 'video.mp4', file: 'subs.srt', codec: 'subrip', stream: 1 },
    { name: 'WebVTT file', clip: 'video.mp4', file: 'subs.vtt', codec: 'webvtt', stream: 1 },
    { name: 'ASS file', clip: 'video.mp4', file: 'subs.ass', codec: 'ass', stream: 1 },
    { name: 'SRT file over an embedded stream', clip: 'subs.mp4', file: 'subs.srt', codec: 'subrip', stream: 2 },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      // Real time: the cues are checked against the playback position.
      const player = openVideo(t).option('start-on-prepared', 0);
      notePositions(player);
      player.play(server.url(`/${c.clip}`));
      await player.prepared();
      const embedded = streamsOf(player).length;
      if (c.file) {
        player.call('_addExtSubtitleUrl', media(c.file));
        // The file is read on the engine's thread, then listed.
        await player.until(() => streamsOf(player).length === embedded + 1, 'the file listed');
        const listed = streamsOf(player).at(-1);
        assert.deepEqual([listed.type, listed.codec_name], ['timedtext', c.codec]);
      }
      if (c.select !== undefined) player.call('_setStreamSelected', c.select, 'true');
      await player.until(() => player.call('_getMediaMeta').timedtext === `${c.stream}`, `stream ${c.stream} selected`);
      assert.equal(player.call('_getPropertyLong', PROP.SELECTED_TIMED_TEXT, -2), `${c.stream}`);
      player.call('_start');
      // Up to the last cue's clear; the clip goes on for another 0.6 s.
      const cleared = CUES.length * 2;
      await player.until(() => player.messages.filter(([what]) => what === TIMED_TEXT).length >= cleared, 'the last clear');
      await player.until(() => player.position() >= CUES.at(-1).end + 200, 'playing past the last cue');

      const texts = player.messages.filter(([what]) => what === TIMED_TEXT);
      const shown = texts.map(([, , , text, { argc }]) => (argc === 4 ? text : null));
      assert.deepEqual(shown, CUES.flatMap((cue) => [cue.text, null]), 'texts, then clears without a text argument');
      CUES.forEach((cue, i) => {
        const [shownAt, clearedAt] = [texts[2 * i][4].at, texts[2 * i + 1][4].at];
        assert.ok(shownAt >= cue.start - FRAME_MS && shownAt <= cue.end, `"${cue.text}" shown at ${shownAt}`);
        assert.ok(clearedAt >= cue.end - FRAME_MS, `"${cue.text}" cleared at ${clearedAt}`);
      });
    });
  }
});

test('a subtitle file that cannot be read is not listed and shows nothing', TEST_OPTIONS, async (t) => {
  const cases = [
    ['missing', media('video.mp4').replace(/video\.mp4$/, 'no-such-file.srt')],
    ['no subtitle stream in it', media('audio.m4a')],
  ];
  for (const [name, file] of cases) {
    await t.test(name, async (t) => {
      const player = openVideo(t).untimed().option('start-on-prepared', 0);
      player.play(media('video.mp4'));
      await player.prepared();
      player.call('_addExtSubtitleUrl', file);
      player.call('_start');
      await player.completed();
      assert.deepEqual(streamsOf(player).map((s) => s.type), ['video']);
      assert.deepEqual(player.messages.filter(([what]) => what === TIMED_TEXT), []);
    });
  }
});
