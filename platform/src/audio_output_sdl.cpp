#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio_output.h"
#include "hilog/log.h"
#include "sdl_subsystems.h"

namespace {

constexpr unsigned int kLogDomain = 0xD002B00;
constexpr char kLogTag[] = "AudioRenderer";

// SDL's audio subsystem is started once, by the first renderer that wants a
// device, and kept for the life of the process. Without an output device
// listed, none is opened: a driver's failing open attempts (ALSA on a
// machine without sound cards) write to stderr every time. Only audio is
// stopped then: a window may be showing through SDL's video.
bool SdlAudioReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        if (!zorb::platform::StartSdlSubsystem(SDL_INIT_AUDIO)) {
            return;
        }
        ready = SDL_GetNumAudioDevices(0) != 0;
        if (!ready) {
            zorb::platform::StopSdlSubsystem(SDL_INIT_AUDIO);
        }
    });
    return ready;
}

// Said once a process: every renderer after the first finds the same.
void ReportNoDevice()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char *why = SDL_GetError();
        OH_LOG_Print(LOG_APP, LOG_WARN, kLogDomain, kLogTag,
                     "no audio output device could be opened (%{public}s): renderers play in real time, silently",
                     why != nullptr && *why != '\0' ? why : "none listed");
    });
}

bool DeviceWanted()
{
    const char *device = std::getenv("ZORB_AUDIO_DEVICE");
    return device == nullptr || std::strcmp(device, "none") != 0;
}

// Drivers that hand a buffer on as soon as it is filled (a file, nothing)
// have nothing queued when the next is asked for; a sound card still plays
// the previous buffer then.
bool DriverQueuesABuffer()
{
    const char *driver = SDL_GetCurrentAudioDriver();
    return driver == nullptr || (std::strcmp(driver, "disk") != 0 && std::strcmp(driver, "dummy") != 0);
}

// Thread: SDL's audio thread pulls; Start/Pause/destructor from the
// controlling thread.
class SdlAudioOutput final : public AudioOutput {
public:
    explicit SdlAudioOutput(AudioPull pull) : pull_(std::move(pull)) {}
    ~SdlAudioOutput() override
    {
        if (device_ != 0) {
            SDL_CloseAudioDevice(device_);
        }
    }

    bool Open(const AudioOutputFormat &format)
    {
        SDL_AudioSpec want{};
        want.freq = format.rate;
        want.channels = static_cast<Uint8>(format.channels);
        want.format = format.bytesPerSample == 1 ? AUDIO_U8 : format.bytesPerSample == 2 ? AUDIO_S16LSB : AUDIO_S32LSB;
        // About 20 ms a buffer: short enough for the clock to follow closely.
        want.samples = 1024;
        while (want.samples > 64 && want.samples * 1000 / format.rate > 20) {
            want.samples /= 2;
        }
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            return false;
        }
        queuedFrames_ = DriverQueuesABuffer() ? have.samples : 0;
        return true;
    }

    void Start() override { SDL_PauseAudioDevice(device_, 0); }
    // SDL takes the device's lock to pause it, which waits for a running callback.
    void Pause() override { SDL_PauseAudioDevice(device_, 1); }

private:
    static void Callback(void *self, Uint8 *stream, int len)
    {
        auto *output = static_cast<SdlAudioOutput *>(self);
        output->pull_(stream, len, output->queuedFrames_);
    }

    const AudioPull pull_;
    SDL_AudioDeviceID device_ = 0;
    int64_t queuedFrames_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSdlAudioOutput(const AudioOutputFormat &format, AudioPull pull)
{
    if (!DeviceWanted()) {
        return nullptr;
    }
    auto output = std::make_unique<SdlAudioOutput>(std::move(pull));
    if (!SdlAudioReady() || !output->Open(format)) {
        ReportNoDevice();
        return nullptr;
    }
    return output;
}
