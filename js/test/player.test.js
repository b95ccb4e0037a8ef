// The package against the real engine: playback, events, seeking, metadata,
// failures and the lifecycle of a player.
import test from 'node:test';
import fs from 'node:fs';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { openAudio, openVideo, Info, Message, OptionCategory, PlayerError, Property } from '../index.js';
import { clip, media, opened, untimed, until } from './helpers.js';

const options = { timeout: 60_000 };

function record(player) {
  const events = [];
  for (const name of ['prepared', 'completed', 'videoSizeChanged', 'videoRenderingStart', 'audioRenderingStart', 'info']) {
    player.on(name, (...args) => events.push([name, ...args.slice(0, -1)]));
  }
  return events;
}

test('a clip plays to completion with its events in order', options, async (t) => {
  const player = untimed(opened(t, () => openVideo({ width: 320, height: 240 })));
  const events = record(player);
  player.setDataSource(media('av.mp4'));
  await player.prepare({ autoplay: true });
  assert.equal(player.getDuration(), clip('av.mp4').duration_ms);
  assert.equal(player.getVideoCodecInfo(), 'h264, High');
  assert.equal(player.getAudioCodecInfo(), 'aac, LC');
  await player.ended();

  const names = events.map(([name, ...args]) => (name === 'info' ? `info ${args[0]}` : name));
  const at = (name) => names.indexOf(name);
  const opening = [`info ${Info.OPEN_INPUT}`, `info ${Info.FIND_STREAM_INFO}`, `info ${Info.COMPONENT_OPEN}`, 'videoSizeChanged', 'prepared'];
  assert.deepEqual(names.filter((n) => opening.includes(n)), opening);
  for (const started of ['videoRenderingStart', 'audioRenderingStart']) {
    assert.ok(at('prepared') < at(started) && at(started) < at('completed'), `${started} between prepared and completed: ${names}`);
  }
  assert.equal(names.at(-1), 'completed');
  assert.deepEqual(events.find(([name]) => name === 'videoSizeChanged'), ['videoSizeChanged', 320, 240]);
  assert.equal(player.isPlaying(), false);
  assert.ok(player.window.frames > 0);
});

test('seeks land where asked by default, on the key frame before when asked, and report where they landed', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 320, height: 240 }));
  player.setOption(OptionCategory.PLAYER, 'start-on-prepared', 0);
  player.setDataSource(media('av.mp4'));
  await player.prepare();
  // The first picture is drawn after 'prepared' may have come: counted from
  // before it, the first seek's wait would end on it and each picture read
  // below would be the seek's before.
  await until(() => player.window.frames === 1, 'the first picture drawn');
  const reported = [];
  player.on('seekComplete', (position) => reported.push(position));
  // The picture shown after each seek, paused: key frames are a second
  // apart (-g 25 at 25 fps), so a key-frame seek to 1.5 s shows the frame
  // of 1 s, an accurate one that of 1.5 s.
  const shown = async (ms, options) => {
    const before = player.window.frames;
    const reached = await player.seek(ms, options);
    await until(() => player.window.frames > before, `the picture of the seek to ${ms} ms`);
    return [reached, player.frame().data];
  };
  // Mean difference per byte of two pictures of one size.
  const distance = (a, b) => {
    let sum = 0;
    for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
    return sum / a.length;
  };
  const [atAccurate, accurate] = await shown(1500);
  const [, second] = await shown(1000);
  const [atKeyframe, keyframe] = await shown(1500, { mode: 'keyframe' });
  const [, again] = await shown(1500);
  // A key-frame seek resolves where it landed: the key frame of 1 s.
  assert.deepEqual([atAccurate, atKeyframe], [1500, 1000]);
  assert.equal(player.position, 1500);
  const apart = distance(accurate, second);
  assert.ok(apart > 1, `the frames of 1 s and 1.5 s differ (${apart})`);
  assert.ok(distance(keyframe, second) < apart / 4, 'a key-frame seek shows the key frame');
  assert.ok(distance(again, accurate) < apart / 4, 'seeks are accurate again after a key-frame one');
  assert.deepEqual(reported, [1500, 1000, 1000, 1500]);
});

const TWO_AUDIO = clip('two-audio.mkv');

test('metadata comes with numbers and parsed streams; selecting a stream switches to it', options, async (t) => {
  const player = opened(t, () => openVideo());
  player.setOption(OptionCategory.PLAYER, 'start-on-prepared', false);
  assert.equal(player.getMediaMeta(), null, 'no metadata before prepare');
  player.setDataSource(media('two-audio.mkv'));
  await player.prepare();
  const meta = player.getMediaMeta();
  assert.equal(meta.format, 'matroska,webm');
  assert.ok(meta.duration_us > 2_000_000 && meta.duration_us < 3_000_000, `duration ${meta.duration_us}`);
  assert.equal(meta.video, 0);
  assert.equal(meta.audio, 1);
  assert.equal(meta.timedtext, -1);
  assert.deepEqual(
    meta.streams.map((s) => [s.type, s.codec_name, s.language, s.width ?? s.sample_rate]),
    [['video', 'h264', 'unknown', 320], ['audio', 'aac', 'eng', TWO_AUDIO.sample_rate], ['audio', 'aac', 'fra', TWO_AUDIO.second_sample_rate]],
  );
  assert.equal(meta.streams[2].title, 'Second');

  // The engine switches decoders on its own thread and posts nothing when done.
  player.setStreamSelected(2, true);
  await until(() => player.getPropertyLong(Property.SELECTED_AUDIO_STREAM, -1) === 2, 'audio stream 2 selected');
  assert.equal(player.getMediaMeta().audio, 2);
});

test('a source that cannot be played rejects prepare() with a PlayerError and a Node-style code', options, async (t) => {
  const cases = [
    ['missing file', '/nonexistent/clip.mp4', 'ENOENT', /^ENOENT: no such file or directory, playing '\/nonexistent\/clip\.mp4'$/],
    ['corrupt header', media('corrupt-header.mp4'), 'EINVALIDDATA', /invalid data/],
    ['unknown codec', media('unknown-codec.avi'), 'EUNSUPPORTED', /no decoder/],
    ['refused connection', 'http://127.0.0.1:9/clip.mp4', 'ECONNREFUSED', /ECONNREFUSED/],
  ];
  for (const [name, source, code, text] of cases) {
    await t.test(name, async (t) => {
      const player = opened(t, () => openAudio());
      const errors = [];
      player.on('error', (error) => errors.push(error));
      player.setDataSource(source);
      const error = await player.prepare().then(() => null, (e) => e);
      assert.ok(error instanceof PlayerError && error instanceof Error, `rejected with ${error}`);
      assert.equal(error.code, code);
      assert.match(error.message, text);
      assert.equal(error.engineCode, -10000);
      assert.ok(error.extra < 0);
      assert.deepEqual(errors, [error]);
      assert.equal(player.state, 'error');
      const again = await player.prepare().catch((e) => e);
      assert.ok(again instanceof PlayerError && again !== error && again.code === code, 'prepare() again tries the source again');
    });
  }
});

test('events.once rejects with the error object', options, async (t) => {
  const player = opened(t, () => openAudio());
  player.setDataSource('/nonexistent/clip.mp4');
  const prepared = once(player, 'prepared');
  player.prepareAsync();
  await assert.rejects(prepared, (e) => e instanceof PlayerError && e.code === 'ENOENT');
});

test('the loop count plays a clip that many times and completes once', options, async (t) => {
  for (const loops of [1, 3]) {
    await t.test(`${loops}`, async (t) => {
      const player = untimed(opened(t, () => openVideo({ width: 320, height: 240 })));
      let completions = 0;
      player.on('completed', () => completions++);
      player.setLoopCount(loops);
      assert.equal(player.getLoopCount(), loops);
      player.setDataSource(media('video.mp4'));
      await player.prepare();
      player.start();
      await player.ended();
      // Each pass draws its 60 frames; the engine may lose a few at the seam
      // between passes (frames still queued when it seeks back), so only
      // the number of passes is checked here.
      const frames = player.window.frames;
      assert.ok(frames > 60 * (loops - 1) && frames <= 60 * loops, `${frames} frames for ${loops} passes`);
      assert.equal(completions, 1);
    });
  }
});

test('a descriptor source plays and stays open for its owner', options, async (t) => {
  const fd = fs.openSync(media('av.ts'), 'r');
  t.after(() => fs.closeSync(fd));
  const player = untimed(opened(t, () => openAudio()));
  player.setDataSourceFd(fd);
  await player.prepare({ autoplay: true });
  assert.equal(player.getMediaMeta().format, 'mpegts');
  await player.ended();
  player.close();
  assert.ok(fs.fstatSync(fd).isFile());
});

test('reset gives the same player object a fresh engine player', options, async (t) => {
  const player = untimed(opened(t, () => openAudio()));
  player.setDataSource(media('audio.m4a'));
  await player.prepare({ autoplay: true });
  await player.ended();
  player.reset();
  assert.equal(player.getDuration(), 0);
  untimed(player);
  player.setDataSource(media('audio.m4a'));
  await player.prepare();
  player.start();
  await player.ended();
});

test('an id is taken while its player is open; close releases the engine player once', options, async (t) => {
  const player = openVideo({ id: 'closing' });
  assert.throws(() => openVideo({ id: 'closing' }), /already open/);
  const lines = [];
  player.on('log', (level, text) => lines.push([level, text]));
  player.close();
  player.close();
  const released = lines.filter(([, text]) => text === 'napi-->release');
  assert.deepEqual(released, [['info', 'napi-->release']]);
  assert.throws(() => player.start(), /closed/);
  opened(t, () => openVideo({ id: 'closing' }));
});

test('calls the module does not publish fail clearly', (t) => {
  const audio = opened(t, () => openAudio());
  for (const call of [() => audio.startRecord(1), () => audio.addExtSubtitleUrl('x.srt'), () => audio.getMediaItems(),
    () => audio.frame(), () => audio.resizeSurface(10, 10), () => audio.setMediaItemIndex(0), () => audio.getVariantInfo()]) {
    assert.throws(call, (e) => e instanceof PlayerError && e.code === 'ENOTSUP' && /video players|not published by the audio module/.test(e.message));
  }
  assert.throws(() => audio.seekTo('soon'), TypeError);
});
