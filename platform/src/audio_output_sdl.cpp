#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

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
// stopped then: a window may be showing through SDL's video. `why` gets
// the reason when there is no device.
bool SdlAudioReady(std::string *why)
{
    static std::once_flag once;
    static bool ready = false;
    static std::string reason;
    std::call_once(once, [] {
        if (!zorb::platform::StartSdlSubsystem(SDL_INIT_AUDIO)) {
            reason = SDL_GetError();
            return;
        }
        ready = SDL_GetNumAudioDevices(0) != 0;
        if (!ready) {
            reason = "none listed";
            zorb::platform::StopSdlSubsystem(SDL_INIT_AUDIO);
        }
    });
    *why = reason;
    return ready;
}

// Said once a process: every renderer after the first finds the same. The
// reason is taken while SDL still runs: asking SDL after it has quit would
// set up its per-thread state again, for good.
void ReportNoDevice(const std::string &why)
{
    static std::once_flag once;
    std::call_once(once, [&why] {
        OH_LOG_Print(LOG_APP, LOG_WARN, kLogDomain, kLogTag,
                     "no audio output device could be opened (%{public}s): renderers play in real time, silently",
                     why.c_str());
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
// controlling thread, while no pull runs (SDL pauses under the device lock).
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
        paced_ = queuedFrames_ == 0;
        rate_ = have.freq;
        frameBytes_ = SDL_AUDIO_BITSIZE(have.format) / 8 * have.channels;
        return true;
    }

    void Start() override
    {
        pacedFrames_ = 0;
        pacedFrom_ = Clock::now();
        SDL_PauseAudioDevice(device_, 0);
    }
    // SDL takes the device's lock to pause it, which waits for a running callback.
    void Pause() override { SDL_PauseAudioDevice(device_, 1); }

private:
    using Clock = std::chrono::steady_clock;

    static void Callback(void *self, Uint8 *stream, int len)
    {
        auto *output = static_cast<SdlAudioOutput *>(self);
        if (output->paced_) {
            output->WaitForRealTime(len);
        }
        output->pull_(stream, len, output->queuedFrames_);
    }

    // The drivers that are no device (dummy, disk) ask for buffers on a
    // timer rounded down to whole milliseconds, some percent faster than the
    // sound plays. Each buffer is handed over when its time comes on the real
    // clock, counted from the start, so the renderer's clock keeps real time.
    void WaitForRealTime(int len)
    {
        const auto due = pacedFrom_ + std::chrono::nanoseconds(pacedFrames_ * 1000000000 / rate_);
        const auto now = Clock::now();
        if (due > now) {
            std::this_thread::sleep_until(due);
        } else if (now - due > std::chrono::milliseconds(100)) {
            // After a stall (a debugger, an overloaded machine) start afresh rather than rush.
            pacedFrom_ = now;
            pacedFrames_ = 0;
        }
        pacedFrames_ += len / frameBytes_;
    }

    const AudioPull pull_;
    SDL_AudioDeviceID device_ = 0;
    int64_t queuedFrames_ = 0;
    // Set by Open; the pacing state is the audio thread's while started.
    bool paced_ = false;
    int64_t rate_ = 1;
    int frameBytes_ = 1;
    Clock::time_point pacedFrom_;
    int64_t pacedFrames_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSdlAudioOutput(const AudioOutputFormat &format, AudioPull pull)
{
    if (!DeviceWanted()) {
        return nullptr;
    }
    auto output = std::make_unique<SdlAudioOutput>(std::move(pull));
    std::string why;
    if (!SdlAudioReady(&why)) {
        ReportNoDevice(why);
        return nullptr;
    }
    if (!output->Open(format)) {
        ReportNoDevice(SDL_GetError());
        return nullptr;
    }
    return output;
}
