// The engine's queues and clock on their own.
#include <atomic>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "core/clock.h"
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
    std::thread producer([&] {
        AVFrame *g = av_frame_alloc();
        EXPECT_EQ(q.push(g, 2, 9, 0.04), 0);
        av_frame_free(&g);
    });
    zorb::QueuedFrame peeked;
    ASSERT_TRUE(q.peek(&peeked));
    EXPECT_EQ(peeked.pts, 0);
    q.drop_stale(2);  // drops both frames of serial 1, letting the producer in
    producer.join();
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
    zorb::Clock c;
    EXPECT_TRUE(std::isnan(c.get(0)));
    c.set_paused(true);
    c.set(12.5, 3);
    EXPECT_DOUBLE_EQ(c.get(3), 12.5);
    EXPECT_TRUE(std::isnan(c.get(4)));
    c.set_speed(2.0);
    EXPECT_DOUBLE_EQ(c.get(3), 12.5);
    c.set_paused(false);
    EXPECT_GE(c.get(3), 12.5);
    c.set_paused(true);
    const double held = c.get(3);
    EXPECT_DOUBLE_EQ(c.get(3), held);
    c.set(1.0, 4);
    EXPECT_TRUE(std::isnan(c.get(3)));
    EXPECT_DOUBLE_EQ(c.get(4), 1.0);
}

// A device whose next samples come late plays nothing meanwhile: the clock
// must not run past the samples it was given, or the next ones would set it
// back.
TEST(Clock, StopsAtItsLimit) {
    zorb::Clock c;
    c.set(2.0, 1, 2.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_DOUBLE_EQ(c.get(1), 2.01);
    c.set_speed(2.0);
    EXPECT_DOUBLE_EQ(c.get(1), 2.01);
    c.set(2.01, 1, 2.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    c.lift_limit();
    EXPECT_NEAR(c.get(1), 2.02, 0.005) << "lifted where it stood, not where it would have run to";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(c.get(1), 2.02);
}

// Readers take no lock: a read that overlaps a set must see the set before
// or after it whole, never the serial of one with the time of the other.
// Every set here stores a time equal to its serial.
TEST(Clock, AReadOverlappingASetSeesItWhole) {
    zorb::Clock c;
    c.set_paused(true);
    c.set(0.0, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int serial = 1; serial < 200000; serial++)
            c.set(serial, serial);
        done.store(true);
    });
    int torn = 0, read = 0;
    while (!done.load()) {
        const int serial = c.serial();
        const double t = c.get(serial);
        read++;
        if (!std::isnan(t) && t != serial)
            torn++;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << read << " reads";
    c.reset();
    EXPECT_TRUE(std::isnan(c.get(199999)));
    EXPECT_EQ(c.serial(), -1);
}

}  // namespace
}  // namespace zorb_test
