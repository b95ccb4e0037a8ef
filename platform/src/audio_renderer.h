// An audio renderer of the stand-in: the app's stream settings, its state
// and the position of the device in what it was given.
#ifndef ZORB_PLATFORM_AUDIO_RENDERER_H
#define ZORB_PLATFORM_AUDIO_RENDERER_H

#include <cstdint>
#include <memory>
#include <mutex>

#include "audio_output.h"
#include "ohaudio/native_audiostream_base.h"

struct OH_AudioStreamBuilderStruct {
    int32_t rate = 48000;
    int32_t channels = 2;
    OH_AudioStream_SampleFormat sampleFormat = AUDIOSTREAM_SAMPLE_S16LE;
    OH_AudioStream_LatencyMode latencyMode = AUDIOSTREAM_LATENCY_MODE_NORMAL;
    OH_AudioRenderer_Callbacks callbacks{};
    void *userData = nullptr;
};

// Threads: the control functions may be called from any thread and are
// serialised by control_; the output's thread runs Pull, which takes only
// positionMutex_ (so a control call may wait for a pull to end while
// holding control_).
struct OH_AudioRendererStruct {
public:
    explicit OH_AudioRendererStruct(const OH_AudioStreamBuilderStruct &settings);
    ~OH_AudioRendererStruct();

    OH_AudioStream_Result Start();
    OH_AudioStream_Result Pause();
    OH_AudioStream_Result Stop();
    OH_AudioStream_Result Flush();
    OH_AudioStream_State State() const;
    int64_t FramesWritten() const;
    // False before the first pull.
    bool Timestamp(int64_t *framePosition, int64_t *nanoseconds) const;

private:
    // Under control_.
    void SetStateLocked(OH_AudioStream_State state);
    void Pull(uint8_t *buffer, int32_t bytes, int64_t queuedFrames);

    const OH_AudioStreamBuilderStruct settings_;
    const int32_t frameBytes_;
    mutable std::mutex control_;
    OH_AudioStream_State state_ = AUDIOSTREAM_STATE_PREPARED;
    std::unique_ptr<AudioOutput> output_;

    // The frame the device played at presentedAtNs_, as of the last pull.
    mutable std::mutex positionMutex_;
    int64_t framesWritten_ = 0;
    bool pulled_ = false;
    int64_t presentedFrame_ = 0;
    int64_t presentedAtNs_ = 0;
};

#endif
