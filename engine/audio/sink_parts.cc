#include "audio/sink_parts.h"

#include "base/thread_name.h"

namespace zorb {

void SinkThread::start(std::function<void()> body) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread([body = std::move(body)] {
        name_this_thread("zorb-audio-out");
        body();
    });
}

bool SinkThread::stop() {
    if (!thread_.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        cond_.notify_all();
    }
    thread_.join();
    return true;
}

void SinkThread::poke() {
    std::lock_guard<std::mutex> lock(mutex_);
    pokes_++;
    cond_.notify_all();
}

uint64_t SinkThread::pokes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pokes_;
}

bool SinkThread::wait_for_poke(uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait(lock, [this, seen] { return stop_ || pokes_ != seen; });
    return !stop_;
}

bool SinkThread::sleep(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, timeout, [this] { return stop_; });
    return !stop_;
}

bool SinkThread::keep_going() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !stop_;
}

void open_dump(WavWriter &dump, const std::string &path, const AudioFormat &format, LogContext *log) {
    if (path.empty())
        return;
    const int ret = dump.open(path, format.sample_rate, format.channels);
    if (ret < 0)
        av_log(log, AV_LOG_WARNING, "audio dump cannot be written: %s\n", err_text(ret).c_str());
}

}  // namespace zorb
