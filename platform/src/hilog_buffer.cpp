#include "hilog_buffer.h"

#include <utility>

namespace zorb::platform {
namespace {

constexpr size_t kProcessCapacity = 10000;

char LevelLetter(int level)
{
    static const char kLetters[] = "DIWEF";
    return level >= 3 && level <= 7 ? kLetters[level - 3] : '?';
}

}  // namespace

HiLogBuffer::HiLogBuffer(size_t capacity) : capacity_(capacity) {}

void HiLogBuffer::Append(HiLogLine line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Echoed under the lock so that lines from several threads reach the
    // sink whole and in the order they are kept in.
    WriteEcho(line);
    if (lines_.size() == capacity_) {
        lines_.pop_front();
        ++dropped_;
    }
    lines_.push_back(std::move(line));
}

std::vector<HiLogLine> HiLogBuffer::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HiLogLine> taken(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    lines_.clear();
    return taken;
}

uint64_t HiLogBuffer::Dropped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

void HiLogBuffer::Echo(FILE *sink)
{
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = sink;
}

void HiLogBuffer::WriteEcho(const HiLogLine &line) const
{
    if (echo_ == nullptr) {
        return;
    }
    std::fprintf(echo_, "%c 0x%05X/%s: %s\n", LevelLetter(line.level), line.domain, line.tag.c_str(),
                 line.text.c_str());
    std::fflush(echo_);
}

HiLogBuffer &ProcessHiLog()
{
    // Never destroyed: engine threads may still log while the process runs
    // its exit handlers.
    static HiLogBuffer *buffer = new HiLogBuffer(kProcessCapacity);
    return *buffer;
}

}  // namespace zorb::platform
