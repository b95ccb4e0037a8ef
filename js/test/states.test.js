// The package's rules for an app's calls, on real players: autoplay is the
// app's choice, a new source after a failure plays, calls in the wrong state
// say so with a PlayerError and a string code, subtitle files come as
// tracks, and the state, track, time and seek events.
import test from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { openAudio, openVideo, OptionCategory, PlayerError } from '../index.js';
import { clip, media, opened, untimed, until } from './helpers.js';

const options = { timeout: 60_000 };

function isCode(code) {
  return (error) => error instanceof PlayerError && error.code === code;
}

test('prepare() does not play unless asked: autoplay from prepare() or openVideo()', options, async (t) => {
  await t.test('by default prepared means paused at the start, and start() plays', async (t) => {
    const player = opened(t, () => openVideo({ width: 160, height: 120 }));
    player.setDataSource(media('av.mp4'));
    const [, [message]] = await Promise.all([player.prepare(), once(player, 'prepared')]);
    assert.equal(message.what, 1);
    assert.equal(player.state, 'prepared');
    // The prepared player draws its first picture and stays there.
    await until(() => player.window.frames === 1, 'the first picture drawn');
    assert.equal(player.isPlaying(), false);
    assert.equal(player.position, 0);
    player.play();
    assert.equal(player.state, 'playing');
    await until(() => player.position > 0, 'the position moving once started');
  });
  for (const [name, open, prepare] of [
    ['prepare({ autoplay: true })', () => openVideo({ width: 160, height: 120 }), (p) => p.prepare({ autoplay: true })],
    ['openVideo({ autoplay: true })', () => openVideo({ width: 160, height: 120, autoplay: true }), (p) => p.prepare()],
    ['openAudio({ autoplay: true })', () => openAudio({ autoplay: true }), (p) => p.prepare()],
  ]) {
    await t.test(`${name} plays once prepared`, async (t) => {
      const player = untimed(opened(t, open));
      player.setDataSource(media('audio.m4a'));
      let stateWhenPrepared = null;
      player.on('prepared', () => (stateWhenPrepared = player.state));
      await prepare(player);
      assert.equal(stateWhenPrepared, 'playing');
      await player.ended();
    });
  }
  await t.test('start() while preparing plays once prepared', async (t) => {
    const player = opened(t, () => openAudio());
    player.setDataSource(media('audio.m4a'));
    const prepared = player.prepare();
    player.start();
    await prepared;
    assert.equal(player.state, 'playing');
  });
});

test('after a failure, a new source (or prepare() again) starts over and plays, with the settings kept', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 160, height: 120 }));
  player.setOption(OptionCategory.PLAYER, 'untimed', 1);
  player.volume = 0.5;
  player.setDataSource('/nope');
  await assert.rejects(player.prepare(), isCode('ENOENT'));
  assert.equal(player.state, 'error');
  const first = player.error;
  const again = await player.prepare().catch((e) => e);
  assert.ok(again instanceof PlayerError && again.code === 'ENOENT' && again !== first, 'prepare() again tries again');

  player.setDataSource(media('av.mp4'));
  assert.equal(player.state, 'idle');
  assert.equal(player.error, null);
  await player.prepare();
  assert.equal(player.state, 'prepared');
  assert.equal(player.duration, clip('av.mp4').duration_ms);
  assert.equal(player.volume, 0.5);
  const started = Date.now();
  player.start();
  await player.ended();
  // untimed survived the fresh engine player: 2.4 s of video in far less.
  assert.ok(Date.now() - started < 2000, `played in ${Date.now() - started} ms`);
  assert.ok(player.window.frames > 0);
});

test('calls in the wrong state throw or reject a PlayerError with a string code', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 160, height: 120 }));
  assert.throws(() => player.start(), isCode('EINVALIDSTATE'));
  assert.throws(() => player.pause(), isCode('EINVALIDSTATE'));
  assert.throws(() => player.seekTo(1000), isCode('EINVALIDSTATE'));
  assert.throws(() => player.addExtSubtitleUrl(media('subs.srt')), isCode('EINVALIDSTATE'));
  assert.throws(() => player.startRecord(1), isCode('EINVALIDSTATE'));
  await assert.rejects(player.prepare(), isCode('EINVALIDSTATE'));
  await assert.rejects(player.seek(1000), isCode('EINVALIDSTATE'));
  await assert.rejects(player.stopRecord(), isCode('ENOTRECORDING'));

  player.setMediaItems([media('video.mp4'), media('av.mp4')]);
  await player.prepare();
  assert.throws(() => player.seekTo(-5), isCode('ERANGE'));
  await assert.rejects(player.seek(-5), isCode('ERANGE'));
  assert.throws(() => player.setMediaItemIndex(99), isCode('ERANGE'));
  assert.throws(() => player.setMediaItemIndex(-1), isCode('ERANGE'));
  await assert.rejects(player.stopRecord(), isCode('ENOTRECORDING'));
  assert.throws(() => player.setDataSource(media('av.mp4')), isCode('EINVALIDSTATE'));

  const audio = opened(t, () => openAudio());
  for (const call of [() => audio.addExtSubtitleUrl('x.srt'), () => audio.startRecord(1), () => audio.frame()]) {
    assert.throws(call, isCode('ENOTSUP'));
  }
  await assert.rejects(audio.stopRecord(), isCode('ENOTSUP'));
  player.close();
  assert.throws(() => player.start(), isCode('EINVALIDSTATE'));
});

test('superseded seeks resolve once, with where the last one landed', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 160, height: 120 }));
  player.setDataSource(media('long.mp4'));
  await player.prepare();
  const seeked = [];
  player.on('seeked', (position) => seeked.push(position));
  const results = await Promise.all([player.seek(1000), player.seek(2000), player.seek(3000)]);
  assert.deepEqual(results, [3000, 3000, 3000]);
  assert.equal(seeked.at(-1), 3000);
  assert.ok(!seeked.includes(2000), `seeked ${seeked}`);
});

for (const format of ['srt', 'ass', 'vtt']) {
  test(`a ${format} file adds an external subtitle track; its cues are shown`, options, async (t) => {
    const player = opened(t, () => openVideo({ width: 160, height: 120 }));
    player.setDataSource(media('av.mp4'));
    await player.prepare();
    const changes = [];
    player.on('tracksChange', (tracks) => changes.push(tracks));
    const texts = [];
    player.on('timedText', (text) => texts.push(text));
    const track = await player.addSubtitle(media(`subs.${format}`));
    assert.deepEqual([track.kind, track.external, track.valid, track.selected], ['subtitle', true, true, true]);
    assert.ok(changes.some((tracks) => tracks.some((t) => t.external)), 'tracksChange reported the track');
    player.start();
    await player.ended();
    assert.ok(texts.some((text) => /ligne/.test(text ?? '')), `cues: ${JSON.stringify(texts)}`);
  });
}

test('a file that is no subtitles rejects addSubtitle() with EINVALIDDATA', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 160, height: 120 }));
  player.setDataSource(media('av.mp4'));
  await player.prepare();
  await assert.rejects(player.addSubtitle(media('audio.m4a')), isCode('EINVALIDDATA'));
});

test('stateChange, tracksChange, timeUpdate and seeked', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 160, height: 120, timeUpdateInterval: 100 }));
  const states = [];
  player.on('stateChange', (state, previous, reason) => states.push([previous, state, reason]));
  const trackChanges = [];
  player.on('tracksChange', (tracks) => trackChanges.push(tracks));
  const times = [];
  player.on('timeUpdate', (position) => times.push(position));
  const seeked = [];
  player.on('seeked', (position) => seeked.push(position));

  player.setDataSource(media('two-audio.mkv'));
  await player.prepare();
  assert.equal(trackChanges.length, 1, 'tracks reported once prepared');
  assert.deepEqual(trackChanges[0].map((t) => t.kind), ['video', 'audio', 'audio']);
  assert.equal(times.length, 0, 'no time updates while not playing');

  player.selectTrack('audio', 1);
  await until(() => trackChanges.length === 2, 'the selection reported');
  assert.equal(trackChanges[1][2].selected, true);

  const updatedAt = [];
  player.on('timeUpdate', () => updatedAt.push(Date.now()));
  player.start();
  await until(() => times.length >= 4, 'time updates while playing');
  player.pause();
  const count = times.length;
  // At the app's rate: timers can only come late, never early.
  assert.ok(updatedAt.every((at, i) => i === 0 || at - updatedAt[i - 1] >= 90), `${updatedAt}`);
  assert.ok(times.every((p, i) => i === 0 || p >= times[i - 1]), `${times}`);
  assert.equal(await player.seek(1500), 1500);
  assert.equal(times.length, count, 'none while paused, through a seek');
  assert.deepEqual(seeked, [1500]);
  player.close();
  assert.deepEqual(states, [
    ['idle', 'preparing', 'prepare'],
    ['preparing', 'prepared', 'prepared'],
    ['prepared', 'playing', 'start'],
    ['playing', 'paused', 'pause'],
    ['paused', 'closed', 'close'],
  ]);
});

test('a failure comes as a stateChange with the error code as the reason', options, async (t) => {
  const player = opened(t, () => openAudio());
  const states = [];
  player.on('stateChange', (state, previous, reason) => states.push([previous, state, reason]));
  player.setDataSource('/nonexistent/clip.mp4');
  await player.prepare().catch(() => {});
  assert.deepEqual(states, [['idle', 'preparing', 'prepare'], ['preparing', 'error', 'ENOENT']]);
});
