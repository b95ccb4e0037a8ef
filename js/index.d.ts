import { EventEmitter } from 'node:events';

// Codes: written from lib/message_codes.json by scripts/dts-codes.mjs.

/** `what` of a listener call. */
export declare const Message: Readonly<{
  FLUSH: 0;
  PREPARED: 1;
  COMPLETED: 2;
  BUFFERING_UPDATE: 3;
  SEEK_COMPLETE: 4;
  VIDEO_SIZE_CHANGED: 5;
  TIMED_TEXT: 99;
  ERROR: 100;
  INFO: 200;
  AUDIO_INTERRUPT: 201;
  VARIANT_CHANGED: 425;
  VIDEO_SAR_CHANGED: 10001;
}>;

/** `arg1` of a Message.INFO call. */
export declare const Info: Readonly<{
  VIDEO_RENDERING_START: 3;
  SEI: 422;
  STREAM_METADATA: 428;
  BUFFERING_START: 701;
  BUFFERING_END: 702;
  VIDEO_ROTATION_CHANGED: 10001;
  AUDIO_RENDERING_START: 10002;
  AUDIO_DECODED_START: 10003;
  VIDEO_DECODED_START: 10004;
  OPEN_INPUT: 10005;
  FIND_STREAM_INFO: 10006;
  COMPONENT_OPEN: 10007;
  FRAMECHASING_START: 10010;
  FRAMECHASING_END: 10011;
  MEDIA_CHANGE_START: 10012;
  MEDIA_CHANGE_END: 10013;
  LIVE_WINDOW_JUMP: 10014;
  ACCURATE_SEEK_COMPLETE: 10100;
}>;

/** `arg1` of a Message.ERROR call; the engine's own code is in `arg2`. */
export declare const ErrorCode: Readonly<{
  UNKNOWN: -10000;
}>;

// End of the codes.

/** First argument of setOption: FFmpeg's demuxer and protocol, decoders, scaler, or the player itself. */
export declare const OptionCategory: Readonly<{ FORMAT: 1; CODEC: 2; SWS: 3; PLAYER: 4 }>;

/** Property ids: 100xx are floats, 20xxx are integers. */
export declare const Property: Readonly<{
  VIDEO_DECODE_FPS: 10001;
  VIDEO_OUTPUT_FPS: 10002;
  PLAYBACK_RATE: 10003;
  AV_DELAY: 10004;
  AV_DIFF: 10005;
  PLAYBACK_VOLUME: 10006;
  DROPPED_FRAME_RATE: 10007;
  SELECTED_VIDEO_STREAM: 20001;
  SELECTED_AUDIO_STREAM: 20002;
  VIDEO_CACHED_DURATION: 20005;
  AUDIO_CACHED_DURATION: 20006;
  VIDEO_CACHED_BYTES: 20007;
  AUDIO_CACHED_BYTES: 20008;
  VIDEO_CACHED_PACKETS: 20009;
  AUDIO_CACHED_PACKETS: 20010;
  SELECTED_TIMEDTEXT_STREAM: 20011;
  BIT_RATE: 20100;
  TCP_SPEED: 20200;
  LATEST_SEEK_LOAD_DURATION: 20201;
  DROPPED_VIDEO_FRAMES: 20300;
  LIVE_EDGE_DISTANCE: 20400;
  LIVE_WALL_CLOCK: 20401;
}>;

/** One listener call as the player it belongs to received it. */
export interface PlayerMessage {
  readonly what: number;
  readonly arg1: number;
  readonly arg2: number;
  /** The text of timed-text, SEI and stream-metadata messages; null for none. */
  readonly text: string | null;
}

export type PlayerState = 'idle' | 'preparing' | 'prepared' | 'playing' | 'paused' | 'completed' | 'error' | 'closed';

interface TrackBase {
  /** The engine's stream index. */
  index: number;
  /** Position among the tracks of its kind, from 0 (what selectTrack takes). */
  number: number;
  codec: string | null;
  profile: string | null;
  language: string | null;
  title: string | null;
  bitrate: number | null;
  selected: boolean;
}
export interface VideoTrack extends TrackBase {
  kind: 'video';
  width: number | null;
  height: number | null;
  fps: number | null;
  pixelFormat: string | null;
}
export interface AudioTrack extends TrackBase {
  kind: 'audio';
  sampleRate: number | null;
  channelLayout: string | null;
}
export interface SubtitleTrack extends TrackBase {
  kind: 'subtitle';
  /** Added from a file with addSubtitle() / addExtSubtitleUrl(). */
  external: boolean;
  /** False for a file the engine could not read (listed, never shown). */
  valid: boolean;
}
export interface OtherTrack extends TrackBase {
  kind: 'other';
}
export type Track = VideoTrack | AudioTrack | SubtitleTrack | OtherTrack;

export interface WaitOptions {
  signal?: AbortSignal;
}
export interface PrepareOptions extends WaitOptions {
  /** Milliseconds; then prepare() rejects with ETIMEDOUT and the preparation is stopped. */
  timeout?: number;
  /** Start playing once prepared; default: the player's (openVideo/openAudio `autoplay`, false). */
  autoplay?: boolean;
}
export interface AddSubtitleOptions extends WaitOptions {
  /** Milliseconds to wait for the engine to load the file; default 10000. */
  timeout?: number;
}
/** Why the state changed: the call or message that changed it, or the error code of a failure. */
export type StateChangeReason = 'prepare' | 'prepared' | 'start' | 'pause' | 'stop' | 'seek' | 'completed' | 'reset' | 'startOver' | 'close' | 'failed' | string;
export interface SeekOptions extends WaitOptions {
  /** 'accurate' (default): the frame at the position; 'keyframe': the key frame at or before it, faster. */
  mode?: 'accurate' | 'keyframe';
}

export interface StreamInfo {
  type: 'video' | 'audio' | 'timedtext' | string;
  language: string;
  title: string;
  codec_name?: string;
  codec_long_name?: string;
  codec_profile?: string;
  codec_level?: number | null;
  codec_profile_id?: number | null;
  codec_pixel_format?: string;
  bitrate?: number | null;
  width?: number | null;
  height?: number | null;
  fps_num?: number | null;
  tbr_num?: number | null;
  tbr_den?: number | null;
  sar_num?: number | null;
  sar_den?: number | null;
  sample_rate?: number | null;
  channel_layout?: string;
}

export interface MediaMeta {
  /** Demuxer name, e.g. "mov,mp4,m4a,3gp,3g2,mj2". */
  format: string | null;
  duration_us: number | null;
  start_us: number | null;
  /** Bits per second. */
  bitrate: number | null;
  /** Index of the selected stream of each kind, -1 for none. */
  video: number;
  audio: number;
  timedtext: number;
  /** One entry per stream, in stream index order. */
  streams: StreamInfo[];
  /** The container's tags, keys lower case ("title", "artist", ...); {} when it has none. */
  tags: Record<string, string>;
}

/** A frame as the window holds it: `height` rows of `stride` bytes of RGBA. */
export interface WindowFrame {
  width: number;
  height: number;
  stride: number;
  data: Buffer;
}

/** The window of a video player's surface (platform host object). */
export interface NativeWindow {
  readonly width: number;
  readonly height: number;
  /** How many frames have been drawn into it. */
  readonly frames: number;
  lastFrame(): WindowFrame | null;
}

/** The module functions of one library, as published on an exports object. */
export type ModuleApi = Record<string, (...args: any[]) => any>;

export interface PlayerEvents {
  /** The state changed from `previous` to `state`; `reason` says why (the error code for 'error'). */
  stateChange: [state: PlayerState, previous: PlayerState, reason: StateChangeReason];
  /** The tracks changed: once prepared, when a subtitle file was added, when a selection took effect. */
  tracksChange: [tracks: Track[]];
  /** The position (ms) every `timeUpdateInterval` ms while playing; off by default. */
  timeUpdate: [positionMs: number];
  /** A seek landed (the last of superseded ones): the position reached, ms. */
  seeked: [positionMs: number];
  message: [message: PlayerMessage];
  prepared: [message: PlayerMessage];
  completed: [message: PlayerMessage];
  /**
   * The failure as a PlayerError. Unlike other emitters, a player with no
   * 'error' listener drops the event instead of throwing: the promises
   * pending on the player reject with the same error.
   */
  error: [error: PlayerError, message: PlayerMessage];
  /** Fell out of a live sliding window: playback goes on at the window's start, this position (ms). */
  liveWindowJump: [positionMs: number, message: PlayerMessage];
  /** Every Message.INFO call; `what` is one of Info. */
  info: [what: number, extra: number, message: PlayerMessage];
  videoSizeChanged: [width: number, height: number, message: PlayerMessage];
  sarChanged: [num: number, den: number, message: PlayerMessage];
  /** The position the seek reached, in ms. */
  seekComplete: [positionMs: number, message: PlayerMessage];
  accurateSeekComplete: [positionMs: number, message: PlayerMessage];
  bufferingStart: [message: PlayerMessage];
  bufferingEnd: [message: PlayerMessage];
  bufferingUpdate: [percent: number, bufferedMs: number, message: PlayerMessage];
  videoRenderingStart: [message: PlayerMessage];
  audioRenderingStart: [message: PlayerMessage];
  rotationChanged: [degrees: number, message: PlayerMessage];
  /** A subtitle to show, or null when the last one ends. */
  timedText: [text: string | null, message: PlayerMessage];
  sei: [text: string, message: PlayerMessage];
  streamMetadata: [text: string, message: PlayerMessage];
  mediaChangeStart: [message: PlayerMessage];
  mediaChangeEnd: [message: PlayerMessage];
  audioInterrupt: [arg1: number, arg2: number, message: PlayerMessage];
  variantChanged: [index: number, kbps: number, message: PlayerMessage];
  /** A line of the modules' or the engine's log (of the whole process). */
  log: [level: 'debug' | 'info' | 'warn' | 'error' | 'fatal', text: string];
  close: [];
}

export declare class ZorbMediaPlayer extends EventEmitter {
  /**
   * Creates the engine player of `id` on a module: an XComponent's exports
   * object of the video module (with that XComponent's surface already
   * created), or the audio module's object. Prefer openVideo and openAudio.
   */
  constructor(api: ModuleApi, id: string, options?: { xcomponent?: unknown; autoplay?: boolean; timeUpdateInterval?: number });

  readonly id: string;
  readonly kind: 'video' | 'audio';
  readonly closed: boolean;
  readonly state: PlayerState;
  /** The failure that put the player in the 'error' state, else null. */
  readonly error: PlayerError | null;
  /** Milliseconds played; 0 once closed. */
  readonly position: number;
  /** Milliseconds between 'timeUpdate' events while playing; 0 (the default) for none. */
  timeUpdateInterval: number;
  /** Milliseconds; 0 when unknown (live) or before prepare. */
  readonly duration: number;
  /** Live HLS playlists: milliseconds from the position to the live edge; -1 for other sources. */
  readonly liveEdgeDistance: number;
  /** Live HLS playlists with EXT-X-PROGRAM-DATE-TIME: the position's date, ms since the epoch; -1 otherwise. */
  readonly wallClock: number;
  /** 0 to 2; setting it outside throws a RangeError. */
  volume: number;
  /** 0.25 to 4; setting it outside throws a RangeError. */
  rate: number;
  /** 0 loops forever, 1 plays once, k plays k times. */
  loop: number;
  readonly videoSize: { width: number; height: number } | null;
  /** The tracks of the prepared source; [] before. */
  readonly tracks: Track[];
  /** The container's tags (title, artist, album, ...), keys lower case; {} before prepare or without tags. */
  readonly tags: Record<string, string>;
  /** Selects track `n` (from 0) among those of `kind`; null turns subtitles off. */
  selectTrack(kind: 'video' | 'audio' | 'subtitle', n: number | null): void;
  /** The host XComponent of a video player; null for audio. */
  readonly xcomponent: unknown;
  /** The window of a video player's surface, readable after close(); null for audio. */
  readonly window: NativeWindow | null;

  on<E extends keyof PlayerEvents>(event: E, listener: (...args: PlayerEvents[E]) => void): this;
  once<E extends keyof PlayerEvents>(event: E, listener: (...args: PlayerEvents[E]) => void): this;
  off<E extends keyof PlayerEvents>(event: E, listener: (...args: PlayerEvents[E]) => void): this;

  /** The last frame drawn into the window, or null. Video players only (ENOTSUP on audio). */
  frame(): WindowFrame | null;
  /** Video players only (ENOTSUP on audio). */
  resizeSurface(width: number, height: number): void;

  /**
   * Sets the source when idle; after a failure (or over a source set
   * before) it starts over on a fresh engine player with the settings kept.
   * Throws EINVALIDSTATE while a source is prepared or preparing.
   */
  setDataSource(url: string): void;
  setDataSourceFd(fd: number): void;
  setDecryptTokenForHLS(token: string): void;
  /** Video module only. */
  setLocalDecryptKeyForHLS(key: string): void;
  /** A string is passed as text; an integer or a boolean as a number (true: 1). */
  setOption(category: number, key: string, value: string | number | boolean): void;
  setOptionLong(category: number, key: string, value: number): void;

  prepareAsync(): void;
  /** Plays; while preparing, plays once prepared. Throws EINVALIDSTATE before prepare(). */
  start(): void;
  /** start(). */
  play(): void;
  /** Throws EINVALIDSTATE before prepare(). */
  pause(): void;
  stop(): void;
  /** Throws ERANGE for a negative position, EINVALIDSTATE before the player is prepared. */
  seekTo(ms: number): void;
  /** Ends the engine player and creates a fresh one for the same id. */
  reset(): void;

  /**
   * Prepares the source, or the first media item; resolves once prepared (at
   * once if it is), playing only with `autoplay`. After a failure it tries
   * the source again. Rejects at once without a source (EINVALIDSTATE), with
   * a PlayerError on failure or timeout, with an AbortError on close(),
   * reset(), stop() or the signal.
   */
  prepare(options?: PrepareOptions): Promise<void>;
  /**
   * Seeks; resolves with the position reached. Seeks made before one lands
   * are superseded: they all resolve once, with where the last one landed.
   * Rejects at once before prepare (EINVALIDSTATE) and for a negative
   * position (ERANGE).
   */
  seek(ms: number, options?: SeekOptions): Promise<number>;
  /** Resolves when playback completes (at once if it has). */
  ended(options?: WaitOptions): Promise<void>;

  isPlaying(): boolean;
  getDuration(): number;
  getCurrentPosition(): number;
  getAudioSessionId(): number;
  getVideoCodecInfo(): string | null;
  getAudioCodecInfo(): string | null;
  getMediaMeta(): MediaMeta | null;

  setPropertyFloat(id: number, value: number): void;
  getPropertyFloat(id: number, fallback?: number): number;
  setPropertyLong(id: number, value: number): void;
  getPropertyLong(id: number, fallback?: number): number;
  setVolume(left: number, right?: number): void;
  /** 0 loops forever, 1 plays once, k plays k times. */
  setLoopCount(count: number): void;
  getLoopCount(): number;
  setStreamSelected(index: number, selected?: boolean): void;

  /**
   * Video players only. Adds a subtitle file (SRT, WebVTT, ASS) and selects
   * it; 'tracksChange' reports the track once loaded. Throws EINVALIDSTATE
   * before prepare().
   */
  addExtSubtitleUrl(url: string): void;
  /**
   * Video players only. addExtSubtitleUrl(), resolving with the track
   * (`external: true`) once the engine has loaded the file; rejects with
   * EINVALIDDATA when it cannot read it.
   */
  addSubtitle(url: string, options?: AddSubtitleOptions): Promise<SubtitleTrack>;
  /** Video players only. */
  startSrkit(): void;
  /** Video players only. */
  stopSrkit(): void;
  /**
   * Video players only. Records what plays into an open, writable
   * descriptor as fragmented MP4; 0. Throws EINVALIDSTATE unless playing,
   * a PlayerError with the engine's code when it cannot record.
   */
  startRecord(fd: number): number;
  /** Video players only. Resolves with 0 once the recording is closed; rejects with ENOTRECORDING when nothing records. */
  stopRecord(): Promise<number>;
  /** Video players only. */
  isRecord(): boolean;
  /** Video players only. */
  getMediaItems(): string[];
  /** Video players only. */
  setMediaItems(items: string[]): number;
  /** Video players only. */
  getCurrentMediaIndex(): number;
  /** Video players only. Throws ERANGE for an index beyond the items. */
  setMediaItemIndex(index: number): number;
  /** Video players only. */
  getVariantInfo(): Array<Record<string, unknown> | string>;
  /** Video players only. */
  getCurrentVariantIndex(): number;
  /** Video players only. */
  selectVariantByIndex(index: number): void;

  /** Sends the modules' and the engine's log into the system log (HiLog; standard error on Linux). */
  openLog(): void;
  /** An open player keeps the process alive until close(); unref() lets it exit. */
  unref(): this;
  ref(): this;
  /** Releases the engine player, destroys the surface, stops taking messages. */
  close(): void;
  release(): void;
}

export interface OpenVideoOptions {
  /** Player id and XComponent id; default "video-N". */
  id?: string;
  width?: number;
  height?: number;
  /** Show the surface in a desktop window when there is a display; default false. */
  show?: boolean;
  /** prepare() starts playing once prepared; default false (call start()/play()). */
  autoplay?: boolean;
  /** Milliseconds between 'timeUpdate' events while playing; default 0 (none). */
  timeUpdateInterval?: number;
}
export interface OpenAudioOptions {
  /** Player id; default "audio-N". */
  id?: string;
  autoplay?: boolean;
  timeUpdateInterval?: number;
}

/** The methods that only a video player has; an audio player throws a PlayerError with code ENOTSUP. */
export type VideoOnlyMethod = 'frame' | 'resizeSurface' | 'addExtSubtitleUrl' | 'addSubtitle' | 'startSrkit' | 'stopSrkit'
  | 'startRecord' | 'stopRecord' | 'isRecord' | 'getMediaItems' | 'setMediaItems' | 'getCurrentMediaIndex'
  | 'setMediaItemIndex' | 'getVariantInfo' | 'getCurrentVariantIndex' | 'selectVariantByIndex' | 'setLocalDecryptKeyForHLS';
/** A video player: every method. */
export type VideoPlayer = ZorbMediaPlayer & { readonly kind: 'video' };
/** An audio player: without the video-only methods. */
export type AudioPlayer = Omit<ZorbMediaPlayer, VideoOnlyMethod | 'kind'> & { readonly kind: 'audio' };

/** A video player on a new XComponent with its surface. */
export declare function openVideo(options?: OpenVideoOptions): VideoPlayer;
/** An audio player on the audio module; an id or options (default id "audio-N"). */
export declare function openAudio(options?: string | OpenAudioOptions): AudioPlayer;

/** A player's failure, with a Node-style string code. */
export declare class PlayerError extends Error {
  constructor(engineCode: number, extra: number, options?: ErrorOptions & { source?: string; message?: string; code?: string });
  /**
   * A failure of the source: ENOENT, ECONNREFUSED, ETIMEDOUT, EUNSUPPORTED,
   * EINVALIDDATA, EHTTP404, ...; a call that cannot act: EINVALIDSTATE (the
   * state does not allow it; `state` says which it was), ERANGE (a position
   * or index out of range), ENOTRECORDING (stopRecord() with nothing
   * recording), ENOTSUP (a video-only method on an audio player).
   */
  readonly code: string;
  /** With EINVALIDSTATE: the state the player was in. */
  readonly state?: PlayerState;
  /** The error message's arg1 (ErrorCode.UNKNOWN). */
  readonly engineCode: number;
  /** The engine's own code (an FFmpeg error number). */
  readonly extra: number;
  /** The source that failed. */
  readonly source?: string;
}

/** What pending calls reject with on close(), reset(), stop() or an AbortSignal. */
export declare class AbortError extends Error {
  readonly name: 'AbortError';
  readonly code: 'ABORT_ERR';
}

/** The Node-style code of an engine error code, e.g. -2 → "ENOENT". */
export declare function engineErrorCode(code: number): string;
/** The tracks of a metadata object. */
export declare function tracksOf(meta: MediaMeta | null): Track[];

/** e.g. -2 → "ENOENT: no such file or directory". */
export declare function describeEngineError(code: number): string;
/** The raw object of the module's _getMediaMeta with JS types; null when it is empty. */
export declare function parseMediaMeta(raw: Record<string, unknown> | null | undefined): MediaMeta | null;
export declare function parseStreams(text: string | String): StreamInfo[];
/** A window frame as an RGB PNG file's bytes. */
export declare function frameToPng(frame: WindowFrame): Buffer;
/** The platform host (platform/host), loaded on first use. */
export declare function loadHost(): any;
