// Bad arguments fail at the call, and the player's state reads back.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openAudio, openVideo, OptionCategory, Property } from '../index.js';
import { clip, media, opened } from './helpers.js';

const TWO_AUDIO = clip('two-audio.mkv');

const options = { timeout: 60_000 };

// [call, error class, message]
const BAD = [
  [(p) => p.setVolume(2.5), RangeError, /left volume must be from 0 to 2, not 2.5/],
  [(p) => p.setVolume(1, -0.1), RangeError, /right volume must be from 0 to 2/],
  [(p) => { p.volume = 'loud'; }, TypeError, /must be a number, not loud/],
  [(p) => { p.rate = 4.5; }, RangeError, /playback rate must be from 0.25 to 4, not 4.5/],
  [(p) => p.setPropertyFloat(Property.PLAYBACK_RATE, 0.2), RangeError, /playback rate/],
  [(p) => p.setLoopCount(-1), RangeError, /loop count must be at least 0, not -1/],
  [(p) => { p.loop = 1.5; }, TypeError, /loop count must be an integer/],
  [(p) => p.setOption(7, 'loop', 2), RangeError, /option category must be one of 1, 2, 3, 4/],
  [(p) => p.setOption('player', 'loop', '2'), TypeError, /option category must be an integer/],
  [(p) => p.seekTo('soon'), TypeError, /position must be a number/],
  [(p) => p.setDataSource(''), TypeError, /non-empty string/],
  [(p) => p.selectTrack('chapter', 0), RangeError, /track kind must be one of video, audio, subtitle/],
];

test('bad arguments throw at the call', (t) => {
  const player = opened(t, () => openAudio());
  for (const [call, type, message] of BAD) assert.throws(() => call(player), (e) => e instanceof type && message.test(e.message), String(call));
  assert.deepEqual([player.volume, player.rate, player.loop], [1, 1, 1], 'nothing was applied');
});

test('bad options of seek and prepare reject', async (t) => {
  const player = opened(t, () => openAudio());
  await assert.rejects(player.seek(-5), (e) => e.name === 'PlayerError' && e.code === 'ERANGE');
  await assert.rejects(player.seek(5, { mode: 'nearest' }), /seek mode must be 'accurate' or 'keyframe'/);
  await assert.rejects(player.prepare({ timeout: 0 }), RangeError);
  await assert.rejects(player.prepare({ signal: 'stop' }), TypeError);
});

test('the state, settings, video size and tracks read back', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 320, height: 240 }));
  const states = [player.state];
  player.setOption(OptionCategory.PLAYER, 'start-on-prepared', false);
  player.setDataSource(media('two-audio.mkv'));
  const prepared = player.prepare();
  states.push(player.state);
  await prepared;
  states.push(player.state);
  player.volume = 0.5;
  player.rate = 2;
  player.loop = 3;
  assert.deepEqual([player.volume, player.rate, player.loop, player.getLoopCount()], [0.5, 2, 3, 3]);
  assert.equal(player.getPropertyFloat(Property.PLAYBACK_RATE), 2);
  assert.deepEqual(player.videoSize, { width: 320, height: 240 });
  assert.ok(player.duration >= TWO_AUDIO.duration_ms && player.duration < TWO_AUDIO.duration_ms + 100, `duration ${player.duration}`);
  assert.equal(player.position, 0);
  assert.deepEqual(player.tracks.map(({ index, kind, number, codec, language, title, selected }) =>
    [index, kind, number, codec, language, title, selected]), [
    [0, 'video', 0, 'h264', null, null, true],
    [1, 'audio', 0, 'aac', 'eng', null, true],
    [2, 'audio', 1, 'aac', 'fra', 'Second', false],
  ]);
  assert.deepEqual([player.tracks[0].width, player.tracks[0].height, player.tracks[0].fps], [320, 240, 25]);
  assert.deepEqual([player.tracks[2].sampleRate, player.tracks[2].channelLayout], [TWO_AUDIO.second_sample_rate, 'stereo']);
  assert.throws(() => player.selectTrack('audio', 2), /there is no audio track 2: the source has 2/);
  player.selectTrack('audio', 1);
  while (!player.tracks[2].selected) await new Promise((resolve) => setTimeout(resolve, 10));
  player.start();
  states.push(player.state);
  player.pause();
  states.push(player.state);
  player.close();
  states.push(player.state);
  assert.deepEqual(states, ['idle', 'preparing', 'prepared', 'playing', 'paused', 'closed']);
  assert.deepEqual([player.position, player.duration, player.tracks], [0, 0, []]);
});
