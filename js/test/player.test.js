// The package against the real engine: playback, events, seeking, metadata,
// failures and the lifecycle of a player.
import test from 'node:test';
import fs from 'node:fs';
import { setTimeout } from 'node:timers/promises';
import assert from 'node:assert/strict';
import { loadHost, openAudio, openVideo, Info, Message, OptionCategory, PlayerError, Property } from '../index.js';
import { media, opened, untimed } from './helpers.js';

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
  await player.prepare();
  assert.equal(player.getDuration(), 2400);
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

test('seek resolves on seekComplete at the new position; accurate seek reports its target', options, async (t) => {
  const player = opened(t, () => openVideo({ width: 320, height: 240 }));
  player.setOption(OptionCategory.PLAYER, 'start-on-prepared', 0);
  player.setOption(OptionCategory.PLAYER, 'enable-accurate-seek', true);
  player.setDataSource(media('av.mp4'));
  await player.prepare();
  const accurate = new Promise((resolve) => player.once('accurateSeekComplete', resolve));
  const message = await player.seek(1500);
  assert.equal(message.what, Message.SEEK_COMPLETE);
  assert.equal(await accurate, 1500);
  assert.equal(player.getCurrentPosition(), 1500);
});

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
    [['video', 'h264', 'unknown', 320], ['audio', 'aac', 'eng', 44100], ['audio', 'aac', 'fra', 48000]],
  );
  assert.equal(meta.streams[2].title, 'Second');

  // The engine switches decoders on its own thread and posts nothing when done.
  player.setStreamSelected(2, true);
  while (player.getPropertyLong(Property.SELECTED_AUDIO_STREAM, -1) !== 2) await setTimeout(10);
  assert.equal(player.getMediaMeta().audio, 2);
});

test('a source that cannot be played gives an error event and prepare() rejects', options, async (t) => {
  const cases = [
    ['missing file', '/nonexistent/clip.mp4', /ENOENT/],
    ['corrupt header', media('corrupt-header.mp4'), /invalid data/],
    ['unknown codec', media('unknown-codec.avi'), /no decoder/],
  ];
  for (const [name, source, text] of cases) {
    await t.test(name, async (t) => {
      const player = opened(t, () => openAudio());
      const errors = [];
      player.on('error', (code, extra) => errors.push([code, extra]));
      player.setDataSource(source);
      const error = await player.prepare().then(() => null, (e) => e);
      assert.ok(error instanceof PlayerError, `rejected with ${error}`);
      assert.match(error.message, text);
      assert.deepEqual(errors, [[-10000, error.extra]]);
      assert.ok(error.extra < 0);
    });
  }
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
  await player.prepare();
  assert.equal(player.getMediaMeta().format, 'mpegts');
  await player.ended();
  player.close();
  assert.ok(fs.fstatSync(fd).isFile());
});

test('reset gives the same player object a fresh engine player', options, async (t) => {
  const player = untimed(opened(t, () => openAudio()));
  player.setDataSource(media('audio.m4a'));
  await player.prepare();
  await player.ended();
  player.reset();
  assert.equal(player.getDuration(), 0);
  untimed(player);
  player.setDataSource(media('audio.m4a'));
  await player.prepare();
  await player.ended();
});

test('messages go to the only player of a module, or to all of them marked ambiguous', options, async (t) => {
  const audioA = untimed(opened(t, () => openAudio()));
  const audioB = opened(t, () => openAudio());
  const video = opened(t, () => openVideo());
  const got = new Map([audioA, audioB, video].map((p) => [p, []]));
  for (const [player, list] of got) player.on('message', (m) => list.push(m));

  audioA.setDataSource(media('audio.m4a'));
  await audioA.prepare();
  await audioA.ended();
  assert.ok(got.get(audioA).length > 0);
  assert.deepEqual(got.get(audioB), got.get(audioA), 'both audio players get every audio message');
  assert.ok(got.get(audioA).every((m) => m.ambiguous));
  assert.deepEqual(got.get(video), [], 'the video module has a listener of its own');

  audioB.close();
  got.get(audioA).length = 0;
  audioA.setDataSource(media('audio.m4a'));
  await audioA.prepare();
  assert.ok(got.get(audioA).every((m) => !m.ambiguous), 'alone again: exact');
  assert.deepEqual(got.get(audioB).filter((m) => m.what === Message.PREPARED).length, 1, 'a closed player gets nothing');
});

test('an id is taken while its player is open; close releases the engine player once', options, async (t) => {
  const hilog = loadHost().hilog;
  const player = openVideo({ id: 'closing' });
  assert.throws(() => openVideo({ id: 'closing' }), /already open/);
  player.openLog();
  hilog.take();
  player.close();
  player.close();
  const released = hilog.take().filter((line) => line.text === 'napi-->release');
  assert.equal(released.length, 1);
  assert.throws(() => player.start(), /closed/);
  opened(t, () => openVideo({ id: 'closing' }));
});

test('calls the module does not publish fail clearly', (t) => {
  const audio = opened(t, () => openAudio());
  for (const call of [() => audio.startRecord(1), () => audio.addExtSubtitleUrl('x.srt'), () => audio.getMediaItems()]) {
    assert.throws(call, /not published by the audio module/);
  }
  assert.throws(() => audio.seekTo('soon'), TypeError);
});
