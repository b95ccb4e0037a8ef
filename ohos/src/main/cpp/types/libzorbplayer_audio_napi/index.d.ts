/**
 * The audio module: its functions, and the class newZorbPlayerAudio whose
 * instances carry the same functions. An instance is not bound to its id:
 * every call names its player, as the module's functions do.
 *
 * Every function takes the player id first: the text of a player created
 * with `_native_setup_audio`. Numbers and booleans that are passed as text
 * are parsed by the module (`"1500"`, `"0.5"`, `"true"`); the engine's
 * results come back as numbers, except the properties, which come back as
 * text.
 */

/** A call of the engine's message loop: `text` only for messages that carry text. */
export type ZorbMessageListener = (what: number, arg1: number, arg2: number, text?: string) => void;

/** Strings, and "streams" as a String object holding the streams' JSON. */
export type ZorbMediaMeta = Record<string, string | String>;

export declare function _setDataSource(id: string, url: string): void;
/** `fd`: an open, readable descriptor, as text. */
export declare function _setDataSourceFd(id: string, fd: string): void;
export declare function _setDecryptTokenForHLS(id: string, token: string): void;
/** `category` and `value` as text. */
export declare function _setOption(id: string, category: string, key: string, value: string): void;
/** `category` and `value` as text; `value` an integer. */
export declare function _setOptionLong(id: string, category: string, key: string, value: string): void;
export declare function _prepareAsync(id: string): void;
export declare function _start(id: string): void;
export declare function _stop(id: string): void;
export declare function _pause(id: string): void;
export declare function _reset(id: string): void;
export declare function _release(id: string): void;
/** Milliseconds, as text. */
export declare function _seekTo(id: string, msec: string): void;
export declare function _isPlaying(id: string): boolean;
/** One listener per module: the last set receives the messages of every player, with `this` the player id. */
export declare function _setMessageListener(id: string, listener: ZorbMessageListener): void;
/** Milliseconds. */
export declare function _getDuration(id: string): number;
/** Milliseconds. */
export declare function _getCurrentPosition(id: string): number;
export declare function _setPropertyFloat(id: string, property: string, value: string): void;
/** The value as text; `fallback` when the player has none. */
export declare function _getPropertyFloat(id: string, property: string, fallback: string): string;
export declare function _setPropertyLong(id: string, property: string, value: string): void;
/** The value as text; `fallback` when the player has none. */
export declare function _getPropertyLong(id: string, property: string, fallback: string): string;
export declare function _getAudioSessionId(id: string): number;
/** `left` and `right`: 0 to 2, as text. */
export declare function _setVolume(id: string, left: string, right: string): void;
/** 0 loops forever, 1 plays once, k plays k times; as text. */
export declare function _setLoopCount(id: string, count: string): void;
export declare function _getLoopCount(id: string): number;
export declare function _getVideoCodecInfo(id: string): string;
export declare function _getAudioCodecInfo(id: string): string;
/** `stream` an index and `selected` "true" or "false", as text. */
export declare function _setStreamSelected(id: string, stream: string, selected: string): void;
export declare function _getMediaMeta(id: string): ZorbMediaMeta;
export declare function _nativeOpenlog(id: string): void;
/** Binds the player to the XComponent of `id`, if there is one. */
export declare function _native_init(id: string): void;
/** Binds the player to the module's audio output. */
export declare function _native_init_audio(id: string): void;
/** Creates the engine player of `id`. */
export declare function _native_setup(id: string): void;
/** Creates the engine player of `id` for audio only. */
export declare function _native_setup_audio(id: string): void;

export declare class newZorbPlayerAudio {
  /** Creates the binding object of `id` ("" without one); `isVideo` is kept for the video module's callers. */
  constructor(id?: string, isVideo?: boolean);
  _setDataSource(id: string, url: string): void;
    /** `fd`: an open, readable descriptor, as text. */
  _setDataSourceFd(id: string, fd: string): void;
  _setDecryptTokenForHLS(id: string, token: string): void;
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
    /** Binds the player to the XComponent of `id`, if there is one. */
  _native_init(id: string): void;
    /** Binds the player to the module's audio output. */
  _native_init_audio(id: string): void;
    /** Creates the engine player of `id`. */
  _native_setup(id: string): void;
    /** Creates the engine player of `id` for audio only. */
  _native_setup_audio(id: string): void;
}
