// What the sinks are built of: the thread a sink keeps while it is open,
// woken by pokes, and the WAV dump of what it plays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "audio/audio_sink.h"
#include "audio/wav_writer.h"

namespace zorb {

// start() and stop() are called on the sink's controlling thread, poke() on
// any thread, and the waits on the started thread only.
class SinkThread {
public:
    SinkThread() = default;
    ~SinkThread() { stop(); }
    SinkThread(const SinkThread &) = delete;
    SinkThread &operator=(const SinkThread &) = delete;

    // Runs `body` on a new thread named "zorb-audio-out"; the body returns
    // once a wait says that the thread is to stop.
    void start(std::function<void()> body);
    // Asks the thread to stop and joins it; false when none was running.
    bool stop();
    void poke();

    // The pokes so far. Read before asking the source what to do, so that a
    // poke coming after that is not lost.
    uint64_t pokes();
    // Waits for a poke after `seen`; false when the thread is to stop.
    bool wait_for_poke(uint64_t seen);
    // Waits at most `timeout`; false when the thread is to stop.
    bool sleep(std::chrono::milliseconds timeout);
    // False when the thread is to stop.
    bool keep_going();

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cond_;
    bool stop_ = false;
    uint64_t pokes_ = 0;
};

// Opens `dump` at `path` for `format` when a path is given. A dump that
// cannot be written is warned about, and playing goes on without it.
void open_dump(WavWriter &dump, const std::string &path, const AudioFormat &format, LogContext *log);

}  // namespace zorb
