// The device end of an audio renderer: something that pulls samples in real
// time.
#ifndef ZORB_PLATFORM_AUDIO_OUTPUT_H
#define ZORB_PLATFORM_AUDIO_OUTPUT_H

#include <cstdint>
#include <functional>
#include <memory>

struct AudioOutputFormat {
    int32_t rate;
    int32_t channels;
    int32_t bytesPerSample;
};

// Fills `bytes` bytes of `buffer`; `queuedFrames` frames handed over
// earlier have not been played yet when this buffer is asked for.
using AudioPull = std::function<void(uint8_t *buffer, int32_t bytes, int64_t queuedFrames)>;

// Start and Pause come from one thread at a time. Pause and the destructor
// return once no pull runs, and none runs until the next Start.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void Start() = 0;
    virtual void Pause() = 0;
};

// SDL's audio output, or null when no device opens (or ZORB_AUDIO_DEVICE is
// "none").
std::unique_ptr<AudioOutput> OpenSdlAudioOutput(const AudioOutputFormat &format, AudioPull pull);

// Takes a period of samples every 10 ms of real time and plays them nowhere.
std::unique_ptr<AudioOutput> OpenClockAudioOutput(const AudioOutputFormat &format, AudioPull pull);

#endif
