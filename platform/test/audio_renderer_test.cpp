// The audio renderer stand-in without a device: the builder's checks, the
// state machine, and the clock that takes samples in real time, on its own
// and behind SDL's drivers that are no device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host_api.h"
#include "ohaudio/native_audiorenderer.h"
#include "ohaudio/native_audiostreambuilder.h"

namespace {

// Frames per second. With one channel of two-byte samples, 300 ms of sound is 2400 frames or 4800
// bytes.
constexpr int32_t kRate = 8000;

// What the write callback has been asked for so far. Atomic because the test reads it while the
// renderer may be pulling samples on another thread.
struct Counter {
    std::atomic<int64_t> bytes{0};
    std::atomic<int> calls{0};
};

int32_t CountWrite(OH_AudioRenderer *, void *userData, void *buffer, int32_t length)
{
    auto *counter = static_cast<Counter *>(userData);
    // Writing the last byte checks that the buffer really is as long as announced: one too short
    // would be overrun here, where a memory checker can see it.
    static_cast<uint8_t *>(buffer)[length - 1] = 0;
    counter->bytes += length;
    counter->calls++;
    return 0;
}

class AudioRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the builder and renderer exist, so that whatever they read from the
        // environment is in place. It stays set for the process, which is why the test of SDL's
        // driver has to unset it.
        setenv("ZORB_AUDIO_DEVICE", "none", 1);
        ASSERT_EQ(OH_AudioStreamBuilder_Create(&builder_, AUDIOSTREAM_TYPE_RENDERER), AUDIOSTREAM_SUCCESS);
    }
    void TearDown() override
    {
        // A test that releases the renderer itself must null the pointer, or it would be released
        // a second time here. Releasing it in TearDown also ends the callbacks before counter_ is
        // destroyed with the fixture.
        if (renderer_ != nullptr) {
            EXPECT_EQ(OH_AudioRenderer_Release(renderer_), AUDIOSTREAM_SUCCESS);
        }
        OH_AudioStreamBuilder_Destroy(builder_);
    }

    // Makes a mono renderer that feeds from CountWrite. A failed ASSERT leaves only this helper,
    // not the test that called it, so renderer_ may still be null afterwards.
    void Generate(int32_t rate = kRate)
    {
        OH_AudioRenderer_Callbacks callbacks{};
        callbacks.OH_AudioRenderer_OnWriteData = CountWrite;
        ASSERT_EQ(OH_AudioStreamBuilder_SetSamplingRate(builder_, rate), AUDIOSTREAM_SUCCESS);
        ASSERT_EQ(OH_AudioStreamBuilder_SetChannelCount(builder_, 1), AUDIOSTREAM_SUCCESS);
        ASSERT_EQ(OH_AudioStreamBuilder_SetRendererCallback(builder_, callbacks, &counter_), AUDIOSTREAM_SUCCESS);
        ASSERT_EQ(OH_AudioStreamBuilder_GenerateRenderer(builder_, &renderer_), AUDIOSTREAM_SUCCESS);
    }

    OH_AudioStream_State State()
    {
        // Starts as invalid so that a query that fails without writing cannot pass for a real
        // state.
        OH_AudioStream_State state = AUDIOSTREAM_STATE_INVALID;
        EXPECT_EQ(OH_AudioRenderer_GetCurrentState(renderer_, &state), AUDIOSTREAM_SUCCESS);
        return state;
    }

    OH_AudioStreamBuilder *builder_ = nullptr;
    OH_AudioRenderer *renderer_ = nullptr;
    Counter counter_;
};

TEST_F(AudioRendererTest, BuilderRefusesWhatNoDeviceTakes)
{
    EXPECT_EQ(OH_AudioStreamBuilder_SetSamplingRate(builder_, 0), AUDIOSTREAM_ERROR_INVALID_PARAM);
    EXPECT_EQ(OH_AudioStreamBuilder_SetSamplingRate(builder_, 1000000), AUDIOSTREAM_ERROR_INVALID_PARAM);
    EXPECT_EQ(OH_AudioStreamBuilder_SetChannelCount(builder_, 0), AUDIOSTREAM_ERROR_INVALID_PARAM);
    EXPECT_EQ(OH_AudioStreamBuilder_SetSampleFormat(builder_, AUDIOSTREAM_SAMPLE_S24LE),
              AUDIOSTREAM_ERROR_INVALID_PARAM);
    EXPECT_EQ(OH_AudioStreamBuilder_SetLatencyMode(builder_, static_cast<OH_AudioStream_LatencyMode>(7)),
              AUDIOSTREAM_ERROR_INVALID_PARAM);
    // Only renderers are built here; asking for the recording side is refused at creation, so
    // there is nothing to destroy.
    OH_AudioStreamBuilder *capturer = nullptr;
    EXPECT_EQ(OH_AudioStreamBuilder_Create(&capturer, AUDIOSTREAM_TYPE_CAPTURER), AUDIOSTREAM_ERROR_INVALID_PARAM);
    // A renderer nobody can feed is not made.
    EXPECT_EQ(OH_AudioStreamBuilder_GenerateRenderer(builder_, &renderer_), AUDIOSTREAM_ERROR_INVALID_PARAM);
    EXPECT_EQ(renderer_, nullptr);
}

TEST_F(AudioRendererTest, ControlCallsFollowTheStates)
{
    Generate();
    struct Step {
        OH_AudioStream_Result (*call)(OH_AudioRenderer *);
        OH_AudioStream_Result result;
        OH_AudioStream_State after;
        int32_t running;  // renderers of the process that pull samples
    };
    // One continuous walk: each row starts in the state the row before left, so rows cannot be
    // moved or dropped alone. A refused call must leave both the state and the running count as
    // they were. Flush is accepted only while running, and both a paused and a stopped renderer
    // can be started again.
    const Step steps[] = {
        {OH_AudioRenderer_Pause, AUDIOSTREAM_ERROR_ILLEGAL_STATE, AUDIOSTREAM_STATE_PREPARED, 0},
        {OH_AudioRenderer_Flush, AUDIOSTREAM_ERROR_ILLEGAL_STATE, AUDIOSTREAM_STATE_PREPARED, 0},
        {OH_AudioRenderer_Stop, AUDIOSTREAM_ERROR_ILLEGAL_STATE, AUDIOSTREAM_STATE_PREPARED, 0},
        {OH_AudioRenderer_Start, AUDIOSTREAM_SUCCESS, AUDIOSTREAM_STATE_RUNNING, 1},
        {OH_AudioRenderer_Start, AUDIOSTREAM_ERROR_ILLEGAL_STATE, AUDIOSTREAM_STATE_RUNNING, 1},
        {OH_AudioRenderer_Flush, AUDIOSTREAM_SUCCESS, AUDIOSTREAM_STATE_RUNNING, 1},
        {OH_AudioRenderer_Pause, AUDIOSTREAM_SUCCESS, AUDIOSTREAM_STATE_PAUSED, 0},
        {OH_AudioRenderer_Pause, AUDIOSTREAM_ERROR_ILLEGAL_STATE, AUDIOSTREAM_STATE_PAUSED, 0},
        {OH_AudioRenderer_Start, AUDIOSTREAM_SUCCESS, AUDIOSTREAM_STATE_RUNNING, 1},
        {OH_AudioRenderer_Stop, AUDIOSTREAM_SUCCESS, AUDIOSTREAM_STATE_STOPPED, 0},
        {OH_AudioRenderer_Flush, AUDIOSTREAM_ERROR_ILLEGAL_STATE, AUDIOSTREAM_STATE_STOPPED, 0},
        {OH_AudioRenderer_Start, AUDIOSTREAM_SUCCESS, AUDIOSTREAM_STATE_RUNNING, 1},
    };
    EXPECT_EQ(zorb_audio_renderers_open(), 1);
    int index = 0;
    for (const Step &step : steps) {
        EXPECT_EQ(step.call(renderer_), step.result) << "step " << index;
        EXPECT_EQ(State(), step.after) << "step " << index;
        EXPECT_EQ(zorb_audio_renderers_running(), step.running) << "step " << index;
        index++;
    }
    // The last row left the renderer running, so this covers a release without a stop before it:
    // both counts must still return to zero.
    ASSERT_EQ(OH_AudioRenderer_Release(renderer_), AUDIOSTREAM_SUCCESS);
    renderer_ = nullptr;
    EXPECT_EQ(zorb_audio_renderers_running(), 0) << "released while running";
    EXPECT_EQ(zorb_audio_renderers_open(), 0);
}

// The device's clock never takes samples faster than they play, and a
// paused renderer calls nothing at all.
TEST_F(AudioRendererTest, WithoutADeviceSamplesAreTakenInRealTime)
{
    Generate();
    int64_t position = 0, ns = 0;
    // Before the first start there is no playback position to report.
    EXPECT_EQ(OH_AudioRenderer_GetTimestamp(renderer_, CLOCK_MONOTONIC, &position, &ns),
              AUDIOSTREAM_ERROR_ILLEGAL_STATE);
    // Read before Start and again after Pause, so the measured time encloses all of the playback.
    // Delays by the scheduler can then only loosen the upper limit on frames, never break it.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(OH_AudioRenderer_Start(renderer_), AUDIOSTREAM_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(OH_AudioRenderer_Pause(renderer_), AUDIOSTREAM_SUCCESS);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int64_t frames = 0;
    ASSERT_EQ(OH_AudioRenderer_GetFramesWritten(renderer_, &frames), AUDIOSTREAM_SUCCESS);
    // Mono 16-bit sound has two bytes to a frame. The renderer is paused by now, so neither count
    // moves between the two reads.
    EXPECT_EQ(frames * 2, counter_.bytes.load());
    // Only some progress is demanded, as a busy machine may pull late. The upper limit is firm:
    // for 0.3 s it is 0.3 * 8000 + 80 = 2480 frames.
    EXPECT_GT(frames, 0);
    // One period may be taken ahead of its time.
    EXPECT_LE(frames, elapsed * kRate + kRate / 100);

    ASSERT_EQ(OH_AudioRenderer_GetTimestamp(renderer_, CLOCK_MONOTONIC, &position, &ns), AUDIOSTREAM_SUCCESS);
    EXPECT_LE(position, frames);
    timespec now{};
    // Read after the timestamp was taken, so on this clock it cannot be earlier than a truthful
    // ns.
    clock_gettime(CLOCK_MONOTONIC, &now);
    EXPECT_LE(ns, static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
    EXPECT_EQ(OH_AudioRenderer_GetTimestamp(renderer_, CLOCK_REALTIME, &position, &ns),
              AUDIOSTREAM_ERROR_INVALID_PARAM);

    const int calls = counter_.calls.load();
    // Five periods of 10 ms: a renderer still pulling would have raised the count by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(counter_.calls.load(), calls);
}

// SDL's dummy driver asks for buffers on a timer rounded down to whole
// milliseconds (11 ms for 11.6 ms of sound at 44.1 kHz): the renderer hands
// them over on the real clock instead, so that playback keeps real time. A
// loaded machine can only make the pulls later.
TEST_F(AudioRendererTest, SdlsDummyDriverIsPacedByTheRealClock)
{
    // Undoes the fixture's setting so that the renderer goes through SDL, whose own variable then
    // picks the dummy driver. Both must be in place before SDL's audio starts.
    unsetenv("ZORB_AUDIO_DEVICE");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    constexpr int32_t rate = 44100;
    Generate(rate);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(OH_AudioRenderer_Start(renderer_), AUDIOSTREAM_SUCCESS);
    // Waits for 132300 bytes, which is 66150 frames or 1.5 s of sound. That is long enough for the
    // rounding to show: pulled at 512 frames per 11 ms they would take about 1.42 s, where the
    // limit below is only some 63700 frames.
    while (counter_.bytes.load() < rate * 2 * 3 / 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Taken before Pause, so the time spent pausing does not widen the limit. A buffer pulled in
    // that gap is covered by the 1024 frames allowed on top, about 23 ms.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(OH_AudioRenderer_Pause(renderer_), AUDIOSTREAM_SUCCESS);
    int64_t frames = 0;
    ASSERT_EQ(OH_AudioRenderer_GetFramesWritten(renderer_, &frames), AUDIOSTREAM_SUCCESS);
    // The buffer being handed over when time was taken may be ahead of it.
    EXPECT_LE(frames, elapsed * rate + 1024) << frames << " frames in " << elapsed << " s";
}

}  // namespace
