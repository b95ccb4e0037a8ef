#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_output.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPeriod(10);

// Thread: one puller thread while started; Start/Pause/destructor from the
// controlling thread.
class ClockAudioOutput final : public AudioOutput {
public:
    ClockAudioOutput(const AudioOutputFormat &format, AudioPull pull) : format_(format), pull_(std::move(pull)) {}
    ~ClockAudioOutput() override { Pause(); }

    void Start() override
    {
        if (thread_.joinable()) {
            return;
        }
        stop_ = false;
        thread_ = std::thread(&ClockAudioOutput::Run, this);
    }

    void Pause() override
    {
        if (!thread_.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            cond_.notify_all();
        }
        thread_.join();
    }

private:
    // A period is played as soon as it is handed over, so nothing is queued
    // when the next one is asked for.
    void Run()
    {
        const int32_t frameBytes = format_.channels * format_.bytesPerSample;
        const int32_t periodBytes = static_cast<int32_t>(format_.rate * kPeriod.count() / 1000) * frameBytes;
        std::vector<uint8_t> buffer(periodBytes);
        SteadyClock::time_point deadline = SteadyClock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            lock.unlock();
            pull_(buffer.data(), periodBytes, 0);
            lock.lock();
            SteadyClock::time_point now = SteadyClock::now();
            deadline += kPeriod;
            // After a stall (a debugger, an overloaded machine) start afresh rather than rush.
            if (deadline < now - kPeriod) {
                deadline = now + kPeriod;
            }
            cond_.wait_until(lock, deadline, [this] { return stop_; });
        }
    }

    const AudioOutputFormat format_;
    const AudioPull pull_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cond_;
    bool stop_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenClockAudioOutput(const AudioOutputFormat &format, AudioPull pull)
{
    return std::make_unique<ClockAudioOutput>(format, std::move(pull));
}
