/*
 * Secrets taken out of text before it is logged: the user:password@ part of
 * URLs and the value of Authorization headers (FFmpeg's own protocol lines
 * print requests verbatim). Pure; any thread.
 */
#ifndef ZORB_UTIL_REDACT_H
#define ZORB_UTIL_REDACT_H

#include <string>

namespace zorb {

// `text` with every "scheme://user:password@" reduced to "scheme://" and
// every "Authorization: <value>" up to the end of its line reduced to
// "Authorization: <redacted>".
std::string RedactSecrets(const std::string &text);

}  // namespace zorb

#endif
