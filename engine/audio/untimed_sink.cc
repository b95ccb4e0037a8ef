/*
 * Pulls audio from the source chain on a thread of its own with no device to pace it. Each pass
 * takes up to one period, dumps it and reports it as presented at once. An empty pass then waits
 * for a poke when the chain is idle, or retries after a short sleep when it is merely starved.
 */
#include <chrono>
#include <vector>

#include "audio/audio_sink.h"
#include "audio/sink_parts.h"

namespace zorb {
namespace {

constexpr std::chrono::milliseconds kPeriod(10);
constexpr std::chrono::milliseconds kStarvedRetry(2);

// Thread: one consumer thread per open; open/close on the controlling thread.
class UntimedAudioSink final : public ChainedSink {
public:
    UntimedAudioSink(std::string dump_path, LogContext *log) : ChainedSink(std::move(dump_path), log) {}
    // Closes here, while this class's stop() and thread_ still exist for the running thread.
    ~UntimedAudioSink() override { close(); }

    void poke() override { thread_.poke(); }

private:
    int start() override {
        thread_.start([this] { run(); });
        return 0;
    }

    void stop() override { thread_.stop(); }

    // Each chunk counts as played the moment it is taken; the sink only
    // waits when the source is starved or idle.
    void run() {
        const int frame_bytes = format_.channels * 2;
        // 48000 Hz stereo gives 480 frames of 4 bytes, 1920 bytes. Rounding happens in frames, so
        // the buffer holds whole ones.
        const int period_bytes = static_cast<int>(format_.sample_rate * kPeriod.count() / 1000) * frame_bytes;
        std::vector<uint8_t> buf(period_bytes);
        int64_t frames = 0;
        while (true) {
            // Read before fill() and idle(), so a poke arriving during either ends the wait below.
            const uint64_t seen = thread_.pokes();
            int got = chain_.fill(buf.data(), period_bytes, frames);
            if (got > 0) {
                dump_.write(buf.data(), got);
                // Reports the chunk's first frame, hence before the count moves on.
                chain_.presented(frames, av_gettime_relative());
                frames += got / frame_bytes;
            }
            bool go_on;
            if (got == 0 && chain_.idle())
                go_on = thread_.wait_for_poke(seen);
            else if (got == 0)
                go_on = thread_.sleep(kStarvedRetry);
            else
                go_on = thread_.keep_going();
            if (!go_on)
                return;
        }
    }

    SinkThread thread_;
};

}  // namespace

std::unique_ptr<AudioSink> make_untimed_audio_sink(const std::string &dump_path, LogContext *log) {
    return std::make_unique<UntimedAudioSink>(dump_path, log);
}

}  // namespace zorb
