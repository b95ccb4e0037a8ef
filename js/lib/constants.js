// The numbers the native modules speak, by name. Message and info codes are
// what the listener receives (not the engine's own codes, which the modules
// translate); property ids and option categories go to the engine unchanged.
import { createRequire } from 'node:module';

// One list for the modules' message loop (built from it), this package, and
// the tests and benchmarks.
const codes = createRequire(import.meta.url)('./message_codes.json');

/** `what` of a listener call. */
export const Message = Object.freeze(codes.Message);

/** `arg1` of a Message.INFO call. */
export const Info = Object.freeze(codes.Info);

/** `arg1` of a Message.ERROR call; the engine's own code is in `arg2`. */
export const ErrorCode = Object.freeze(codes.ErrorCode);

/** First argument of setOption. */
export const OptionCategory = Object.freeze({
  FORMAT: 1,
  CODEC: 2,
  SWS: 3,
  PLAYER: 4,
});

/** Property ids of get/setPropertyFloat (100xx) and get/setPropertyLong (20xxx). */
export const Property = Object.freeze({
  VIDEO_DECODE_FPS: 10001,
  VIDEO_OUTPUT_FPS: 10002,
  PLAYBACK_RATE: 10003,
  AV_DELAY: 10004,
  AV_DIFF: 10005,
  PLAYBACK_VOLUME: 10006,
  DROPPED_FRAME_RATE: 10007,
  SELECTED_VIDEO_STREAM: 20001,
  SELECTED_AUDIO_STREAM: 20002,
  VIDEO_CACHED_DURATION: 20005,
  AUDIO_CACHED_DURATION: 20006,
  VIDEO_CACHED_BYTES: 20007,
  AUDIO_CACHED_BYTES: 20008,
  VIDEO_CACHED_PACKETS: 20009,
  AUDIO_CACHED_PACKETS: 20010,
  SELECTED_TIMEDTEXT_STREAM: 20011,
  BIT_RATE: 20100,
  TCP_SPEED: 20200,
  LATEST_SEEK_LOAD_DURATION: 20201,
  DROPPED_VIDEO_FRAMES: 20300,
  LIVE_EDGE_DISTANCE: 20400,
  LIVE_WALL_CLOCK: 20401,
});
