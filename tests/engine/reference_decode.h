// Pictures as FFmpeg alone decodes them: what the engine's pictures are
// compared with.
#pragma once

#include <functional>
#include <string>

extern "C" {
#include <libavutil/frame.h>
}

namespace zorb_test {

// Decodes the best video stream of `file` with FFmpeg's default decoder and
// calls `picture` with each picture, in the order they are shown, until it
// returns false. The frame is the decoder's: it is valid during the call
// only. False when the file or its decoder cannot be opened.
bool decode_pictures(const std::string &file, const std::function<bool(const AVFrame *)> &picture);

}  // namespace zorb_test
