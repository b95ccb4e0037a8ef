// The native window as a producer and the host see it.
#include "native_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host_api.h"
#include "native_window/external_window.h"

namespace {

// Drives a window from both ends: as a producer through the OH_NativeWindow C calls, and as the
// host through NativeWindow's own methods. A buffer is requested, written through its handle, then
// flushed to become the last frame or aborted to leave no trace. The host side reads frames by
// visiting the last one or by taking captured ones, and can resize or retire the window while a
// producer still holds buffers. Tests with this fixture start from a fresh 100x50 window; the YUV
// and format tests further down create and unreference their own.
class NativeWindowTest : public ::testing::Test {
protected:
    void SetUp() override { window_ = NativeWindow::Create(100, 50); }
    // Drops the reference that Create handed out. A test that adds a reference must drop it
    // itself, or the window outlives the test.
    void TearDown() override { window_->Unreference(); }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return void and cannot stand in
    // a function with a result. When the request fails the result is still null, and the failure
    // is already recorded.
    OHNativeWindowBuffer *Request()
    {
        OHNativeWindowBuffer *buffer = nullptr;
        // Starts at 0 so that the -1 checked below can only have been written by the call.
        int fence = 0;
        EXPECT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence), 0);
        EXPECT_EQ(fence, -1);
        return buffer;
    }

    // Hands the result back unchecked, since some tests expect the flush to be refused with -1.
    // The fence is -1 and the region has no rectangles.
    int32_t Flush(OHNativeWindowBuffer *buffer)
    {
        return OH_NativeWindow_NativeWindowFlushBuffer(window_, buffer, -1, Region{nullptr, 0});
    }

    // Requests, fills with `value` and flushes one buffer; safe from any
    // thread, as producers call it.
    bool DrawUniform(uint8_t value)
    {
        OHNativeWindowBuffer *buffer = nullptr;
        int fence = 0;
        if (OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence) != 0) {
            ADD_FAILURE() << "no buffer";
            // Ends the caller's drawing loop: the tearing test goes on only while this method
            // returns true.
            return false;
        }
        BufferHandle *handle = OH_NativeWindow_GetBufferHandleFromNative(buffer);
        // The size counts the padding at the end of the rows too, so a 100x50 RGBA buffer gets 448
        // * 50 = 22400 equal bytes. Tests that compare whole frames rely on the padding being
        // filled.
        std::memset(handle->virAddr, value, static_cast<size_t>(handle->size));
        EXPECT_EQ(Flush(buffer), 0);
        return true;
    }

    // A failed ASSERT in here returns from this helper alone; the calling test carries on with the
    // failure recorded.
    void ExpectGeometry(int32_t width, int32_t height)
    {
        int32_t gotWidth = 0;
        int32_t gotHeight = 0;
        // The getter writes the height first, so the pointers go in the opposite order to the
        // arguments of SET_BUFFER_GEOMETRY.
        ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, GET_BUFFER_GEOMETRY, &gotHeight, &gotWidth), 0);
        EXPECT_EQ(gotWidth, width);
        EXPECT_EQ(gotHeight, height);
    }

    NativeWindow *window_ = nullptr;
};

TEST_F(NativeWindowTest, StartsWithTheSurfaceSizeInRgba)
{
    ExpectGeometry(100, 50);
    int32_t format = 0;
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, GET_FORMAT, &format), 0);
    EXPECT_EQ(format, NATIVEBUFFER_PIXEL_FMT_RGBA_8888);
    // Setting the format already in force succeeds and is not treated as an error.
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_FORMAT, NATIVEBUFFER_PIXEL_FMT_RGBA_8888), 0);
}

TEST_F(NativeWindowTest, SetGeometryTakesWidthFirstAndGetGeometryGivesHeightFirst)
{
    // The two sides differ on purpose: with a square size, swapped arguments would go unnoticed.
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, 30, 20), 0);
    ExpectGeometry(30, 20);
}

TEST_F(NativeWindowTest, RefusesUnusableOptionsAndKeepsItsGeometry)
{
    // Zero, negative and oversized sides are refused in turn, then an unsupported format, an
    // unknown operation and a null window.
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, 0, 10), -1);
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, 10, -1), -1);
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, 20000, 10), -1);
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_FORMAT, 1), -1);
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, 99), -1);
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(nullptr, GET_FORMAT, nullptr), -1);
    // None of the refused calls may leave a part behind, such as the valid 10 that came with a bad
    // other side.
    ExpectGeometry(100, 50);
}

TEST_F(NativeWindowTest, LendsABufferOfTheCurrentGeometryWithPaddedRows)
{
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, 10, 3), 0);
    OHNativeWindowBuffer *buffer = Request();
    BufferHandle *handle = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->width, 10);
    EXPECT_EQ(handle->height, 3);
    // The stride is in bytes: 10 pixels of 4 bytes make 40, padded up to 64. The size is then 64 *
    // 3 = 192, with the padding of the last row included.
    EXPECT_EQ(handle->stride, 64);
    EXPECT_EQ(handle->size, 64 * 3);
    EXPECT_EQ(handle->format, NATIVEBUFFER_PIXEL_FMT_RGBA_8888);
    EXPECT_NE(handle->virAddr, nullptr);
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer), 0);
}

TEST_F(NativeWindowTest, KeepsTheLastFlushedFrameAndCountsFlushes)
{
    ASSERT_TRUE(DrawUniform(0x11));
    ASSERT_TRUE(DrawUniform(0x22));
    // Flushes are counted even when the frame before was never looked at; the second simply
    // replaces the first.
    EXPECT_EQ(window_->FlushCount(), 2u);
    bool visited = window_->VisitLastFrame([](const NativeWindow::Frame &frame) {
        EXPECT_EQ(frame.width, 100);
        EXPECT_EQ(frame.height, 50);
        // 100 pixels take 400 bytes, and the next multiple of 64 is 448.
        EXPECT_EQ(frame.stride, 448);
        EXPECT_EQ(std::vector<uint8_t>(frame.data(), frame.data() + frame.size()), std::vector<uint8_t>(448 * 50, 0x22));
    });
    // Without this check a visit that never ran its callback would skip the expectations inside it
    // and still pass.
    EXPECT_TRUE(visited);
}

TEST_F(NativeWindowTest, CapturesEveryNthFlushWithoutLosingOneToAFastProducer)
{
    // Captures every third flush and holds at most two frames at a time. It has to come before the
    // thread starts, or early flushes would not be counted towards the captures.
    window_->Capture(3, 2);
    std::thread producer([this] {
        // Counts from 1 so that the fill value equals the flush number, which lets the frame's
        // first byte prove that number and picture belong together.
        for (int i = 1; i <= 30; ++i) {
            DrawUniform(static_cast<uint8_t>(i));
        }
    });
    std::vector<std::pair<uint64_t, uint8_t>> taken;
    // Thirty flushes at every third make ten captures. The producer is joined only after this
    // loop, because it may be waiting for room: with 3 and 6 held, the flush of 9 cannot finish
    // until a frame is taken.
    while (taken.size() < 10) {
        window_->TakeCaptured([&taken](uint64_t number, const NativeWindow::Frame &frame) {
            taken.emplace_back(number, frame.data()[0]);
        });
        std::this_thread::yield();
    }
    producer.join();
    std::vector<std::pair<uint64_t, uint8_t>> expected;
    // Builds 3, 6, ... 30. Comparing the whole vectors checks the order as well, and that nothing
    // was captured twice.
    for (uint64_t n = 3; n <= 30; n += 3) {
        expected.emplace_back(n, static_cast<uint8_t>(n));
    }
    EXPECT_EQ(taken, expected);
}

TEST_F(NativeWindowTest, AProducerWaitingForRoomGoesOnWhenTheCaptureStopsOrTheSurfaceGoes)
{
    // The retiring round has to be the second one, since a retired window lends no more buffers
    // and the other round needs to draw.
    for (bool retire : {false, true}) {
        window_->Capture(1, 1);
        // Fills the only place the capture has, so the next flush has to wait.
        ASSERT_TRUE(DrawUniform(1));
        // Read before the thread starts. The window keeps its count from one round to the next, so
        // the check is relative: 1 then 2 in the first round, 3 then 4 in the second.
        const uint64_t flushed = window_->FlushCount();
        std::thread producer([this] { DrawUniform(2); });
        // The second flush is counted under the window's lock, which the
        // producer gives up only to wait for room.
        for (int i = 0; i < 10000 && window_->FlushCount() == flushed; ++i) {
            // The wait is bounded at 10000 sleeps of at least a millisecond, so a flush that is
            // never counted leads to a failed expectation instead of an endless loop here.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(window_->FlushCount(), flushed + 1) << "the producer is waiting for room";
        if (retire) {
            window_->Retire();
        } else {
            window_->Capture(0, 0);
        }
        // Returns only if the producer was let go; this is the real check that stopping or
        // retiring wakes it.
        producer.join();
        // Retiring leaves the frame already captured for the host to take, while stopping the
        // capture discards it. The second frame, which was waiting for room, is not captured in
        // either case.
        EXPECT_EQ(window_->TakeCaptured([](uint64_t, const NativeWindow::Frame &) {}), retire ? 1u : 0u);
    }
}

TEST_F(NativeWindowTest, AbortingShowsNothing)
{
    OHNativeWindowBuffer *buffer = Request();
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer), 0);
    EXPECT_EQ(window_->FlushCount(), 0u);
    // The visit reports false because there is no frame yet; an aborted buffer does not become
    // one.
    EXPECT_FALSE(window_->VisitLastFrame([](const NativeWindow::Frame &) {}));
}

TEST_F(NativeWindowTest, RefusesABufferItDidNotLendOrAlreadyTookBack)
{
    NativeWindow *other = NativeWindow::Create(8, 8);
    OHNativeWindowBuffer *foreign = nullptr;
    int fence = 0;
    ASSERT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(other, &foreign, &fence), 0);
    EXPECT_EQ(Flush(foreign), -1);
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, foreign), -1);
    // The other window still accepts its buffer, so the two refusals above did not end the loan.
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(other, foreign), 0);
    other->Unreference();

    OHNativeWindowBuffer *buffer = Request();
    ASSERT_EQ(Flush(buffer), 0);
    // The first flush ended the loan, so neither a second flush nor an abort is accepted, and the
    // count stays at 1.
    EXPECT_EQ(Flush(buffer), -1);
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer), -1);
    EXPECT_EQ(window_->FlushCount(), 1u);
}

TEST_F(NativeWindowTest, ProducerThreadsAndAReaderNeverSeeATornFrame)
{
    constexpr int kProducers = 2;
    constexpr int kFramesEach = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // The value is cut to eight bits, so producer 1 runs from 200 to 255 and goes on at 0 from
        // its frame 56 (200 + 56 = 256). Repeats do no harm: a frame only has to be uniform in
        // itself.
        producers.emplace_back([this, p, &finished] {
            for (int i = 0; i < kFramesEach && DrawUniform(static_cast<uint8_t>(p * kFramesEach + i)); ++i) {
            }
            // Reached also when drawing stops early, so a failed request cannot leave the reader
            // below looping for ever.
            ++finished;
        });
    }
    int torn = 0;
    // The reader keeps visiting while the producers flush, which is what gives a half-written or
    // recycled frame a chance to show up.
    while (finished < kProducers) {
        window_->VisitLastFrame([&torn](const NativeWindow::Frame &frame) {
            uint8_t first = frame.data()[0];
            // Adds 1 for a frame in which any byte differs from the first. The padding takes part,
            // as DrawUniform fills it too.
            torn += std::any_of(frame.data(), frame.data() + frame.size(), [first](uint8_t b) { return b != first; });
        });
    }
    for (std::thread &producer : producers) {
        producer.join();
    }
    EXPECT_EQ(torn, 0);
    // 2 * 200 = 400: flushes from two threads at once must not lose a count. It is read after the
    // joins, when no more can arrive.
    EXPECT_EQ(window_->FlushCount(), static_cast<uint64_t>(kProducers * kFramesEach));
}

TEST_F(NativeWindowTest, ResizingTheSurfaceResetsTheGeometry)
{
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window_, SET_BUFFER_GEOMETRY, 30, 20), 0);
    // The producer's own 30x20 does not survive the resize; the geometry follows the surface
    // again.
    ASSERT_TRUE(window_->Resize(64, 32));
    ExpectGeometry(64, 32);
    int32_t width = 0;
    int32_t height = 0;
    window_->SurfaceSize(&width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
}

// Buffers made ready ahead of the first request must look like new ones:
// cleared, and of the size in force when they are lent.
TEST_F(NativeWindowTest, LendsClearedBuffersOfTheCurrentSizeBeforeAnyFrameAndAfterAResize)
{
    // Takes the stride in bytes and checks the whole buffer, padding included. It aborts the
    // buffer afterwards, so the check itself shows no frame.
    auto expectCleared = [this](int32_t stride, int32_t height) {
        OHNativeWindowBuffer *buffer = Request();
        BufferHandle *handle = OH_NativeWindow_GetBufferHandleFromNative(buffer);
        ASSERT_EQ(handle->size, stride * height);
        const auto *bytes = static_cast<const uint8_t *>(handle->virAddr);
        EXPECT_TRUE(std::all_of(bytes, bytes + handle->size, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer), 0);
    };
    expectCleared(448, 50);
    // Two frames of non-zero bytes leave used memory behind, which would show in the next check if
    // it were lent again without clearing.
    ASSERT_TRUE(DrawUniform(0x11));
    ASSERT_TRUE(DrawUniform(0x22));
    ASSERT_TRUE(window_->Resize(64, 32));
    // 64 pixels of 4 bytes are 256, already a multiple of 64, so these rows have no padding.
    expectCleared(256, 32);
}

TEST_F(NativeWindowTest, NothingCanBeShownOnceTheSurfaceIsGone)
{
    // Lent while the surface was still there: retiring must refuse its flush as well, not just new
    // requests.
    OHNativeWindowBuffer *early = Request();
    window_->Retire();
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = 0;
    EXPECT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window_, &buffer, &fence), -1);
    EXPECT_EQ(Flush(early), -1);
    EXPECT_EQ(window_->FlushCount(), 0u);
}

TEST_F(NativeWindowTest, LivesUntilItsLastReferenceIsDropped)
{
    ASSERT_EQ(OH_NativeWindow_NativeObjectReference(window_), 0);
    ASSERT_EQ(OH_NativeWindow_NativeObjectUnreference(window_), 0);
    int32_t width = 0;
    int32_t height = 0;
    // The added reference is gone again, but the one from Create remains, so the window must still
    // answer.
    window_->SurfaceSize(&width, &height);
    EXPECT_EQ(width, 100);
}

TEST_F(NativeWindowTest, ReferencesOnlyWindowsAndTheBuffersTheyLent)
{
    OHNativeWindowBuffer *buffer = Request();
    EXPECT_EQ(OH_NativeWindow_NativeObjectReference(buffer), 0);
    EXPECT_EQ(OH_NativeWindow_NativeObjectUnreference(buffer), 0);
    EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, buffer), 0);
    // Given back unreferenced: gone.
    EXPECT_EQ(OH_NativeWindow_NativeObjectReference(buffer), -1);
    EXPECT_EQ(OH_NativeWindow_NativeObjectUnreference(buffer), -1);
    EXPECT_EQ(OH_NativeWindow_NativeObjectReference(nullptr), -1);
    // The address of a plain int is neither a window nor a lent buffer, and must be answered with
    // -1.
    int other = 0;
    EXPECT_EQ(OH_NativeWindow_NativeObjectReference(&other), -1);
}

// A producer still reading a flushed buffer (a decoder's reference picture)
// keeps its memory from being lent out again, however many frames follow;
// once the reference is dropped and the frame is no longer shown, the
// memory comes back instead of new memory being taken.
TEST_F(NativeWindowTest, LendsAReferencedBufferAgainOnlyOnceReleasedAndReplaced)
{
    OHNativeWindowBuffer *kept = Request();
    BufferHandle *keptHandle = OH_NativeWindow_GetBufferHandleFromNative(kept);
    // Only the address is kept, to recognise the memory later; the buffer object itself may be a
    // different one by then.
    auto *keptMemory = static_cast<uint8_t *>(keptHandle->virAddr);
    const size_t size = static_cast<size_t>(keptHandle->size);
    std::memset(keptMemory, 0x5a, size);
    // Taken before the flush, while the buffer is still on loan. After the flush this reference is
    // what keeps the memory from being reused.
    ASSERT_EQ(OH_NativeWindow_NativeObjectReference(kept), 0);
    ASSERT_EQ(Flush(kept), 0);
    std::vector<uint8_t *> lent;
    for (int i = 0; i < 6; ++i) {
        OHNativeWindowBuffer *buffer = Request();
        lent.push_back(static_cast<uint8_t *>(OH_NativeWindow_GetBufferHandleFromNative(buffer)->virAddr));
        // Writes 0 to 5, none of which is 0x5a, so a write into the kept memory would be seen even
        // if the addresses were misjudged.
        std::memset(lent.back(), i, size);
        ASSERT_EQ(Flush(buffer), 0);
    }
    EXPECT_EQ(std::count(lent.begin(), lent.end(), keptMemory), 0);
    EXPECT_TRUE(std::all_of(keptMemory, keptMemory + size, [](uint8_t b) { return b == 0x5a; }));

    // The six later frames have long replaced this one as the frame shown, so nothing holds the
    // memory after this call.
    ASSERT_EQ(OH_NativeWindow_NativeObjectUnreference(kept), 0);
    std::vector<uint8_t *> after;
    for (int i = 0; i < 3; ++i) {
        OHNativeWindowBuffer *buffer = Request();
        after.push_back(static_cast<uint8_t *>(OH_NativeWindow_GetBufferHandleFromNative(buffer)->virAddr));
        ASSERT_EQ(Flush(buffer), 0);
    }
    // Which of the three requests gets the memory is left open; it only has to come round within
    // them.
    EXPECT_GE(std::count(after.begin(), after.end(), keptMemory), 1);
    for (uint8_t *memory : after) {
        // Each address must be the kept one or one of the six seen before, which shows that
        // buffers are recycled and not newly allocated.
        EXPECT_TRUE(memory == keptMemory || std::count(lent.begin(), lent.end(), memory) != 0);
    }
}

// While shown, a flushed buffer is not lent out, referenced or not.
TEST_F(NativeWindowTest, NeverLendsTheMemoryOfTheFrameShown)
{
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(DrawUniform(static_cast<uint8_t>(i + 1)));
        const uint8_t *shown = nullptr;
        window_->VisitLastFrame([&shown](const NativeWindow::Frame &frame) { shown = frame.data(); });
        OHNativeWindowBuffer *next = Request();
        // Compares addresses only; the pointer taken from the visit is not read after the callback
        // has returned.
        EXPECT_NE(OH_NativeWindow_GetBufferHandleFromNative(next)->virAddr, shown);
        EXPECT_EQ(OH_NativeWindow_NativeWindowAbortBuffer(window_, next), 0);
    }
}

// A YUV window lends buffers laid out as the header says, keeps what was
// flushed as it was, and shows it to the host as RGBA.
struct YuvCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char *name;
    int32_t format;
    size_t cbAt;  // offset of the first Cb sample in a 100x50 buffer of stride 128
    // Where Cb and Cr are interleaved the two offsets are one byte apart; in the planar format
    // they are a whole plane apart.
    size_t crAt;
};

// Runs its tests once per YUV layout. It holds no window, so each test creates one and drops it at
// the end.
class NativeWindowYuv : public ::testing::TestWithParam<YuvCase> {};

TEST_P(NativeWindowYuv, LendsPlanesAndShowsThemAsRgba)
{
    const YuvCase &c = GetParam();
    NativeWindow *window = NativeWindow::Create(100, 50);
    // Has to come before the request, because the buffer is laid out for the format in force when
    // it is lent.
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_FORMAT, c.format), 0);
    int32_t format = 0;
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, GET_FORMAT, &format), 0);
    EXPECT_EQ(format, c.format);
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = 0;
    ASSERT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window, &buffer, &fence), 0);
    BufferHandle *h = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    EXPECT_EQ(h->format, c.format);
    EXPECT_EQ(h->stride, 128);
    // A luma plane of 128 * 50 = 6400 bytes and chroma of half the rows, 128 * 25 = 3200. The
    // total is the same for all three layouts.
    EXPECT_EQ(h->size, 128 * 50 + 128 * 25);
    // Pure red in BT.601 limited range: Y 81, Cb 90, Cr 240, all over.
    auto *base = static_cast<uint8_t *>(h->virAddr);
    std::memset(base, 81, 128 * 50);
    for (int row = 0; row < 25; row++) {
        for (int col = 0; col < 50; col++) {
            const bool planar = c.format == NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P;
            const size_t step = planar ? 64 : 128;
            const size_t pair = planar ? 1 : 2;
            // Planar chroma has rows of 64 bytes with samples side by side; interleaved chroma has
            // rows of 128 with a sample every second byte. Row 1, column 2 of Cb is at 6400 + 64 +
            // 2 = 6466 for i420 and at 6400 + 128 + 4 = 6532 for nv12.
            base[c.cbAt + row * step + col * pair] = 90;
            base[c.crAt + row * step + col * pair] = 240;
        }
    }
    ASSERT_EQ(OH_NativeWindow_NativeWindowFlushBuffer(window, buffer, -1, Region{nullptr, 0}), 0);

    bool rawSeen = false;
    // This call gives the frame as it was flushed, still in YUV; zorb_window_last_frame below
    // gives the same frame converted.
    ASSERT_TRUE(zorb_window_last_buffer(
        window,
        [](void *seen, const ZorbFrame *f) {
            *static_cast<bool *>(seen) = true;
            EXPECT_EQ(f->stride, 128);
            EXPECT_EQ(f->data[0], 81);
        },
        &rawSeen));
    EXPECT_TRUE(rawSeen);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(zorb_window_last_frame(
        window,
        [](void *out, const ZorbFrame *f) {
            EXPECT_EQ(f->format, NATIVEBUFFER_PIXEL_FMT_RGBA_8888);
            // The converted rows are packed, 400 bytes for 100 pixels, unlike the 448 of an RGBA
            // buffer the window lends.
            EXPECT_EQ(f->stride, f->width * 4);
            static_cast<std::vector<uint8_t> *>(out)->assign(f->data, f->data + f->size);
        },
        &rgba));
    ASSERT_EQ(rgba.size(), 100u * 50u * 4u);
    // Looks at the first pixel, the first of row 25 (byte 10000 of 20000) and the last one. The
    // colours may be off by 2 for rounding in the conversion, the alpha may not.
    for (size_t at : {size_t{0}, rgba.size() / 2, rgba.size() - 4}) {
        EXPECT_NEAR(rgba[at], 255, 2) << at;
        EXPECT_NEAR(rgba[at + 1], 0, 2) << at;
        EXPECT_NEAR(rgba[at + 2], 0, 2) << at;
        EXPECT_EQ(rgba[at + 3], 255) << at;
    }
    window->Unreference();
}

// A decoder's picture padded below and to the right: the crop is what is
// shown, converted and read back, in the layout of a buffer of its size.
TEST_P(NativeWindowYuv, ShowsOnlyTheCropOfABufferPaddedBelowAndRight)
{
    const YuvCase &c = GetParam();
    const bool planar = c.format == NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P;
    NativeWindow *window = NativeWindow::Create(100, 50);
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_FORMAT, c.format), 0);
    OHNativeWindowBuffer *buffer = nullptr;
    int fence = 0;
    ASSERT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window, &buffer, &fence), 0);
    BufferHandle *h = OH_NativeWindow_GetBufferHandleFromNative(buffer);
    auto *base = static_cast<uint8_t *>(h->virAddr);
    // White, neutral chroma all over; red (Y 81, Cb 90, Cr 240) in the top-left 60x30 only.
    std::memset(base, 235, 128 * 50);
    // Both chroma components get the same neutral value, so one fill serves every layout.
    std::memset(base + 128 * 50, 128, 128 * 25);
    for (int row = 0; row < 30; row++) {
        std::memset(base + row * 128, 81, 60);
    }
    const size_t step = planar ? 64 : 128;
    const size_t pair = planar ? 1 : 2;
    // Chroma has half the resolution both ways, so the 60x30 area is covered by 30x15 samples.
    for (int row = 0; row < 15; row++) {
        for (int col = 0; col < 30; col++) {
            base[c.cbAt + row * step + col * pair] = 90;
            base[c.crAt + row * step + col * pair] = 240;
        }
    }
    // The crop in force at the flush goes with the frame. Resetting it to 0, 0 right after must
    // not widen the frame already flushed, which the checks below still expect at 60x30.
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_SOURCE_CROP, 60, 30), 0);
    ASSERT_EQ(OH_NativeWindow_NativeWindowFlushBuffer(window, buffer, -1, Region{nullptr, 0}), 0);
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_SOURCE_CROP, 0, 0), 0);

    // Holds a copy of the frame, so that the checks can run after the callback has returned.
    struct Raw {
        int32_t width = 0, height = 0, stride = 0;
        std::vector<uint8_t> data;
    } raw;
    ASSERT_TRUE(zorb_window_last_buffer(
        window,
        [](void *out, const ZorbFrame *f) {
            *static_cast<Raw *>(out) = Raw{f->width, f->height, f->stride, std::vector<uint8_t>(f->data, f->data + f->size)};
        },
        &raw));
    ASSERT_EQ(raw.width, 60);
    ASSERT_EQ(raw.height, 30);
    ASSERT_EQ(raw.stride, 64);
    // 60 luma bytes are padded to 64, giving 64 * 30 + 64 * 15 = 2880. In the planar layout the
    // second part is two planes of 32 * 15.
    ASSERT_EQ(raw.data.size(), 64u * 30 + 64 * 15);
    int wrong = 0;
    for (int row = 0; row < 30; row++) {
        // Stops at 60 of the 64 bytes, since the contents of the padding are not part of the
        // picture.
        wrong += std::count_if(&raw.data[row * 64], &raw.data[row * 64 + 60], [](uint8_t y) { return y != 81; });
    }
    size_t cb = 64 * 30;
    // With Cb at 1920, Cr starts at 1920 + 480 = 2400 when planar and at 1921 when interleaved;
    // the format with Cr first swaps the two.
    size_t cr = planar ? cb + 32 * 15 : cb + 1;
    if (c.format == NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP) {
        std::swap(cb, cr);
    }
    const size_t rawStep = planar ? 32 : 64;
    for (int row = 0; row < 15; row++) {
        for (int col = 0; col < 30; col++) {
            wrong += raw.data[cb + row * rawStep + col * pair] != 90;
            wrong += raw.data[cr + row * rawStep + col * pair] != 240;
        }
    }
    EXPECT_EQ(wrong, 0);

    std::vector<uint8_t> rgba;
    ASSERT_TRUE(zorb_window_last_frame(
        window,
        [](void *out, const ZorbFrame *f) {
            EXPECT_EQ(f->width, 60);
            EXPECT_EQ(f->height, 30);
            static_cast<std::vector<uint8_t> *>(out)->assign(f->data, f->data + f->size);
        },
        &rgba));
    ASSERT_EQ(rgba.size(), 60u * 30u * 4u);
    int notRed = 0;
    for (size_t at = 0; at < rgba.size(); at += 4) {
        // A pixel counts when red is more than 2 below 255, or green or blue is above 2. White
        // from outside the crop would be caught by its green and blue.
        notRed += std::abs(rgba[at] - 255) > 2 || rgba[at + 1] > 2 || rgba[at + 2] > 2;
    }
    EXPECT_EQ(notRed, 0);
    window->Unreference();
}

// The chroma starts right after the luma at 128 * 50 = 6400. For i420 the Cr plane follows 25 Cb
// rows of 64 bytes, at 8000.
INSTANTIATE_TEST_SUITE_P(Formats, NativeWindowYuv,
                         ::testing::Values(YuvCase{"nv12", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP, 6400, 6401},
                                           YuvCase{"nv21", NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP, 6401, 6400},
                                           YuvCase{"i420", NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P, 6400, 6400 + 64 * 25}),
                         [](const ::testing::TestParamInfo<YuvCase> &info) { return std::string(info.param.name); });

// A producer sizes YUV buffers to the decoded picture; one drawing RGBA after
// the switch must get the surface's size, not that picture's.
TEST(NativeWindowFormats, ChangingTheFormatStartsAgainAtTheSurfaceSize)
{
    for (int32_t yuv : {NATIVEBUFFER_PIXEL_FMT_YCBCR_420_SP, NATIVEBUFFER_PIXEL_FMT_YCRCB_420_SP,
                        NATIVEBUFFER_PIXEL_FMT_YCBCR_420_P}) {
        NativeWindow *window = NativeWindow::Create(640, 480);
        ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_FORMAT, yuv), 0);
        ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_BUFFER_GEOMETRY, 384, 260), 0);
        // Must not count as a change of format: the 384x260 set just before has to stay.
        ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_FORMAT, yuv), 0);
        int32_t height = 0;
        int32_t width = 0;
        ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, GET_BUFFER_GEOMETRY, &height, &width), 0);
        EXPECT_EQ(width, 384) << "setting the same format again keeps the geometry, format " << yuv;

        ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_FORMAT, NATIVEBUFFER_PIXEL_FMT_RGBA_8888), 0);
        OHNativeWindowBuffer *buffer = nullptr;
        int fence = 0;
        ASSERT_EQ(OH_NativeWindow_NativeWindowRequestBuffer(window, &buffer, &fence), 0);
        const BufferHandle *handle = OH_NativeWindow_GetBufferHandleFromNative(buffer);
        EXPECT_EQ(handle->width, 640) << "format " << yuv;
        EXPECT_EQ(handle->height, 480) << "format " << yuv;
        // 640 * 4 = 2560 is a multiple of 64, so there is no padding to add.
        EXPECT_EQ(handle->stride, 640 * 4) << "format " << yuv;
        OH_NativeWindow_NativeWindowAbortBuffer(window, buffer);
        window->Unreference();
    }
}

TEST(NativeWindowFormats, RefusesAFormatItCannotLendAndKeepsItsOwn)
{
    NativeWindow *window = NativeWindow::Create(16, 16);
    EXPECT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, SET_FORMAT, 999), -1);
    int32_t format = 0;
    ASSERT_EQ(OH_NativeWindow_NativeWindowHandleOpt(window, GET_FORMAT, &format), 0);
    // The refused value must not replace the format the window was created with.
    EXPECT_EQ(format, NATIVEBUFFER_PIXEL_FMT_RGBA_8888);
    window->Unreference();
}

}  // namespace
