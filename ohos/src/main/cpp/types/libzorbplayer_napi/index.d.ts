/**
 * The video module. Imported as a plain module it publishes nothing: its
 * functions are on the exports object of each XComponent whose
 * `libraryname` is "zorbplayer_napi", the object `onLoad` receives, typed
 * here as ZorbPlayerXComponent.
 *
 * Every function takes the player id first: the text of a player created
 * with `_native_setup`, or "" for the id of the XComponent the call is made
 * on. Numbers and booleans that are passed as text are parsed by the module
 * (`"1500"`, `"0.5"`, `"true"`); the engine's results come back as numbers,
 * except the properties, which come back as text.
 */

/** A call of the engine's message loop: `text` only for messages that carry text. */
export type ZorbMessageListener = (what: number, arg1: number, arg2: number, text?: string) => void;

/** Strings, and "streams" as a String object holding the streams' JSON. */
export type ZorbMediaMeta = Record<string, string | String>;

export interface ZorbPlayerXComponent {
  _setDataSource(id: string, url: string): void;
  /** `fd`: an open, readable descriptor, as text. */
  _setDataSourceFd(id: string, fd: string): void;
  _setDecryptTokenForHLS(id: string, token: string): void;
  _setLocalDecryptKeyForHLS(id: string, key: string): void;
  /** `category` and `value` as text. */
  _setOption(id: string, category: string, key: string, value: string): void;
  /** `category` and `value` as text; `value` an integer. */
  _setOptionLong(id: string, category: string, key: string, value: string): void;
  _prepareAsync(id: string): void;
  _start(id: string): void;
  _stop(id: string): void;
  _pause(id: string): void;
  _reset(id: string): void;
  _release(id: string): void;
  /** Milliseconds, as text. */
  _seekTo(id: string, msec: string): void;
  _isPlaying(id: string): boolean;
  /** One listener per module: the last set receives the messages of every player, with `this` the player id. */
  _setMessageListener(id: string, listener: ZorbMessageListener): void;
  /** Milliseconds. */
  _getDuration(id: string): number;
  /** Milliseconds. */
  _getCurrentPosition(id: string): number;
  _setPropertyFloat(id: string, property: string, value: string): void;
  /** The value as text; `fallback` when the player has none. */
  _getPropertyFloat(id: string, property: string, fallback: string): string;
  _setPropertyLong(id: string, property: string, value: string): void;
  /** The value as text; `fallback` when the player has none. */
  _getPropertyLong(id: string, property: string, fallback: string): string;
  _getAudioSessionId(id: string): number;
  /** `left` and `right`: 0 to 2, as text. */
  _setVolume(id: string, left: string, right: string): void;
  /** 0 loops forever, 1 plays once, k plays k times; as text. */
  _setLoopCount(id: string, count: string): void;
  _getLoopCount(id: string): number;
  _getVideoCodecInfo(id: string): string;
  _getAudioCodecInfo(id: string): string;
  /** `stream` an index and `selected` "true" or "false", as text. */
  _setStreamSelected(id: string, stream: string, selected: string): void;
  _getMediaMeta(id: string): ZorbMediaMeta;
  _nativeOpenlog(id: string): void;
  /** Binds the player to this XComponent's surface. */
  _native_init(id: string): void;
  /** Creates the engine player of `id`. */
  _native_setup(id: string): void;
  /** Records into an open, writable descriptor: 0, or a negative engine code (-22 without a number). */
  _startRecord(id: string, fd: number): number;
  /** Resolves with 0 or a negative engine code once the recording is closed. */
  _stopRecord(id: string): Promise<number>;
  /** 1 while recording, else 0. */
  _isRecord(id: string): number;
  _addExtSubtitleUrl(id: string, url: string): void;
  _startSrkit(id: string): void;
  _stopSrkit(id: string): void;
  _getMediaItems(id: string): string[];
  _getCurrentMediaIndex(id: string): number;
  /** 0 or a negative engine code (-22 without a number). */
  _setMediaItemIndex(id: string, index: number): number;
  /** One text per variant. */
  _getVariantInfo(id: string): string[];
  _getCurrentVariantIndex(id: string): number;
  /** Always 0: the switch is reported by a message. */
  _selectVariantByIndex(id: string, index: number): number;
  /** Non-string and empty items are skipped; 0 or a negative engine code. */
  _setMediaItems(id: string, items: string[]): number;
}
