#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "hilog_capture.h"
#include "util/ffmpeg_log.h"
#include "util/log.h"

namespace {

// A logging context as FFmpeg lays them out: the class first, then a parent.
struct Context {
    const AVClass *cls;
    void *parent;
};

AVClass MakeClass(const char *name, int parentOffset)
{
    AVClass cls = {};
    cls.class_name = name;
    cls.item_name = av_default_item_name;
    cls.version = LIBAVUTIL_VERSION_INT;
    cls.parent_log_context_offset = parentOffset;
    return cls;
}

const AVClass kDemuxerClass = MakeClass("demuxer", 0);
const AVClass kDecoderClass = MakeClass("decoder", offsetof(Context, parent));

std::string Prefix(const char *name, const void *context)
{
    char text[128];
    snprintf(text, sizeof text, "[%s @ %p] ", name, context);
    return text;
}

class FfmpegLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_ohos_log_on = 1;
        g_av_log_new_line = 1;
        open_custom_ffmpeg_log_print();
        TakeLogLines();
    }
    void TearDown() override
    {
        av_log_set_callback(av_log_default_callback);
        g_ohos_log_on = 0;
    }

    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const CapturedLine &line : TakeLogLines()) {
            EXPECT_EQ(line.level, 4) << line.text;
            EXPECT_EQ(line.tag, "ZorbPlayer");
            texts.push_back(line.text);
        }
        return texts;
    }
};

}  // namespace

TEST_F(FfmpegLogTest, PrefixesTheContextAndItsParent)
{
    Context demuxer = {&kDemuxerClass, nullptr};
    Context decoder = {&kDecoderClass, &demuxer};
    Context orphan = {&kDecoderClass, nullptr};

    av_log(&demuxer, AV_LOG_ERROR, "opened %s\n", "a.mp4");
    av_log(&decoder, AV_LOG_WARNING, "late frame\n");
    av_log(&orphan, AV_LOG_INFO, "alone\n");
    av_log(nullptr, AV_LOG_INFO, "no context\n");

    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           Prefix("demuxer", &demuxer) + "opened a.mp4\n",
                           Prefix("demuxer", &demuxer) + Prefix("decoder", &decoder) + "late frame\n",
                           Prefix("decoder", &orphan) + "alone\n",
                           "no context\n",
                       }));
}

TEST_F(FfmpegLogTest, ContinuationsOfALineGetNoPrefix)
{
    Context demuxer = {&kDemuxerClass, nullptr};
    av_log(&demuxer, AV_LOG_INFO, "Stream #0: ");
    av_log(&demuxer, AV_LOG_INFO, "h264");
    av_log(&demuxer, AV_LOG_INFO, "\r");
    av_log(&demuxer, AV_LOG_INFO, "next\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           Prefix("demuxer", &demuxer) + "Stream #0: ",
                           "h264",
                           "\r",
                           Prefix("demuxer", &demuxer) + "next\n",
                       }));
}

TEST_F(FfmpegLogTest, EveryLevelIsWrittenAtInfo)
{
    for (int level : {AV_LOG_PANIC, AV_LOG_ERROR, AV_LOG_DEBUG, AV_LOG_TRACE}) {
        av_log(nullptr, level, "level %d\n", level);
    }
    EXPECT_EQ(Texts().size(), 4u);
}

TEST_F(FfmpegLogTest, AnEmptyMessageKeepsTheLineStateAndIsStillWritten)
{
    Context demuxer = {&kDemuxerClass, nullptr};
    av_log(nullptr, AV_LOG_INFO, "partial");
    av_log(nullptr, AV_LOG_INFO, "%s", "");
    av_log(&demuxer, AV_LOG_INFO, "rest\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"partial", "", "rest\n"}));
}

TEST_F(FfmpegLogTest, ATextBeyondTheBufferIsCutAndEndsNoLine)
{
    Context demuxer = {&kDemuxerClass, nullptr};
    std::string huge(70000, 'y');
    av_log(nullptr, AV_LOG_INFO, "%s\n", huge.c_str());
    av_log(&demuxer, AV_LOG_INFO, "after\n");
    auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string(4095, 'y'));
    EXPECT_EQ(texts[1], "after\n");
}

TEST_F(FfmpegLogTest, CredentialsInFfmpegLinesAreNotWritten)
{
    av_log(nullptr, AV_LOG_DEBUG, "Opening 'http://alice:s3cret@example.com/live.m3u8' for reading\n");
    av_log(nullptr, AV_LOG_DEBUG, "request: GET /key HTTP/1.1\r\nAuthorization: Bearer t0ken\r\n\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Opening 'http://example.com/live.m3u8' for reading\n",
                           "request: GET /key HTTP/1.1\r\nAuthorization: <redacted>\r\n\n",
                       }));
}
