'use strict';
// The sound the engine plays, read back from its audio dump: the decoded
// samples, volume, playback rate, switching audio tracks.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  PROP, TEST_OPTIONS, media, openVideo, openAudio, tempFile, readWav, referenceAudio, rms, toneFrequency, middle,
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

test('selecting the other audio track switches the sound at the current position', TEST_OPTIONS, async (t) => {
  // two-audio.mkv: stream 1 is a 1000 Hz tone at 44.1 kHz, stream 2 a 440 Hz
  // tone at 48 kHz. The switch has to happen while playing, so this plays in
  // real time.
  const player = openVideo(t);
  const file = tempFile(t, 'sound.wav');
  player.option('audio-dump', file);
  player.play(media('two-audio.mkv'));
  await player.until(() => player.position() >= 600, 'playing 600 ms');
  const selected = () => player.call('_getPropertyLong', PROP.SELECTED_AUDIO, -1);
  assert.equal(selected(), '1');

  const switchedAt = player.position();
  player.call('_setStreamSelected', 2, 'true');
  // The selection and the metadata are published one after the other.
  await player.until(() => selected() === '2' && player.call('_getMediaMeta').audio === '2', 'audio stream 2 selected');
  const seen = [];
  await player.until(() => seen.push(player.position()) && player.names().includes('completed'), 'completed');
  // The clock restarts from the switch's own reading of it: a few ms of
  // jitter, never a jump back.
  assert.equal(seen.find((ms) => ms < switchedAt - 40), undefined, `position went back from ${switchedAt}: ${seen}`);
  const duration = player.call('_getDuration');
  player.release();

  const { rate, channels: [sound] } = readWav(file);
  const seconds = (s) => Math.round(s * rate);
  near(toneFrequency(sound.subarray(seconds(0.1), seconds(0.5)), rate), 1000, 10, 'tone before the switch in Hz');
  near(toneFrequency(sound.subarray(sound.length - seconds(0.6), sound.length - seconds(0.1)), rate), 440, 10, 'tone at the end in Hz');
  // The new track takes over where the old one was: picking it up at the
  // key frame before that point would play up to a second twice.
  near(sound.length / rate, duration / 1000, 0.15, 'seconds of sound');
});
