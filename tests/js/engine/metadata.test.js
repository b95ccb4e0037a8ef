'use strict';
// What the engine reports about a prepared clip, against what ffprobe reads
// from the same file.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TEST_OPTIONS, media, openVideo, ffprobe } = require('./harness');

const seconds = (text) => Math.round(Number(text) * 1e6);

// What ffprobe says about a stream, in the engine's vocabulary.
function expectedStream(s) {
  const common = { type: s.codec_type, codec_name: s.codec_name, codec_profile: s.profile };
  if (s.tags?.language) common.language = s.tags.language;
  if (s.codec_type === 'video') {
    const [sarNum, sarDen] = (s.sample_aspect_ratio ?? '0:1').split(':');
    return { ...common, width: `${s.width}`, height: `${s.height}`, sar_num: sarNum, sar_den: sarDen, codec_pixel_format: s.pix_fmt };
  }
  return { ...common, sample_rate: s.sample_rate, channel_layout: s.channel_layout };
}

function pick(object, keys) {
  return Object.fromEntries(keys.map((key) => [key, object[key]]));
}

test('metadata of a prepared clip matches what ffprobe reads', TEST_OPTIONS, async (t) => {
  // [clip, selected video stream, selected audio stream]
  const cases = [
    ['av.mp4', 0, 1],
    ['audio.m4a', -1, 0],
    ['two-audio.mkv', 0, 1],
    ['two-video.mkv', 0, -1],
    ['av.ts', 0, 1],
    ['sar.mp4', 0, -1],
  ];
  for (const [clip, video, audio] of cases) {
    await t.test(clip, async (t) => {
      const probe = ffprobe(media(clip));
      const player = openVideo(t).option('start-on-prepared', 0);
      player.play(media(clip));
      await player.prepared();
      const meta = player.call('_getMediaMeta');

      assert.equal(meta.format, probe.format.format_name);
      assert.equal(meta.duration_us, `${seconds(probe.format.duration)}`);
      assert.equal(meta.start_us, `${seconds(probe.format.start_time)}`);
      assert.equal(meta.bitrate, probe.format.bit_rate);
      assert.deepEqual([meta.video, meta.audio, meta.timedtext], [`${video}`, `${audio}`, '-1']);
      assert.equal(player.call('_getDuration'), Math.round(Number(probe.format.duration) * 1000));

      const streams = JSON.parse(meta.streams);
      assert.equal(streams.length, probe.streams.length);
      probe.streams.forEach((s, i) => {
        const expected = expectedStream(s);
        assert.deepEqual(pick(streams[i], Object.keys(expected)), expected, `stream ${i}`);
      });

      const codecInfo = (index) => (index < 0 ? '' : `${probe.streams[index].codec_name}, ${probe.streams[index].profile}`);
      assert.equal(player.call('_getVideoCodecInfo'), codecInfo(video));
      assert.equal(player.call('_getAudioCodecInfo'), codecInfo(audio));
    });
  }
});
