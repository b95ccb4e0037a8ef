// Where a new decoder can take over a stream without losing a picture.
#pragma once

#include "base/ffmpeg.h"

namespace zorb {

// True when `pkt` is a key frame from which a decoder that has seen nothing
// before decodes every picture that follows it in decode order. An H.264 or
// HEVC key frame that is not an IDR (or HEVC BLA) picture may be followed by
// pictures that refer to the one before it (an open group of pictures), so
// only those are clean. Other codecs' key frames are clean when the stream
// reorders no pictures (VP8, VP9, AV1): with reordering, pictures after a
// key frame may refer to the one before it, as in MPEG-2's open groups.
bool starts_clean(const AVCodecParameters *par, const AVPacket *pkt);

}  // namespace zorb
