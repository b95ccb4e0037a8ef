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

#include "base/ffmpeg.h"
#include "base/log.h"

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
// The thread sleeps until the next start or end is due at the speed the
// position moves, and while it stands still (paused, buffering) until
// clock_changed() or a change of the cues wakes it.
// Owned by the playback; the public functions may be called from any
// thread. The post callback runs under the track's lock (so a clear is never
// overtaken by older text); that lock comes before the player's state lock
// and is never taken while holding it. The time callback runs without it.
// The destructor joins the thread.
class SubtitleTrack {
public:
    // Where the playback is: its position in ms (negative while it is not
    // known) and how many ms it advances per ms of wall time (0 while it
    // stands still).
    struct Time {
        int64_t ms;
        double speed;
    };
    using TimeFn = std::function<Time()>;
    // Text to show, or null to clear what is shown.
    using PostFn = std::function<void(const std::string *text)>;

    SubtitleTrack(TimeFn time, PostFn post);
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
    // The position started or stopped moving, or changed speed. Takes only a
    // lock of its own that guards nothing else, so it may be called holding
    // any lock, the player's state lock included.
    void clock_changed();

private:
    void run();
    void tick_locked(int64_t now);
    std::optional<std::chrono::milliseconds> until_next_event_locked(Time now) const;
    void wake();
    void clear_locked();
    bool is_shown(const Cue &c) const;

    const TimeFn time_;
    const PostFn post_;
    std::mutex mutex_;
    std::vector<Cue> cues_;  // sorted by start
    size_t next_ = 0;        // first cue not posted yet
    bool complete_ = true;
    bool resync_ = false;
    bool shown_ = false;  // the text of the cue below is on screen
    int64_t shown_start_ = 0;
    int64_t shown_end_ = 0;
    std::string shown_text_;
    int64_t now_ = INT64_MIN;  // the position at the last tick
    // The thread sleeps on this leaf lock; every change counts a wake, so
    // one made while the thread was busy is not lost.
    std::mutex wake_mutex_;
    std::condition_variable wake_cond_;
    uint64_t wakes_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace zorb
