// HLS from a loopback server: plain and AES-128 playlists, the bearer token,
// the local key, variants, buffering, and playlists that lead elsewhere.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "base/ffmpeg.h"
#include "http_server.h"

namespace zorb_test {
namespace {

// Thirty-two hex digits make the sixteen bytes of an AES-128 key. The log test searches for this
// exact spelling and for a base64 form of the same bytes, so the two change together.
constexpr char kKeyHex[] = "000102030405060708090a0b0c0d0e0f";  // the key of hls-aes
// Letters, digits, '-', '.' and '_' in one token: the tests need the setter to accept them all.
constexpr char kToken[] = "tok-5e1f.A9_z";

// Every line FFmpeg and the engine log while it lives, at every level.
class LogLines {
public:
    // The store is static and outlives each object, so it is emptied before the callback goes in;
    // otherwise a test would read lines left by an earlier one. The inner scope gives the lock
    // back first, since capture() takes the same mutex.
    LogLines() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.clear();
        }
        // FFmpeg's default callback filters by this level, while a custom callback is handed lines
        // of any level. Code that asks av_log_get_level() before it logs still sees trace.
        av_log_set_level(AV_LOG_TRACE);
        av_log_set_callback(capture);
    }
    // Goes back to FFmpeg's own defaults, not to the callback and level found at construction, so
    // only one object should live at a time.
    ~LogLines() {
        av_log_set_callback(av_log_default_callback);
        av_log_set_level(AV_LOG_INFO);
    }
    // item is the AVClass name of the logging object, or empty for a line logged without one. The
    // log tests tell engine lines from FFmpeg's by it.
    struct Line {
        int level;
        std::string item, text;
    };
    // Returns a copy made under the lock, because other threads may still add lines while a test
    // walks the result.
    std::vector<Line> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    // FFmpeg may call this from several threads at once, hence the lock around the store. The text
    // is formatted on the caller's stack before the lock is taken.
    static void capture(void *avcl, int level, const char *fmt, va_list args) {
        char text[4096];
        // Keeps at most 4095 bytes and a terminator, so a search over lines() sees no more than
        // that of one message.
        vsnprintf(text, sizeof(text), fmt, args);
        std::string item;
        // By FFmpeg's convention a logging context is a struct whose first member is an AVClass
        // pointer, so avcl points to that pointer. Either may be null.
        if (avcl && *static_cast<AVClass **>(avcl))
            item = (*static_cast<AVClass **>(avcl))->class_name;
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(Line{level, item, text});
    }
    // Static because av_log_set_callback takes a plain function and hands it no user pointer.
    static std::mutex mutex_;
    static std::vector<Line> lines_;
};
std::mutex LogLines::mutex_;
std::vector<LogLines::Line> LogLines::lines_;

// An empty only_path makes the server ask for the token on every path; a path given here is the
// only one to answer 401 without it.
ServerConfig demanding_token(const std::string &only_path = "") {
    ServerConfig config;
    config.bearer = kToken;
    config.bearer_path = only_path;
    return config;
}

// `after` is an offset into the body: the server sends that many bytes, then holds the rest until
// resume() or its destructor.
ServerConfig stalling(const std::string &path, size_t after) {
    ServerConfig config;
    config.stall_path = path;
    config.stall_after = after;
    return config;
}

// Copies the variant texts into strings so that a test can compare the whole list at once. A null
// array gives an empty list, and a null entry becomes "(null)", since building a std::string from
// a null pointer is undefined.
std::vector<std::string> variant_texts(ZorbMediaPlayer *mp) {
    std::vector<std::string> texts;
    const int count = ijkmp_get_variant_count(mp);
    char **info = ijkmp_get_variant_info(mp);
    for (int i = 0; info && i < count; i++)
        texts.push_back(info[i] ? info[i] : "(null)");
    return texts;
}

TEST(Hls, PlaylistsPlayToTheEnd) {
    struct Case {
        const char *dir;
        const char *playlist;
    };
    for (const Case &c : {Case{"hls-plain", "/plain/index.m3u8"}, Case{"hls-aes", "/aes/index.m3u8"}}) {
        SCOPED_TRACE(c.dir);
        // Everything before the last slash: "/plain/index.m3u8" gives "/plain", so relative names
        // in the playlist resolve to paths the server holds.
        const std::string prefix = std::string(c.playlist).substr(0, std::string(c.playlist).rfind('/'));
        MediaServer server(files_under(media(c.dir), prefix));
        TestPlayer p;
        p.option("untimed", int64_t{1});
        p.open(server.url(c.playlist));
        ASSERT_TRUE(p.prepared());
        // Without a master playlist there are no variants, which shows in four ways: a zero count,
        // a null list, index -1, and EINVAL even for index 0.
        EXPECT_EQ(ijkmp_get_variant_count(p.mp()), 0);
        EXPECT_EQ(ijkmp_get_variant_info(p.mp()), nullptr);
        EXPECT_EQ(ijkmp_get_current_variant_index(p.mp()), -1);
        EXPECT_EQ(ijkmp_select_variant(p.mp(), 0), AVERROR(EINVAL));
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
        EXPECT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
        // Exactly one request for the last segment: the player got that far and did not fetch it
        // twice.
        EXPECT_EQ(server.count(prefix + "/seg2.ts"), 1);
    }
}

TEST(Hls, TheTokenGoesWithPlaylistSegmentAndKeyRequests) {
    // This server answers 401 to any request without the token, so completion already shows that
    // playlist, key and segments carried it. The loop at the end names the path if one did not.
    MediaServer server(files_under(media("hls-aes"), "/aes"), demanding_token());
    TestPlayer p;
    p.option("untimed", int64_t{1});
    // Set before open(), because the playlist request itself needs the token.
    ASSERT_EQ(ijkmp_set_decrypt_token_for_hls(p.mp(), kToken), 0);
    p.open(server.url("/aes/index.m3u8"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_EQ(server.count("/aes/key.bin"), 1);
    EXPECT_EQ(server.count("/aes/seg0.ts"), 1);
    for (const Request &r : server.requests())
        EXPECT_EQ(r.authorization, std::string("Bearer ") + kToken) << r.path;
}

TEST(Hls, WithoutTheRightTokenPlaybackFails) {
    struct Case {
        const char *token;
        const char *protected_path;  // empty: every path
    };
    // In the first two cases the playlist request is already turned down. In the last two the
    // playlist is served freely and only the key request meets a 401, which must still end in an
    // error.
    const Case cases[] = {{"", ""}, {"someone-else", ""}, {"", "/aes/key.bin"}, {"someone-else", "/aes/key.bin"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.token) + " " + c.protected_path);
        MediaServer server(files_under(media("hls-aes"), "/aes"), demanding_token(c.protected_path));
        TestPlayer p;
        // The setter takes each of these tokens, the empty one included; the failure has to come
        // from the server's answer.
        ASSERT_EQ(ijkmp_set_decrypt_token_for_hls(p.mp(), c.token), 0);
        p.open(server.url("/aes/index.m3u8"));
        auto error = p.rec().wait_for(FFP_MSG_ERROR);
        ASSERT_TRUE(error);
        EXPECT_LT(error->arg1, 0);
    }
}

// A token that could end the header line would let a caller write any header.
TEST(Hls, TokensThatDoNotFitInOneHeaderAreRefused) {
    TestPlayer p;
    for (const char *token : {"a\r\nX-Other: 1", "with space", "tab\there", "caf\xc3\xa9"})
        EXPECT_EQ(ijkmp_set_decrypt_token_for_hls(p.mp(), token), AVERROR(EINVAL)) << token;
    // Null is refused, unlike the empty string, which the setter accepts.
    EXPECT_EQ(ijkmp_set_decrypt_token_for_hls(p.mp(), nullptr), AVERROR(EINVAL));
}

TEST(Hls, LocalKeyDecryptsWithoutAnyKeyRequest) {
    MediaServer server(files_under(media("hls-aes"), "/aes"));
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ASSERT_EQ(ijkmp_set_local_decrypt_key_for_hls(p.mp(), kKeyHex), 0);
    p.open(server.url("/aes/index.m3u8"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START));
    // The server holds key.bin as well, so playback could also complete with a fetched key; only
    // this zero shows that the local one was used.
    EXPECT_EQ(server.count("/aes/key.bin"), 0);
    EXPECT_EQ(server.count("/aes/seg2.ts"), 1);
}

TEST(Hls, MalformedLocalKeysAreRefusedAndNeverLogged) {
    const char *bad[] = {
        "000102030405060708090a0b0c0d0e0",    // 31 digits
        "000102030405060708090a0b0c0d0e0f0",  // 33 digits
        "000102030405060708090a0b0c0d0e0g",   // not hex
        "0x0102030405060708090a0b0c0d0e0f",   // prefixed
        "000102030405060708090a0b0c0d0e 0f",
    };
    // Built before the player, so it records what the setter logs and is destroyed after the
    // player.
    LogLines log;
    TestPlayer p;
    for (const char *key : bad)
        EXPECT_EQ(ijkmp_set_local_decrypt_key_for_hls(p.mp(), key), AVERROR(EINVAL)) << key;
    EXPECT_EQ(ijkmp_set_local_decrypt_key_for_hls(p.mp(), nullptr), AVERROR(EINVAL));
    // Guards the search below: with no line from the zorbplayer class captured, finding no key
    // would prove nothing.
    bool refusal_logged = false;
    for (const LogLines::Line &l : log.lines()) {
        refusal_logged = refusal_logged || l.item == "zorbplayer";
        // Twenty characters from the middle of the key, so a shortened or trimmed echo is found
        // too. For each of the five keys this is 02030405060708090a0b, as their differences lie
        // outside that stretch.
        for (const char *key : bad)
            EXPECT_EQ(l.text.find(std::string(key).substr(4, 20)), std::string::npos) << l.text;
    }
    EXPECT_TRUE(refusal_logged);
}

// The key and the token stay out of every line FFmpeg and the engine log
// at the verbose level and above, and out of every engine line at any level.
// FFmpeg's http protocol prints whole requests at the debug level; the
// modules' log bridge removes Authorization values from those.
TEST(Hls, KeyAndTokenStayOutOfTheLog) {
    MediaServer server(files_under(media("hls-aes"), "/aes"), demanding_token());
    // Declared outside the player's scope, so what the player logs while it shuts down is in the
    // store before lines() is read.
    LogLines log;
    {
        TestPlayer p;
        p.option("untimed", int64_t{1});
        ASSERT_EQ(ijkmp_set_decrypt_token_for_hls(p.mp(), kToken), 0);
        ASSERT_EQ(ijkmp_set_local_decrypt_key_for_hls(p.mp(), kKeyHex), 0);
        p.open(server.url("/aes/index.m3u8"));
        ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    }
    // The sixteen key bytes in base64 without the closing "==", so a match does not depend on
    // padding.
    const char *key_base64 = "AAECAwQFBgcICQoLDA0ODw";
    for (const LogLines::Line &l : log.lines()) {
        EXPECT_EQ(l.text.find(kKeyHex), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find(key_base64), std::string::npos) << l.text;
        // FFmpeg's levels grow with detail, so <= takes in verbose and everything more severe. The
        // exemption for FFmpeg's debug lines covers the token only; the two key searches above
        // apply at every level.
        if (l.level <= AV_LOG_VERBOSE || l.item == "zorbplayer") {
            EXPECT_EQ(l.text.find(kToken), std::string::npos) << l.item << ": " << l.text;
        }
    }
}

TEST(Hls, MasterPlaylistListsItsVariantsAndPlaysTheFirst) {
    MediaServer server(files_under(media("hls-variants"), "/var"));
    TestPlayer p;
    p.open(server.url("/var/master.m3u8"));
    ASSERT_TRUE(p.prepared());
    // Whole strings are compared, so field order, spacing and the order of the variants are all
    // fixed here.
    const std::vector<std::string> expected = {
        R"({"bandwidth":510400,"width":320,"height":240,"codecs":"avc1.64000d,mp4a.40.2"})",
        R"({"bandwidth":235400,"width":160,"height":120,"codecs":"avc1.64000c,mp4a.40.2"})",
    };
    EXPECT_EQ(variant_texts(p.mp()), expected);
    EXPECT_EQ(ijkmp_get_current_variant_index(p.mp()), 0);
    // Variant 1 is 160x120, so this size shows that the streams of variant 0 are the ones playing.
    auto size = p.rec().wait_for(FFP_MSG_VIDEO_SIZE_CHANGED);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->arg1, 320);
    EXPECT_EQ(size->arg2, 240);
}

TEST(Hls, SelectingAVariantSwitchesToItsStreams) {
    MediaServer server(files_under(media("hls-variants"), "/var"));
    TestPlayer p;
    p.open(server.url("/var/master.m3u8"));
    ASSERT_TRUE(p.prepared());
    // With two variants the valid indexes are 0 and 1: this tries one below, the first past the
    // end and one far out. None of them may move the current index.
    for (int bad : {-1, 2, 1000})
        EXPECT_LT(ijkmp_select_variant(p.mp(), bad), 0) << bad;
    EXPECT_EQ(ijkmp_get_current_variant_index(p.mp()), 0);
    // Taken before the switch so that the waits below skip earlier messages, such as the 320x240
    // size of the first variant.
    const size_t mark = p.rec().size();
    ASSERT_EQ(ijkmp_select_variant(p.mp(), 1), 0);
    auto changed = p.rec().wait_for(FFP_MSG_VARIANT_CHANGED, mark);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->arg1, 1);
    // The bandwidth in whole kilobits: 235400 / 1000 is 235, with the rest dropped.
    EXPECT_EQ(changed->arg2, 235);
    EXPECT_EQ(ijkmp_get_current_variant_index(p.mp()), 1);
    auto size = p.rec().wait_for(FFP_MSG_VIDEO_SIZE_CHANGED, mark);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->arg1, 160);
    EXPECT_EQ(size->arg2, 120);
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
    // Counts over the whole recording, not from the mark, so a change reported for one of the
    // refused indexes would show up as well.
    int changes = 0;
    for (const Msg &m : p.rec().all())
        changes += m.what == FFP_MSG_VARIANT_CHANGED;
    EXPECT_EQ(changes, 1);
    EXPECT_GE(server.count("/var/v1_3.ts"), 1);
}

TEST(Hls, ASegmentThatStallsBuffersUntilDataComesBack) {
    // Read only for its length: the server stops halfway through this segment, after seg0.ts could
    // be served in full.
    const std::string seg = read_file(media("hls-plain/seg1.ts"));
    MediaServer server(files_under(media("hls-plain"), "/plain"),
                       stalling("/plain/seg1.ts", seg.size() / 2));
    TestPlayer p;
    p.option("min-buffer-ms", int64_t{300});
    p.open(server.url("/plain/index.m3u8"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_BUFFERING_START));
    // From here on only later messages count, so an end of buffering seen before this stall cannot
    // satisfy the wait below.
    const size_t mark = p.rec().size();
    // Must arrive while the server still holds back the second half; resume() comes only
    // afterwards.
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_BUFFERING_UPDATE, mark));
    server.resume();
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_BUFFERING_END, mark));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED, mark));
}

// Playlists that point at local files, data: URIs or themselves end in an
// error; none is followed.
TEST(Hls, PlaylistsLeadingAwayFromTheNetworkFail) {
    const std::string local_segment = "file://" + media("av.ts");
    // The same playlist plays over HTTP in PlaylistsPlayToTheEnd, so an error here comes from
    // where it is, not from what it says.
    const std::string local_playlist = "file://" + media("hls-plain/index.m3u8");
    // Ends right after an EXTINF line, so whatever is appended next becomes the address of the one
    // segment.
    const std::string media_head = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n";
    struct Case {
        const char *what;
        std::string body;
    };
    const Case cases[] = {
        {"file segment", media_head + local_segment + "\n#EXT-X-ENDLIST\n"},
        {"file child playlist", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n" + local_playlist + "\n"},
        {"data segment", media_head + "data:video/mp2t;base64,R0AAEAAAsA==\n#EXT-X-ENDLIST\n"},
        {"itself as a variant", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n/list.m3u8\n"},
        {"itself as a segment", media_head + "/list.m3u8\n#EXT-X-ENDLIST\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MediaServer server({{"/list.m3u8", c.body}});
        TestPlayer p;
        p.open(server.url("/list.m3u8"));
        auto error = p.rec().wait_for(FFP_MSG_ERROR);
        ASSERT_TRUE(error);
        EXPECT_LT(error->arg1, 0);
        // Opening the list is one request, and a list that names itself may cost one more before
        // it fails. A player that followed the loop would go past two.
        EXPECT_LE(server.count("/list.m3u8"), 2);
    }
}

// Playlists beyond what any real service publishes are refused before the
// demuxer fetches what they name (50 000 variants took seconds and a
// connection per variant).
TEST(Hls, OversizedPlaylistsAreRefused) {
    auto repeat = [](const std::string &text, int times) {
        std::string out;
        for (int i = 0; i < times; i++)
            out += text;
        return out;
    };
    struct Case {
        const char *what;
        std::string body;
    };
    const std::string variant = "#EXT-X-STREAM-INF:BANDWIDTH=1000\nv.m3u8\n";
    // Each case crosses one limit and stays clear of the size limit unless that is its point. A
    // variant is 40 bytes, so 50 000 come to about 2.0 million, and 100 001 segments of 20 bytes
    // come to about the same; both are under 4 MiB (4 194 304). The last case has 45 000 lines of
    // 101 bytes, 4 545 000 in all, and those lines are plain comments that name nothing to fetch.
    const Case cases[] = {
        {"50 000 variants", "#EXTM3U\n" + repeat(variant, 50000)},
        {"600 renditions", "#EXTM3U\n" + repeat("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",URI=\"a.m3u8\"\n", 600) +
                                variant},
        {"100 001 segments",
         "#EXTM3U\n#EXT-X-TARGETDURATION:1\n" + repeat("#EXTINF:1.0,\nseg.ts\n", 100001) + "#EXT-X-ENDLIST\n"},
        {"more than 4 MiB", "#EXTM3U\n" + repeat("#" + std::string(99, 'x') + "\n", 45000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MediaServer server({{"/list.m3u8", c.body}});
        TestPlayer p;
        p.open(server.url("/list.m3u8"));
        auto error = p.rec().wait_for(FFP_MSG_ERROR);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->arg1, AVERROR_INVALIDDATA);
        // The server records a request before it looks up the path, so even a fetch of a name it
        // does not hold would raise this above one.
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// With a local key no key URI is opened, whatever its scheme; FFmpeg alone
// refuses file: and unknown schemes before anything could answer them.
TEST(Hls, LocalKeyAnswersAnyKeyUri) {
    const std::string index = read_file(media("hls-aes/index.m3u8"));
    // The replace below needs the name to be there: with find() returning npos it would throw
    // instead of failing with a clear message.
    ASSERT_NE(index.find("URI=\"key.bin\""), std::string::npos);
    // A file that does not exist, a scheme FFmpeg has no protocol for, and a key the server could
    // deliver. The last one fails only through the request count.
    for (const char *uri : {"file:///nonexistent/key.bin", "skd://key-id-1", "key.bin"}) {
        SCOPED_TRACE(uri);
        std::map<std::string, std::string> files = files_under(media("hls-aes"), "/aes");
        std::string list = index;
        list.replace(list.find("key.bin"), strlen("key.bin"), uri);
        files["/aes/index.m3u8"] = list;
        MediaServer server(files);
        TestPlayer p;
        p.option("untimed", int64_t{1});
        ASSERT_EQ(ijkmp_set_local_decrypt_key_for_hls(p.mp(), kKeyHex), 0);
        p.open(server.url("/aes/index.m3u8"));
        // Waits for either outcome, so a refused key shows up as an error at once and not as a
        // wait for completion that runs out.
        EXPECT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
        EXPECT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START, 0, std::chrono::seconds(1)));
        EXPECT_EQ(server.count("/aes/key.bin"), 0);
    }
}

TEST(Hls, LocalKeyAnswersTheKeyUriOfALocalPlaylist) {
    TempDir dir;
    std::string list = read_file(media("hls-aes/index.m3u8"));
    // Nothing creates this file, so playback can complete only if the key never has to be read
    // from it.
    list.replace(list.find("key.bin"), strlen("key.bin"), "file://" + dir.path("no-such-key.bin"));
    // The playlist moves to a temporary directory, so its segment names must become absolute. Only
    // "seg" at the start of a line is a name; the list begins with a tag, so at - 1 stays in
    // range. With "/m/hls-aes" as directory, a name at 100 gets 11 bytes in front, at moves to
    // 111, and the step of 3 passes the name; without that move the search would find it again.
    for (size_t at = 0; (at = list.find("seg", at)) != std::string::npos; at += 3) {
        if (list[at - 1] == '\n') {
            list.insert(at, media("hls-aes") + "/");
            at += media("hls-aes").size() + 1;
        }
    }
    {
        // The scope closes the stream, so the text is on disk before the player opens it.
        std::ofstream out(dir.path("index.m3u8"));
        out << list;
    }
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ASSERT_EQ(ijkmp_set_local_decrypt_key_for_hls(p.mp(), kKeyHex), 0);
    p.open(dir.path("index.m3u8"));
    EXPECT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
    EXPECT_TRUE(p.rec().wait_for(FFP_MSG_VIDEO_RENDERING_START, 0, std::chrono::seconds(1)));
}

// The token goes to the source's origin and to the hosts the app lists,
// never over plain HTTP to another host and never along a redirect to
// another origin. Two servers on different ports are two origins.
TEST(Hls, TheTokenStaysWithinItsScope) {
    struct Case {
        const char *what;
        const char *other_host;   // how the playlist names the other server
        const char *token_hosts;  // "%d": the other server's port
        bool redirected;          // segments and key reached through a redirect of the source's server
        bool other_gets_token;
    };
    // Both servers listen on loopback, so only port, host name and list decide. The second case is
    // plain HTTP too, but the listed entry has the source's own host, which is enough. In the
    // third, "localhost" reaches the same machine yet is a different host name, and a listed host
    // other than the source's needs HTTPS.
    const Case cases[] = {
        {"another origin", "127.0.0.1", "", false, false},
        {"a listed origin of the source's host", "127.0.0.1", "127.0.0.1:%d", false, true},
        {"a listed host over plain HTTP", "localhost", "localhost", false, false},
        {"a redirect to another origin", "127.0.0.1", "", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Asks for no token, so playback completes either way and the recorded headers alone tell
        // whether one arrived.
        MediaServer other(files_under(media("hls-aes"), "/aes"));
        const std::string other_base = "http://" + std::string(c.other_host) + ":" + std::to_string(other.port());
        ServerConfig config;
        std::string list = read_file(media("hls-aes/index.m3u8"));
        for (const char *name : {"key.bin", "seg0.ts", "seg1.ts", "seg2.ts"}) {
            const std::string path = std::string("/aes/") + name;
            if (c.redirected)
                config.redirects["/moved" + path] = other_base + path;
            const std::string uri = c.redirected ? "/moved" + path : other_base + path;
            list.replace(list.find(name), strlen(name), uri);
        }
        MediaServer source({{"/list.m3u8", list}}, config);
        TestPlayer p;
        p.option("untimed", int64_t{1});
        char hosts[64];
        // Only the second case has a "%d"; for the others the port is a surplus argument, which
        // snprintf ignores.
        snprintf(hosts, sizeof(hosts), c.token_hosts, other.port());
        ijkmp_set_option(p.mp(), ZORB_OPT_CATEGORY_FORMAT, "token-hosts", hosts);
        ASSERT_EQ(ijkmp_set_decrypt_token_for_hls(p.mp(), kToken), 0);
        p.open(source.url("/list.m3u8"));
        ASSERT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
        // Makes sure the other server was really used; with no requests there the last loop would
        // pass without checking anything.
        ASSERT_GE(other.count("/aes/seg2.ts"), 1);
        ASSERT_GE(other.count("/aes/key.bin"), 1);
        for (const Request &r : source.requests())
            EXPECT_EQ(r.authorization, std::string("Bearer ") + kToken) << r.path;
        // An empty string is what the server records for a request without the header.
        for (const Request &r : other.requests())
            EXPECT_EQ(r.authorization, c.other_gets_token ? std::string("Bearer ") + kToken : "") << r.path;
    }
}

// A redirect within the source's origin keeps the token.
TEST(Hls, ARedirectWithinTheOriginKeepsTheToken) {
    ServerConfig config = demanding_token();
    // The target has no host, so it stays on this server. The token is checked on both paths, and
    // losing it on the way would give a 401 and an error.
    config.redirects["/old/index.m3u8"] = "/aes/index.m3u8";
    MediaServer server(files_under(media("hls-aes"), "/aes"), config);
    TestPlayer p;
    p.option("untimed", int64_t{1});
    ASSERT_EQ(ijkmp_set_decrypt_token_for_hls(p.mp(), kToken), 0);
    p.open(server.url("/old/index.m3u8"));
    EXPECT_EQ(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), FFP_MSG_COMPLETED);
    // Relative names must resolve against the address after the redirect; under "/old" the server
    // has no segments.
    EXPECT_EQ(server.count("/aes/seg2.ts"), 1);
}

}  // namespace
}  // namespace zorb_test
