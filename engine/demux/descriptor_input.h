// "pipe:N" sources: the engine's own input on the duplicate of descriptor N
// that the player took when the source was set. A regular file is read with
// pread() at positions of its own, so that the demuxer can seek (an MP4
// index at the end of the file, the size behind an MP3's duration); a pipe,
// a socket or a terminal is read forward only, waiting with poll() so that
// the playback's interrupt (stop, a new source, shutdown, a timeout) ends
// every wait, however silent the writer.
#pragma once

#include <cstdint>
#include <string>

#include "base/ffmpeg.h"

namespace zorb {

// The descriptor a "pipe:N" URL names; -1 for any other URL.
int pipe_url_descriptor(const std::string &url);

// An AVIOContext on a descriptor. Owned by the read thread's playback; it
// never closes the descriptor (the player owns its duplicate) and must be
// destroyed after the AVFormatContext that reads through it is closed. The
// descriptor's own offset is left alone: the caller's descriptor shares it.
class DescriptorInput {
public:
    DescriptorInput() = default;
    ~DescriptorInput();
    DescriptorInput(const DescriptorInput &) = delete;
    DescriptorInput &operator=(const DescriptorInput &) = delete;

    // Makes context() ready for `fd`: seekable and sized for a regular file,
    // streamed for anything else. A stream's reads return AVERROR_EXIT once
    // `interrupt` answers non-zero, and AVERROR(ETIMEDOUT) after waiting
    // `read_timeout_us` for data (0: no limit). A negative code when `fd` is
    // not open (AVERROR(EBADF)), is no file, pipe, socket or device
    // (AVERROR(EINVAL)), or out of memory.
    int open(int fd, const AVIOInterruptCB &interrupt, int64_t read_timeout_us);
    AVIOContext *context() const { return pb_; }
    bool seekable() const { return regular_; }

private:
    static int read_file(void *opaque, uint8_t *buf, int size);
    static int read_stream(void *opaque, uint8_t *buf, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    int fd_ = -1;
    bool regular_ = false;
    bool socket_ = false;
    int64_t pos_ = 0;
    AVIOInterruptCB interrupt_{};
    int64_t read_timeout_us_ = 0;
    AVIOContext *pb_ = nullptr;
};

}  // namespace zorb
