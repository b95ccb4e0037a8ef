// The numbers the native modules speak, by name. Message and info codes are
// what the listener receives (not the engine's own codes, which the modules
// translate); property ids and option categories go to the engine unchanged.

/** `what` of a listener call. */
export const Message = Object.freeze({
  FLUSH: 0,
  PREPARED: 1,
  COMPLETED: 2,
  BUFFERING_UPDATE: 3,
  SEEK_COMPLETE: 4,
  VIDEO_SIZE_CHANGED: 5,
  TIMED_TEXT: 99,
  ERROR: 100,
  INFO: 200,
  AUDIO_INTERRUPT: 201,
  VARIANT_CHANGED: 425,
  VIDEO_SAR_CHANGED: 10001,
});

/** `arg1` of a Message.INFO call. */
export const Info = Object.freeze({
  VIDEO_RENDERING_START: 3,
  SEI: 422,
  STREAM_METADATA: 428,
  BUFFERING_START: 701,
  BUFFERING_END: 702,
  VIDEO_ROTATION_CHANGED: 10001,
  AUDIO_RENDERING_START: 10002,
  AUDIO_DECODED_START: 10003,
  VIDEO_DECODED_START: 10004,
  OPEN_INPUT: 10005,
  FIND_STREAM_INFO: 10006,
  COMPONENT_OPEN: 10007,
  FRAMECHASING_START: 10010,
  FRAMECHASING_END: 10011,
  MEDIA_CHANGE_START: 10012,
  MEDIA_CHANGE_END: 10013,
  ACCURATE_SEEK_COMPLETE: 10100,
});

/** `arg1` of a Message.ERROR call; the engine's own code is in `arg2`. */
export const ErrorCode = Object.freeze({
  UNKNOWN: -10000,
});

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
});
