'use strict';
// Recording through the video module on the real engine, from each kind of
// source the engine plays: every recording that succeeds is read back with
// ffprobe and measured against what played; a refused one leaves nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { TEST_OPTIONS, INFO, media, openVideo, tempFile, ffprobe } = require('./harness');
const { startMediaServer, filesUnder } = require('./fixtures/media_server');

// Every clip is short enough to sit whole in the engine's queues before the
// recording starts: what plays after the call was read before it.
const SOURCES = [
  { name: 'MPEG-TS with ADTS AAC', file: 'av.ts', video: 'h264', audio: 'aac' },
  { name: 'HLS of TS segments', hls: 'hls-plain', video: 'h264', audio: 'aac' },
  { name: 'HLS of fMP4 segments', hls: 'hls-fmp4', video: 'h264', audio: 'aac' },
  { name: 'MKV with HEVC and Opus', file: 'hevc-opus.mkv', video: 'hevc', audio: 'opus' },
  { name: 'WebM with VP9 and Opus', file: 'vp9-opus.webm', video: 'vp9', audio: 'opus' },
  { name: 'key frames 3 s apart', file: 'sparse-keys.mp4', video: 'h264', audio: 'aac', gop: 3, startMs: 4500 },
  { name: 'audio only, ADTS', file: 'radio.aac', audio: 'aac' },
];

// Descriptors of this process open on `file`.
function descriptorsOn(file) {
  const real = fs.realpathSync(file);
  return fs.readdirSync('/proc/self/fd').filter((fd) => {
    try {
      return fs.readlinkSync(`/proc/self/fd/${fd}`) === real;
    } catch {
      return false;
    }
  }).length;
}

async function sourceUrl(t, row) {
  if (!row.hls) return media(row.file);
  const server = await startMediaServer(t, filesUnder(media(row.hls), `/${row.hls}`));
  return server.url(`/${row.hls}/index.m3u8`);
}

test('a recording covers what played from the key frame before the call to the stop, from every source', TEST_OPTIONS, async (t) => {
  for (const row of SOURCES) {
    await t.test(row.name, async (t) => {
      const { gop = 1, startMs = 700 } = row;
      const player = openVideo(t);
      player.play(await sourceUrl(t, row));
      await player.info(row.video ? INFO.VIDEO_RENDERING_START : INFO.AUDIO_RENDERING_START);
      await player.until(() => player.position() >= startMs, `playing to ${startMs} ms`);

      const file = tempFile(t, 'recording.mp4');
      const fd = fs.openSync(file, 'w');
      const startedAt = player.position() / 1000;
      assert.equal(player.api._startRecord(player.id, fd), 0);
      await player.until(() => player.position() >= startMs + 1000, 'recording 1 s');
      const stoppedAt = player.position() / 1000;
      assert.equal(await player.call('_stopRecord'), 0);
      assert.equal(player.call('_isRecord'), 0);
      assert.equal(descriptorsOn(file), 1, 'the engine closed its descriptor');
      fs.closeSync(fd);

      const probe = ffprobe(file);
      assert.deepEqual(probe.streams.map((s) => s.codec_name), row.video ? [row.video, row.audio] : [row.audio]);
      const first = row.video ? Math.floor(startedAt / gop + 1e-3) * gop : startedAt;
      const expected = stoppedAt - first;
      const duration = Number(probe.format.duration);
      assert.ok(duration >= expected - 0.15 && duration <= expected + 0.6,
        `${duration} s recorded, ${expected} s expected (started at ${startedAt} s, stopped at ${stoppedAt} s)`);
    });
  }
});

test('a source MP4 cannot hold is refused at the call; nothing is written and playback goes on', TEST_OPTIONS, async (t) => {
  for (const clip of ['vp8-vorbis.webm', 'pcm.wav']) {
    await t.test(clip, async (t) => {
      const player = openVideo(t);
      player.play(media(clip));
      await player.prepared();
      await player.until(() => player.position() >= 300, 'playing');
      const file = tempFile(t, 'refused.mp4');
      const fd = fs.openSync(file, 'w');
      t.after(() => fs.closeSync(fd));
      assert.ok(player.api._startRecord(player.id, fd) < 0);
      assert.equal(player.call('_isRecord'), 0);
      assert.equal(descriptorsOn(file), 1);
      assert.ok(await player.call('_stopRecord') < 0);
      assert.equal(player.isPlaying(), true);
      assert.equal(fs.fstatSync(fd).size, 0);
    });
  }
});
