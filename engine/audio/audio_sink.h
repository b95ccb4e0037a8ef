// Where decoded audio goes: the sink interface and the host's real-time sink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/log.h"

namespace zorb {

// Interleaved signed 16-bit samples.
struct AudioFormat {
    int sample_rate;
    int channels;
};

// Produces the samples a sink plays. fill() is called on the sink's thread
// only, between the sink's open() and close().
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Writes at most `bytes` bytes (whole sample frames) into `buf`; returns
    // how many it wrote, 0 when it has nothing to play now (paused, starved).
    virtual int fill(uint8_t *buf, int bytes) = 0;
    // True when fill() will have nothing to do until the sink is poked
    // (paused, or played to the end): the sink stops taking samples then, as
    // a paused device does. Any thread.
    virtual bool idle() const = 0;
};

// An audio device. open() and close() are called from one controlling thread;
// the sink pulls from the source on a thread of its own until close()
// returns. The source must outlive the open sink.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual int open(const AudioFormat &format, AudioSource *source) = 0;
    virtual void close() = 0;
    // The source may have something to do again: an idle sink calls fill()
    // at once. Any thread, open or not.
    virtual void poke() = 0;
};

// The host's sink plays into nothing but takes samples at the pace a device
// would (real time) unless `realtime` is false, when it takes them as fast as
// they come. With a non-empty `dump_path` it writes every byte it plays to
// that WAV file.
std::unique_ptr<AudioSink> make_host_audio_sink(bool realtime, const std::string &dump_path, LogContext *log);

}  // namespace zorb
