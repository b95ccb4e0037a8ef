// Reading HLS playlists: URI resolution and the variant texts.
#include <gtest/gtest.h>

#include "stream/hls_playlist.h"

namespace zorb {
namespace {

TEST(HlsPlaylist, ResolvesTheUriFormsPlaylistsUse) {
    struct Case {
        const char *base, *ref, *expected;
    };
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
    EXPECT_EQ(variant_json(pl.variants[0]),
              R"({"bandwidth":1280000,"width":1280,"height":720,"codecs":"avc1.64001f,mp4a.40.2"})");
    EXPECT_EQ(variant_json(pl.variants[1]), R"({"bandwidth":64000,"codecs":"mp4a.40.2"})");
    EXPECT_EQ(variant_json(pl.variants[2]), "{}");
}

TEST(HlsPlaylist, CollectsKeyUrisOfMediaPlaylists) {
    const std::string text =
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k1.bin\",IV=0x01\n#EXTINF:1,\ns0.ts\n"
        "#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\ns1.ts\n#EXT-X-KEY:IV=0x02,METHOD=AES-128,URI=\"/k2.bin\"\n";
    HlsPlaylist pl = parse_hls_playlist(text, "http://h/p/list.m3u8");
    EXPECT_FALSE(pl.master);
    EXPECT_EQ(pl.key_uris, (std::vector<std::string>{"http://h/p/k1.bin", "http://h/k2.bin"}));
}

// Tags between the marker and its segment (a new key, a new duration) do not
// move it; a marker with no segment after it marks nothing.
TEST(HlsPlaylist, MarksTheSegmentsAfterADiscontinuity) {
    const std::string text =
        "#EXTM3U\n#EXTINF:1,\ns0.ts\n#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:1,\nad/s1.ts\n"
        "#EXTINF:1,\ns2.ts\n#EXT-X-DISCONTINUITY\r\n#EXTINF:1,\n/s3.ts\n#EXT-X-DISCONTINUITY\n";
    HlsPlaylist pl = parse_hls_playlist(text, "http://h/p/list.m3u8");
    EXPECT_EQ(pl.discontinuities, (std::vector<std::string>{"http://h/p/ad/s1.ts", "http://h/s3.ts"}));
}

TEST(HlsPlaylist, CountsRenditionsAndSegments) {
    const std::string text =
        "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"en.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"fr\",URI=\"fr.m3u8\"\n"
        "#EXTINF:1,\ns0.ts\n#EXTINF:1,\ns1.ts\n#EXTINF:1,\ns2.ts\n";
    HlsPlaylist pl = parse_hls_playlist(text, "http://h/list.m3u8");
    EXPECT_EQ(pl.renditions, 2u);
    EXPECT_EQ(pl.segments, 3u);
}

// Served from memory, the text keeps its meaning: every URI absolute, the
// keys pointing where the engine answers them.
TEST(HlsPlaylist, KeyUrisReplacedAndTheOtherUrisMadeAbsolute) {
    const std::string text =
        "#EXTM3U\r\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///k.bin\",IV=0x01\r\n"
        "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:1,\ns0.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"../k2\"\n#EXTINF:1,\nhttp://cdn/s1.ts\n#EXT-X-ENDLIST\n";
    EXPECT_EQ(with_key_uri(text, "http://h/p/list.m3u8", "https://k.invalid/x"),
              "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.invalid/x\",IV=0x01\n"
              "#EXT-X-MAP:URI=\"http://h/p/init.mp4\"\n#EXTINF:1,\nhttp://h/p/s0.ts\n"
              "#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.invalid/x\"\n#EXTINF:1,\nhttp://cdn/s1.ts\n#EXT-X-ENDLIST\n");
}

}  // namespace
}  // namespace zorb
