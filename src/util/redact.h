/*
 * Secrets taken out of text before it is logged: the user:password@ part of
 * URLs, the value of Authorization headers (FFmpeg's own protocol lines
 * print requests verbatim) and the values of options that carry
 * credentials. Pure; any thread.
 */
#ifndef ZORB_UTIL_REDACT_H
#define ZORB_UTIL_REDACT_H

#include <string>

namespace zorb {

// `text` with every "scheme://user:password@" reduced to "scheme://" and
// every "Authorization: <value>" up to the end of its line reduced to
// "Authorization: <redacted>".
std::string RedactSecrets(const std::string &text);

// How the value of option `key` may be logged: "<redacted>" when the key
// names something that carries credentials (headers, cookies, keys,
// passwords, tokens, secrets, authentication), else the value with the
// secrets of RedactSecrets taken out (a proxy URL's user:password).
std::string RedactOptionValue(const std::string &key, const std::string &value);

}  // namespace zorb

#endif
