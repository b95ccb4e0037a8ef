// Stream titles of an HTTP radio stream with ICY metadata blocks (428).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_harness.h"
#include "http_server.h"

namespace zorb_test {
namespace {

TEST(Icy, EachNewStreamTitleIsPostedOnceAsUtf8) {
    struct Case {
        std::vector<std::string> sent;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {{"First Song", "Don't Stop; Go", "Zweites Lied \xc3\xbc"}, {"First Song", "Don't Stop; Go", "Zweites Lied \xc3\xbc"}},
        {{"Caf\xe9 Latin-1"}, {"Caf\xc3\xa9 Latin-1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.posted.front());
        ServerConfig config;
        config.icy_metaint = 1024;
        config.icy_titles = c.sent;
        MediaServer server({{"/radio", read_file(media("radio.aac"))}}, config);
        TestPlayer p;
        p.open(server.url("/radio"));
        // A stream without a length ends with the connection, which the
        // http protocol reports as an error: either end will do.
        ASSERT_NE(p.rec().wait_any({FFP_MSG_COMPLETED, FFP_MSG_ERROR}), -1);
        std::vector<std::string> posted;
        for (const Msg &m : p.rec().all()) {
            if (m.what == FFP_MSG_METADATA_TEXT) {
                EXPECT_TRUE(m.has_payload);
                posted.push_back(m.payload);
            }
        }
        EXPECT_EQ(posted, c.posted);
    }
}

TEST(Icy, AStreamWithoutMetadataPostsNoTitle) {
    MediaServer server({{"/radio", read_file(media("radio.aac"))}});
    TestPlayer p;
    p.option("untimed", int64_t{1});
    p.open(server.url("/radio"));
    ASSERT_TRUE(p.rec().wait_for(FFP_MSG_COMPLETED));
    for (const Msg &m : p.rec().all())
        EXPECT_NE(m.what, FFP_MSG_METADATA_TEXT);
}

}  // namespace
}  // namespace zorb_test
