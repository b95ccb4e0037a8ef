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

// The WAV file of what a sink plays, kept across the sink's openings so
// that it spans every media item played through the sink. It takes the
// format of the first opening; sound of another format is left out of it
// (with a warning), since one WAV file holds one format. A dump that cannot
// be written is warned about, and playing goes on without it. begin() is
// called on the controlling thread, write() on the playing thread between
// an opening and the next close.
class SinkDump {
public:
    SinkDump(std::string path, LogContext *log) : path_(std::move(path)), log_(log) {}
    void begin(const AudioFormat &format);
    void write(const uint8_t *data, size_t bytes);

private:
    const std::string path_;
    LogContext *log_;
    WavWriter file_;
    bool opened_ = false;
    AudioFormat format_{0, 0};
    bool writing_ = false;
};

// The sink's source, handed over to the one queued to follow it the moment
// the current one has played its last sample (within the same buffer), so
// that two sources play as one. Both must give the sink's format.
class SourceChain final : public AudioSource {
public:
    // Controlling thread, before the playing thread starts.
    void begin(AudioSource *source, const AudioFormat &format);
    // Controlling thread, once the playing thread has stopped.
    void end();
    // Any thread: `next` follows the current source; false when nothing
    // plays or it plays another format.
    bool follow(AudioSource *next, const AudioFormat &format);
    // True when `source` is the one playing now.
    bool playing(const AudioSource *source);
    // Forgets `source` as the one to follow; true when it is playing now.
    bool leave(const AudioSource *source);

    int fill(uint8_t *buf, int bytes, int64_t first_frame) override;
    void presented(int64_t frame, int64_t time_us) override;
    bool idle() const override;
    void discard_stale() override;
    bool ended() const override { return false; }

private:
    mutable std::mutex mutex_;
    AudioSource *current_ = nullptr;
    AudioSource *next_ = nullptr;
    AudioFormat format_{0, 0};
};

}  // namespace zorb

namespace zorb {

// What both sinks share: the chain of sources, the dump and the open
// format. A sink opens its device in start() and closes it in stop().
class ChainedSink : public AudioSink {
public:
    ChainedSink(std::string dump_path, LogContext *log) : log_(log), dump_(std::move(dump_path), log) {}

    int open(const AudioFormat &format, AudioSource *source) final;
    void close() final;
    bool follow(AudioSource *next, const AudioFormat &format) final;
    bool playing(const AudioSource *source) final { return chain_.playing(source); }
    void leave(const AudioSource *source) final;

protected:
    virtual int start() = 0;
    // Nothing to do when the device is not open.
    virtual void stop() = 0;

    LogContext *const log_;
    AudioFormat format_{0, 0};
    SourceChain chain_;  // the source the device pulls from
    SinkDump dump_;

private:
};

}  // namespace zorb
