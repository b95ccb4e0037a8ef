// The engine's log lines: its own class name, warnings for unusable
// options, and no credentials.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "base/ffmpeg.h"
#include "base/log.h"
#include "net_fixture.h"

namespace zorb_test {
namespace {

struct Line {
    std::string item;  // the class's item name, as a log bridge shows it
    int level;
    std::string text;
};

std::mutex g_lines_mutex;
std::vector<Line> g_lines;

void capture(void *avcl, int level, const char *fmt, va_list args) {
    char text[1024];
    vsnprintf(text, sizeof(text), fmt, args);
    std::string item;
    if (avcl && *static_cast<AVClass **>(avcl)) {
        const AVClass *cls = *static_cast<AVClass **>(avcl);
        item = cls->item_name ? cls->item_name(avcl) : cls->class_name;
    }
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    g_lines.push_back(Line{item, level, text});
}

// Captures FFmpeg's log for one test.
class LogCapture : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_lines_mutex);
            g_lines.clear();
        }
        av_log_set_level(AV_LOG_DEBUG);
        av_log_set_callback(capture);
    }
    // Back to what the engine installed at load: nothing written anywhere.
    void TearDown() override {
        av_log_set_callback(discard);
        av_log_set_level(AV_LOG_INFO);
    }
    static void discard(void *, int, const char *, va_list) {}
    std::vector<Line> engine_lines() {
        std::lock_guard<std::mutex> lock(g_lines_mutex);
        std::vector<Line> out;
        for (const Line &l : g_lines)
            if (l.item == "zorbplayer")
                out.push_back(l);
        return out;
    }
    bool engine_warned_about(const std::string &word) {
        for (const Line &l : engine_lines())
            if (l.level == AV_LOG_WARNING && l.text.find(word) != std::string::npos)
                return true;
        return false;
    }
    std::vector<Line> all_lines() {
        std::lock_guard<std::mutex> lock(g_lines_mutex);
        return g_lines;
    }
};

TEST_F(LogCapture, UrlsAreLoggedWithoutCredentials) {
    {
        TestPlayer p;
        p.open("http://alice:s3cr3t@127.0.0.1:" + std::to_string(refused_port()) + "/clip.mp4");
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_ERROR));
    }
    bool mentioned = false;
    for (const Line &l : engine_lines()) {
        EXPECT_EQ(l.text.find("s3cr3t"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("alice"), std::string::npos) << l.text;
        mentioned = mentioned || l.text.find("127.0.0.1") != std::string::npos;
    }
    EXPECT_TRUE(mentioned);
}

TEST_F(LogCapture, UnusableOptionsAreWarnedAboutAndIgnored) {
    TestPlayer p;
    struct Case {
        int category;
        const char *name;
        const char *value;
        const char *warned;  // a word of the warning
    };
    const Case cases[] = {
        {ZORB_OPT_CATEGORY_PLAYER, "no-such-option", "1", "no-such-option"},
        {ZORB_OPT_CATEGORY_PLAYER, "framedrop", "often", "framedrop"},
        {ZORB_OPT_CATEGORY_PLAYER, "playback-rate", "9", "playback-rate"},
        {ZORB_OPT_CATEGORY_PLAYER, "loop", "-2", "loop"},
        {ZORB_OPT_CATEGORY_FORMAT, "no_such_format_option", "1", "no_such_format_option"},
        {ZORB_OPT_CATEGORY_CODEC, "no_such_codec_option", "1", "no_such_codec_option"},
        {ZORB_OPT_CATEGORY_SWS, "no_such_sws_option", "1", "no_such_sws_option"},
        {7, "whatever", "1", "category"},
    };
    for (const Case &c : cases)
        ijkmp_set_option(p.mp(), c.category, c.name, c.value);
    EXPECT_EQ(ijkmp_get_loop(p.mp()), 1);
    EXPECT_FLOAT_EQ(ijkmp_get_property_float(p.mp(), ZORB_PROP_FLOAT_PLAYBACK_RATE, 0), 1.0f);
    p.option("untimed", int64_t{1});
    p.open(media("av.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // The scaler is set up with the first frame drawn into a window; without one
    // its options are only stored.
    for (const Case &c : cases) {
        if (c.category != ZORB_OPT_CATEGORY_SWS) {
            EXPECT_TRUE(engine_warned_about(c.warned)) << c.name;
        }
    }
}

TEST_F(LogCapture, EngineLinesCarryTheEngineClass) {
    TestPlayer p;
    p.open(media("no-such-file.mp4"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_ERROR));
    EXPECT_FALSE(engine_lines().empty());
}

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Without a log callback of the application's, FFmpeg's default logger would
// write to stderr: the engine leaves nothing of its own or of FFmpeg there, nor
// on stdout, for damaged, unplayable and missing sources and for options it
// warns about. In a process of its own, whose output is all there is to see.
TEST(QuietLog, NothingIsWrittenUntilACallbackIsInstalled) {
    TempDir dir;
    const std::string out = dir.path("stdout"), err = dir.path("stderr");
    const std::vector<std::string> args = {ZORB_QUIET_CHILD, media("corrupt-middle.mp4"),
                                           media("corrupt-header.mp4"), media("unknown-codec.avi"),
                                           media("truncated.mp4"), media("no-such-file.mp4")};
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << argv[0];
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_all(out), "");
    EXPECT_EQ(read_all(err), "");
}

struct RedactCase {
    const char *url;
    const char *shown;
};

TEST(RedactUrl, RemovesUserAndPassword) {
    const RedactCase cases[] = {
        {"http://user:pass@host/a", "http://host/a"},
        {"https://user@host:8080/a?b=c", "https://host:8080/a?b=c"},
        {"rtmp://u:p@ss@host/live", "rtmp://host/live"},
        {"http://host/path@with-at", "http://host/path@with-at"},
        {"http://host?q=a@b", "http://host?q=a@b"},
        {"/local/file@2x.mp4", "/local/file@2x.mp4"},
        {"pipe:5", "pipe:5"},
        {"http://", "http://"},
    };
    for (const RedactCase &c : cases)
        EXPECT_EQ(zorb::redact_url(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace zorb_test
