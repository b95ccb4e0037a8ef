// Where a new decoder can take over a stream without losing a picture.
#pragma once

#include "core/ffmpeg.h"

namespace zorb {

// True when `pkt` is a key frame from which a decoder that has seen nothing
// before decodes every picture that follows it in decode order. An H.264 or
// HEVC key frame that is not an IDR (or HEVC BLA) picture may be followed by
// pictures that refer to the one before it (an open group of pictures), so
// only those are clean; other codecs' key frames are taken as clean.
bool starts_clean(const AVCodecParameters *par, const AVPacket *pkt);

}  // namespace zorb
