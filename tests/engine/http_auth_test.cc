// Which requests carry the bearer token.
#include <gtest/gtest.h>

#include "stream/http_auth.h"

namespace zorb {
namespace {

// Builds a scope from a source address and a comma-separated host list, then asks whether a given
// address may receive the token.
TEST(TokenScope, CoversTheSourceOriginAndTheListedHostsOnly) {
    struct Case {
        const char *source, *hosts, *url;
        bool covered;
    };
    // With an empty list, scheme, host and port must all match the source, ignoring case and
    // filling in ports 80 and 443. A listed name without a port covers any port over HTTPS; with a
    // port it covers that one only. Over plain HTTP a listed entry counts only if its host is the
    // source's. Hosts are compared whole, so cdn.example does not cover cdn.example.evil.
    const Case cases[] = {
        {"http://a.example/live/index.m3u8", "", "http://a.example/seg.ts", true},
        {"http://a.example/live/index.m3u8", "", "http://A.EXAMPLE:80/key", true},
        {"http://a.example/live/index.m3u8", "", "http://a.example:8080/seg.ts", false},
        {"http://a.example/live/index.m3u8", "", "https://a.example/seg.ts", false},
        {"http://a.example/live/index.m3u8", "", "http://b.example/seg.ts", false},
        {"https://a.example/x.m3u8", "", "https://a.example:443/seg.ts", true},
        {"https://a.example/x.m3u8", "cdn.example", "https://cdn.example/seg.ts", true},
        {"https://a.example/x.m3u8", "cdn.example", "https://cdn.example:8443/seg.ts", true},
        {"https://a.example/x.m3u8", "cdn.example:8443", "https://cdn.example/seg.ts", false},
        {"https://a.example/x.m3u8", " other.example , cdn.example:8443", "https://cdn.example:8443/k", true},
        {"https://a.example/x.m3u8", "cdn.example", "http://cdn.example/seg.ts", false},
        {"https://a.example/x.m3u8", "cdn.example", "https://cdn.example.evil/seg.ts", false},
        {"http://127.0.0.1:1000/x.m3u8", "127.0.0.1:2000", "http://127.0.0.1:2000/seg.ts", true},
        {"http://127.0.0.1:1000/x.m3u8", "localhost:2000", "http://localhost:2000/seg.ts", false},
        {"https://[::1]:1000/x.m3u8", "[::1]:2000", "https://[::1]:2000/seg.ts", true},
        {"https://a.example/x.m3u8", "", "file:///etc/key", false},
    };
    for (const Case &c : cases) {
        const TokenScope scope("tok", c.source, c.hosts);
        EXPECT_EQ(scope.covers(c.url), c.covered) << c.source << " [" << c.hosts << "] " << c.url;
    }
    // With an empty token there is nothing to send, so even the source's own origin is not
    // covered.
    EXPECT_FALSE(TokenScope("", "http://a.example/x", "").covers("http://a.example/y"));
}

TEST(TokenScope, SetsTheTokenLineOnlyWhereAsked) {
    const TokenScope scope("tok", "http://a.example/x", "");
    const std::string line = "Authorization: Bearer tok\r\n";
    AVDictionary *opts = nullptr;
    // Starts with the token line already present next to another header: false must take out that
    // line alone, and true must put it back after the rest.
    av_dict_set(&opts, "headers", ("X-App: 1\r\n" + line).c_str(), 0);
    scope.set_headers(&opts, false);
    EXPECT_STREQ(av_dict_get(opts, "headers", nullptr, 0)->value, "X-App: 1\r\n");
    scope.set_headers(&opts, true);
    EXPECT_EQ(av_dict_get(opts, "headers", nullptr, 0)->value, "X-App: 1\r\n" + line);
    av_dict_free(&opts);
    // av_dict_free left opts null, and removing from nothing must not create an empty "headers"
    // entry.
    scope.set_headers(&opts, false);
    EXPECT_EQ(av_dict_get(opts, "headers", nullptr, 0), nullptr);
    av_dict_free(&opts);
}

}  // namespace
}  // namespace zorb
