// Timed text: decoding subtitle packets into cues, loading subtitle files,
// and posting the cues of the selected stream at their times.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg.h"
#include "log.h"

namespace zorb {

// One subtitle on the playback's time line (ms from the start of the input).
struct Cue {
    int64_t start_ms;
    int64_t end_ms;  // INT64_MAX until the next cue or an empty one ends it
    std::string text;
};

// A text subtitle decoder. Owned and used by one thread at a time (the read
// thread for embedded streams, the loader for files).
class SubtitleDecoder {
public:
    SubtitleDecoder() = default;
    ~SubtitleDecoder();
    SubtitleDecoder(const SubtitleDecoder &) = delete;
    SubtitleDecoder &operator=(const SubtitleDecoder &) = delete;

    // `charset` converts input that is not UTF-8 (empty: none). Negative for
    // streams without a text decoder (bitmap subtitles).
    int open(const AVStream *st, const std::string &charset, LogContext *log);
    // Decodes one packet; `start_us` is subtracted from its times. Cues with
    // an empty text end the previous ones. False when nothing came out.
    bool decode(AVPacket *pkt, int64_t start_us, Cue *out);

private:
    AVCodecContext *ctx_ = nullptr;
    LogContext *log_ = nullptr;
};

// Reads a whole subtitle file (SRT, WebVTT, ASS) into cues sorted by start.
// Input that is not UTF-8 is taken as Windows-1252 (a superset of Latin-1);
// UTF-16 with a byte order mark is converted by the demuxer. Blocks on I/O,
// interruptible through `interrupt`.
int load_subtitle_file(const std::string &url, const AVIOInterruptCB &interrupt, LogContext *log,
                       std::vector<Cue> *cues, std::string *codec_name);

// The cues of the selected timed-text stream and the thread that posts them:
// a cue's text when the playback position reaches its start, a clear (null)
// at its end or when the stream changes. Cues are handed over in order, so a
// position that jumps (untimed playback, a seek) still posts each one.
// Owned by the playback; the public functions may be called from any
// thread. The callbacks run under the track's lock (so a clear is never
// overtaken by older text); that lock comes before the player's state lock
// and is never taken while holding it. The destructor joins the thread.
class SubtitleTrack {
public:
    // The playback position in ms; negative while it is not known.
    using PositionFn = std::function<int64_t()>;
    // Text to show, or null to clear what is shown.
    using PostFn = std::function<void(const std::string *text)>;

    SubtitleTrack(PositionFn position, PostFn post);
    ~SubtitleTrack();
    SubtitleTrack(const SubtitleTrack &) = delete;
    SubtitleTrack &operator=(const SubtitleTrack &) = delete;

    // A new stream: `complete` lists every cue (a file); otherwise cues are
    // added as its packets are read. Text still shown is cleared first.
    void replace(std::vector<Cue> cues, bool complete);
    // Nothing shown from now on, until the next replace().
    void clear();
    void add(Cue cue);
    // The position jumped: cues read so far of an embedded stream are stale.
    void discontinuity();

private:
    void run();
    void tick_locked(int64_t now);
    std::optional<std::chrono::milliseconds> until_next_event_locked(int64_t now) const;
    void notify_locked();
    void clear_locked();
    bool is_shown(const Cue &c) const;

    const PositionFn position_;
    const PostFn post_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Cue> cues_;  // sorted by start
    size_t next_ = 0;        // first cue not posted yet
    bool complete_ = true;
    bool resync_ = false;
    bool shown_ = false;  // the text of the cue below is on screen
    int64_t shown_start_ = 0;
    int64_t shown_end_ = 0;
    std::string shown_text_;
    int64_t now_ = INT64_MIN;  // the position at the last tick
    bool changed_ = false;     // cues or position changed since the last tick
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace zorb
