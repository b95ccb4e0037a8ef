'use strict';
// The log switch: off at load, on for good after "_nativeOpenlog", and each
// module has its own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, videoPlayer, audioModule, logTexts } = require('./harness');

test('nothing is logged before "_nativeOpenlog"', () => {
  const audio = audioModule();
  const { api, xc } = videoPlayer();
  host.hilog.take();
  xc.createSurface();
  api._native_init('');
  audio._native_setup_audio('quiet');
  audio._start('nobody');
  audio._release('quiet');
  api._release('');
  assert.deepEqual(host.hilog.take(), []);
});

test('each module has its own switch', () => {
  const audio = audioModule();
  const { api } = videoPlayer();
  audio._nativeOpenlog('a');
  assert.deepEqual(logTexts(), [], 'the first call runs while the log is still off');
  api._start('video-player');
  assert.deepEqual(logTexts(), [], 'the video module is still silent');
  audio._start('audio-player');
  assert.deepEqual(logTexts(), ['napi-->start', 'napi-->ZorbPlayerNapi::getInstance create object',
    'ZorbPlayerNapi::getNXComponentCallback', 'napi_proxy-->ZorbMediaPlayer_start mp NULL']);

  api._nativeOpenlog('v');
  api._nativeOpenlog('v');
  assert.deepEqual(logTexts(), ['napi-->nativeOpenlog'], 'a second call changes nothing');
  api._start('video-player');
  assert.deepEqual(logTexts(), ['napi-->start', 'napi_proxy-->ZorbMediaPlayer_start mp NULL']);
});

test('failures are logged as errors and trace lines as info', () => {
  const audio = audioModule();
  audio._nativeOpenlog('a');
  host.hilog.take();
  audio._pause('nobody');
  assert.deepEqual(host.hilog.take().map(({ level, domain, tag, text }) => [level, domain, tag, text]), [
    [4, 0, 'ZorbPlayer', 'napi-->pause'],
    [6, 0, 'ZorbPlayer', 'napi_proxy-->ZorbMediaPlayer_pause mp NULL'],
  ]);
});
