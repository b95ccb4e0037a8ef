#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_sink.h"
#include "audio/wav_writer.h"
#include "core/thread_name.h"

namespace zorb {
namespace {

constexpr std::chrono::milliseconds kPeriod(10);
constexpr std::chrono::milliseconds kStarvedRetry(2);

// Thread: one consumer thread per open; open/close on the controlling thread.
class UntimedAudioSink final : public AudioSink {
public:
    UntimedAudioSink(std::string dump_path, LogContext *log) : dump_path_(std::move(dump_path)), log_(log) {}
    ~UntimedAudioSink() override { close(); }

    int open(const AudioFormat &format, AudioSource *source) override {
        close();
        if (!dump_path_.empty()) {
            int ret = dump_.open(dump_path_, format.sample_rate, format.channels);
            if (ret < 0)
                av_log(log_, AV_LOG_WARNING, "audio dump cannot be written: %s\n", err_text(ret).c_str());
        }
        format_ = format;
        source_ = source;
        stop_ = false;
        thread_ = std::thread(&UntimedAudioSink::run, this);
        return 0;
    }

    void close() override {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            cond_.notify_all();
        }
        thread_.join();
        dump_.close();
    }

    void poke() override {
        std::lock_guard<std::mutex> lock(mutex_);
        pokes_++;
        cond_.notify_all();
    }

private:
    // Each chunk counts as played the moment it is taken; the sink only
    // waits when the source is starved or idle.
    void run() {
        name_this_thread("zorb-audio-out");
        const int frame_bytes = format_.channels * 2;
        const int period_bytes = static_cast<int>(format_.sample_rate * kPeriod.count() / 1000) * frame_bytes;
        std::vector<uint8_t> buf(period_bytes);
        int64_t frames = 0;
        while (true) {
            const uint64_t seen = poke_count();
            int got = source_->fill(buf.data(), period_bytes, frames);
            if (got > 0) {
                dump_.write(buf.data(), got);
                source_->presented(frames, av_gettime_relative());
                frames += got / frame_bytes;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (got == 0 && source_->idle()) {
                cond_.wait(lock, [this, seen] { return stop_ || pokes_ != seen; });
            } else if (got == 0) {
                cond_.wait_for(lock, kStarvedRetry, [this] { return stop_; });
            }
            if (stop_)
                return;
        }
    }

    // Read before each fill(), so that a poke after the source said it was
    // idle is not lost.
    uint64_t poke_count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pokes_;
    }

    const std::string dump_path_;
    LogContext *log_;
    AudioFormat format_{0, 0};
    AudioSource *source_ = nullptr;
    WavWriter dump_;  // written by the consumer thread only while it runs
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cond_;
    bool stop_ = false;
    uint64_t pokes_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> make_untimed_audio_sink(const std::string &dump_path, LogContext *log) {
    return std::make_unique<UntimedAudioSink>(dump_path, log);
}

}  // namespace zorb
