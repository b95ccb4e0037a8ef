// Turns decoded audio into the sink's format at the playback rate, keeping
// the pitch (libavfilter: atempo, then aformat to signed 16-bit interleaved).
#pragma once

#include "audio/audio_sink.h"
#include "base/ffmpeg.h"
#include "base/log.h"

namespace zorb {

// Used by the audio sink's thread only.
class AudioFilter {
public:
    AudioFilter() = default;
    ~AudioFilter();
    AudioFilter(const AudioFilter &) = delete;
    AudioFilter &operator=(const AudioFilter &) = delete;

    // True when frames like `frame` at `rate` need a new graph.
    bool needs_setup(const AVFrame *frame, double rate) const;
    int setup(const AVFrame *frame, double rate, const AudioFormat &out, LogContext *log);
    void reset();

    // push(nullptr) ends the input so the graph gives out what it holds.
    int push(AVFrame *frame);
    // 0 with a frame, AVERROR(EAGAIN) when it needs input, AVERROR_EOF after the end.
    int pull(AVFrame *out);
    bool ready() const { return graph_ != nullptr; }

private:
    AVFilterGraph *graph_ = nullptr;
    AVFilterContext *source_ = nullptr;
    AVFilterContext *sink_ = nullptr;
    int in_rate_ = 0;
    int in_format_ = -1;
    AVChannelLayout in_layout_{};
    double tempo_ = 1.0;
};

}  // namespace zorb
