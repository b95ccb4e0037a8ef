// The engine's queues and clock on their own.
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine_harness.h"

#include "base/clock.h"
#include "decode/frame_queue.h"
#include "core/message_queue.h"
#include "demux/packet_queue.h"

namespace zorb_test {
namespace {

int g_released = 0;
void release_counted(void *obj) {
    g_released++;
    free(obj);
}

// True while the thread `tid` of this process sleeps (in the kernel, on a
// futex for a condition variable).
bool thread_sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the name, which is in parentheses and may hold blanks.
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// The time the clock tests run on, moved by hand.
double g_now = 0.0;
double test_time() { return g_now; }

TEST(MessageQueue, KeepsOrderAndHandsPayloadsOver) {
    zorb::MessageQueue q;
    ZorbMessage m;
    EXPECT_EQ(q.get(&m, false), 0);
    q.post(1, 10, 20);
    q.post(2, 0, 0, malloc(4), release_counted);
    q.post(3);
    ASSERT_EQ(q.get(&m, true), 1);
    EXPECT_EQ(m.what, 1);
    EXPECT_EQ(m.arg1, 10);
    EXPECT_EQ(m.arg2, 20);
    EXPECT_EQ(m.obj, nullptr);
    ASSERT_EQ(q.get(&m, false), 1);
    EXPECT_EQ(m.what, 2);
    ASSERT_NE(m.obj, nullptr);
    EXPECT_EQ(m.free_l, &release_counted);
    g_released = 0;
    m.free_l(m.obj);
    EXPECT_EQ(g_released, 1);
    ASSERT_EQ(q.get(&m, false), 1);
    EXPECT_EQ(m.what, 3);
}

TEST(MessageQueue, AbortWakesTheTakerAndReleasesWhatIsLeft) {
    zorb::MessageQueue q;
    g_released = 0;
    q.post(1, 0, 0, malloc(4), release_counted);
    ZorbMessage m;
    int result = 0;
    std::thread taker([&] {
        while ((result = q.get(&m, true)) == 1)
            if (m.obj)
                m.free_l(m.obj);
    });
    q.abort();
    taker.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(g_released, 1);
    q.post(2, 0, 0, malloc(4), release_counted);
    EXPECT_EQ(g_released, 2) << "a payload posted after the abort is released at once";
    EXPECT_EQ(q.get(&m, false), -1);
}

TEST(PacketQueue, FlushStartsANewSerialAndCountsFollow) {
    zorb::PacketQueue q(0);
    AVPacket *pkt = av_packet_alloc();
    ASSERT_EQ(av_new_packet(pkt, 100), 0);
    pkt->duration = 40;
    ASSERT_EQ(q.put(pkt), 0);
    EXPECT_EQ(q.packets(), 1);
    EXPECT_GE(q.bytes(), 100);
    EXPECT_EQ(q.duration(), 40);
    q.flush(5);
    EXPECT_EQ(q.packets(), 0);
    EXPECT_EQ(q.bytes(), 0);
    EXPECT_EQ(q.duration(), 0);
    ASSERT_EQ(q.put_end_of_input(3), 0);
    int serial = -1;
    ASSERT_EQ(q.get(pkt, &serial), 1);
    EXPECT_EQ(serial, 5);
    EXPECT_EQ(pkt->data, nullptr);
    EXPECT_EQ(pkt->stream_index, 3);
    q.abort();
    EXPECT_EQ(q.get(pkt, &serial), -1);
    EXPECT_LT(q.put(pkt), 0);
    av_packet_free(&pkt);
}

TEST(FrameQueue, BlocksWhenFullUntilTheConsumerPops) {
    zorb::FrameQueue q(2);
    AVFrame *f = av_frame_alloc();
    for (int i = 0; i < 2; i++)
        ASSERT_EQ(q.push(f, 1, i, 0.04), 0);
    EXPECT_TRUE(q.full_of(1));
    EXPECT_FALSE(q.full_of(2));
    std::atomic<pid_t> producer_tid{0};
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        AVFrame *g = av_frame_alloc();
        producer_tid.store(gettid());
        EXPECT_EQ(q.push(g, 2, 9, 0.04), 0);
        pushed.store(true);
        av_frame_free(&g);
    });
    // Asleep inside push(), or through it: a push into a full queue must wait.
    EXPECT_TRUE(until([&] { return pushed.load() || (producer_tid.load() != 0 && thread_sleeping(producer_tid.load())); }));
    EXPECT_FALSE(pushed.load()) << "pushed into a full queue without waiting";
    zorb::QueuedFrame peeked;
    ASSERT_TRUE(q.peek(&peeked));
    EXPECT_EQ(peeked.pts, 0);
    q.drop_stale(2);  // drops both frames of serial 1, letting the producer in
    producer.join();
    EXPECT_TRUE(pushed.load());
    ASSERT_TRUE(q.peek(&peeked));
    EXPECT_EQ(peeked.serial, 2);
    EXPECT_FALSE(q.peek_next(&peeked));
    EXPECT_FALSE(q.full_of(2));
    ASSERT_EQ(q.push(f, 3, 10, 0.04), 0);
    EXPECT_FALSE(q.full_of(3)) << "a frame of the old serial is still in it";
    q.abort();
    EXPECT_EQ(q.push(f, 3, 0, 0), -1);
    av_frame_free(&f);
}

TEST(Clock, StandsStillWhilePausedAndForgetsOldSerials) {
    g_now = 64.0;
    zorb::Clock c(test_time);
    EXPECT_TRUE(std::isnan(c.get(0)));
    c.set_paused(true);
    c.set(12.5, 3);
    g_now += 1.0;
    EXPECT_DOUBLE_EQ(c.get(3), 12.5);
    EXPECT_TRUE(std::isnan(c.get(4)));
    c.set_speed(2.0);
    EXPECT_DOUBLE_EQ(c.get(3), 12.5);
    c.set_paused(false);
    g_now += 0.5;
    EXPECT_DOUBLE_EQ(c.get(3), 13.5) << "runs at its speed from the resume on";
    c.set_paused(true);
    g_now += 0.5;
    EXPECT_DOUBLE_EQ(c.get(3), 13.5);
    c.set(1.0, 4);
    EXPECT_TRUE(std::isnan(c.get(3)));
    EXPECT_DOUBLE_EQ(c.get(4), 1.0);
}

// A device whose next samples come late plays nothing meanwhile: the clock
// must not run past the samples it was given, or the next ones would set it
// back.
TEST(Clock, StopsAtItsLimit) {
    // Times that are exact in binary, so that the clock's sums are too.
    g_now = 64.0;
    zorb::Clock c(test_time);
    c.set(2.0, 1, 2.25);
    g_now += 0.125;
    EXPECT_DOUBLE_EQ(c.get(1), 2.125);
    g_now += 0.25;
    EXPECT_DOUBLE_EQ(c.get(1), 2.25);
    c.set_speed(2.0);
    EXPECT_DOUBLE_EQ(c.get(1), 2.25);
    c.set(2.25, 1, 2.5);
    g_now += 0.5;
    c.lift_limit();
    EXPECT_DOUBLE_EQ(c.get(1), 2.5) << "lifted where it stood, not where it would have run to";
    g_now += 0.125;
    EXPECT_DOUBLE_EQ(c.get(1), 2.75);
}

// Readers take no lock: a read that overlaps a set must see the set before
// or after it whole, never the serial of one with the time of the other.
// Every set here stores a time equal to its serial. The writer goes on until
// the reader has seen the serial move under it often enough that reads and
// sets did overlap.
TEST(Clock, AReadOverlappingASetSeesItWhole) {
    constexpr int kOverlaps = 2000;
    constexpr int kMostSets = 50000000;
    zorb::Clock c;
    c.set_paused(true);
    c.set(0.0, 0);
    std::atomic<int> overlaps{0};
    std::atomic<bool> done{false};
    int last_set = 0;
    std::thread writer([&] {
        for (int serial = 1; serial < kMostSets && overlaps.load(std::memory_order_relaxed) < kOverlaps; serial++) {
            c.set(serial, serial);
            last_set = serial;
        }
        done.store(true);
    });
    int torn = 0, read = 0;
    while (!done.load()) {
        const int serial = c.serial();
        const double t = c.get(serial);
        read++;
        // The serial moved between the two reads: get() ran while sets did.
        if (c.serial() != serial)
            overlaps.fetch_add(1, std::memory_order_relaxed);
        if (!std::isnan(t) && t != serial)
            torn++;
    }
    writer.join();
    EXPECT_GE(overlaps.load(), kOverlaps) << "of " << read << " reads";
    EXPECT_EQ(torn, 0) << "of " << read << " reads";
    c.reset();
    EXPECT_TRUE(std::isnan(c.get(last_set)));
    EXPECT_EQ(c.serial(), -1);
}

}  // namespace
}  // namespace zorb_test
