// Timed text: embedded streams and subtitle files, posted at their times,
// plain UTF-8, cleared at their ends; selection and the metadata of files.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace zorb_test {
namespace {

// Every clip carries the same two cues, formatted as its format allows.
const std::vector<std::string> kShown = {"Première ligne\nseconde ligne", "", "deux", ""};

// The 800 messages in order: the text, or "" for a clear.
std::vector<std::string> timed_text(Recorder &rec) {
    std::vector<std::string> out;
    // Messages of other kinds are skipped and the order is kept. A message without a payload still
    // takes its place as "", so a missing or doubled clear changes the list that the tests
    // compare.
    for (const Msg &m : rec.all())
        if (m.what == FFP_MSG_TIMED_TEXT)
            out.push_back(m.has_payload ? m.payload : std::string());
    return out;
}

// Waits until the metadata lists `children` streams (the file is loaded on
// the engine's thread); the last child, or null when it never does.
ZorbMediaMeta *wait_for_child(ZorbMediaPlayer *mp, size_t children) {
    // 3000 rounds with a 10 ms sleep give the engine at least 30 seconds before the wait ends in
    // null.
    for (int i = 0; i < 3000; i++) {
        ZorbMediaMeta *meta = ijkmp_get_meta_l(mp);
        // The count must match exactly: a list that already holds more children never satisfies
        // the wait. The last child is at children - 1, so `children` must be at least 1.
        if (meta && ijkmeta_get_children_count_l(meta) == children)
            return ijkmeta_get_child_l(meta, children - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// One row of the format table. `file` and `select` are independent: a null file leaves just the
// clip's own streams, and a negative select leaves the engine's choice alone.
struct TextCase {
    const char *name;
    const char *clip;
    const char *file;  // added with ijkmp_add_ext_subtitle_url, or null
    int select;        // stream to select before playing, -1 to keep the default
    // Also the index the added file gets, since files are listed after the clip's own streams:
    // video.mp4 has one stream, so its file becomes 1, while subs.mp4 has two and its file becomes
    // 2.
    int expected_stream;
};

// Runs as Formats/TimedText. The plain TESTs further down share the name but not this class;
// googletest lists them as a separate suite, TimedText.
class TimedText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TimedText, IsPostedPlainAtItsTimesAndCleared) {
    const TextCase &c = GetParam();
    TestPlayer p;
    // Holds playback after preparing, so that the file is loaded and the stream chosen before the
    // first cue is due.
    p.option("start-on-prepared", int64_t{0});
    p.open(media(c.clip));
    ASSERT_TRUE(p.prepared());
    if (c.file) {
        ASSERT_EQ(ijkmp_add_ext_subtitle_url(p.mp(), media(c.file).c_str()), 0);
        // Stream indices count from 0, so a file expected at index 1 shows up as the second child.
        // Waiting for that count keeps the checks below from reading the node of an embedded
        // stream.
        ZorbMediaMeta *node = wait_for_child(p.mp(), c.expected_stream + 1);
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(ijkmeta_get_string_l(node, "type"), "timedtext");
        // The fallback 0 differs from the expected 1, so a missing key fails here as a wrong value
        // does.
        EXPECT_EQ(ijkmeta_get_int64_l(node, "is_ext_subtitle", 0), 1);
        EXPECT_EQ(ijkmeta_get_int64_l(node, "is_valid", 0), 1);
    }
    if (c.select >= 0) {
        ASSERT_EQ(ijkmp_set_stream_selected(p.mp(), c.select, 1), 0);
    }
    // A selected stream reads as its index and no selection as -1; the fallback -2 tells an
    // unanswered property from both. For rows with a file this also shows that adding it selects
    // it, without a call to select.
    EXPECT_EQ(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_SELECTED_TIMEDTEXT_STREAM, -2), c.expected_stream);
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // Compared whole and only after completion, so a cue that is repeated, out of order, left
    // uncleared or still carrying markup fails the row.
    EXPECT_EQ(timed_text(p.rec()), kShown);
    ZorbMediaMeta *root = ijkmp_get_meta_l(p.mp());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ijkmeta_get_int64_l(root, "timedtext", -2), c.expected_stream);
}

// The rows for Latin-1 and UTF-16 expect the same UTF-8 text as the others, so the accent in the
// first cue proves the conversion. subs.mkv carries two subtitle streams: the engine picks 1 by
// default, and the ASS row has to ask for 2. In the last row the added file, stream 2, takes over
// from the embedded stream 1.
INSTANTIATE_TEST_SUITE_P(
    Formats, TimedText,
    ::testing::Values(TextCase{"mov_text_in_mp4", "subs.mp4", nullptr, -1, 1},
                      TextCase{"subrip_in_mkv", "subs.mkv", nullptr, -1, 1},
                      TextCase{"ass_in_mkv", "subs.mkv", nullptr, 2, 2},
                      TextCase{"srt_file", "video.mp4", "subs.srt", -1, 1},
                      TextCase{"webvtt_file", "video.mp4", "subs.vtt", -1, 1},
                      TextCase{"ass_file", "video.mp4", "subs.ass", -1, 1},
                      TextCase{"latin1_srt_file", "video.mp4", "latin1.srt", -1, 1},
                      TextCase{"utf16_srt_file", "video.mp4", "utf16.srt", -1, 1},
                      TextCase{"file_over_embedded", "subs.mp4", "subs.ass", -1, 2}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

struct SeekCase {
    const char *name;
    const char *clip;
    const char *file;
};

class TimedTextAfterSeek : public ::testing::TestWithParam<SeekCase> {};

// A seek into the second cue shows it at once; the first one never shows.
TEST_P(TimedTextAfterSeek, StartsWithTheCueAtTheNewPosition) {
    const SeekCase &c = GetParam();
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.open(media(c.clip));
    ASSERT_TRUE(p.prepared());
    if (c.file) {
        ASSERT_EQ(ijkmp_add_ext_subtitle_url(p.mp(), media(c.file).c_str()), 0);
        // One stream of video.mp4 plus the file make two children. Seeking before the file is
        // listed would leave open whether its cues were there to be searched.
        ASSERT_NE(wait_for_child(p.mp(), 2), nullptr);
    }
    // Done while playback is held, and start waits for the seek's report, so no cue from before
    // the target has a chance to be posted.
    ASSERT_EQ(ijkmp_seek_to(p.mp(), 1400), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_SEEK_COMPLETE));
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // Neither the first cue's text nor a clear for it may appear: the list begins with the second
    // cue.
    EXPECT_EQ(timed_text(p.rec()), (std::vector<std::string>{"deux", ""}));
}

INSTANTIATE_TEST_SUITE_P(Sources, TimedTextAfterSeek,
                         ::testing::Values(SeekCase{"embedded", "subs.mkv", nullptr},
                                           SeekCase{"file", "video.mp4", "subs.srt"}),
                         [](const ::testing::TestParamInfo<SeekCase> &info) { return std::string(info.param.name); });

struct UnusableCase {
    const char *name;
    // A function rather than a string, so that the path is built when the test runs and not when
    // the cases are registered.
    std::string (*url)();
};

class UnusableSubtitleFile : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableSubtitleFile, IsListedAsNotValid) {
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(media("video.mp4"));
    ASSERT_TRUE(p.prepared());
    // Adding succeeds even for a file that cannot be used, because loading happens later; the
    // verdict is found only in the metadata.
    ASSERT_EQ(ijkmp_add_ext_subtitle_url(p.mp(), GetParam().url().c_str()), 0);
    ZorbMediaMeta *node = wait_for_child(p.mp(), 2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ijkmeta_get_int64_l(node, "is_ext_subtitle", 0), 1);
    // The fallback is 1 here, the opposite of the expected value, so a missing key cannot pass for
    // "not valid".
    EXPECT_EQ(ijkmeta_get_int64_l(node, "is_valid", 1), 0);
    // An unusable file must not keep the clip itself from playing to its end.
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_TRUE(timed_text(p.rec()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableSubtitleFile,
    ::testing::Values(UnusableCase{"missing", [] { return media("no-such-file.srt"); }},
                      UnusableCase{"no_subtitle_stream", [] { return media("audio.m4a"); }}),
    [](const ::testing::TestParamInfo<UnusableCase> &info) { return std::string(info.param.name); });

TEST(TimedText, DeselectingTheCurrentStreamTurnsSubtitlesOff) {
    TestPlayer p;
    p.option("start-on-prepared", int64_t{0});
    p.open(media("subs.mp4"));
    ASSERT_TRUE(p.prepared());
    // Makes sure there is a selection to take away; without it the checks below would hold for a
    // player that never shows subtitles.
    ASSERT_EQ(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_SELECTED_TIMEDTEXT_STREAM, -2), 1);
    EXPECT_EQ(ijkmp_set_stream_selected(p.mp(), 1, 0), 0);
    EXPECT_EQ(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_SELECTED_TIMEDTEXT_STREAM, -2), -1);
    ASSERT_EQ(ijkmp_start(p.mp()), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    // Not even a clear is posted: one would appear in the list as "" and make it non-empty.
    EXPECT_TRUE(timed_text(p.rec()).empty());
}

TEST(TimedText, OptionSnDisablesThem) {
    TestPlayer p;
    p.option("sn", int64_t{1});
    p.open(media("subs.mp4"));
    ASSERT_TRUE(p.prepared());
    EXPECT_EQ(ijkmp_get_property_int64(p.mp(), ZORB_PROP_INT64_SELECTED_TIMEDTEXT_STREAM, -2), -1);
    // Stream 1 is the one selected by default without this option, so the refusal comes from "sn"
    // and not from a bad index.
    EXPECT_LT(ijkmp_set_stream_selected(p.mp(), 1, 1), 0);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_TRUE(timed_text(p.rec()).empty());
}

// Covers both states before preparing: no source at all, then a source that is set but not
// prepared.
TEST(TimedText, FilesNeedAPreparedSource) {
    TestPlayer p;
    EXPECT_LT(ijkmp_add_ext_subtitle_url(p.mp(), media("subs.srt").c_str()), 0);
    ASSERT_EQ(ijkmp_set_data_source(p.mp(), media("video.mp4").c_str()), 0);
    EXPECT_LT(ijkmp_add_ext_subtitle_url(p.mp(), media("subs.srt").c_str()), 0);
}

}  // namespace
}  // namespace zorb_test
