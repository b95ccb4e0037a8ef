// The in-memory system log: the lines written and not yet taken.
#ifndef ZORB_PLATFORM_HILOG_BUFFER_H
#define ZORB_PLATFORM_HILOG_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zorb::platform {

struct HiLogLine {
    int level;
    unsigned int domain;
    std::string tag;
    std::string text;
};

// Keeps at most `capacity` lines: a playback logging every frame with nobody
// taking the lines must not grow without end, so the oldest line goes and is
// counted as dropped. Every member is safe to call from any thread.
class HiLogBuffer {
public:
    explicit HiLogBuffer(size_t capacity);

    void Append(HiLogLine line);
    // The lines appended since the last Take, oldest first.
    std::vector<HiLogLine> Take();
    // Lines lost to the capacity since the buffer was made.
    uint64_t Dropped() const;
    // Also writes each line to `sink` as it is appended; null stops that.
    // The sink must stay open until it is replaced.
    void Echo(FILE *sink);

private:
    void WriteEcho(const HiLogLine &line) const;

    mutable std::mutex mutex_;
    const size_t capacity_;
    std::deque<HiLogLine> lines_;
    uint64_t dropped_ = 0;
    FILE *echo_ = nullptr;
};

// The one buffer of the process, shared by every module that logs.
HiLogBuffer &ProcessHiLog();

}  // namespace zorb::platform

#endif
