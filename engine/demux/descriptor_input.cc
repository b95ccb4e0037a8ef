#include "demux/descriptor_input.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "base/numbers.h"

namespace zorb {
namespace {

constexpr int kBufferSize = 64 * 1024;
// How long a stream's read waits at a time before it asks the interrupt again.
constexpr int kPollSliceMs = 50;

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

int DescriptorInput::open(int fd, const AVIOInterruptCB &interrupt, int64_t read_timeout_us) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return AVERROR(errno);
    // Nothing but files, pipes, sockets and devices carries a stream (an
    // event loop's epoll or eventfd descriptor would never end a wait).
    const mode_t type = st.st_mode & S_IFMT;
    if (type != S_IFREG && type != S_IFIFO && type != S_IFSOCK && type != S_IFCHR && type != S_IFBLK)
        return AVERROR(EINVAL);
    regular_ = S_ISREG(st.st_mode);
    socket_ = S_ISSOCK(st.st_mode);
    interrupt_ = interrupt;
    read_timeout_us_ = read_timeout_us;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kBufferSize));
    if (!buffer)
        return AVERROR(ENOMEM);
    if (regular_)
        pb_ = avio_alloc_context(buffer, kBufferSize, 0, this, &DescriptorInput::read_file, nullptr,
                                 &DescriptorInput::seek);
    else
        pb_ = avio_alloc_context(buffer, kBufferSize, 0, this, &DescriptorInput::read_stream, nullptr, nullptr);
    if (!pb_) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    fd_ = fd;
    return 0;
}

int DescriptorInput::read_file(void *opaque, uint8_t *buf, int size) {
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

// Never blocks in read(2): the descriptor is shared with the caller (its
// O_NONBLOCK flag is not ours to set), so the data is waited for with
// poll() in short slices, asking the interrupt between them; a socket is
// read without waiting at all.
int DescriptorInput::read_stream(void *opaque, uint8_t *buf, int size) {
    auto *self = static_cast<DescriptorInput *>(opaque);
    const int64_t since = av_gettime_relative();
    for (;;) {
        const AVIOInterruptCB &cb = self->interrupt_;
        if (cb.callback && cb.callback(cb.opaque))
            return AVERROR_EXIT;
        pollfd p{self->fd_, POLLIN, 0};
        const int ready = poll(&p, 1, kPollSliceMs);
        if (ready < 0 && errno != EINTR)
            return AVERROR(errno);
        if (ready <= 0) {
            if (self->read_timeout_us_ > 0 && av_gettime_relative() - since >= self->read_timeout_us_)
                return AVERROR(ETIMEDOUT);
            continue;
        }
        if (p.revents & POLLNVAL)
            return AVERROR(EBADF);
        const ssize_t n = self->socket_ ? recv(self->fd_, buf, static_cast<size_t>(size), MSG_DONTWAIT)
                                        : read(self->fd_, buf, static_cast<size_t>(size));
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        self->pos_ += n;
        return static_cast<int>(n);
    }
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
