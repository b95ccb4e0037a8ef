'use strict';
// Media items and recording over a loopback server, through the video
// module: items played one after another and switched between, and a
// recording made while playing, read back with ffprobe.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { TEST_OPTIONS, media, clip, openVideo, tempFile, ffprobe } = require('./harness');
const { startMediaServer, filesUnder } = require('./fixtures/media_server');

const MEDIA_CHANGE_START = 'info 10012';
const MEDIA_CHANGE_END = 'info 10013';

async function itemServer(t) {
  return startMediaServer(t, {
    '/video.mp4': fs.readFileSync(media('video.mp4')),
    '/audio.m4a': fs.readFileSync(media('audio.m4a')),
    '/long.mp4': fs.readFileSync(media('long.mp4')),
    ...filesUnder(media('hls-plain'), '/plain'),
  });
}

// The item messages, preparation and the end, in the order they came.
function itemSequence(player) {
  return player.names().filter((n) => n === MEDIA_CHANGE_START || n === MEDIA_CHANGE_END || n === 'prepared' ||
    n === 'completed' || n.startsWith('error'));
}

test('media items play one after another, each between 10012 and 10013, and complete once after the last', TEST_OPTIONS, async (t) => {
  const server = await itemServer(t);
  const urls = ['/video.mp4', '/plain/index.m3u8', '/audio.m4a'].map(server.url);
  const player = openVideo(t).untimed();
  assert.equal(player.api._setMediaItems(player.id, urls), 0);
  assert.deepEqual(player.call('_getMediaItems'), urls);
  assert.equal(player.call('_getCurrentMediaIndex'), -1);

  for (const bad of [-1, urls.length, 100]) {
    const result = player.api._setMediaItemIndex(player.id, bad);
    assert.ok(result < 0, `index ${bad}: ${result}`);
  }
  assert.equal(player.call('_getCurrentMediaIndex'), -1);
  assert.deepEqual(player.messages, [], 'messages after bad indexes');

  assert.equal(player.api._setMediaItemIndex(player.id, 0), 0);
  await player.completed();
  const oneItem = [MEDIA_CHANGE_START, 'prepared', MEDIA_CHANGE_END];
  assert.deepEqual(itemSequence(player), [...oneItem, ...oneItem, ...oneItem, 'completed']);
  assert.equal(player.call('_getCurrentMediaIndex'), urls.length - 1);
  assert.equal(player.isPlaying(), false);
  // Every frame of the video and of the HLS clip (av.ts cut into segments)
  // shown when untimed; the last item has no picture.
  assert.equal(player.xc.window.frames, clip('video.mp4').frames + clip('av.ts').frames);
  for (const url of urls) assert.ok(server.requests.some((r) => url.endsWith(r.path)), `${url} not fetched`);
});

test('selecting another item while one plays switches to it; the last item ends playback', TEST_OPTIONS, async (t) => {
  const server = await itemServer(t);
  const urls = ['/long.mp4', '/audio.m4a', '/video.mp4'].map(server.url);
  const player = openVideo(t);
  player.api._setMediaItems(player.id, urls);
  assert.equal(player.api._setMediaItemIndex(player.id, 0), 0);
  await player.until(() => player.position() >= 300, 'item 0 playing');
  const from = player.messages.length;
  assert.equal(player.api._setMediaItemIndex(player.id, 2), 0);
  assert.equal(player.call('_getCurrentMediaIndex'), 2);
  await player.completed({ from });
  assert.deepEqual(itemSequence(player), [MEDIA_CHANGE_START, 'prepared', MEDIA_CHANGE_END, MEDIA_CHANGE_START, 'prepared', MEDIA_CHANGE_END, 'completed']);
  assert.equal(server.count('/audio.m4a'), 0, 'the skipped item was fetched');
  assert.equal(player.call('_getCurrentMediaIndex'), 2);
});

test('a recording made while playing is a readable MP4 of what played; refusals leave no recording', TEST_OPTIONS, async (t) => {
  const server = await itemServer(t);
  const file = tempFile(t, 'recording.mp4');
  const fd = fs.openSync(file, 'w');
  t.after(() => fs.closeSync(fd));
  const readOnly = fs.openSync(media('av.mp4'), 'r');
  t.after(() => fs.closeSync(readOnly));
  // Real time: the recording covers what plays while it runs.
  const player = openVideo(t).option('start-on-prepared', 0);
  const start = (descriptor) => player.api._startRecord(player.id, descriptor);
  player.play(server.url('/long.mp4'));
  await player.prepared();
  assert.ok(start(fd) < 0, 'recording before playing');
  player.call('_start');
  await player.until(() => player.position() >= 200, 'playing');
  for (const [name, descriptor] of [['no descriptor', -1], ['not open', 1 << 20], ['read-only', readOnly]]) {
    assert.ok(start(descriptor) < 0, name);
    assert.equal(player.call('_isRecord'), 0, name);
  }
  assert.equal(fs.fstatSync(fd).size, 0, 'written before a recording started');

  const startedAt = player.position();
  assert.equal(start(fd), 0);
  assert.equal(player.call('_isRecord'), 1);
  assert.ok(start(fd) < 0, 'starting a second time');
  await player.until(() => player.position() >= startedAt + 3000, 'recording 3 s');
  const stoppedAt = player.position();
  assert.equal(await player.call('_stopRecord'), 0);
  assert.equal(player.call('_isRecord'), 0);
  assert.equal(player.isPlaying(), true);
  // The engine wrote through a descriptor of its own; ours is still open.
  assert.ok(fs.fstatSync(fd).size > 0);

  const probe = ffprobe(file);
  const video = probe.streams.find((s) => s.codec_type === 'video');
  const audio = probe.streams.find((s) => s.codec_type === 'audio');
  assert.deepEqual([video?.codec_name, video?.width, video?.height], ['h264', 320, 240]);
  assert.equal(audio?.codec_name, 'aac');
  // From the key frame (one a second) at or before the call to the stop,
  // and the little the decoders had taken beyond it.
  const duration = Number(probe.format.duration);
  const played = (stoppedAt - startedAt) / 1000;
  assert.ok(duration >= played - 0.15 && duration <= played + 1.6, `${duration} s recorded for ${played} s played`);
  await player.completed();
});
