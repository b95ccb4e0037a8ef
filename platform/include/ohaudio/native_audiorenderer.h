/*
 * An audio renderer (stand-in): a stream of samples to the device, pulled
 * through the write-data callback while it runs.
 *
 * States: PREPARED -Start-> RUNNING -Pause-> PAUSED -Start-> RUNNING;
 * Stop from RUNNING or PAUSED -> STOPPED (Start runs it again); Release in
 * any state frees it. Other transitions fail with
 * AUDIOSTREAM_ERROR_ILLEGAL_STATE. Pause, Stop and Release return once no
 * callback is running and none will until the next Start; do not call them
 * from the callback. All functions may be called from any thread.
 *
 * On Linux the device is SDL's audio output when one opens (SDL_AUDIODRIVER
 * picks the driver), else a clock that takes samples in real time; the
 * environment variable ZORB_AUDIO_DEVICE=none always picks the clock.
 */
#ifndef ZORB_PLATFORM_OHAUDIO_NATIVE_AUDIORENDERER_H
#define ZORB_PLATFORM_OHAUDIO_NATIVE_AUDIORENDERER_H

#include <time.h>

#include "ohaudio/native_audiostream_base.h"

#ifdef __cplusplus
extern "C" {
#endif

OH_AudioStream_Result OH_AudioRenderer_Start(OH_AudioRenderer *renderer);
OH_AudioStream_Result OH_AudioRenderer_Pause(OH_AudioRenderer *renderer);
OH_AudioStream_Result OH_AudioRenderer_Stop(OH_AudioRenderer *renderer);
/* Drops what was written and not yet played; RUNNING or PAUSED only. */
OH_AudioStream_Result OH_AudioRenderer_Flush(OH_AudioRenderer *renderer);
OH_AudioStream_Result OH_AudioRenderer_Release(OH_AudioRenderer *renderer);

OH_AudioStream_Result OH_AudioRenderer_GetCurrentState(OH_AudioRenderer *renderer, OH_AudioStream_State *state);

/* Frames taken from the app through the callback since the renderer was made. */
OH_AudioStream_Result OH_AudioRenderer_GetFramesWritten(OH_AudioRenderer *renderer, int64_t *frames);

/* The frame the device plays at `*timestamp` (nanoseconds of `clockId`;
 * CLOCK_MONOTONIC only): frames count from the first one written, so
 * frames written minus *framePosition are still on their way out. Fails
 * with AUDIOSTREAM_ERROR_ILLEGAL_STATE before the renderer first ran. */
OH_AudioStream_Result OH_AudioRenderer_GetTimestamp(OH_AudioRenderer *renderer, clockid_t clockId,
                                                    int64_t *framePosition, int64_t *timestamp);

#ifdef __cplusplus
}
#endif

#endif
