// The audio stream builder's and renderer's C interface.
#include <ctime>

#include "audio_renderer.h"
#include "ohaudio/native_audiorenderer.h"
#include "ohaudio/native_audiostreambuilder.h"

namespace {

// These limits are inclusive. They also protect the arithmetic of the renderer, which divides by
// the rate when it computes a presentation time.
constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 192000;
constexpr int32_t kMaxChannels = 16;

}  // namespace

// Only the renderer type is accepted. The new builder starts from the defaults of its struct
// (48000 Hz, 2 channels, 16-bit samples, no callbacks), and the caller owns it until
// OH_AudioStreamBuilder_Destroy.
OH_AudioStream_Result OH_AudioStreamBuilder_Create(OH_AudioStreamBuilder **builder, OH_AudioStream_Type type)
{
    if (builder == nullptr || type != AUDIOSTREAM_TYPE_RENDERER) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    *builder = new OH_AudioStreamBuilder;
    return AUDIOSTREAM_SUCCESS;
}

// A renderer keeps its own copy of the settings, so the builder may be destroyed while renderers
// made from it are still playing.
OH_AudioStream_Result OH_AudioStreamBuilder_Destroy(OH_AudioStreamBuilder *builder)
{
    if (builder == nullptr) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    delete builder;
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioStreamBuilder_SetSamplingRate(OH_AudioStreamBuilder *builder, int32_t rate)
{
    if (builder == nullptr || rate < kMinRate || rate > kMaxRate) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    builder->rate = rate;
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioStreamBuilder_SetChannelCount(OH_AudioStreamBuilder *builder, int32_t channelCount)
{
    // At least one channel is required because the renderer divides by the frame size, channels
    // times bytes per sample. With 16 channels of 32-bit samples a frame is 64 bytes.
    if (builder == nullptr || channelCount < 1 || channelCount > kMaxChannels) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    builder->channels = channelCount;
    return AUDIOSTREAM_SUCCESS;
}

// 24-bit samples in three bytes have no device format here.
OH_AudioStream_Result OH_AudioStreamBuilder_SetSampleFormat(OH_AudioStreamBuilder *builder,
                                                            OH_AudioStream_SampleFormat format)
{
    // These are the formats whose size the renderer computes correctly: 1, 2 and 4 bytes. Its size
    // lookup takes 4 bytes for whatever it does not list, so a new format needs a case there too.
    if (builder == nullptr ||
        (format != AUDIOSTREAM_SAMPLE_U8 && format != AUDIOSTREAM_SAMPLE_S16LE && format != AUDIOSTREAM_SAMPLE_S32LE)) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    builder->sampleFormat = format;
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioStreamBuilder_SetLatencyMode(OH_AudioStreamBuilder *builder,
                                                           OH_AudioStream_LatencyMode latencyMode)
{
    if (builder == nullptr ||
        (latencyMode != AUDIOSTREAM_LATENCY_MODE_NORMAL && latencyMode != AUDIOSTREAM_LATENCY_MODE_FAST)) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    builder->latencyMode = latencyMode;
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioStreamBuilder_SetRendererCallback(OH_AudioStreamBuilder *builder,
                                                                OH_AudioRenderer_Callbacks callbacks, void *userData)
{
    // The callbacks are not checked here; a missing write callback is refused when the renderer is
    // generated. The userData pointer is kept as it is and handed back on each pull, so what it
    // points to must outlive the renderer.
    if (builder == nullptr) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    builder->callbacks = callbacks;
    builder->userData = userData;
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioStreamBuilder_GenerateRenderer(OH_AudioStreamBuilder *builder,
                                                             OH_AudioRenderer **audioRenderer)
{
    // Pull calls the write callback without a null test, so a renderer must not be made without
    // one.
    if (builder == nullptr || audioRenderer == nullptr || builder->callbacks.OH_AudioRenderer_OnWriteData == nullptr) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    *audioRenderer = new OH_AudioRenderer(*builder);
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioRenderer_Start(OH_AudioRenderer *renderer)
{
    return renderer == nullptr ? AUDIOSTREAM_ERROR_INVALID_PARAM : renderer->Start();
}

OH_AudioStream_Result OH_AudioRenderer_Pause(OH_AudioRenderer *renderer)
{
    return renderer == nullptr ? AUDIOSTREAM_ERROR_INVALID_PARAM : renderer->Pause();
}

OH_AudioStream_Result OH_AudioRenderer_Stop(OH_AudioRenderer *renderer)
{
    return renderer == nullptr ? AUDIOSTREAM_ERROR_INVALID_PARAM : renderer->Stop();
}

OH_AudioStream_Result OH_AudioRenderer_Flush(OH_AudioRenderer *renderer)
{
    return renderer == nullptr ? AUDIOSTREAM_ERROR_INVALID_PARAM : renderer->Flush();
}

// Deleting the renderer first drops its output and then takes it out of the running and open
// counts. The handle is invalid afterwards.
OH_AudioStream_Result OH_AudioRenderer_Release(OH_AudioRenderer *renderer)
{
    if (renderer == nullptr) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    delete renderer;
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioRenderer_GetCurrentState(OH_AudioRenderer *renderer, OH_AudioStream_State *state)
{
    if (renderer == nullptr || state == nullptr) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    *state = renderer->State();
    return AUDIOSTREAM_SUCCESS;
}

// A buffer is counted after the write callback for it has returned, so a call from inside that
// callback does not include it yet.
OH_AudioStream_Result OH_AudioRenderer_GetFramesWritten(OH_AudioRenderer *renderer, int64_t *frames)
{
    if (renderer == nullptr || frames == nullptr) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    *frames = renderer->FramesWritten();
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioRenderer_GetTimestamp(OH_AudioRenderer *renderer, clockid_t clockId,
                                                    int64_t *framePosition, int64_t *timestamp)
{
    // The renderer stamps positions with CLOCK_MONOTONIC, so a request for another clock is
    // refused rather than answered on the wrong time scale.
    if (renderer == nullptr || clockId != CLOCK_MONOTONIC || framePosition == nullptr || timestamp == nullptr) {
        return AUDIOSTREAM_ERROR_INVALID_PARAM;
    }
    // Before the first pull there is no position: both outputs stay untouched and the state is
    // reported as illegal. If the first pull finds 480 frames queued at 48000 Hz, the answer is
    // frame 0 at 10 ms after that pull.
    return renderer->Timestamp(framePosition, timestamp) ? AUDIOSTREAM_SUCCESS : AUDIOSTREAM_ERROR_ILLEGAL_STATE;
}
