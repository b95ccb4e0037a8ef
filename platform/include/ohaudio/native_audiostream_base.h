/*
 * The audio stream types a player uses (stand-in): results, sample formats,
 * latency modes and the renderer's callbacks.
 */
#ifndef ZORB_PLATFORM_OHAUDIO_NATIVE_AUDIOSTREAM_BASE_H
#define ZORB_PLATFORM_OHAUDIO_NATIVE_AUDIOSTREAM_BASE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    AUDIOSTREAM_SUCCESS = 0,
    AUDIOSTREAM_ERROR_INVALID_PARAM = 1,
    AUDIOSTREAM_ERROR_ILLEGAL_STATE = 2,
    AUDIOSTREAM_ERROR_SYSTEM = 3,
} OH_AudioStream_Result;

typedef enum {
    AUDIOSTREAM_TYPE_RENDERER = 1,
    AUDIOSTREAM_TYPE_CAPTURER = 2,
} OH_AudioStream_Type;

/* Interleaved samples, little endian. */
typedef enum {
    AUDIOSTREAM_SAMPLE_U8 = 0,
    AUDIOSTREAM_SAMPLE_S16LE = 1,
    AUDIOSTREAM_SAMPLE_S24LE = 2,
    AUDIOSTREAM_SAMPLE_S32LE = 3,
} OH_AudioStream_SampleFormat;

typedef enum {
    AUDIOSTREAM_LATENCY_MODE_NORMAL = 0,
    AUDIOSTREAM_LATENCY_MODE_FAST = 1,
} OH_AudioStream_LatencyMode;

typedef enum {
    AUDIOSTREAM_STATE_INVALID = -1,
    AUDIOSTREAM_STATE_NEW = 0,
    AUDIOSTREAM_STATE_PREPARED = 1,
    AUDIOSTREAM_STATE_RUNNING = 2,
    AUDIOSTREAM_STATE_STOPPED = 3,
    AUDIOSTREAM_STATE_RELEASED = 4,
    AUDIOSTREAM_STATE_PAUSED = 5,
} OH_AudioStream_State;

typedef struct OH_AudioStreamBuilderStruct OH_AudioStreamBuilder;
typedef struct OH_AudioRendererStruct OH_AudioRenderer;

/* Called by the renderer on a thread of its own, never two at once, while
 * it runs: the app writes exactly `length` bytes of samples to `buffer`
 * (silence when it has nothing). The other callbacks may be null. */
typedef struct {
    int32_t (*OH_AudioRenderer_OnWriteData)(OH_AudioRenderer *renderer, void *userData, void *buffer,
                                             int32_t length);
    int32_t (*OH_AudioRenderer_OnStreamEvent)(OH_AudioRenderer *renderer, void *userData, int32_t event);
    int32_t (*OH_AudioRenderer_OnInterruptEvent)(OH_AudioRenderer *renderer, void *userData, int32_t type,
                                                 int32_t hint);
    int32_t (*OH_AudioRenderer_OnError)(OH_AudioRenderer *renderer, void *userData, OH_AudioStream_Result error);
} OH_AudioRenderer_Callbacks;

#ifdef __cplusplus
}
#endif

#endif
