#include "engine_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <gtest/gtest.h>

namespace zorb_test {

std::string media(const std::string &name) {
    const char *dir = getenv("ZORB_TEST_MEDIA");
    return std::string(dir && *dir ? dir : ZORB_TEST_MEDIA_DEFAULT) + "/" + name;
}

int64_t clip_fact(const std::string &clip, const std::string &fact) {
    std::ifstream in(media("clips.json"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The manifest is the script's: one line a clip, its facts whole numbers.
    const std::regex entry("\"" + std::regex_replace(clip, std::regex("[.]"), "\\.") + "\": \\{([^}]*)\\}");
    std::smatch found;
    if (!std::regex_search(text, found, entry))
        return -1;
    const std::string facts = found[1];
    std::smatch value;
    if (!std::regex_search(facts, value, std::regex("\"" + fact + "\": (-?[0-9]+)")))
        return -1;
    return std::stoll(value[1]);
}

double Wav::rms(int channel) const {
    double sum = 0;
    size_t n = 0;
    for (size_t i = channel; i < samples.size(); i += channels, n++)
        sum += static_cast<double>(samples[i]) * samples[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

namespace {

uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::optional<Wav> read_wav(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 ||
        memcmp(bytes.data() + 36, "data", 4) != 0)
        return std::nullopt;
    const unsigned char *h = bytes.data();
    Wav wav;
    wav.channels = le16(h + 22);
    wav.sample_rate = static_cast<int>(le32(h + 24));
    const uint32_t data = le32(h + 40);
    if (le16(h + 20) != 1 || le16(h + 34) != 16 || wav.channels == 0 || le32(h + 4) != 36 + data ||
        data != bytes.size() - 44 || le32(h + 28) != static_cast<uint32_t>(wav.sample_rate) * wav.channels * 2)
        return std::nullopt;
    wav.samples.resize(data / 2);
    for (size_t i = 0; i < wav.samples.size(); i++)
        wav.samples[i] = static_cast<int16_t>(le16(h + 44 + 2 * i));
    return wav;
}

long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/zorb-engine-test-XXXXXX";
    const char *made = mkdtemp(tmpl);
    dir_ = made ? made : "/tmp";
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool until(const std::function<bool()> &condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool thread_named(const std::string &name) {
    std::error_code ec;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return true;
    }
    return false;
}

bool holds(const std::function<bool()> &condition, std::chrono::milliseconds span) {
    return !until([&] { return !condition(); }, span);
}

void Recorder::push(const Msg &m) {
    std::lock_guard<std::mutex> lock(mutex_);
    msgs_.push_back(m);
    cond_.notify_all();
}

std::optional<Msg> Recorder::wait_for(int what, size_t from, std::chrono::seconds guard) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<Msg> found;
    cond_.wait_for(lock, guard, [&] {
        for (size_t i = from; i < msgs_.size(); i++) {
            if (msgs_[i].what == what) {
                found = msgs_[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

int Recorder::wait_any(const std::vector<int> &whats, std::chrono::seconds guard) {
    std::unique_lock<std::mutex> lock(mutex_);
    int found = -1;
    cond_.wait_for(lock, guard, [&] {
        for (const Msg &m : msgs_)
            for (int w : whats)
                if (m.what == w) {
                    found = w;
                    return true;
                }
        return false;
    });
    return found;
}

std::vector<Msg> Recorder::all() {
    std::lock_guard<std::mutex> lock(mutex_);
    return msgs_;
}

std::vector<int> Recorder::codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> out;
    for (const Msg &m : msgs_)
        out.push_back(m.what);
    return out;
}

size_t Recorder::size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return msgs_.size();
}

void Recorder::mark_loop_done() {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_done_ = true;
    cond_.notify_all();
}

bool Recorder::wait_loop_done(std::chrono::seconds guard) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, guard, [this] { return loop_done_; });
}

int record_loop(void *opaque) {
    ZorbMediaPlayer *mp = static_cast<ZorbMediaPlayer *>(opaque);
    ZorbMessage msg;
    while (ijkmp_get_msg(mp, &msg, 1) > 0) {
        auto *rec = static_cast<Recorder *>(ijkmp_get_weak_thiz(mp));
        if (rec) {
            Msg m(msg.what, msg.arg1, msg.arg2);
            if (msg.obj) {
                const char *data = static_cast<const char *>(msg.obj);
                m.has_payload = true;
                m.payload = msg.what == FFP_MSG_EXT_SEI_NALU ? std::string(data, static_cast<size_t>(msg.arg2))
                                                              : std::string(data);
            }
            rec->push(m);
        }
        if (msg.obj)
            msg.free_l(msg.obj);
    }
    auto *rec = static_cast<Recorder *>(ijkmp_get_weak_thiz(mp));
    ijkmp_dec_ref_p(&mp);
    if (rec)
        rec->mark_loop_done();
    return 0;
}

TestPlayer::TestPlayer() {
    mp_ = ijkmp_android_create(record_loop);
    if (mp_)
        ijkmp_set_weak_thiz(mp_, &rec_);
}

TestPlayer::~TestPlayer() {
    if (!mp_)
        return;
    ijkmp_shutdown(mp_);
    ijkmp_dec_ref_p(&mp_);
    EXPECT_TRUE(rec_.wait_loop_done());
}

void TestPlayer::open(const std::string &url) {
    ASSERT_NE(mp_, nullptr);
    ASSERT_EQ(ijkmp_set_data_source(mp_, url.c_str()), 0);
    ASSERT_EQ(ijkmp_prepare_async(mp_), 0);
}

bool TestPlayer::prepared() { return rec_.wait_any({FFP_MSG_PREPARED, FFP_MSG_ERROR}) == FFP_MSG_PREPARED; }

PipeFeed::PipeFeed(const std::string &file) {
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ok_ = pipe2(fds, O_CLOEXEC) == 0;
    if (!ok_)
        return;
    read_fd_ = fds[0];
    std::ifstream in(file, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writer_ = std::thread([fd = fds[1], data] {
        for (size_t off = 0; off < data.size();) {
            ssize_t n = write(fd, data.data() + off, data.size() - off);
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
        close(fd);
    });
}

PipeFeed::~PipeFeed() {
    // The read end is the test's own (the engine reads a duplicate): closing
    // it ends a writer that the engine stopped reading.
    if (read_fd_ >= 0)
        close(read_fd_);
    if (writer_.joinable())
        writer_.join();
}

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace zorb_test
