// Reading HLS playlists: URI resolution and the variant texts.
#include <gtest/gtest.h>

#include "stream/hls_playlist.h"

namespace zorb {
namespace {

TEST(HlsPlaylist, ResolvesTheUriFormsPlaylistsUse) {
    struct Case {
        const char *base, *ref, *expected;
    };
    // The reference replaces what follows the last slash of the base path, with the query cut off
    // first. From /a/b/, "../k/key.bin" drops "b" and gives /a/k/key.bin; surplus ".." steps stop
    // at the root. "//cdn/x.ts" borrows just the scheme, and "data:" counts as absolute although
    // no slashes follow it.
    const Case cases[] = {
        {"http://h:1/a/b/list.m3u8", "key.bin", "http://h:1/a/b/key.bin"},
        {"http://h:1/a/b/list.m3u8?t=1", "seg0.ts", "http://h:1/a/b/seg0.ts"},
        {"http://h:1/a/b/list.m3u8", "../k/key.bin", "http://h:1/a/k/key.bin"},
        {"http://h:1/a/b/list.m3u8", "./x/../y.ts", "http://h:1/a/b/y.ts"},
        {"http://h:1/a/b/list.m3u8", "/root.ts", "http://h:1/root.ts"},
        {"https://h/a/list.m3u8", "//cdn/x.ts", "https://cdn/x.ts"},
        {"http://h/a/list.m3u8", "https://other/k?x=1", "https://other/k?x=1"},
        {"http://h/a/list.m3u8", "data:text/plain,x", "data:text/plain,x"},
        {"http://h", "seg.ts", "http://h/seg.ts"},
        {"http://h/a/list.m3u8", "../../../up.ts", "http://h/up.ts"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resolve_url(c.base, c.ref), c.expected) << c.base << " + " << c.ref;
}

TEST(HlsPlaylist, ReadsVariantsInOrderWithTheMembersGiven) {
    // Mixes CRLF and LF, puts a blank line between a tag and its URI, and has a comma inside
    // quoted CODECS, which must not split the attribute list.
    const std::string text =
        "#EXTM3U\r\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1280000,RESOLUTION=1280x720,CODECS=\"avc1.64001f,mp4a.40.2\"\r\n"
        "hi/index.m3u8\r\n"
        "#EXT-X-STREAM-INF:CODECS=\"mp4a.40.2\",BANDWIDTH=64000\n"
        "\n"
        "audio.m3u8\n"
        "#EXT-X-STREAM-INF:PROGRAM-ID=1,RESOLUTION=junk\n"
        "http://other/x.m3u8\n";
    HlsPlaylist pl = parse_hls_playlist(text, "http://h/m/master.m3u8");
    ASSERT_TRUE(pl.master);
    ASSERT_EQ(pl.variants.size(), 3u);
    // Members come out in a fixed order: the second variant names CODECS first, yet its bandwidth
    // is printed first.
    EXPECT_EQ(variant_json(pl.variants[0]),
              R"({"bandwidth":1280000,"width":1280,"height":720,"codecs":"avc1.64001f,mp4a.40.2"})");
    EXPECT_EQ(variant_json(pl.variants[1]), R"({"bandwidth":64000,"codecs":"mp4a.40.2"})");
    // An unreadable RESOLUTION leaves out width and height, and PROGRAM-ID is not reported, but
    // the variant itself is still listed.
    EXPECT_EQ(variant_json(pl.variants[2]), "{}");
}

TEST(HlsPlaylist, CollectsKeyUrisOfMediaPlaylists) {
    const std::string text =
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\",IV=0x01\n#EXTINF:1,\ns0.ts\n"
        "#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\ns1.ts\n#EXT-X-KEY:IV=0x02,METHOD=AES-128,URI=\"/k2.bin\"\n";
    HlsPlaylist pl = parse_hls_playlist(text, "http://h/p/list.m3u8");
    EXPECT_FALSE(pl.master);
    // METHOD=NONE adds no entry. The second key is found although IV comes before METHOD and no
    // segment follows it; its leading slash resolves from the host's root, not from /p/.
    EXPECT_EQ(pl.key_uris, (std::vector<std::string>{"http://h/p/k1.bin", "http://h/k2.bin"}));
}

// Tags between the marker and its segment (a new key, a new duration) do not
// move it; a marker with no segment after it marks nothing.
TEST(HlsPlaylist, MarksTheSegmentsAfterADiscontinuity) {
    const std::string text =
        "#EXTM3U\n#EXTINF:1,\ns0.ts\n#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\nad/s1.ts\n"
        "#EXTINF:1,\ns2.ts\n#EXT-X-DISCONTINUITY\r\n#EXTINF:1,\n/s3.ts\n#EXT-X-DISCONTINUITY\n";
    HlsPlaylist pl = parse_hls_playlist(text, "http://h/p/list.m3u8");
    // A marker covers one segment: s2.ts follows s1.ts with no marker of its own and is absent.
    // Marked segments are recorded by their resolved URIs.
    EXPECT_EQ(pl.discontinuities, (std::vector<std::string>{"http://h/p/ad/s1.ts", "http://h/s3.ts"}));
}

TEST(HlsPlaylist, CountsRenditionsAndSegments) {
    const std::string text =
        "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"fr\",URI=\"fr.m3u8\"\n"
        "#EXTINF:1,\ns0.ts\n#EXTINF:1,\ns1.ts\n#EXTINF:1,\ns2.ts\n";
    HlsPlaylist pl = parse_hls_playlist(text, "http://h/list.m3u8");
    // Audio and subtitle renditions both count, and their playlist URIs are not taken for
    // segments.
    EXPECT_EQ(pl.renditions, 2u);
    EXPECT_EQ(pl.segments, 3u);
}

// Served from memory, the text keeps its meaning: every URI absolute, the
// keys pointing where the engine answers them.
// The date of the first segment with a date carries on by the durations;
// zones other than Z shift it, and anything else is no date.
TEST(HlsPlaylist, DatesSegmentsFromProgramDateTime) {
    const HlsPlaylist pl = parse_hls_playlist(
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:2.5,\nu0.ts\n"
        "#EXT-X-PROGRAM-DATE-TIME:2026-12-18T10:00:00.250Z\n#EXTINF:2.5,\nu1.ts\n#EXTINF:1,\nu2.ts\n",
        "http://h/l.m3u8");
    EXPECT_EQ(pl.media_sequence, 7);
    // The text has no EXT-X-ENDLIST, so the playlist is still open.
    EXPECT_FALSE(pl.ended);
    ASSERT_EQ(pl.entries.size(), 3u);
    const int64_t at = 1797588000250;  // 2026-12-18T10:00:00.250Z
    // Dates carry forward, not back: the segment before the first date tag has none, shown as -1.
    EXPECT_EQ(pl.entries[0].date_ms, -1);
    EXPECT_EQ(pl.entries[1].date_ms, at);
    // The step is the length of the segment before, 2.5 s for u1.ts, not the 1 s of u2.ts itself.
    EXPECT_EQ(pl.entries[2].date_ms, at + 2500);
    EXPECT_EQ(pl.entries[2].uri, "http://h/u2.ts");
    struct Case {
        const char *text;
        int64_t ms;
    };
    // An offset is subtracted to reach UTC: 11:30 at +01:30 and 09:00 at -0100 are both 10:00. The
    // colon is optional, a missing zone reads as UTC, and ".25" means 250 ms, not 25. A space in
    // place of the T, or text after the time that is not a zone, gives -1.
    const Case cases[] = {
        {"2026-12-18T10:00:00.250Z", at},         {"2026-12-18T11:30:00.250+01:30", at},
        {"2026-12-18T09:00:00.250-0100", at},     {"2026-12-18T10:00:00.25", at},
        {"2026-12-18 10:00:00Z", -1},             {"yesterday", -1},
        {"2026-12-18T10:00:00.250 PST", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_date_time(c.text), c.ms) << c.text;
}

TEST(HlsPlaylist, KeyUrisReplacedAndTheOtherUrisMadeAbsolute) {
    const std::string text =
        "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///k.bin\",IV=0x01\r\n"
        "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:1,\ns0.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"../k2\"\n#EXTINF:1,\nhttp://cdn/s1.ts\n#EXT-X-ENDLIST\n";
    // The whole text is compared, so a lost or reordered line fails as well. Both keys get the
    // same new URI whatever they held, while IV stays in place. Line ends become plain LF, and the
    // segment that was already absolute is left as it was.
    EXPECT_EQ(with_key_uri(text, "http://h/p/list.m3u8", "https://k.invalid/x"),
              "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.invalid/x\",IV=0x01\n"
              "#EXT-X-MAP:URI=\"http://h/p/init.mp4\"\n#EXTINF:1,\nhttp://h/p/s0.ts\n"
              "#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.invalid/x\"\n#EXTINF:1,\nhttp://cdn/s1.ts\n#EXT-X-ENDLIST\n");
}

}  // namespace
}  // namespace zorb
