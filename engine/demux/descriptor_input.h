// "pipe:N" sources whose descriptor is a regular file: read with pread()
// at positions of their own, so that the demuxer can seek (an MP4 index at
// the end of the file, the size behind an MP3's duration).
#pragma once

#include <cstdint>
#include <string>

#include "base/ffmpeg.h"

namespace zorb {

// The descriptor a "pipe:N" URL names; -1 for any other URL.
int pipe_url_descriptor(const std::string &url);

// An AVIOContext on a descriptor of a regular file, from its first byte.
// Owned by the read thread's playback; it never closes the descriptor (the
// player owns that) and must be destroyed after the AVFormatContext that
// reads through it is closed. The descriptor's own offset is left alone:
// the caller may share it.
class DescriptorInput {
public:
    DescriptorInput() = default;
    ~DescriptorInput();
    DescriptorInput(const DescriptorInput &) = delete;
    DescriptorInput &operator=(const DescriptorInput &) = delete;

    // True with context() ready when `fd` is a regular file. False for
    // anything else (a pipe, a socket, a closed descriptor), which FFmpeg's
    // pipe protocol then reads forward only (or reports), and when out of memory.
    bool open(int fd);
    AVIOContext *context() const { return pb_; }

private:
    static int read(void *opaque, uint8_t *buf, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    int fd_ = -1;
    int64_t pos_ = 0;
    AVIOContext *pb_ = nullptr;
};

}  // namespace zorb
