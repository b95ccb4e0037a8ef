// The functions the player calls, over either module: a video player's are on
// its XComponent's exports object, an audio player's on the audio module.
// TypeScript, not ArkTS: the modules call the message listener with the
// player id as `this`, which ArkTS cannot read, and the two modules' shapes
// meet here structurally.
import type { ZorbPlayerXComponent } from 'libzorbplayer_napi.so';
import audio from 'libzorbplayer_audio_napi.so';

export interface ZorbPlayerCalls {
  readonly kind: 'video' | 'audio';
  setUp(id: string): void;
  setDataSource(id: string, url: string): void;
  setOptionLong(id: string, category: string, key: string, value: string): void;
  setOption(id: string, category: string, key: string, value: string): void;
  prepareAsync(id: string): void;
  start(id: string): void;
  pause(id: string): void;
  stop(id: string): void;
  reset(id: string): void;
  release(id: string): void;
  seekTo(id: string, msec: string): void;
  isPlaying(id: string): boolean;
  getDuration(id: string): number;
  getCurrentPosition(id: string): number;
  setVolume(id: string, left: string, right: string): void;
  setLoopCount(id: string, count: string): void;
  getPropertyFloat(id: string, property: string, fallback: string): string;
  setPropertyFloat(id: string, property: string, value: string): void;
  getMediaMeta(id: string): Record<string, string | String>;
  /** Video module only: null on the audio module. */
  startRecord: ((id: string, fd: number) => number) | null;
  stopRecord: ((id: string) => Promise<number>) | null;
}

/** A message as the modules deliver it, to the player whose id it carries. */
export type ZorbRoute = (id: string, what: number, arg1: number, arg2: number, text: string | null) => void;

function listenerFor(route: ZorbRoute) {
  return function (this: string, what: number, arg1: number, arg2: number, text?: string): void {
    route(String(this), what, arg1, arg2, text ?? null);
  };
}

export function videoCalls(context: ZorbPlayerXComponent, route: ZorbRoute, id: string): ZorbPlayerCalls {
  // One listener per module: the last set receives every player's messages.
  context._setMessageListener(id, listenerFor(route));
  return {
    kind: 'video',
    setUp: (player) => {
      context._native_init(player);
      context._native_setup(player);
    },
    setDataSource: (player, url) => context._setDataSource(player, url),
    setOptionLong: (player, category, key, value) => context._setOptionLong(player, category, key, value),
    setOption: (player, category, key, value) => context._setOption(player, category, key, value),
    prepareAsync: (player) => context._prepareAsync(player),
    start: (player) => context._start(player),
    pause: (player) => context._pause(player),
    stop: (player) => context._stop(player),
    reset: (player) => context._reset(player),
    release: (player) => context._release(player),
    seekTo: (player, msec) => context._seekTo(player, msec),
    isPlaying: (player) => context._isPlaying(player),
    getDuration: (player) => context._getDuration(player),
    getCurrentPosition: (player) => context._getCurrentPosition(player),
    setVolume: (player, left, right) => context._setVolume(player, left, right),
    setLoopCount: (player, count) => context._setLoopCount(player, count),
    getPropertyFloat: (player, property, fallback) => context._getPropertyFloat(player, property, fallback),
    setPropertyFloat: (player, property, value) => context._setPropertyFloat(player, property, value),
    getMediaMeta: (player) => context._getMediaMeta(player),
    startRecord: (player, fd) => context._startRecord(player, fd),
    stopRecord: (player) => context._stopRecord(player),
  };
}

export function audioCalls(route: ZorbRoute, id: string): ZorbPlayerCalls {
  audio._setMessageListener(id, listenerFor(route));
  return {
    kind: 'audio',
    setUp: (player) => audio._native_setup_audio(player),
    setDataSource: (player, url) => audio._setDataSource(player, url),
    setOptionLong: (player, category, key, value) => audio._setOptionLong(player, category, key, value),
    setOption: (player, category, key, value) => audio._setOption(player, category, key, value),
    prepareAsync: (player) => audio._prepareAsync(player),
    start: (player) => audio._start(player),
    pause: (player) => audio._pause(player),
    stop: (player) => audio._stop(player),
    reset: (player) => audio._reset(player),
    release: (player) => audio._release(player),
    seekTo: (player, msec) => audio._seekTo(player, msec),
    isPlaying: (player) => audio._isPlaying(player),
    getDuration: (player) => audio._getDuration(player),
    getCurrentPosition: (player) => audio._getCurrentPosition(player),
    setVolume: (player, left, right) => audio._setVolume(player, left, right),
    setLoopCount: (player, count) => audio._setLoopCount(player, count),
    getPropertyFloat: (player, property, fallback) => audio._getPropertyFloat(player, property, fallback),
    setPropertyFloat: (player, property, value) => audio._setPropertyFloat(player, property, value),
    getMediaMeta: (player) => audio._getMediaMeta(player),
    startRecord: null,
    stopRecord: null,
  };
}
