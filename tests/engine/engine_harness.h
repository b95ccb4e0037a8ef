// Drives one engine player through its C interface and records the messages
// its message thread takes, for the engine's tests.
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

#include "engine/zorbplayer.h"

namespace zorb_test {

struct Msg {
    Msg() = default;
    Msg(int w, int a1, int a2) : what(w), arg1(a1), arg2(a2) {}

    int what = 0;
    int arg1 = 0;
    int arg2 = 0;
    bool has_payload = false;
    // SEI (422): arg2 bytes; any other payload: a zero-terminated text.
    std::string payload;
};

// How long any wait of a test may take before it is taken for a hang. The
// machine may be shared and slow: a limit, never a speed expectation.
constexpr std::chrono::seconds kHangGuard{30};

// Polls `condition` until it holds, for state the engine changes without
// posting a message; false once `limit` has passed.
bool until(const std::function<bool()> &condition, std::chrono::milliseconds limit = kHangGuard);

// True when `condition` holds throughout `span`, checked as often as until()
// checks: for what must not happen (a paused player moving on). Call it once
// the state that would make it happen has been reached; a slow machine can
// make it miss a fault, never report one that is not there.
bool holds(const std::function<bool()> &condition, std::chrono::milliseconds span);

// Where the test media made by scripts/make-test-media.sh are.
std::string media(const std::string &name);

// What scripts/make-test-media.sh made a clip to be (its clips.json):
// "duration_ms", and where it has them "frame_rate", "frames",
// "key_frame_ms", "sample_rate", "audio_ms" (sound shorter than the clip),
// "video_start_ms", "second_sample_rate", "samples". -1 when the clip or
// the fact is not there.
int64_t clip_fact(const std::string &clip, const std::string &fact);

// A WAV file of 16-bit samples, as the engine's audio dump writes it.
struct Wav {
    int sample_rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / channels : 0; }
    // Root mean square of one channel's samples.
    double rms(int channel) const;
};
// Nothing when the file is missing or not a well-formed 16-bit PCM WAV.
std::optional<Wav> read_wav(const std::string &path);

// Size of a file, -1 when it does not exist.
long file_size(const std::string &path);

// A directory removed with its files when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string &name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// The messages of one player, filled by its message thread. Shared between
// the test thread and the message thread; every member is locked.
class Recorder {
public:
    void push(const Msg &m);
    // Waits for the first message `what` after `from` messages; nothing on
    // timeout (a hang guard, not a speed expectation).
    std::optional<Msg> wait_for(int what, size_t from = 0, std::chrono::seconds guard = kHangGuard);
    // Waits until any of `whats` comes; its code, or -1 on timeout.
    int wait_any(const std::vector<int> &whats, std::chrono::seconds guard = kHangGuard);
    std::vector<Msg> all();
    std::vector<int> codes();
    size_t size();
    void mark_loop_done();
    bool wait_loop_done(std::chrono::seconds guard = kHangGuard);

private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Msg> msgs_;
    bool loop_done_ = false;
};

// Owns a player with the standard message loop; the destructor shuts it
// down, drops the test's reference and waits for the loop to finish.
class TestPlayer {
public:
    TestPlayer();
    ~TestPlayer();
    TestPlayer(const TestPlayer &) = delete;
    TestPlayer &operator=(const TestPlayer &) = delete;

    ZorbMediaPlayer *mp() const { return mp_; }
    Recorder &rec() { return rec_; }

    void option(const char *name, const char *value) { ijkmp_set_option(mp_, ZORB_OPT_CATEGORY_PLAYER, name, value); }
    void option(const char *name, int64_t value) { ijkmp_set_option_int(mp_, ZORB_OPT_CATEGORY_PLAYER, name, value); }
    // set_data_source + prepare_async; asserts both succeed.
    void open(const std::string &url);
    // Waits for 200 or 100; true for 200.
    bool prepared();

private:
    Recorder rec_;
    ZorbMediaPlayer *mp_ = nullptr;
};

// Feeds a clip into a pipe from a thread; the engine reads a duplicate of
// the other end. The destructor closes the read end and waits for the
// writer, which ends when everything is written or the readers are gone.
class PipeFeed {
public:
    explicit PipeFeed(const std::string &file);
    ~PipeFeed();
    PipeFeed(const PipeFeed &) = delete;
    PipeFeed &operator=(const PipeFeed &) = delete;
    bool ok() const { return ok_; }
    int read_fd() const { return read_fd_; }
    std::string url() const { return "pipe:" + std::to_string(read_fd_); }

private:
    bool ok_ = false;
    int read_fd_ = -1;
    std::thread writer_;
};

// True while a thread of the process has this name (as the engine names its
// threads: "zorb-read", ...).
bool thread_named(const std::string &name);

// True while `fd` is an open descriptor of the process.
bool fd_open(int fd);

// The message loop the modules run: takes messages until the abort,
// releases payloads, then drops the loop's reference.
int record_loop(void *mp);

}  // namespace zorb_test
