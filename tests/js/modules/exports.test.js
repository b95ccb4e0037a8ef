'use strict';
// What each module publishes, and to whom.
const test = require('node:test');
const assert = require('node:assert/strict');
const { host, VIDEO_MODULE, videoPlayer, audioModule, logTexts, openLog, takeCalls, engine } = require('./harness');

const VIDEO_NAMES = [
  '_setDataSource', '_setDataSourceFd', '_setDecryptTokenForHLS', '_setLocalDecryptKeyForHLS', '_setOption',
  '_setOptionLong', '_prepareAsync', '_start', '_stop', '_pause', '_reset', '_release', '_seekTo', '_isPlaying',
  '_setMessageListener', '_getDuration', '_getCurrentPosition', '_setPropertyFloat', '_getPropertyFloat',
  '_setPropertyLong', '_getPropertyLong', '_getAudioSessionId', '_setVolume', '_setLoopCount', '_getLoopCount',
  '_getVideoCodecInfo', '_getAudioCodecInfo', '_setStreamSelected', '_getMediaMeta', '_nativeOpenlog',
  '_native_init', '_native_setup', '_startRecord', '_stopRecord', '_isRecord', '_addExtSubtitleUrl',
  '_startSrkit', '_stopSrkit', '_getMediaItems', '_getCurrentMediaIndex', '_setMediaItemIndex', '_getVariantInfo',
  '_getCurrentVariantIndex', '_selectVariantByIndex', '_setMediaItems',
];

const VIDEO_ONLY = new Set([
  '_setLocalDecryptKeyForHLS', '_startRecord', '_stopRecord', '_isRecord', '_addExtSubtitleUrl', '_startSrkit',
  '_stopSrkit', '_getMediaItems', '_getCurrentMediaIndex', '_setMediaItemIndex', '_getVariantInfo',
  '_getCurrentVariantIndex', '_selectVariantByIndex', '_setMediaItems',
]);

const AUDIO_NAMES = VIDEO_NAMES.filter((name) => !VIDEO_ONLY.has(name)).flatMap((name) => {
  if (name === '_native_init') return [name, '_native_init_audio'];
  if (name === '_native_setup') return [name, '_native_setup_audio'];
  return [name];
});

function functionNames(object) {
  return Object.getOwnPropertyNames(object).filter((key) => typeof object[key] === 'function');
}

test('the audio class constructor without arguments makes the binding object of the empty id', () => {
  const api = audioModule();
  openLog(api);
  new api.newZorbPlayerAudio();
  new api.newZorbPlayerAudio();
  assert.deepEqual(logTexts(), [
    'napi-->JsConstructor', 'napi-->ZorbPlayerNapi::getInstance create object', 'napi-->JsConstructor',
  ]);
});

test('an XComponent gets exactly the video functions, in table order', () => {
  const { api } = videoPlayer();
  assert.equal(VIDEO_NAMES.length, 45);
  assert.deepEqual(functionNames(api), VIDEO_NAMES);
  assert.equal(api._native_init_audio, undefined);
  assert.equal(api._native_setup_audio, undefined);
});

test('the video module imported as a plain module publishes nothing and says why', () => {
  const { api } = videoPlayer();
  openLog(api);
  const plain = host.loadModule(VIDEO_MODULE);
  assert.deepEqual(functionNames(plain), []);
  assert.deepEqual(logTexts(), ['napi-->initXComponent', 'napi-->initXComponent napi_get_named_property']);
});

test('the audio module publishes its functions and a class carrying the same methods', () => {
  const api = audioModule();
  assert.equal(AUDIO_NAMES.length, 33);
  assert.deepEqual(functionNames(api), ['newZorbPlayerAudio', ...AUDIO_NAMES]);
  const proto = api.newZorbPlayerAudio.prototype;
  assert.deepEqual(Object.getOwnPropertyNames(proto).filter((n) => n !== 'constructor'), AUDIO_NAMES);
  for (const absent of ['_setLocalDecryptKeyForHLS', '_startRecord', '_getMediaItems']) {
    assert.equal(api[absent], undefined);
    assert.equal(proto[absent], undefined);
  }
});

test('an instance of the audio class is not bound to its id: every call names its player', () => {
  const api = audioModule();
  openLog(api);
  const instance = new api.newZorbPlayerAudio('class-player', false);
  assert.equal(typeof instance, 'object');
  assert.deepEqual(logTexts(), ['napi-->JsConstructor', 'napi-->ZorbPlayerNapi::getInstance create object']);

  instance._native_setup_audio('class-player');
  takeCalls();
  instance._start('class-player');
  const [start] = takeCalls('ijkmp_start');
  assert.ok(start, 'the method reached the player named by its first argument');

  instance._start();
  assert.deepEqual(takeCalls('ijkmp_start'), [], 'without an id the method does not reach the instance\'s player');
  assert.ok(logTexts().includes('napi-->getXComponentId napi_get_named_property failed!'));
  api._release('class-player');
  engine.clearCalls();
});


test('a failed property definition raises an error that names why', () => {
  const { addon } = require('../../../platform/host/native');
  const { NATIVE_XCOMPONENT_OBJ } = require('../../../platform/host/xcomponent');
  const component = addon.xcomponentCreate('frozen-exports', 64, 64);
  const module = { exports: Object.freeze({ [NATIVE_XCOMPONENT_OBJ]: addon.xcomponentNativeObject(component) }) };
  assert.throws(() => process.dlopen(module, VIDEO_MODULE), (error) => {
    assert.ok(error instanceof Error);
    assert.notEqual(error.message, 'empty error message');
    // Node-API's own text for the status the definition failed with.
    assert.match(error.message, /^(Unknown failure|Invalid argument)$/);
    return true;
  });
});
