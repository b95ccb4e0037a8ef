// A typed player over the native modules, as the Node package gives one:
// events by name, promises for what completes later, and errors that carry
// a code.
import type { ZorbPlayerXComponent } from 'libzorbplayer_napi.so';
import { ZorbPlayerCalls, ZorbRoute, audioCalls, videoCalls } from './ModuleCalls';
import { ZorbPlayerError, errorFromEngine, playerClosed } from './ZorbPlayerError';

/** `what` of the engine's messages. */
export enum ZorbMessageType {
  PREPARED = 1,
  COMPLETED = 2,
  BUFFERING_UPDATE = 3,
  SEEK_COMPLETE = 4,
  VIDEO_SIZE_CHANGED = 5,
  TIMED_TEXT = 99,
  ERROR = 100,
  INFO = 200,
}

/** `arg1` of a ZorbMessageType.INFO message. */
export enum ZorbInfo {
  VIDEO_RENDERING_START = 3,
  BUFFERING_START = 701,
  BUFFERING_END = 702,
  AUDIO_RENDERING_START = 10002,
  ACCURATE_SEEK_COMPLETE = 10100,
}

export interface ZorbMessage {
  what: number;
  arg1: number;
  arg2: number;
  /** The text of timed-text, SEI and stream-metadata messages; null for none. */
  text: string | null;
}

export type ZorbPlayerState = 'idle' | 'preparing' | 'prepared' | 'playing' | 'paused' | 'completed' | 'error' |
  'closed';

/** The events a message callback can be registered for. */
export type ZorbPlayerEvent = 'message' | 'prepared' | 'completed' | 'seekComplete' | 'videoSizeChanged' |
  'bufferingStart' | 'bufferingEnd' | 'bufferingUpdate' | 'timedText' | 'info' | 'renderingStart';

export type ZorbMessageCallback = (message: ZorbMessage) => void;
export type ZorbErrorCallback = (error: ZorbPlayerError) => void;

// The engine's player category of setOption.
const PLAYER_OPTIONS = '4';
const PLAYBACK_RATE = '10003';

class Pending {
  resolve: (position: number) => void;
  reject: (error: ZorbPlayerError) => void;

  constructor(resolve: (position: number) => void, reject: (error: ZorbPlayerError) => void) {
    this.resolve = resolve;
    this.reject = reject;
  }
}

// The open players of each module by id: the modules deliver every player's
// messages to one listener, with the id of the player they belong to.
const openPlayers: Map<string, ZorbPlayer> = new Map<string, ZorbPlayer>();

function playerKey(kind: string, id: string): string {
  return kind + ':' + id;
}

function routeTo(kind: string): ZorbRoute {
  return (id: string, what: number, arg1: number, arg2: number, text: string | null): void => {
    const player = openPlayers.get(playerKey(kind, id));
    if (player !== undefined) {
      const message: ZorbMessage = { what: what, arg1: arg1, arg2: arg2, text: text };
      player.deliver(message);
    }
  };
}

export class ZorbPlayer {
  readonly id: string;
  private calls: ZorbPlayerCalls;
  private current: ZorbPlayerState = 'idle';
  private failure: ZorbPlayerError | null = null;
  private startOnPrepared: boolean = true;
  private callbacks: Map<ZorbPlayerEvent, ZorbMessageCallback[]> = new Map<ZorbPlayerEvent, ZorbMessageCallback[]>();
  private errorCallbacks: ZorbErrorCallback[] = [];
  private preparing: Pending[] = [];
  private seeking: Pending[] = [];
  private ending: Pending[] = [];

  private constructor(id: string, calls: ZorbPlayerCalls) {
    if (id.length === 0) {
      throw new ZorbPlayerError('EINVAL', -22, 'a player id must not be empty');
    }
    const key = playerKey(calls.kind, id);
    if (openPlayers.has(key)) {
      throw new ZorbPlayerError('EBUSY', -16, `a ${calls.kind} player with id "${id}" is already open`);
    }
    this.id = id;
    this.calls = calls;
    openPlayers.set(key, this);
    calls.setUp(id);
    // Seeks land where asked, as the Node package's do.
    calls.setOptionLong(id, PLAYER_OPTIONS, 'enable-accurate-seek', '1');
  }

  /**
   * The player of the XComponent whose exports object `context` is (what
   * its onLoad received), with the XComponent's id: pictures go to its
   * surface.
   */
  static video(context: ZorbPlayerXComponent, xcomponentId: string): ZorbPlayer {
    return new ZorbPlayer(xcomponentId, videoCalls(context, routeTo('video'), xcomponentId));
  }

  /** A player without pictures, on the audio module. */
  static audio(id: string): ZorbPlayer {
    return new ZorbPlayer(id, audioCalls(routeTo('audio'), id));
  }

  get state(): ZorbPlayerState {
    return this.current;
  }

  /** The failure that put the player in the 'error' state, else null. */
  get error(): ZorbPlayerError | null {
    return this.failure;
  }

  on(event: ZorbPlayerEvent, callback: ZorbMessageCallback): void {
    const list = this.callbacks.get(event);
    if (list === undefined) {
      this.callbacks.set(event, [callback]);
    } else {
      list.push(callback);
    }
  }

  off(event: ZorbPlayerEvent, callback: ZorbMessageCallback): void {
    const list = this.callbacks.get(event);
    if (list !== undefined) {
      this.callbacks.set(event, list.filter((c: ZorbMessageCallback) => c !== callback));
    }
  }

  /** The player's failure; the promises pending on it reject with the same error. */
  onError(callback: ZorbErrorCallback): void {
    this.errorCallbacks.push(callback);
  }

  /** Opens `url` and prepares it; resolves once prepared, playback started unless `autoStart` is false. */
  prepare(url: string, autoStart: boolean = true): Promise<void> {
    this.checkOpen();
    this.calls.setOptionLong(this.id, PLAYER_OPTIONS, 'start-on-prepared', autoStart ? '1' : '0');
    this.startOnPrepared = autoStart;
    this.calls.setDataSource(this.id, url);
    this.current = 'preparing';
    const done = new Promise<number>((resolve: (position: number) => void, reject: (e: ZorbPlayerError) => void) => {
      this.preparing.push(new Pending(resolve, reject));
    });
    this.calls.prepareAsync(this.id);
    return done.then((): void => {});
  }

  start(): void {
    this.checkOpen();
    this.calls.start(this.id);
    this.current = 'playing';
  }

  pause(): void {
    this.checkOpen();
    this.calls.pause(this.id);
    this.current = 'paused';
  }

  /** Resolves with the position reached, in milliseconds. */
  seek(ms: number): Promise<number> {
    this.checkOpen();
    if (this.current === 'idle' || this.current === 'preparing') {
      return Promise.reject(new ZorbPlayerError('ERR_NOT_PREPARED', -22, 'seek before the player is prepared'));
    }
    const done = new Promise<number>((resolve: (position: number) => void, reject: (e: ZorbPlayerError) => void) => {
      this.seeking.push(new Pending(resolve, reject));
    });
    this.calls.seekTo(this.id, String(Math.round(ms)));
    return done;
  }

  /** Resolves when playback completes. */
  ended(): Promise<void> {
    this.checkOpen();
    if (this.current === 'completed') {
      return Promise.resolve();
    }
    const done = new Promise<number>((resolve: (position: number) => void, reject: (e: ZorbPlayerError) => void) => {
      this.ending.push(new Pending(resolve, reject));
    });
    return done.then((): void => {});
  }

  get position(): number {
    return this.current === 'closed' ? 0 : this.calls.getCurrentPosition(this.id);
  }

  get duration(): number {
    return this.current === 'closed' ? 0 : this.calls.getDuration(this.id);
  }

  isPlaying(): boolean {
    return this.current !== 'closed' && this.calls.isPlaying(this.id);
  }

  /** 0 to 2 for each channel. */
  setVolume(left: number, right: number = left): void {
    this.checkOpen();
    if (!(left >= 0 && left <= 2 && right >= 0 && right <= 2)) {
      throw new ZorbPlayerError('ERR_OUT_OF_RANGE', -22, `volume ${left}, ${right} is outside 0 to 2`);
    }
    this.calls.setVolume(this.id, String(left), String(right));
  }

  /** 0.25 to 4. */
  setRate(rate: number): void {
    this.checkOpen();
    if (!(rate >= 0.25 && rate <= 4)) {
      throw new ZorbPlayerError('ERR_OUT_OF_RANGE', -22, `rate ${rate} is outside 0.25 to 4`);
    }
    this.calls.setPropertyFloat(this.id, PLAYBACK_RATE, String(rate));
  }

  /** 0 loops forever, 1 plays once, k plays k times. */
  setLoopCount(count: number): void {
    this.checkOpen();
    this.calls.setLoopCount(this.id, String(Math.max(0, Math.floor(count))));
  }

  /** The container's and the streams' facts as the engine reports them. */
  mediaMeta(): Record<string, string> {
    this.checkOpen();
    const meta = this.calls.getMediaMeta(this.id);
    const result: Record<string, string> = {};
    Object.keys(meta).forEach((key: string) => {
      result[key] = String(meta[key]);
    });
    return result;
  }

  /** Records what plays into an open, writable descriptor. Video players only. */
  startRecord(fd: number): void {
    this.checkOpen();
    const start = this.calls.startRecord;
    if (start === null) {
      throw new ZorbPlayerError('ENOTSUP', -95, 'only a video player records');
    }
    const code = start(this.id, fd);
    if (code < 0) {
      throw errorFromEngine(code, 'startRecord');
    }
  }

  /** Resolves once the recording is closed. */
  stopRecord(): Promise<void> {
    this.checkOpen();
    const stop = this.calls.stopRecord;
    if (stop === null) {
      return Promise.reject(new ZorbPlayerError('ENOTSUP', -95, 'only a video player records'));
    }
    return stop(this.id).then((code: number): void => {
      if (code < 0) {
        throw errorFromEngine(code, 'stopRecord');
      }
    });
  }

  stop(): void {
    this.checkOpen();
    this.calls.stop(this.id);
    this.current = 'idle';
    this.rejectPending(playerClosed(this.id, 'stopped'));
  }

  /** Ends the engine player; the promises pending on it reject with ERR_PLAYER_CLOSED. */
  close(): void {
    if (this.current === 'closed') {
      return;
    }
    this.calls.release(this.id);
    this.current = 'closed';
    openPlayers.delete(playerKey(this.calls.kind, this.id));
    this.rejectPending(playerClosed(this.id, 'closed'));
  }

  /** A message of this player's engine. For the module listener only. */
  deliver(message: ZorbMessage): void {
    if (this.current === 'closed') {
      return;
    }
    this.emit('message', message);
    switch (message.what) {
      case ZorbMessageType.PREPARED:
        this.current = this.startOnPrepared ? 'playing' : 'prepared';
        this.settle(this.preparing, 0);
        this.emit('prepared', message);
        break;
      case ZorbMessageType.COMPLETED:
        this.current = 'completed';
        this.settle(this.ending, 0);
        this.emit('completed', message);
        break;
      case ZorbMessageType.VIDEO_SIZE_CHANGED:
        this.emit('videoSizeChanged', message);
        break;
      case ZorbMessageType.BUFFERING_UPDATE:
        this.emit('bufferingUpdate', message);
        break;
      case ZorbMessageType.TIMED_TEXT:
        this.emit('timedText', message);
        break;
      case ZorbMessageType.ERROR:
        this.fail(errorFromEngine(message.arg2, 'playback'));
        break;
      case ZorbMessageType.INFO:
        this.info(message);
        break;
      default:
        break;
    }
  }

  private info(message: ZorbMessage): void {
    this.emit('info', message);
    switch (message.arg1) {
      case ZorbInfo.BUFFERING_START:
        this.emit('bufferingStart', message);
        break;
      case ZorbInfo.BUFFERING_END:
        this.emit('bufferingEnd', message);
        break;
      case ZorbInfo.VIDEO_RENDERING_START:
      case ZorbInfo.AUDIO_RENDERING_START:
        this.emit('renderingStart', message);
        break;
      case ZorbInfo.ACCURATE_SEEK_COMPLETE:
        // The accurate seek's position, which the engine's plain seek-complete message lacks.
        this.settle(this.seeking, message.arg2);
        this.emit('seekComplete', message);
        break;
      default:
        break;
    }
  }

  private emit(event: ZorbPlayerEvent, message: ZorbMessage): void {
    const list = this.callbacks.get(event);
    if (list !== undefined) {
      list.slice().forEach((callback: ZorbMessageCallback) => callback(message));
    }
  }

  private fail(error: ZorbPlayerError): void {
    this.current = 'error';
    this.failure = error;
    this.rejectPending(error);
    this.errorCallbacks.slice().forEach((callback: ZorbErrorCallback) => callback(error));
  }

  private settle(pending: Pending[], position: number): void {
    pending.splice(0, pending.length).forEach((p: Pending) => p.resolve(position));
  }

  private rejectPending(error: ZorbPlayerError): void {
    const all: Pending[] = this.preparing.concat(this.seeking, this.ending);
    this.preparing = [];
    this.seeking = [];
    this.ending = [];
    all.forEach((p: Pending) => p.reject(error));
  }

  private checkOpen(): void {
    if (this.current === 'closed') {
      throw playerClosed(this.id, 'closed');
    }
  }
}
