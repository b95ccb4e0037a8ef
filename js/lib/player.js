import { EventEmitter } from 'node:events';
import { Info, Message } from './constants.js';
import { PlayerError } from './errors.js';
import { parseMediaMeta } from './meta.js';

const DELIVER = Symbol('deliver');

// Each library has one listener for all its players, and the listener call
// does not say which player a message is for. So a channel per library hands
// every message to each player alive on it: with one player that is exact;
// with several, every one of them gets the message flagged `ambiguous`.
class Channel {
  #players = new Set();
  #listener = (what, arg1, arg2, text) => this.#route(what, arg1, arg2, text);

  get size() {
    return this.#players.size;
  }

  has(id) {
    return [...this.#players].some((player) => player.id === id);
  }

  join(player, api) {
    this.#players.add(player);
    // The last registration wins for the whole library; registering ours again
    // takes the listener back from whoever replaced it.
    api._setMessageListener(player.id, this.#listener);
  }

  leave(player) {
    this.#players.delete(player);
  }

  #route(what, arg1, arg2, text) {
    const players = [...this.#players];
    const ambiguous = players.length > 1;
    for (const player of players) {
      const message = Object.freeze({ what, arg1, arg2, text: text ?? null, ambiguous });
      try {
        player[DELIVER](message);
      } catch (error) {
        // The module ignores what its listener throws; an application's
        // handler that throws should fail loudly, as any event handler does.
        process.nextTick(() => {
          throw error;
        });
      }
    }
  }
}

const channels = { video: new Channel(), audio: new Channel() };

/** Throws when a player of `kind` ('video' or 'audio') with this id is open. */
export function assertIdFree(kind, id) {
  if (channels[kind].has(id)) throw new Error(`a ${kind} player with id "${id}" is already open`);
}

// Message code (and, for Message.INFO, info code) to the event emitted and its
// arguments before the message itself.
const EVENTS = {
  [Message.PREPARED]: () => ['prepared'],
  [Message.COMPLETED]: () => ['completed'],
  [Message.BUFFERING_UPDATE]: (m) => ['bufferingUpdate', m.arg1, m.arg2],
  [Message.SEEK_COMPLETE]: () => ['seekComplete'],
  [Message.VIDEO_SIZE_CHANGED]: (m) => ['videoSizeChanged', m.arg1, m.arg2],
  [Message.VIDEO_SAR_CHANGED]: (m) => ['sarChanged', m.arg1, m.arg2],
  [Message.TIMED_TEXT]: (m) => ['timedText', m.text],
  [Message.ERROR]: (m) => ['error', m.arg1, m.arg2],
  [Message.AUDIO_INTERRUPT]: (m) => ['audioInterrupt', m.arg1, m.arg2],
  [Message.VARIANT_CHANGED]: (m) => ['variantChanged', m.arg1, m.arg2],
};
const INFO_EVENTS = {
  [Info.VIDEO_RENDERING_START]: () => ['videoRenderingStart'],
  [Info.AUDIO_RENDERING_START]: () => ['audioRenderingStart'],
  [Info.BUFFERING_START]: () => ['bufferingStart'],
  [Info.BUFFERING_END]: () => ['bufferingEnd'],
  [Info.VIDEO_ROTATION_CHANGED]: (m) => ['rotationChanged', m.arg2],
  [Info.ACCURATE_SEEK_COMPLETE]: (m) => ['accurateSeekComplete', m.arg2],
  [Info.SEI]: (m) => ['sei', m.text ?? ''],
  [Info.STREAM_METADATA]: (m) => ['streamMetadata', m.text ?? ''],
  [Info.MEDIA_CHANGE_START]: () => ['mediaChangeStart'],
  [Info.MEDIA_CHANGE_END]: () => ['mediaChangeEnd'],
};

const NEVER = 2 ** 31 - 1;

function kindOf(api) {
  return typeof api._native_setup_audio === 'function' ? 'audio' : 'video';
}

function integer(name, value) {
  const n = Number(value);
  if (!Number.isInteger(n)) throw new TypeError(`${name} must be an integer, not ${value}`);
  return n;
}

function finite(name, value) {
  const n = Number(value);
  if (!Number.isFinite(n)) throw new TypeError(`${name} must be a number, not ${value}`);
  return n;
}

/**
 * One engine player: a player id on one of the two native modules. Creating
 * it creates the engine player; close() releases it.
 */
export class ZorbMediaPlayer extends EventEmitter {
  #api;
  #channel;
  #xcomponent;
  #window;
  #keepAlive;
  #closed = false;

  /**
   * @param api the module's functions: an XComponent's exports object of the
   *   video module, or the audio module's object
   * @param id the player id
   * @param options.xcomponent the host XComponent the video module was loaded for
   */
  constructor(api, id, { xcomponent = null } = {}) {
    super();
    if (typeof id !== 'string' || id === '') throw new TypeError('a player id must be a non-empty string');
    this.id = id;
    this.kind = kindOf(api);
    this.#api = api;
    this.#xcomponent = xcomponent;
    this.#window = xcomponent?.window ?? null;
    this.#channel = channels[this.kind];
    assertIdFree(this.kind, id);
    this.#channel.join(this, api);
    this.#create();
    // The modules hand messages over without holding the event loop open; an
    // open player does, like an open socket, until close() or unref().
    this.#keepAlive = setInterval(() => {}, NEVER);
  }

  #create() {
    if (this.kind === 'audio') {
      this.#api._native_setup_audio(this.id);
    } else {
      this.#api._native_init(this.id);
      this.#api._native_setup(this.id);
    }
  }

  #call(name, ...args) {
    if (this.#closed) throw new Error(`player "${this.id}" is closed`);
    const fn = this.#api[name];
    if (typeof fn !== 'function') throw new Error(`${name} is not published by the ${this.kind} module`);
    return fn.call(this.#api, this.id, ...args);
  }

  [DELIVER](message) {
    if (this.#closed) return;
    this.emit('message', message);
    const { what, arg1 } = message;
    if (what === Message.INFO) {
      this.emit('info', arg1, message.arg2, message);
      const event = INFO_EVENTS[arg1]?.(message);
      if (event) this.emit(...event, message);
      return;
    }
    const event = EVENTS[what]?.(message);
    if (!event) return;
    // An 'error' nobody listens to would throw inside the module's callback;
    // prepare() and friends still see it through their own listeners.
    if (event[0] === 'error' && this.listenerCount('error') === 0) return;
    this.emit(...event, message);
  }

  // Settles on the first `event` after now: resolves with its message,
  // rejects on an error message or when the player is closed.
  #next(event) {
    return new Promise((resolve, reject) => {
      const done = () => {
        this.off(event, onEvent);
        this.off('error', onError);
        this.off('close', onClose);
      };
      const onEvent = (...args) => {
        done();
        resolve(args.at(-1));
      };
      const onError = (code, extra) => {
        done();
        reject(new PlayerError(code, extra));
      };
      const onClose = () => {
        done();
        reject(new Error(`player "${this.id}" was closed`));
      };
      this.on(event, onEvent);
      this.on('error', onError);
      this.on('close', onClose);
    });
  }

  get closed() {
    return this.#closed;
  }

  /** The XComponent of a video player (host object), else null. */
  get xcomponent() {
    return this.#xcomponent;
  }

  /** The window of the video player's surface; it stays readable after close(). */
  get window() {
    return this.#window;
  }

  /** The last frame drawn into the window, {width, height, stride, data} (RGBA rows of `stride` bytes), or null. */
  frame() {
    return this.#window?.lastFrame() ?? null;
  }

  /** Resizes the video player's surface; the engine draws later frames at the new size. */
  resizeSurface(width, height) {
    if (!this.#xcomponent) throw new Error('an audio player has no surface');
    this.#xcomponent.changeSurface(integer('width', width), integer('height', height));
  }

  // Sources and options.
  setDataSource(url) {
    this.#call('_setDataSource', String(url));
  }

  setDataSourceFd(fd) {
    this.#call('_setDataSourceFd', String(integer('fd', fd)));
  }

  setDecryptTokenForHLS(token) {
    this.#call('_setDecryptTokenForHLS', String(token));
  }

  setLocalDecryptKeyForHLS(key) {
    this.#call('_setLocalDecryptKeyForHLS', String(key));
  }

  /** A string goes as text; an integer or a boolean as a number (1/0). */
  setOption(category, key, value) {
    if (typeof value === 'boolean' || Number.isInteger(value)) {
      this.setOptionLong(category, key, Number(value));
    } else {
      this.#call('_setOption', String(integer('category', category)), String(key), String(value));
    }
  }

  setOptionLong(category, key, value) {
    this.#call('_setOptionLong', String(integer('category', category)), String(key), String(integer('value', value)));
  }

  // Transport.
  prepareAsync() {
    this.#call('_prepareAsync');
  }

  start() {
    this.#call('_start');
  }

  pause() {
    this.#call('_pause');
  }

  stop() {
    this.#call('_stop');
  }

  seekTo(ms) {
    this.#call('_seekTo', String(Math.trunc(finite('position', ms))));
  }

  /** The module's reset ends the engine player; this one makes a fresh one for the same id right away. */
  reset() {
    this.#call('_reset');
    this.#create();
  }

  /** Resolves with the 'prepared' message; rejects with a PlayerError on an 'error' message. */
  prepare() {
    const prepared = this.#next('prepared');
    this.prepareAsync();
    return prepared;
  }

  /** Seeks and resolves with the 'seekComplete' message. */
  seek(ms) {
    const done = this.#next('seekComplete');
    this.seekTo(ms);
    return done;
  }

  /** Resolves with the next 'completed' message (call it before playback can end). */
  ended() {
    return this.#next('completed');
  }

  // Queries.
  isPlaying() {
    return this.#call('_isPlaying') === true;
  }

  getDuration() {
    return this.#call('_getDuration');
  }

  getCurrentPosition() {
    return this.#call('_getCurrentPosition');
  }

  getAudioSessionId() {
    return this.#call('_getAudioSessionId');
  }

  /** "NAME, PROFILE" (e.g. "h264, High"), or null without such a stream. */
  getVideoCodecInfo() {
    return this.#call('_getVideoCodecInfo') || null;
  }

  getAudioCodecInfo() {
    return this.#call('_getAudioCodecInfo') || null;
  }

  /** Metadata with numbers as numbers and the streams as objects; null before the player is prepared. */
  getMediaMeta() {
    return parseMediaMeta(this.#call('_getMediaMeta'));
  }

  // Properties: see Property for the ids.
  setPropertyFloat(id, value) {
    this.#call('_setPropertyFloat', String(integer('property id', id)), String(finite('value', value)));
  }

  getPropertyFloat(id, fallback = 0) {
    return Number(this.#call('_getPropertyFloat', String(integer('property id', id)), String(finite('fallback', fallback))));
  }

  setPropertyLong(id, value) {
    this.#call('_setPropertyLong', String(integer('property id', id)), String(integer('value', value)));
  }

  getPropertyLong(id, fallback = 0) {
    return Number(this.#call('_getPropertyLong', String(integer('property id', id)), String(integer('fallback', fallback))));
  }

  setVolume(left, right = left) {
    this.#call('_setVolume', String(finite('left volume', left)), String(finite('right volume', right)));
  }

  /** 0 loops forever, 1 plays once, k plays k times. */
  setLoopCount(count) {
    this.#call('_setLoopCount', String(integer('loop count', count)));
  }

  getLoopCount() {
    return this.#call('_getLoopCount');
  }

  setStreamSelected(index, selected = true) {
    this.#call('_setStreamSelected', String(integer('stream index', index)), selected ? 'true' : 'false');
  }

  // Subtitles and video enhancement (video module).
  addExtSubtitleUrl(url) {
    this.#call('_addExtSubtitleUrl', String(url));
  }

  startSrkit() {
    this.#call('_startSrkit');
  }

  stopSrkit() {
    this.#call('_stopSrkit');
  }

  // Recording (video module).
  /** Records into the open, writable descriptor `fd` (the engine keeps a copy); 0 or a negative engine code. */
  startRecord(fd) {
    return this.#call('_startRecord', integer('fd', fd));
  }

  /** Resolves with the engine's result once the recording is closed. */
  stopRecord() {
    return Promise.resolve(this.#call('_stopRecord'));
  }

  isRecord() {
    return this.#call('_isRecord') === 1;
  }

  // Playlist items and stream variants (video module).
  getMediaItems() {
    return this.#call('_getMediaItems');
  }

  setMediaItems(items) {
    if (!Array.isArray(items)) throw new TypeError('media items must be an array of strings');
    return this.#call('_setMediaItems', items.map(String));
  }

  getCurrentMediaIndex() {
    return this.#call('_getCurrentMediaIndex');
  }

  setMediaItemIndex(index) {
    return this.#call('_setMediaItemIndex', integer('index', index));
  }

  /** One object per variant (e.g. {bandwidth, width, height, codecs}); a text the engine did not give as JSON stays a string. */
  getVariantInfo() {
    return this.#call('_getVariantInfo').map((text) => {
      try {
        return JSON.parse(text);
      } catch {
        return text;
      }
    });
  }

  getCurrentVariantIndex() {
    return this.#call('_getCurrentVariantIndex');
  }

  selectVariantByIndex(index) {
    this.#call('_selectVariantByIndex', integer('index', index));
  }

  /** Turns the module's log (and FFmpeg's, through it) on, into HiLog. */
  openLog() {
    this.#call('_nativeOpenlog');
  }

  /** Lets the process exit while this player is open. */
  unref() {
    this.#keepAlive.unref();
    return this;
  }

  ref() {
    this.#keepAlive.ref();
    return this;
  }

  /** Releases the engine player, destroys the surface and stops taking messages. Idempotent. */
  close() {
    if (this.#closed) return;
    this.#api._release(this.id);
    this.#closed = true;
    this.#channel.leave(this);
    clearInterval(this.#keepAlive);
    if (this.#xcomponent?.window) this.#xcomponent.destroySurface();
    this.emit('close');
  }

  release() {
    this.close();
  }
}
