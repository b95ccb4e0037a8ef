import { EventEmitter } from 'node:events';
import * as check from './args.js';
import { Info, Message, OptionCategory, Property } from './constants.js';
import { AbortError, describeEngineError, PlayerError } from './errors.js';
import { echoLog, subscribe, unsubscribe } from './log.js';
import { parseMediaMeta } from './meta.js';
import { assertIdFree, channelOf, DELIVER } from './routing.js';
import { Waiters } from './waiters.js';
import { TRACK_KINDS, tracksOf } from './tracks.js';

// Message code (and, for Message.INFO, info code) to the event emitted and its
// arguments before the message itself.
const EVENTS = {
  [Message.PREPARED]: () => ['prepared'],
  [Message.COMPLETED]: () => ['completed'],
  [Message.BUFFERING_UPDATE]: (m) => ['bufferingUpdate', m.arg1, m.arg2],
  [Message.VIDEO_SIZE_CHANGED]: (m) => ['videoSizeChanged', m.arg1, m.arg2],
  [Message.VIDEO_SAR_CHANGED]: (m) => ['sarChanged', m.arg1, m.arg2],
  [Message.TIMED_TEXT]: (m) => ['timedText', m.text],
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
  [Info.LIVE_WINDOW_JUMP]: (m) => ['liveWindowJump', m.arg2],
};

const NEVER = 2 ** 31 - 1;
const SEEK_MODES = new Set(['accurate', 'keyframe']);
// The states in which the engine has a prepared source.
const PREPARED = new Set(['prepared', 'playing', 'paused', 'completed']);

function kindOf(api) {
  return typeof api._native_setup_audio === 'function' ? 'audio' : 'video';
}

// A call that cannot act in the player's state, or with an argument out of
// range: a PlayerError with a string code (EINVALIDSTATE, ERANGE,
// ENOTRECORDING, ENOTSUP).
function callError(code, message, extra = {}) {
  return Object.assign(new PlayerError(0, 0, { code, message }), extra);
}

// Milliseconds between two polls of the metadata while the engine switches
// or adds a track (it posts nothing when done), and how long to poll.
const TRACK_POLL_MS = 15;
const TRACK_POLL_LIMIT_MS = 5000;

function trackSignature(tracks) {
  return JSON.stringify(tracks.map((t) => [t.kind, t.codec, t.selected, t.external ?? null, t.valid ?? null]));
}

/**
 * One engine player: a player id on one of the two native modules. Creating
 * it creates the engine player; close() releases it.
 *
 * The player follows the engine's state from its own calls and the messages
 * routed to it; every promise it hands out settles: on its event, on an
 * error message (PlayerError), on close() or reset() (AbortError), on its
 * AbortSignal or timeout. All of it runs on the JS thread.
 */
export class ZorbMediaPlayer extends EventEmitter {
  #api;
  #channel;
  #xcomponent;
  #window;
  #keepAlive;
  #state = 'idle';
  #source = null;
  #items = null;
  #error = null;
  #startOnPrepared = false;
  // The app's default for prepare(): openVideo({ autoplay }).
  #autoplay = false;
  // start() while preparing: play once prepared.
  #playWhenPrepared = false;
  // Options the app set, given again to the fresh engine player that a
  // source set after an error gets: key "category key" → [category, key, value, long].
  #options = new Map();
  #timeUpdateMs = 0;
  #timeUpdateTimer = null;
  #trackPoll = null;
  #trackSignature = null;
  // enable-accurate-seek as the engine has it now.
  #accurate = false;
  // A 600 (seek complete) whose 900 (accurate seek complete) is still to come.
  #awaitingAccurate = false;
  #volume = 1;
  #rate = 1;
  #loop = 1;
  #videoSize = null;
  #waiters = new Waiters();
  // The package's seeks: one in the engine at a time (the engine coalesces
  // and reports only the last of several), the newest target waiting behind.
  #seekInFlight = null;
  #seekNext = null;
  #logListener = (level, text) => this.emit('log', level, text);

  /**
   * @param api the module's functions: an XComponent's exports object of the
   *   video module, or the audio module's object
   * @param id the player id
   * @param options.xcomponent the host XComponent the video module was loaded for
   */
  constructor(api, id, { xcomponent = null, autoplay = false, timeUpdateInterval = 0 } = {}) {
    super();
    this.#autoplay = Boolean(autoplay);
    if (typeof id !== 'string' || id === '') throw new TypeError('a player id must be a non-empty string');
    this.id = id;
    this.kind = kindOf(api);
    this.#api = api;
    this.#xcomponent = xcomponent;
    this.#window = xcomponent?.window ?? null;
    this.#channel = channelOf(this.kind);
    assertIdFree(this.kind, id);
    this.#channel.join(this, api);
    this.#create();
    if (timeUpdateInterval) this.timeUpdateInterval = timeUpdateInterval;
    // The modules hand messages over without holding the event loop open; an
    // open player does, like an open socket, until close() or unref().
    this.#keepAlive = setInterval(() => {}, NEVER);
    this.on('newListener', (event) => {
      if (event === 'log' && this.listenerCount('log') === 0) this.#startLog();
    });
    this.on('removeListener', (event) => {
      if (event === 'log' && this.listenerCount('log') === 0) unsubscribe(this.#logListener);
    });
  }

  #create() {
    if (this.kind === 'audio') {
      this.#api._native_setup_audio(this.id);
    } else {
      this.#api._native_init(this.id);
      this.#api._native_setup(this.id);
    }
    // Seeks land where asked unless a seek says otherwise.
    this.#setAccurate(true);
    // prepare() plays only when asked to (autoplay), as the platform's player does.
    this.#api._setOptionLong(this.id, String(OptionCategory.PLAYER), 'start-on-prepared', '0');
    this.#startOnPrepared = false;
  }

  // The state changes: 'stateChange' (new state, old state, reason).
  #setState(state, reason) {
    const previous = this.#state;
    if (previous === state) return;
    this.#state = state;
    this.#updateTimeTimer();
    this.emit('stateChange', state, previous, reason);
  }

  // A fresh engine player for the same id with the app's settings, after a
  // failure: what a new source (or prepare() again) starts from.
  #startOver() {
    this.#api._reset(this.id);
    this.#waiters.rejectAll(new AbortError(`player "${this.id}" started over`));
    this.#seekInFlight = null;
    this.#seekNext = null;
    this.#awaitingAccurate = false;
    this.#error = null;
    this.#videoSize = null;
    this.#stopTrackPoll();
    this.#trackSignature = null;
    this.#create();
    for (const [category, key, value, long] of this.#options.values()) {
      this.#api[long ? '_setOptionLong' : '_setOption'](this.id, String(category), key, value);
      this.#tookOption(category, key, value);
    }
    if (this.#volume !== 1) this.#api._setVolume(this.id, String(this.#volume), String(this.#volume));
    if (this.#rate !== 1) this.#api._setPropertyFloat(this.id, String(Property.PLAYBACK_RATE), String(this.#rate));
    if (this.#loop !== 1) this.#api._setLoopCount(this.id, String(this.#loop));
    if (this.listenerCount('log') > 0) this.#api._nativeOpenlog(this.id);
    this.#setState('idle', 'startOver');
  }

  #videoOnly(what) {
    if (this.kind === 'audio') throw callError('ENOTSUP', `${what} is for video players: an audio player has no surface, subtitles, recording or media items`);
  }

  #needPrepared(what) {
    if (this.#state === 'closed') throw this.#closedError(what);
    if (this.#state === 'error') throw callError('EINVALIDSTATE', `${what}: the player failed (${this.#error.message}); set a source or prepare() again first`, { state: 'error' });
    if (!PREPARED.has(this.#state)) {
      throw callError('EINVALIDSTATE', `${what} needs a prepared player (it is ${this.#state}): await prepare() first`, { state: this.#state });
    }
  }

  // The tracks as the engine lists them now; 'tracksChange' when they
  // differ from those last reported.
  #checkTracks() {
    if (this.closed) return false;
    const tracks = this.tracks;
    const signature = trackSignature(tracks);
    if (signature === this.#trackSignature) return false;
    this.#trackSignature = signature;
    this.emit('tracksChange', tracks);
    return true;
  }

  // Polls the tracks until they change (the engine switches and adds
  // tracks on its own thread and posts nothing when done), for a while.
  #watchTracks() {
    this.#stopTrackPoll();
    const until = Date.now() + TRACK_POLL_LIMIT_MS;
    const poll = setInterval(() => {
      if (this.#checkTracks() || Date.now() > until || this.closed) this.#stopTrackPoll();
    }, TRACK_POLL_MS);
    this.#trackPoll = poll;
  }

  #stopTrackPoll() {
    clearInterval(this.#trackPoll);
    this.#trackPoll = null;
  }

  #updateTimeTimer() {
    const run = this.#timeUpdateMs > 0 && this.#state === 'playing';
    if (run && !this.#timeUpdateTimer) {
      this.#timeUpdateTimer = setInterval(() => {
        if (this.#state === 'playing') this.emit('timeUpdate', this.getCurrentPosition());
      }, this.#timeUpdateMs);
      this.#timeUpdateTimer.unref();
    } else if (!run && this.#timeUpdateTimer) {
      clearInterval(this.#timeUpdateTimer);
      this.#timeUpdateTimer = null;
    }
  }

  /** Milliseconds between two 'timeUpdate' events while playing; 0 (the default) for none. */
  get timeUpdateInterval() {
    return this.#timeUpdateMs;
  }

  set timeUpdateInterval(ms) {
    const n = check.atLeast('time update interval', ms, 0);
    this.#timeUpdateMs = n;
    clearInterval(this.#timeUpdateTimer);
    this.#timeUpdateTimer = null;
    this.#updateTimeTimer();
  }

  #call(name, ...args) {
    if (this.#state === 'closed') throw this.#closedError(name.replace(/^_/, ''));
    const fn = this.#api[name];
    if (typeof fn !== 'function') throw callError('ENOTSUP', `${name} is not published by the ${this.kind} module`);
    return fn.call(this.#api, this.id, ...args);
  }

  #setAccurate(on) {
    this.#api._setOptionLong(this.id, String(OptionCategory.PLAYER), 'enable-accurate-seek', on ? '1' : '0');
    this.#accurate = on;
  }

  [DELIVER](message) {
    if (this.#state === 'closed') return;
    this.emit('message', message);
    const { what, arg1 } = message;
    if (what === Message.INFO) {
      this.emit('info', arg1, message.arg2, message);
      const event = INFO_EVENTS[arg1]?.(message);
      if (event) this.emit(...event, message);
      if (arg1 === Info.ACCURATE_SEEK_COMPLETE) this.#seekLanded(message.arg2, message);
      return;
    }
    switch (what) {
      case Message.PREPARED:
        this.#setState(this.#startOnPrepared ? 'playing' : 'prepared', 'prepared');
        if (this.#playWhenPrepared && this.#state === 'prepared') {
          this.#playWhenPrepared = false;
          this.#api._start(this.id);
          this.#setState('playing', 'start');
        }
        this.#playWhenPrepared = false;
        break;
      case Message.COMPLETED:
        this.#setState('completed', 'completed');
        break;
      case Message.VIDEO_SIZE_CHANGED:
        this.#videoSize = { width: message.arg1, height: message.arg2 };
        break;
      case Message.SEEK_COMPLETE:
        if (this.#accurate) {
          this.#awaitingAccurate = true;
        } else {
          this.#seekLanded(this.#api._getCurrentPosition(this.id), message);
        }
        return;
      case Message.ERROR:
        this.#failed(message);
        return;
      default:
        break;
    }
    const event = EVENTS[what]?.(message);
    if (event) this.emit(...event, message);
    if (what === Message.PREPARED) {
      this.#trackSignature = null;
      this.#checkTracks();
      this.#waiters.resolve('prepared');
    }
    if (what === Message.COMPLETED) this.#waiters.resolve('completed');
  }

  #failed(message) {
    const error = new PlayerError(message.arg1, message.arg2, { source: this.#source ?? undefined });
    this.#error = error;
    this.#playWhenPrepared = false;
    this.#setState('error', error.code);
    this.#seekInFlight = null;
    this.#seekNext = null;
    this.#waiters.rejectAll(error);
    // An 'error' nobody listens to would throw inside the module's callback;
    // the promises above have reported it.
    if (this.listenerCount('error') > 0) this.emit('error', error, message);
  }

  // The engine's seek ended at `position`: 'seekComplete', then the package
  // seek it answers settles, or the one waiting behind it goes in.
  #seekLanded(position, message) {
    const fromEngine = message.what === Message.SEEK_COMPLETE || this.#awaitingAccurate;
    this.#awaitingAccurate = false;
    if (!fromEngine) return;
    if (this.#state === 'completed') this.#setState('paused', 'seek');
    this.emit('seekComplete', position, message);
    if (!this.#seekNext) this.emit('seeked', position);
    const done = this.#seekInFlight;
    this.#seekInFlight = null;
    if (!done) return;
    if (this.#seekNext) {
      const next = this.#seekNext;
      this.#seekNext = null;
      // Superseded seeks settle with the position the newest one reaches.
      next.keys.push(...done.keys);
      this.#issueSeek(next);
    } else {
      for (const key of done.keys) this.#waiters.resolve(key, position);
    }
  }

  #issueSeek(seek) {
    this.#seekInFlight = seek;
    const accurate = seek.mode === 'accurate';
    if (accurate !== this.#accurate) this.#setAccurate(accurate);
    this.#call('_seekTo', String(Math.trunc(seek.ms)));
  }

  #startLog() {
    this.#call('_nativeOpenlog');
    subscribe(this.#logListener);
  }

  // A promise settled by the waiters under `event`, by `options.signal` and
  // `options.timeout`; `onGiveUp` runs when the signal or the timeout ends it.
  #wait(event, options, what, onGiveUp) {
    const signal = check.signalOf(options, what);
    if (signal?.aborted) return Promise.reject(new AbortError(`${what} was aborted`, { cause: signal.reason }));
    return this.#waiters.add(event, {
      signal,
      timeout: options?.timeout,
      onAbort: (reason) => {
        onGiveUp?.();
        return new AbortError(`${what} was aborted`, { cause: reason });
      },
      onTimeout: (ms) => {
        onGiveUp?.();
        return new PlayerError(0, 0, { code: 'ETIMEDOUT', message: `${what} timed out after ${ms} ms` });
      },
    });
  }

  #closedError(what) {
    return callError('EINVALIDSTATE', `${what}: player "${this.id}" is closed`, { state: 'closed' });
  }

  /** 'idle', 'preparing', 'prepared', 'playing', 'paused', 'completed', 'error' or 'closed'. */
  get state() {
    return this.#state;
  }

  get closed() {
    return this.#state === 'closed';
  }

  /** The error that put the player in the 'error' state, else null. */
  get error() {
    return this.#error;
  }

  /** Milliseconds played; 0 once closed. */
  get position() {
    return this.closed ? 0 : this.getCurrentPosition();
  }

  /** Milliseconds; 0 when unknown (live) or before prepare. */
  get duration() {
    return this.closed ? 0 : this.getDuration();
  }

  /** Live HLS playlists: ms from the position to the live edge; -1 otherwise. */
  get liveEdgeDistance() {
    return this.closed ? -1 : this.getPropertyLong(Property.LIVE_EDGE_DISTANCE, -1);
  }

  /** Live HLS playlists with EXT-X-PROGRAM-DATE-TIME: the position's date in ms since the epoch; -1 otherwise. */
  get wallClock() {
    return this.closed ? -1 : this.getPropertyLong(Property.LIVE_WALL_CLOCK, -1);
  }

  /** 0 to 2 (1: as recorded). */
  get volume() {
    return this.#volume;
  }

  set volume(value) {
    this.setVolume(value);
  }

  /** 0.25 to 4. */
  get rate() {
    return this.#rate;
  }

  set rate(value) {
    this.setPropertyFloat(Property.PLAYBACK_RATE, value);
  }

  /** 0 loops forever, 1 plays once, k plays k times. */
  get loop() {
    return this.#loop;
  }

  set loop(value) {
    this.setLoopCount(value);
  }

  /** {width, height} of the video as the engine last reported it, or null. */
  get videoSize() {
    return this.#videoSize;
  }

  /** The tracks of the prepared source (see tracksOf); [] before prepare. */
  get tracks() {
    return this.closed ? [] : tracksOf(this.getMediaMeta());
  }

  /**
   * The container's tags (title, artist, album, genre, date, comment, track,
   * ... whatever the source has), keys lower case, values strings; {} before
   * prepare and for a source without tags.
   */
  get tags() {
    return this.closed ? {} : (this.getMediaMeta()?.tags ?? {});
  }

  /**
   * Selects the track `n` (counted from 0) among the tracks of `kind`
   * ('video', 'audio' or 'subtitle'); `null` turns subtitles off.
   */
  selectTrack(kind, n) {
    if (!TRACK_KINDS.includes(kind)) throw new RangeError(`track kind must be one of ${TRACK_KINDS.join(', ')}, not ${kind}`);
    const tracks = this.tracks.filter((track) => track.kind === kind);
    if (n === null) {
      if (kind !== 'subtitle') throw new RangeError('only subtitles can be turned off');
      const current = tracks.find((track) => track.selected);
      if (current) this.setStreamSelected(current.index, false);
      return;
    }
    const number = check.atLeast('track number', n, 0);
    if (number >= tracks.length) {
      throw new RangeError(`there is no ${kind} track ${number}: the source has ${tracks.length} (counted from 0)`);
    }
    this.setStreamSelected(tracks[number].index, true);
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
    this.#videoOnly('frame()');
    return this.#window?.lastFrame() ?? null;
  }

  /** Resizes the video player's surface; the engine draws later frames at the new size. */
  resizeSurface(width, height) {
    this.#videoOnly('resizeSurface()');
    this.#xcomponent.changeSurface(check.atLeast('width', width, 1), check.atLeast('height', height, 1));
  }

  // Sources and options.
  setDataSource(url) {
    if (typeof url !== 'string' || url === '') throw new TypeError('a data source must be a non-empty string');
    this.#sourceCall();
    this.#call('_setDataSource', url);
    this.#source = url;
  }

  setDataSourceFd(fd) {
    const n = check.atLeast('fd', fd, 0);
    this.#sourceCall();
    this.#call('_setDataSourceFd', String(n));
    this.#source = `fd ${n}`;
  }

  // A source set after a failure, or over one already set, starts from a
  // fresh engine player with the app's settings, as Media3 does.
  #sourceCall() {
    if (this.#state === 'error' || (this.#state === 'idle' && (this.#source !== null || this.#items !== null))) {
      this.#startOver();
      this.#source = null;
      this.#items = null;
    } else if (this.#state !== 'idle' && this.#state !== 'closed') {
      throw callError('EINVALIDSTATE', `a source can be set when the player is idle or failed (it is ${this.#state}): call stop() or reset() first`, { state: this.#state });
    }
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
      return;
    }
    const c = check.category(category);
    this.#call('_setOption', String(c), String(key), String(value));
    this.#options.set(`${c} ${key}`, [c, String(key), String(value), false]);
    this.#tookOption(c, String(key), String(value));
  }

  setOptionLong(category, key, value) {
    const c = check.category(category);
    const n = check.integer('value', value);
    this.#call('_setOptionLong', String(c), String(key), String(n));
    this.#options.set(`${c} ${key}`, [c, String(key), String(n), true]);
    this.#tookOption(c, String(key), String(n));
  }

  // The player options the package's own state depends on.
  #tookOption(category, key, value) {
    if (category !== OptionCategory.PLAYER) return;
    if (key === 'start-on-prepared') this.#startOnPrepared = Number(value) !== 0;
    if (key === 'enable-accurate-seek') this.#accurate = Number(value) !== 0;
    if (key === 'loop' && Number.isInteger(Number(value))) this.#loop = Number(value);
  }

  // Transport.
  prepareAsync() {
    if (this.#state === 'error') this.#restartSource();
    if (this.#state !== 'idle') {
      throw callError('EINVALIDSTATE', `prepareAsync() needs an idle player with a source (it is ${this.#state})`, { state: this.#state });
    }
    if (this.#source === null && this.#items === null) {
      throw callError('EINVALIDSTATE', 'prepareAsync() needs a source: call setDataSource() first', { state: 'idle' });
    }
    this.#call('_prepareAsync');
    this.#setState('preparing', 'prepare');
  }

  // prepare() after a failure: the same source again on a fresh engine player.
  #restartSource() {
    const source = this.#source;
    const items = this.#items;
    this.#startOver();
    this.#source = null;
    this.#items = null;
    if (items) {
      this.setMediaItems(items);
    } else if (source?.startsWith('fd ')) {
      this.setDataSourceFd(Number(source.slice(3)));
    } else if (source !== null) {
      this.setDataSource(source);
    }
  }

  /** Plays; while preparing, plays once prepared. Throws EINVALIDSTATE before a source is being prepared. */
  start() {
    if (this.#state === 'preparing') {
      this.#playWhenPrepared = true;
      return;
    }
    if (this.#state !== 'closed') this.#needPrepared('start()');
    this.#call('_start');
    this.#setState('playing', 'start');
  }

  /** start(), by the platform player's name. */
  play() {
    this.start();
  }

  /** Pauses; while preparing, cancels a start() made meanwhile. Throws EINVALIDSTATE before. */
  pause() {
    if (this.#state === 'preparing') {
      this.#playWhenPrepared = false;
      return;
    }
    if (this.#state !== 'closed') this.#needPrepared('pause()');
    this.#call('_pause');
    if (this.#state === 'playing') this.#setState('paused', 'pause');
  }

  /** Stops playback; prepare() plays the same source again. */
  stop() {
    this.#call('_stop');
    if (PREPARED.has(this.#state) || this.#state === 'preparing') this.#setState('idle', 'stop');
    this.#playWhenPrepared = false;
    this.#waiters.rejectAll(new AbortError(`player "${this.id}" was stopped`));
  }

  /** Seeks without waiting (see seek()); ERANGE for a negative position, EINVALIDSTATE before prepare. */
  seekTo(ms) {
    const target = check.finite('position', ms);
    if (target < 0) throw callError('ERANGE', `position must not be negative, not ${target}`);
    if (this.#state !== 'closed') this.#needPrepared('seekTo()');
    this.#call('_seekTo', String(Math.trunc(target)));
  }

  /** The module's reset ends the engine player; this one makes a fresh one for the same id right away. */
  reset() {
    this.#call('_reset');
    this.#source = null;
    this.#items = null;
    this.#error = null;
    this.#options.clear();
    this.#playWhenPrepared = false;
    this.#stopTrackPoll();
    this.#trackSignature = null;
    this.#seekInFlight = null;
    this.#seekNext = null;
    this.#videoSize = null;
    this.#volume = 1;
    this.#rate = 1;
    this.#loop = 1;
    this.#waiters.rejectAll(new AbortError(`player "${this.id}" was reset`));
    this.#create();
    this.#setState('idle', 'reset');
  }

  /**
   * Prepares the source (or the first of the media items); resolves once
   * prepared, at once when it already is. Rejects at once without a source,
   * with a PlayerError on an error message or after `timeout` ms (ETIMEDOUT),
   * with an AbortError on close(), reset() or `signal`. A preparation given
   * up on is stopped.
   */
  prepare(options = {}) {
    try {
      if (options.timeout !== undefined) check.atLeast('timeout', options.timeout, 1);
      if (options.autoplay !== undefined && typeof options.autoplay !== 'boolean') throw new TypeError('autoplay must be a boolean');
      check.signalOf(options, 'prepare()');
    } catch (error) {
      return Promise.reject(error);
    }
    const autoplay = options.autoplay ?? this.#autoplay;
    if (this.#state === 'error') {
      try {
        this.#restartSource();
      } catch (error) {
        return Promise.reject(error);
      }
    }
    switch (this.#state) {
      case 'closed':
        return Promise.reject(this.#closedError('prepare()'));
      case 'preparing':
        if (options.autoplay !== undefined) this.#playWhenPrepared = autoplay;
        return this.#wait('prepared', options, 'prepare()');
      default:
        if (PREPARED.has(this.#state)) return Promise.resolve();
    }
    if (this.#source === null && this.#items === null) {
      return Promise.reject(callError('EINVALIDSTATE', 'prepare() needs a source: call setDataSource() or setMediaItems() first', { state: 'idle' }));
    }
    // The engine starts on prepared as asked; the app's own
    // start-on-prepared option stands when neither says.
    if (options.autoplay !== undefined || !this.#options.has(`${OptionCategory.PLAYER} start-on-prepared`)) {
      this.#api._setOptionLong(this.id, String(OptionCategory.PLAYER), 'start-on-prepared', autoplay ? '1' : '0');
      this.#startOnPrepared = autoplay;
    }
    const prepared = this.#wait('prepared', options, 'prepare()', () => this.stop());
    if (this.#source === null) {
      // The first item's preparation is what selecting it starts.
      const result = this.#call('_setMediaItemIndex', 0);
      this.#setState('preparing', 'prepare');
      if (result < 0) {
        this.#setState('idle', 'failed');
        this.#waiters.rejectAll(new PlayerError(0, result, { message: `prepare(): the first media item cannot be selected (${result})` }));
      }
    } else {
      this.prepareAsync();
    }
    return prepared;
  }

  /**
   * Seeks to `ms` and resolves with the position reached. `mode` 'accurate'
   * (the default) lands on the frame at `ms`; 'keyframe' on the key frame at
   * or before it, faster. Rejects at once before the player is prepared.
   */
  seek(ms, options = {}) {
    let seek;
    try {
      const target = check.finite('position', ms);
      if (target < 0) throw callError('ERANGE', `position must not be negative, not ${target}`);
      const mode = options.mode ?? 'accurate';
      if (!SEEK_MODES.has(mode)) throw new RangeError(`seek mode must be 'accurate' or 'keyframe', not ${mode}`);
      check.signalOf(options, 'seek()');
      seek = { ms: target, mode, keys: [] };
    } catch (error) {
      return Promise.reject(error);
    }
    if (this.#state === 'closed') return Promise.reject(this.#closedError('seek()'));
    if (this.#state === 'error') return Promise.reject(this.#error);
    if (!PREPARED.has(this.#state)) {
      return Promise.reject(callError('EINVALIDSTATE', `seek() needs a prepared player (it is ${this.#state}): await prepare() first`, { state: this.#state }));
    }
    const key = Symbol('seek');
    const done = this.#wait(key, options, 'seek()');
    if (this.#seekInFlight) {
      seek.keys.push(key, ...(this.#seekNext?.keys ?? []));
      this.#seekNext = seek;
    } else {
      seek.keys.push(key);
      this.#issueSeek(seek);
    }
    return done;
  }

  /**
   * Resolves when playback completes, at once when it has. Rejects at once
   * when there is nothing to play, with the PlayerError of a failure, with
   * an AbortError on close(), reset(), stop() or `signal`.
   */
  ended(options = {}) {
    if (this.#state === 'closed') return Promise.reject(this.#closedError('ended()'));
    if (this.#state === 'error') return Promise.reject(this.#error);
    if (this.#state === 'completed') return Promise.resolve();
    if (this.#state === 'idle' && this.#source === null && this.#items === null) {
      return Promise.reject(callError('EINVALIDSTATE', 'ended() needs a source: call setDataSource() and prepare() first', { state: 'idle' }));
    }
    try {
      return this.#wait('completed', options, 'ended()');
    } catch (error) {
      return Promise.reject(error);
    }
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
    const property = check.integer('property id', id);
    const n = property === Property.PLAYBACK_RATE ? check.rate(value)
      : property === Property.PLAYBACK_VOLUME ? check.volume('volume', value) : check.finite('value', value);
    this.#call('_setPropertyFloat', String(property), String(n));
    if (property === Property.PLAYBACK_RATE) this.#rate = n;
  }

  getPropertyFloat(id, fallback = 0) {
    return Number(this.#call('_getPropertyFloat', String(check.integer('property id', id)), String(check.finite('fallback', fallback))));
  }

  setPropertyLong(id, value) {
    this.#call('_setPropertyLong', String(check.integer('property id', id)), String(check.integer('value', value)));
  }

  getPropertyLong(id, fallback = 0) {
    return Number(this.#call('_getPropertyLong', String(check.integer('property id', id)), String(check.integer('fallback', fallback))));
  }

  /** Per-channel gain, 0 to 2; `volume` reads the left one. */
  setVolume(left, right = left) {
    const l = check.volume('left volume', left);
    const r = check.volume('right volume', right);
    this.#call('_setVolume', String(l), String(r));
    this.#volume = l;
  }

  /** 0 loops forever, 1 plays once, k plays k times. */
  setLoopCount(count) {
    const n = check.loopCount(count);
    this.#call('_setLoopCount', String(n));
    this.#loop = n;
  }

  getLoopCount() {
    return this.#call('_getLoopCount');
  }

  setStreamSelected(index, selected = true) {
    this.#call('_setStreamSelected', String(check.integer('stream index', index)), selected ? 'true' : 'false');
    this.#watchTracks();
  }

  // Subtitles and video enhancement (video module).
  /**
   * Adds a subtitle file (SRT, WebVTT, ASS) as a track and selects it; the
   * engine loads it on its own thread and 'tracksChange' reports the track
   * (`external: true`). addSubtitle() waits for it.
   */
  addExtSubtitleUrl(url) {
    this.#videoOnly('addExtSubtitleUrl()');
    if (typeof url !== 'string' || url === '') throw new TypeError('a subtitle url must be a non-empty string');
    if (this.#state !== 'closed') this.#needPrepared('addExtSubtitleUrl()');
    this.#call('_addExtSubtitleUrl', url);
    this.#watchTracks();
  }

  /**
   * Adds a subtitle file as addExtSubtitleUrl() does and resolves with its
   * track once the engine has loaded it; rejects with EINVALIDDATA when the
   * engine cannot read it, ETIMEDOUT after `timeout` ms (default 10 s).
   */
  addSubtitle(url, { timeout = 10_000, signal } = {}) {
    return new Promise((resolve, reject) => {
      let timer = null;
      const finish = (fn, value) => {
        clearInterval(timer);
        this.off('log', onLog);
        this.off('close', closed);
        signal?.removeEventListener('abort', aborted);
        fn(value);
      };
      const closed = () => finish(reject, new AbortError(`player "${this.id}" was closed`));
      const aborted = () => finish(reject, new AbortError('addSubtitle() was aborted', { cause: signal.reason }));
      // The engine reports a file it cannot use in its log only.
      const onLog = (level, text) => {
        const unusable = /subtitle file .* unusable: ([^\n]*)/.exec(text);
        if (unusable) {
          finish(reject, new PlayerError(0, 0, { code: 'EINVALIDDATA', message: `${url}: the engine cannot use these subtitles: ${unusable[1].trim()}`, source: url }));
        }
      };
      let before;
      try {
        check.signalOf({ signal }, 'addSubtitle()');
        before = this.tracks.filter((t) => t.kind === 'subtitle' && t.external).length;
        this.on('log', onLog);
        this.addExtSubtitleUrl(url);
      } catch (error) {
        finish(reject, error);
        return;
      }
      const until = Date.now() + timeout;
      timer = setInterval(() => {
        if (this.#state === 'error') return finish(reject, this.#error);
        const added = this.tracks.filter((t) => t.kind === 'subtitle' && t.external);
        if (added.length > before) return finish(resolve, added[before]);
        if (Date.now() > until) finish(reject, new PlayerError(0, 0, { code: 'ETIMEDOUT', message: `addSubtitle() timed out after ${timeout} ms` }));
      }, TRACK_POLL_MS);
      this.once('close', closed);
      if (signal?.aborted) aborted();
      else signal?.addEventListener('abort', aborted, { once: true });
    });
  }

  // srkit: video enhancement (video module).
  startSrkit() {
    this.#videoOnly('startSrkit()');
    this.#call('_startSrkit');
  }

  stopSrkit() {
    this.#videoOnly('stopSrkit()');
    this.#call('_stopSrkit');
  }

  // Recording (video module).
  /**
   * Records what plays into the open, writable descriptor `fd` (the engine
   * keeps a copy) as fragmented MP4; returns 0. Throws EINVALIDSTATE unless
   * playing, a PlayerError with the engine's code when it cannot record.
   */
  startRecord(fd) {
    this.#videoOnly('startRecord()');
    const n = check.integer('fd', fd);
    if (this.#state !== 'closed' && this.#state !== 'playing') {
      throw callError('EINVALIDSTATE', `startRecord() needs a playing player (it is ${this.#state})`, { state: this.#state });
    }
    const result = this.#call('_startRecord', n);
    if (result < 0) throw new PlayerError(0, result, { message: `startRecord(): the engine cannot record: ${describeEngineError(result)}` });
    return result;
  }

  /** Resolves with 0 once the recording is closed; rejects with ENOTRECORDING when nothing records. */
  stopRecord() {
    try {
      this.#videoOnly('stopRecord()');
      if (this.#state === 'closed') throw this.#closedError('stopRecord()');
      if (!this.isRecord()) throw callError('ENOTRECORDING', 'stopRecord(): nothing is being recorded');
      const result = this.#call('_stopRecord');
      if (result < 0) throw new PlayerError(0, result, { message: `stopRecord(): closing the recording failed: ${describeEngineError(result)}` });
      return Promise.resolve(result);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  isRecord() {
    this.#videoOnly('isRecord()');
    return this.#call('_isRecord') === 1;
  }

  // Playlist items and stream variants (video module).
  getMediaItems() {
    this.#videoOnly('getMediaItems()');
    return this.#call('_getMediaItems');
  }

  setMediaItems(items) {
    this.#videoOnly('setMediaItems()');
    if (!Array.isArray(items)) throw new TypeError('media items must be an array of strings');
    this.#sourceCall();
    const result = this.#call('_setMediaItems', items.map(String));
    this.#items = items.length > 0 ? items.map(String) : null;
    return result;
  }

  getCurrentMediaIndex() {
    return this.#call('_getCurrentMediaIndex');
  }

  /** Plays item `index` (from 0); ERANGE for an index beyond the items. */
  setMediaItemIndex(index) {
    this.#videoOnly('setMediaItemIndex()');
    const n = check.integer('index', index);
    const count = this.#state === 'closed' ? 0 : this.getMediaItems().length;
    if (this.#state !== 'closed' && (n < 0 || n >= count)) {
      throw callError('ERANGE', `there is no media item ${n}: there are ${count} (counted from 0)`);
    }
    const result = this.#call('_setMediaItemIndex', n);
    if (result < 0) throw new PlayerError(0, result, { message: `setMediaItemIndex(${n}): ${describeEngineError(result)}` });
    return result;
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
    this.#call('_selectVariantByIndex', check.integer('index', index));
  }

  /**
   * Turns the modules' and the engine's log on into the system log (HiLog;
   * on Linux the stand-in mirrors it to standard error). For the lines as
   * events, listen for 'log' instead.
   */
  openLog() {
    this.#call('_nativeOpenlog');
    echoLog(true);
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

  /**
   * Releases the engine player, destroys the surface and stops taking
   * messages; whatever is pending rejects with an AbortError. Idempotent.
   */
  close() {
    if (this.#state === 'closed') return;
    this.#api._release(this.id);
    this.#stopTrackPoll();
    this.#setState('closed', 'close');
    this.#channel.leave(this);
    clearInterval(this.#keepAlive);
    unsubscribe(this.#logListener);
    if (this.#xcomponent?.window) this.#xcomponent.destroySurface();
    this.#waiters.rejectAll(new AbortError(`player "${this.id}" was closed`));
    this.emit('close');
  }

  release() {
    this.close();
  }
}
