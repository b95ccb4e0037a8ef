/*
 * Supplies the worker thread, dump and source chain that ChainedSink ties into one open and close
 * sequence. Opening sets the chain and the dump before the device starts, and closing stops the
 * device before the chain lets go of its sources. SourceChain calls its sources with its mutex
 * held, so leave() waits for a running fill() to finish and sees a settled current source.
 * SinkThread shares a stop flag and a poke counter between the controlling thread, the pokers and
 * its body.
 */
#include "audio/sink_parts.h"

#include "base/thread_name.h"

namespace zorb {

void SinkThread::start(std::function<void()> body) {
    {
        // Clears the last stop before the thread exists, or the new body's first wait would end
        // it. The poke count runs on, as only a difference matters.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    thread_ = std::thread([body = std::move(body)] {
        name_this_thread("zorb-audio-out");
        body();
    });
}

bool SinkThread::stop() {
    // Not joinable before the first start and after a finished stop, so closing twice does nothing
    // the second time.
    if (!thread_.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        cond_.notify_all();
    }
    // The lock is released by now, because the thread needs it to see stop_.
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
    // If seen is 4 and a poke makes the count 5 before this wait, the wait returns at once.
    cond_.wait(lock, [this, seen] { return stop_ || pokes_ != seen; });
    return !stop_;
}

bool SinkThread::sleep(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition looks at stop_ alone, so a poke does not cut the sleep short.
    cond_.wait_for(lock, timeout, [this] { return stop_; });
    return !stop_;
}

bool SinkThread::keep_going() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !stop_;
}

void SinkDump::begin(const AudioFormat &format) {
    if (path_.empty())
        return;
    if (!opened_) {
        // Set before the file is opened, so a failed open is not tried again at the next opening.
        opened_ = true;
        format_ = format;
        const int ret = file_.open(path_, format.sample_rate, format.channels);
        if (ret < 0)
            av_log(log_, AV_LOG_WARNING, "audio dump cannot be written: %s\n", err_text(ret).c_str());
    }
    // Decided anew at each opening: after 48000 Hz stereo, a 44100 Hz item is skipped, and a later
    // 48000 Hz stereo item goes on in the same file.
    writing_ = format.sample_rate == format_.sample_rate && format.channels == format_.channels;
    if (!writing_)
        av_log(log_, AV_LOG_WARNING, "audio dump keeps %d Hz, %d channels: sound of %d Hz, %d channels left out\n",
               format_.sample_rate, format_.channels, format.sample_rate, format.channels);
}

void SinkDump::write(const uint8_t *data, size_t bytes) {
    if (writing_)
        file_.write(data, bytes);
}

void SourceChain::begin(AudioSource *source, const AudioFormat &format) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = source;
    format_ = format;
    next_ = nullptr;
}

void SourceChain::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = nullptr;
    next_ = nullptr;
}

bool SourceChain::follow(AudioSource *next, const AudioFormat &format) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || format.sample_rate != format_.sample_rate || format.channels != format_.channels)
        return false;
    // Replaces a source queued earlier; only one can wait.
    next_ = next;
    return true;
}

bool SourceChain::playing(const AudioSource *source) {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_ == source;
}

bool SourceChain::leave(const AudioSource *source) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_ == source)
        next_ = nullptr;
    return current_ == source;
}

// `bytes` holds whole frames, so what the first source leaves is whole
// frames too, and the frame count goes on where it stopped.
int SourceChain::fill(uint8_t *buf, int bytes, int64_t first_frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_)
        return 0;
    int got = current_->fill(buf, bytes, first_frame);
    // A short fill may only mean a starved source, so ended() must confirm before the next one
    // takes over.
    if (got < bytes && next_ && current_->ended()) {
        current_ = next_;
        next_ = nullptr;
        // In stereo a frame is 4 bytes: if 800 of 1920 bytes are filled, the next source gets 1120
        // bytes and a first frame 200 higher.
        got += current_->fill(buf + got, bytes - got, first_frame + got / (format_.channels * 2));
    }
    return got;
}

void SourceChain::presented(int64_t frame, int64_t time_us) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_)
        current_->presented(frame, time_us);
}

bool SourceChain::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !current_ || current_->idle();
}

void SourceChain::discard_stale() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_)
        current_->discard_stale();
}

int ChainedSink::open(const AudioFormat &format, AudioSource *source) {
    close();
    format_ = format;
    chain_.begin(source, format);
    dump_.begin(format);
    const int ret = start();
    // Without this, playing() would still name a source that no device pulls from.
    if (ret < 0)
        chain_.end();
    return ret;
}

void ChainedSink::close() {
    stop();
    chain_.end();
}

bool ChainedSink::follow(AudioSource *next, const AudioFormat &format) { return chain_.follow(next, format); }

void ChainedSink::leave(const AudioSource *source) {
    // The chain's mutex is free again here; close() needs that, both for the playing thread to
    // finish and for chain_.end().
    if (chain_.leave(source))
        close();
}

}  // namespace zorb
