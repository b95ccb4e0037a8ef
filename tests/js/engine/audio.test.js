'use strict';
// The sound the engine plays, read back from its audio dump: the decoded
// samples, volume, playback rate, switching streams while playing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const {
  PROP, TEST_OPTIONS, media, openVideo, openAudio, tempDir, tempFile, readWav, referenceAudio, rms, toneFrequency, middle,
} = require('./harness');

// Plays `clip` untimed on a fresh audio player prepared by `set`, and returns
// the dump, complete once the player is released.
async function dumpOf(t, clip, set) {
  const player = openAudio(t).untimed();
  const file = tempFile(t, 'sound.wav');
  player.option('audio-dump', file);
  set(player);
  player.play(media(clip));
  await player.completed();
  player.release();
  return readWav(file);
}

const near = (actual, expected, tolerance, what) =>
  assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected} ± ${tolerance}`);

test('the sound played is what the clip decodes to, scaled by the volume of each channel', TEST_OPTIONS, async (t) => {
  const reference = referenceAudio(media('audio.m4a'));
  const levels = reference.channels.map((samples) => rms(middle(samples)));
  const cases = [
    { name: 'default volume', set: () => {}, gains: [1, 1] },
    { name: 'half', set: (p) => p.call('_setVolume', 0.5, 0.5), gains: [0.5, 0.5] },
    { name: 'left quiet', set: (p) => p.call('_setVolume', 0.25, 1), gains: [0.25, 1] },
    { name: 'muted', set: (p) => p.call('_setVolume', 0, 0), gains: [0, 0] },
    { name: 'doubled', set: (p) => p.call('_setVolume', 2, 2), gains: [2, 2] },
    { name: 'beyond the range, clamped', set: (p) => p.call('_setVolume', 'Infinity', -1), gains: [2, 0] },
    { name: 'not a number, ignored', set: (p) => {
        p.call('_setVolume', 0.5, 0.5);
        p.call('_setVolume', 'NaN', 1);
      },
      gains: [0.5, 0.5] },
    { name: 'volume property', set: (p) => p.call('_setPropertyFloat', PROP.VOLUME, 0.5), gains: [0.5, 0.5] },
    // The property scales the whole mix, on top of the channel volumes.
    { name: 'both', set: (p) => {
        p.call('_setVolume', 0.5, 1);
        p.call('_setPropertyFloat', PROP.VOLUME, 0.5);
      },
      gains: [0.25, 0.5] },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const dump = await dumpOf(t, 'audio.m4a', c.set);
      assert.equal(dump.rate, reference.rate);
      assert.equal(dump.channels.length, 2);
      near(dump.channels[0].length, reference.channels[0].length, 0.01 * reference.channels[0].length, 'samples');
      dump.channels.forEach((samples, i) => near(rms(middle(samples)), c.gains[i] * levels[i], 0.02 * levels[i], `level of channel ${i}`));
    });
  }
});

test('the playback rate changes how long the sound lasts, not its pitch', TEST_OPTIONS, async (t) => {
  const reference = referenceAudio(media('audio.m4a'));
  const samples = reference.channels[0].length;
  const cases = [
    { name: 'option 2.0', rate: 2, set: (p) => p.option('playback-rate', '2.0') },
    { name: 'property 2.0', rate: 2, set: (p) => p.call('_setPropertyFloat', PROP.PLAYBACK_RATE, 2) },
    { name: 'property 0.5', rate: 0.5, set: (p) => p.call('_setPropertyFloat', PROP.PLAYBACK_RATE, 0.5) },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      const dump = await dumpOf(t, 'audio.m4a', c.set);
      near(dump.channels[0].length, samples / c.rate, 0.03 * samples / c.rate, 'samples');
      near(toneFrequency(middle(dump.channels[0]), dump.rate), 1000, 10, 'tone in Hz');
    });
  }
});

// av.mp4 with a subtitle stream (index 2) muxed in.
function subtitledClip(t) {
  const dir = tempDir(t);
  const subtitles = path.join(dir, 'lines.srt');
  fs.writeFileSync(subtitles, '1\n00:00:00,000 --> 00:00:02,000\na line\n');
  const clip = path.join(dir, 'subtitled.mkv');
  execFileSync('ffmpeg', ['-nostdin', '-loglevel', 'error', '-i', media('av.mp4'), '-i', subtitles, '-map', '0', '-map', '1', '-c', 'copy', '-c:s', 'srt', clip]);
  return clip;
}

test('selecting a stream while playing goes on from the position, nothing played twice', TEST_OPTIONS, async (t) => {
  const cases = [
    {
      // Stream 1 is a 1000 Hz tone at 44.1 kHz, stream 2 a 440 Hz tone at 48 kHz.
      name: 'the other audio track',
      clip: () => media('two-audio.mkv'),
      selected: (player) => [player.call('_getPropertyLong', PROP.SELECTED_AUDIO, -1), player.call('_getMediaMeta').audio],
      tones: [1000, 440],
    },
    {
      name: 'subtitles turned on',
      clip: subtitledClip,
      off: (player) => player.call('_setStreamSelected', 2, 'false'),
      selected: (player) => [player.call('_getPropertyLong', PROP.SELECTED_TIMED_TEXT, -1), player.call('_getMediaMeta').timedtext],
      tones: [1000, 1000],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async (t) => {
      // The switch has to happen while playing, so this plays in real time.
      const player = openVideo(t).option('start-on-prepared', 0);
      const file = tempFile(t, 'sound.wav');
      player.option('audio-dump', file);
      player.play(c.clip(t));
      await player.prepared();
      c.off?.(player);
      player.call('_start');
      await player.until(() => player.position() >= 600, 'playing 600 ms');
      assert.notDeepEqual(c.selected(player), ['2', '2']);

      const switchedAt = player.position();
      const drawn = player.xc.window.frames;
      player.call('_setStreamSelected', 2, 'true');
      // The selection and the metadata are published one after the other.
      await player.until(() => c.selected(player).every((index) => index === '2'), 'stream 2 selected');
      const seen = [];
      await player.until(() => seen.push(player.position()) && player.names().includes('completed'), 'completed');
      // The clock restarts from the switch's own reading of it: a few ms of
      // jitter, never a jump back.
      assert.equal(seen.find((ms) => ms < switchedAt - 40), undefined, `position went back from ${switchedAt}: ${seen}`);
      const rest = (player.call('_getDuration') - switchedAt) / 40;
      assert.ok(player.xc.window.frames - drawn <= rest + 2, `${player.xc.window.frames - drawn} frames drawn for the last ${rest}`);
      const duration = player.call('_getDuration');
      player.release();

      const { rate, channels: [sound] } = readWav(file);
      const seconds = (s) => Math.round(s * rate);
      near(toneFrequency(sound.subarray(seconds(0.1), seconds(0.5)), rate), c.tones[0], 10, 'tone before the switch in Hz');
      near(toneFrequency(sound.subarray(sound.length - seconds(0.6), sound.length - seconds(0.1)), rate), c.tones[1], 10, 'tone at the end in Hz');
      // Taking up again at the key frame before the position would play up
      // to a second twice.
      near(sound.length / rate, duration / 1000, 0.15, 'seconds of sound');
    });
  }
});
