// The subtitle track's thread on its own: when it looks at the position.
// A track that looked too often would still post the right cues, so the
// JS and player tests cannot tell; counting its reads of the time can.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "text/subtitles.h"

namespace zorb_test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A playback position the test moves, and what the track posted.
class FakePlayback {
public:
    // Stands still at `ms` (speed 0) or runs from it at `speed`.
    void set(int64_t ms, double speed) {
        std::lock_guard<std::mutex> lock(mutex_);
        base_ms_ = ms;
        speed_ = speed;
        since_ = Clock::now();
    }

    zorb::SubtitleTrack::Time time() {
        reads_++;
        std::lock_guard<std::mutex> lock(mutex_);
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - since_).count();
        return {base_ms_ + static_cast<int64_t>(elapsed * speed_), speed_};
    }

    void post(const std::string *text) {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(text ? *text : std::string());
        posted_cond_.notify_all();
    }

    // What was posted once `count` posts came, or after a generous wait.
    std::vector<std::string> posted(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        posted_cond_.wait_for(lock, std::chrono::seconds(10), [&] { return posted_.size() >= count; });
        return posted_;
    }

    int reads() const { return reads_.load(); }

    zorb::SubtitleTrack::TimeFn time_fn() {
        return [this] { return time(); };
    }
    zorb::SubtitleTrack::PostFn post_fn() {
        return [this](const std::string *text) { post(text); };
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_cond_;
    int64_t base_ms_ = 0;
    double speed_ = 0.0;
    Clock::time_point since_ = Clock::now();
    std::vector<std::string> posted_;
    std::atomic<int> reads_{0};
};

TEST(SubtitleTrack, StandingStillItSleepsUntilTheClockMoves) {
    FakePlayback playback;
    playback.set(990, 0.0);
    zorb::SubtitleTrack track(playback.time_fn(), playback.post_fn());
    track.replace({{1000, 2000, "a"}}, true);
    // Paused 10 ms before a cue: nothing can fall due.
    EXPECT_TRUE(holds([&] { return playback.reads() <= 2; }, milliseconds(300)));
    playback.set(1000, 1.0);
    track.clock_changed();
    EXPECT_EQ(playback.posted(1), std::vector<std::string>{"a"});
}

TEST(SubtitleTrack, MovingItLooksAgainWhenTheNextStartOrEndIsDue) {
    FakePlayback playback;
    playback.set(0, 2.0);
    zorb::SubtitleTrack track(playback.time_fn(), playback.post_fn());
    track.replace({{400, 800, "a"}}, true);
    // At twice the speed: shown after about 200 ms, cleared 200 ms later.
    const std::vector<std::string> posted = playback.posted(2);
    EXPECT_EQ(posted, (std::vector<std::string>{"a", ""}));
    // One read for the replace, one at each event, and a spare for a wait
    // that ends early.
    EXPECT_LE(playback.reads(), 4);
}

TEST(SubtitleTrack, ASpeedChangeIsTakenAtOnce) {
    FakePlayback playback;
    playback.set(0, 0.25);
    zorb::SubtitleTrack track(playback.time_fn(), playback.post_fn());
    // At a quarter speed the cue is 40 s away.
    track.replace({{10000, 20000, "a"}}, true);
    // The track has read the clock and waits for the cue.
    ASSERT_TRUE(until([&] { return playback.reads() >= 1; }));
    playback.set(10000, 1.0);
    track.clock_changed();
    EXPECT_EQ(playback.posted(1), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace zorb_test
