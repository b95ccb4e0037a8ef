/*
 * Checks two ways of hiding secrets. RedactSecrets works on free text, cutting user information
 * out of URLs and masking Authorization values, while RedactOptionValue lets the option's key
 * decide about its value. Both tables also hold inputs that must come back unchanged.
 */
#include <gtest/gtest.h>

#include "util/redact.h"

TEST(RedactSecrets, TakesCredentialsAndAuthorizationValuesOut)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    // An @ matters only between the :// and the end of the host part, so the one in a path, a
    // query or a mail address stays. Masking an Authorization value stops at the line break, which
    // keeps the Host line.
    const Case cases[] = {
        {"opening http://user:pw@host/a.m3u8", "opening http://host/a.m3u8"},
        {"rtsp://u@cam:554/s and https://x:y@h2?q=a@b", "rtsp://cam:554/s and https://h2?q=a@b"},
        {"http://host/path@not-credentials", "http://host/path@not-credentials"},
        {"mail me@example.com", "mail me@example.com"},
        {"GET /k HTTP/1.1\r\nAuthorization: Bearer s3cret\r\nHost: h\r\n",
         "GET /k HTTP/1.1\r\nAuthorization: <redacted>\r\nHost: h\r\n"},
        {"authorization:Basic abc", "authorization: <redacted>"},
        {"no secrets here", "no secrets here"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zorb::RedactSecrets(c.text), c.expected) << c.text;
    }
}

TEST(RedactOptionValue, HidesCredentialValuesAndKeepsTheRest)
{
    struct Case {
        const char *key;
        const char *value;
        const char *expected;
    };
    // A sensitive key masks the whole value, harmless parts such as X-Trace included. The
    // http_proxy value loses just its user and password, so host and port stay readable.
    const Case cases[] = {
        {"headers", "Authorization: Bearer s3cret\r\nX-Trace: 1\r\n", "<redacted>"},
        {"cookies", "session=abc123; path=/", "<redacted>"},
        {"decryption_key", "00112233445566778899aabbccddeeff", "<redacted>"},
        {"passphrase", "hunter2", "<redacted>"},
        {"X-Api-Token", "t0k3n", "<redacted>"},
        {"http_proxy", "http://user:pw@proxy:3128/", "http://proxy:3128/"},
        {"user_agent", "ZorbPlay/1.0", "ZorbPlay/1.0"},
        {"timeout", "5000000", "5000000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zorb::RedactOptionValue(c.key, c.value), c.expected) << c.key;
    }
}
