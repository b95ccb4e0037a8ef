// Where decoded audio goes: the sink interface, the platform's audio
// renderer as a sink, and the sink of untimed playback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/log.h"

namespace zorb {

// Interleaved signed 16-bit samples.
struct AudioFormat {
    int sample_rate;
    int channels;
};

// Produces the samples a sink plays. fill() and presented() are called on
// the sink's playing thread only, between the sink's open() and close().
class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Writes at most `bytes` bytes (whole sample frames) into `buf`; returns
    // how many it wrote, 0 when it has nothing to play now (paused, starved).
    // `first_frame` counts the frames the sink has played before `buf`, the
    // silence it played in place of what was missing included.
    virtual int fill(uint8_t *buf, int bytes, int64_t first_frame) = 0;
    // The device played the frame counted `frame` at `time_us`
    // (av_gettime_relative()'s clock): what the audio clock follows.
    virtual void presented(int64_t frame, int64_t time_us) = 0;
    // True when fill() will have nothing to do until the sink is poked
    // (paused, or played to the end): the sink stops taking samples then, as
    // a paused device does. Any thread.
    virtual bool idle() const = 0;
    // Drops decoded audio that a seek made stale, so that the decoder goes
    // on to the new position while the device pulls nothing (paused). Called
    // by the sink when poked while idle, on a thread of its own.
    virtual void discard_stale() = 0;
    // True once the source has given its last sample: a source queued to
    // follow it takes over. Playing thread.
    virtual bool ended() const = 0;
};

// An audio device. open() and close() are called from one controlling thread;
// the sink pulls from the source on a thread of its own until close()
// returns. The source must outlive the open sink.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual int open(const AudioFormat &format, AudioSource *source) = 0;
    virtual void close() = 0;
    // The source may have something to do again, or may have become idle.
    // Any thread, open or not; never blocks on the playing thread.
    virtual void poke() = 0;
    // Queues `next` to play right after the source playing now ends, with
    // no sample between; false (nothing queued) when the sink is not open
    // or plays another format. Controlling thread.
    virtual bool follow(AudioSource *next, const AudioFormat &format) = 0;
    // True when the sink plays from `source` now. Any thread.
    virtual bool playing(const AudioSource *source) = 0;
    // `source` is going away: it no longer follows, and the sink closes if it
    // plays from it. Controlling thread.
    virtual void leave(const AudioSource *source) = 0;
};

// The platform's audio renderer: the device paces the playback. With a
// non-empty `dump_path` every byte the sources give it, across all its
// openings, also goes to that WAV file.
std::unique_ptr<AudioSink> make_renderer_audio_sink(const std::string &dump_path, LogContext *log);

// Takes samples as fast as they come and plays them nowhere (untimed
// playback), with the same dump.
std::unique_ptr<AudioSink> make_untimed_audio_sink(const std::string &dump_path, LogContext *log);

}  // namespace zorb
