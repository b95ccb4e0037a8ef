/*
 * The texts that engine messages carry, made fit for JS. Pure functions; each
 * result is a new malloc'ed, zero-terminated text that the caller owns.
 */
#ifndef ZORB_PROXY_MESSAGE_TEXT_H
#define ZORB_PROXY_MESSAGE_TEXT_H

#include <cstddef>

namespace zorb {

// SEI user data as one printable ASCII line: at most `length` bytes of
// `payload` are read, stopping at a zero byte; each line break (LF, CR or
// CR LF) becomes one blank unless the text already ends in one; other control
// bytes and all non-ASCII bytes are dropped. A null payload or a negative
// length gives "".
char *CleanSeiText(const unsigned char *payload, int length);

// `text` decoded as UTF-8 and encoded again: well-formed text comes out byte
// for byte, and each ill-formed sequence (overlong, surrogate, above
// U+10FFFF, truncated, stray continuation byte) becomes U+FFFD.
char *RepairUtf8(const char *text);

}  // namespace zorb

#endif
