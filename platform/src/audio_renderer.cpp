#include "audio_renderer.h"

#include <time.h>

#include <atomic>

#include "host_api.h"

namespace {

int32_t BytesPerSample(OH_AudioStream_SampleFormat format)
{
    switch (format) {
        case AUDIOSTREAM_SAMPLE_U8:
            return 1;
        case AUDIOSTREAM_SAMPLE_S16LE:
            return 2;
        default:
            return 4;
    }
}

// Renderers of the process in the running state, and made and not yet
// released: an app may ask each of its own; a test asks whether any still
// pulls samples, or still holds its device.
std::atomic<int32_t> g_running{0};
std::atomic<int32_t> g_open{0};

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

OH_AudioRendererStruct::OH_AudioRendererStruct(const OH_AudioStreamBuilderStruct &settings)
    : settings_(settings), frameBytes_(settings.channels * BytesPerSample(settings.sampleFormat))
{
    const AudioOutputFormat format{settings.rate, settings.channels, BytesPerSample(settings.sampleFormat)};
    AudioPull pull = [this](uint8_t *buffer, int32_t bytes, int64_t queued) { Pull(buffer, bytes, queued); };
    output_ = OpenSdlAudioOutput(format, pull);
    if (output_ == nullptr) {
        output_ = OpenClockAudioOutput(format, pull);
    }
    g_open++;
}

OH_AudioRendererStruct::~OH_AudioRendererStruct()
{
    std::lock_guard<std::mutex> lock(control_);
    output_.reset();
    SetStateLocked(AUDIOSTREAM_STATE_RELEASED);
    g_open--;
}

// The count changes once the output has started, or has stopped and no pull
// is left running: a count of 0 means no callback runs nor will.
void OH_AudioRendererStruct::SetStateLocked(OH_AudioStream_State state)
{
    if (state_ == AUDIOSTREAM_STATE_RUNNING && state != AUDIOSTREAM_STATE_RUNNING) {
        g_running--;
    } else if (state_ != AUDIOSTREAM_STATE_RUNNING && state == AUDIOSTREAM_STATE_RUNNING) {
        g_running++;
    }
    state_ = state;
}

OH_AudioStream_Result OH_AudioRendererStruct::Start()
{
    std::lock_guard<std::mutex> lock(control_);
    if (state_ == AUDIOSTREAM_STATE_RUNNING) {
        return AUDIOSTREAM_ERROR_ILLEGAL_STATE;
    }
    output_->Start();
    SetStateLocked(AUDIOSTREAM_STATE_RUNNING);
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioRendererStruct::Pause()
{
    std::lock_guard<std::mutex> lock(control_);
    if (state_ != AUDIOSTREAM_STATE_RUNNING) {
        return AUDIOSTREAM_ERROR_ILLEGAL_STATE;
    }
    output_->Pause();
    SetStateLocked(AUDIOSTREAM_STATE_PAUSED);
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_Result OH_AudioRendererStruct::Stop()
{
    std::lock_guard<std::mutex> lock(control_);
    if (state_ != AUDIOSTREAM_STATE_RUNNING && state_ != AUDIOSTREAM_STATE_PAUSED) {
        return AUDIOSTREAM_ERROR_ILLEGAL_STATE;
    }
    output_->Pause();
    SetStateLocked(AUDIOSTREAM_STATE_STOPPED);
    return AUDIOSTREAM_SUCCESS;
}

// The outputs hold no samples of their own beyond the device's current
// period, which plays out; so there is nothing to drop.
OH_AudioStream_Result OH_AudioRendererStruct::Flush()
{
    std::lock_guard<std::mutex> lock(control_);
    if (state_ != AUDIOSTREAM_STATE_RUNNING && state_ != AUDIOSTREAM_STATE_PAUSED) {
        return AUDIOSTREAM_ERROR_ILLEGAL_STATE;
    }
    return AUDIOSTREAM_SUCCESS;
}

OH_AudioStream_State OH_AudioRendererStruct::State() const
{
    std::lock_guard<std::mutex> lock(control_);
    return state_;
}

int64_t OH_AudioRendererStruct::FramesWritten() const
{
    std::lock_guard<std::mutex> lock(positionMutex_);
    return framesWritten_;
}

bool OH_AudioRendererStruct::Timestamp(int64_t *framePosition, int64_t *nanoseconds) const
{
    std::lock_guard<std::mutex> lock(positionMutex_);
    if (!pulled_) {
        return false;
    }
    *framePosition = presentedFrame_;
    *nanoseconds = presentedAtNs_;
    return true;
}

// The device plays the queued frames before this buffer: the frame it plays
// now is that many before the end of what it was given. At the very start,
// with less given than that, frame 0 comes when the queue has played.
void OH_AudioRendererStruct::Pull(uint8_t *buffer, int32_t bytes, int64_t queuedFrames)
{
    {
        std::lock_guard<std::mutex> lock(positionMutex_);
        const int64_t now = MonotonicNs();
        const int64_t frame = framesWritten_ - queuedFrames;
        presentedFrame_ = frame > 0 ? frame : 0;
        presentedAtNs_ = frame >= 0 ? now : now - frame * 1000000000 / settings_.rate;
        pulled_ = true;
    }
    const int32_t frames = bytes / frameBytes_;
    settings_.callbacks.OH_AudioRenderer_OnWriteData(this, settings_.userData, buffer, frames * frameBytes_);
    std::lock_guard<std::mutex> lock(positionMutex_);
    framesWritten_ += frames;
}

extern "C" int32_t zorb_audio_renderers_running(void)
{
    return g_running.load();
}

extern "C" int32_t zorb_audio_renderers_open(void)
{
    return g_open.load();
}
