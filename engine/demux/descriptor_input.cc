#include "demux/descriptor_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/numbers.h"

namespace zorb {
namespace {

constexpr int kBufferSize = 64 * 1024;

}  // namespace

int pipe_url_descriptor(const std::string &url) {
    int64_t fd = -1;
    if (url.compare(0, 5, "pipe:") != 0 || !parse_int64(url.c_str() + 5, &fd))
        return -1;
    return fd >= 0 && fd <= INT_MAX ? static_cast<int>(fd) : -1;
}

DescriptorInput::~DescriptorInput() {
    if (pb_)
        av_freep(&pb_->buffer);
    avio_context_free(&pb_);
}

bool DescriptorInput::open(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer)
        return false;
    pb_ = avio_alloc_context(buffer, kBufferSize, 0, this, &DescriptorInput::read, nullptr, &DescriptorInput::seek);
    if (!pb_) {
        av_free(buffer);
        return false;
    }
    fd_ = fd;
    return true;
}

int DescriptorInput::read(void *opaque, uint8_t *buf, int size) {
    auto *self = static_cast<DescriptorInput *>(opaque);
    ssize_t n;
    do {
        n = pread(self->fd_, buf, static_cast<size_t>(size), self->pos_);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return AVERROR(errno);
    if (n == 0)
        return AVERROR_EOF;
    self->pos_ += n;
    return static_cast<int>(n);
}

int64_t DescriptorInput::seek(void *opaque, int64_t offset, int whence) {
    auto *self = static_cast<DescriptorInput *>(opaque);
    whence &= ~AVSEEK_FORCE;
    int64_t base = 0;
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        // The file may still be growing: its size is asked each time.
        struct stat st;
        if (fstat(self->fd_, &st) != 0)
            return AVERROR(errno);
        if (whence == AVSEEK_SIZE)
            return st.st_size;
        base = st.st_size;
    } else if (whence == SEEK_CUR) {
        base = self->pos_;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0)
        return AVERROR(EINVAL);
    self->pos_ = base + offset;
    return self->pos_;
}

}  // namespace zorb
