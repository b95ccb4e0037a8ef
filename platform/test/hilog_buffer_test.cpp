/*
 * Checks the log buffer on its own: lines come out in order and once, the oldest give way when it
 * is full, and an echo sink gets a formatted copy. The tests append lines and compare what Take()
 * then returns, since taking empties the buffer. The last one appends from several threads at once
 * and checks that no line is lost and each thread's order holds.
 */
#include "hilog_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using zorb::platform::HiLogBuffer;
using zorb::platform::HiLogLine;

HiLogLine Info(std::string text)
{
    return HiLogLine{4, 0xA11, "Tag", std::move(text)};
}

std::vector<std::string> Texts(const std::vector<HiLogLine> &lines)
{
    std::vector<std::string> texts;
    for (const HiLogLine &line : lines) {
        texts.push_back(line.text);
    }
    return texts;
}

TEST(HiLogBuffer, TakeReturnsTheLinesInOrderOnce)
{
    HiLogBuffer buffer(10);
    buffer.Append(Info("one"));
    buffer.Append(Info("two"));
    EXPECT_EQ(Texts(buffer.Take()), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(buffer.Take().empty());
}

TEST(HiLogBuffer, DropsTheOldestLinesBeyondItsCapacity)
{
    HiLogBuffer buffer(3);
    for (const char *text : {"1", "2", "3", "4", "5"}) {
        buffer.Append(Info(text));
    }
    EXPECT_EQ(Texts(buffer.Take()), (std::vector<std::string>{"3", "4", "5"}));
    // Five lines into room for three: "1" and "2" make way and are counted as dropped.
    EXPECT_EQ(buffer.Dropped(), 2u);
}

TEST(HiLogBuffer, EchoesEachLineUntilTheSinkIsRemoved)
{
    HiLogBuffer buffer(10);
    FILE *sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    buffer.Echo(sink);
    buffer.Append(HiLogLine{6, 0xA11, "Probe", "it broke"});
    // Stops the echo before the file is read and closed. The next line must reach the buffer
    // alone, which is why two lines are taken at the end but one is in the file.
    buffer.Echo(nullptr);
    buffer.Append(Info("not echoed"));
    std::rewind(sink);
    char text[128] = {};
    size_t size = std::fread(text, 1, sizeof(text) - 1, sink);
    std::fclose(sink);
    // Level 6 is written as E, and the domain as five hex digits, so 0xA11 becomes 0x00A11.
    EXPECT_EQ(std::string(text, size), "E 0x00A11/Probe: it broke\n");
    EXPECT_EQ(buffer.Take().size(), 2u);
}

TEST(HiLogBuffer, KeepsEveryLineAndEachThreadsOrderUnderConcurrentWriters)
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 500;
    // Room for all 2000 lines, so a missing one means a lost write and not an overflow.
    HiLogBuffer buffer(kThreads * kLinesEach);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&buffer, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                // The domain carries the writer's index, which lets the check below tell the
                // threads' lines apart.
                buffer.Append(HiLogLine{4, static_cast<unsigned int>(t), "T", std::to_string(i)});
            }
        });
    }
    for (std::thread &writer : writers) {
        writer.join();
    }
    std::vector<HiLogLine> lines = buffer.Take();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
    std::vector<int> next(kThreads, 0);
    for (const HiLogLine &line : lines) {
        // The threads may interleave in any way, but each one's numbers must run 0, 1, 2 and so
        // on, so next holds a separate count for each writer.
        EXPECT_EQ(line.text, std::to_string(next[line.domain]++));
    }
    EXPECT_EQ(buffer.Dropped(), 0u);
}

}  // namespace
