// SEI user data of H.264/HEVC frames, handed to the app as each frame is
// presented (option "sei").
#include <cstdlib>
#include <cstring>

#include "engine/zorbplayer.h"
#include "playback/playback.h"

namespace zorb {
namespace {

// The UUID that opens every user-data-unregistered message.
constexpr size_t kUuidSize = 16;

}  // namespace

// Presenter thread. The decoders attach each message to its frame as side
// data, so frames dropped for being late still pass theirs on here.
void Playback::post_sei(const AVFrame *frame) {
    if (!settings_.options.sei)
        return;
    for (int i = 0; i < frame->nb_side_data; i++) {
        const AVFrameSideData *sd = frame->side_data[i];
        if (sd->type != AV_FRAME_DATA_SEI_UNREGISTERED || sd->size < kUuidSize)
            continue;
        const size_t size = sd->size - kUuidSize;
        if (size > INT32_MAX)
            continue;
        // One byte more, so that an empty message still has a payload.
        void *copy = malloc(size + 1);
        if (!copy)
            continue;
        memcpy(copy, sd->data + kUuidSize, size);
        static_cast<uint8_t *>(copy)[size] = 0;
        host_->playback_post_payload(this, FFP_MSG_EXT_SEI_NALU, 0, static_cast<int>(size), copy);
    }
}

}  // namespace zorb
