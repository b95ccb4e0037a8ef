/*
 * The builder of an audio stream (stand-in): collects the stream's settings
 * and makes a renderer from them. A builder is used from one thread at a
 * time; the renderers it made outlive it.
 */
#ifndef ZORB_PLATFORM_OHAUDIO_NATIVE_AUDIOSTREAMBUILDER_H
#define ZORB_PLATFORM_OHAUDIO_NATIVE_AUDIOSTREAMBUILDER_H

#include "ohaudio/native_audiostream_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Only AUDIOSTREAM_TYPE_RENDERER streams are made here. */
OH_AudioStream_Result OH_AudioStreamBuilder_Create(OH_AudioStreamBuilder **builder, OH_AudioStream_Type type);
OH_AudioStream_Result OH_AudioStreamBuilder_Destroy(OH_AudioStreamBuilder *builder);

/* Defaults: 48000 Hz, 2 channels, S16LE, normal latency. Rates from 8000 to
 * 192000 Hz and 1 to 16 channels are taken. */
OH_AudioStream_Result OH_AudioStreamBuilder_SetSamplingRate(OH_AudioStreamBuilder *builder, int32_t rate);
OH_AudioStream_Result OH_AudioStreamBuilder_SetChannelCount(OH_AudioStreamBuilder *builder, int32_t channelCount);
OH_AudioStream_Result OH_AudioStreamBuilder_SetSampleFormat(OH_AudioStreamBuilder *builder,
                                                            OH_AudioStream_SampleFormat format);
OH_AudioStream_Result OH_AudioStreamBuilder_SetLatencyMode(OH_AudioStreamBuilder *builder,
                                                           OH_AudioStream_LatencyMode latencyMode);

/* The write-data callback is required before a renderer is made. */
OH_AudioStream_Result OH_AudioStreamBuilder_SetRendererCallback(OH_AudioStreamBuilder *builder,
                                                                OH_AudioRenderer_Callbacks callbacks,
                                                                void *userData);

/* A renderer in the PREPARED state. */
OH_AudioStream_Result OH_AudioStreamBuilder_GenerateRenderer(OH_AudioStreamBuilder *builder,
                                                             OH_AudioRenderer **audioRenderer);

#ifdef __cplusplus
}
#endif

#endif
