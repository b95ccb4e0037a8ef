#include "util/redact.h"

#include <cctype>
#include <cstring>

namespace zorb {

namespace {

constexpr char kAuthorization[] = "authorization:";

// Parts of option names whose values are credentials: FFmpeg's "headers",
// "cookies", "decryption_key", "cryptokey", "passphrase", "auth_type", SRTP's
// key parameters, and any option of ours or a protocol's that names a
// token, secret or password.
constexpr const char *kCredentialWords[] = {"header", "cookie", "key", "pass", "token", "secret", "auth",
                                            "credential", "srtp"};

bool EndsAuthority(char c)
{
    return c == '/' || c == '?' || c == '#' || std::isspace(static_cast<unsigned char>(c)) || c == '"' ||
           c == '\'';
}

// Drops the user information of the URL authority starting at `start`.
size_t SkipUserInfo(const std::string &text, size_t start)
{
    for (size_t i = start; i < text.size() && !EndsAuthority(text[i]); ++i) {
        if (text[i] == '@') {
            return i + 1;
        }
    }
    return start;
}

bool StartsWithNoCase(const std::string &text, size_t at, const char *word)
{
    size_t length = std::strlen(word);
    if (text.size() - at < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) {
            return false;
        }
    }
    return true;
}

bool ContainsNoCase(const std::string &text, const char *word)
{
    for (size_t at = 0; at < text.size(); ++at) {
        if (StartsWithNoCase(text, at, word)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string RedactOptionValue(const std::string &key, const std::string &value)
{
    for (const char *word : kCredentialWords) {
        if (ContainsNoCase(key, word)) {
            return "<redacted>";
        }
    }
    return RedactSecrets(value);
}

std::string RedactSecrets(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 3, "://") == 0) {
            out += "://";
            i = SkipUserInfo(text, i + 3);
            continue;
        }
        if (StartsWithNoCase(text, i, kAuthorization)) {
            out.append(text, i, sizeof kAuthorization - 1);
            out += " <redacted>";
            i += sizeof kAuthorization - 1;
            while (i < text.size() && text[i] != '\r' && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        out += text[i++];
    }
    return out;
}

}  // namespace zorb
