#include "decode/clean_start.h"

#include <cstddef>
#include <cstdint>

namespace zorb {
namespace {

bool is_clean_unit(AVCodecID codec, uint8_t header) {
    if (codec == AV_CODEC_ID_H264)
        return (header & 0x1f) == 5;  // IDR slice
    const int type = (header >> 1) & 0x3f;
    return type >= 16 && type <= 20;  // BLA and IDR: no picture refers past them
}

// NAL units prefixed by their length in `length_size` bytes (MP4 and Matroska).
bool has_clean_unit_sized(AVCodecID codec, const uint8_t *p, size_t size, int length_size) {
    size_t pos = 0;
    while (pos + length_size < size) {
        size_t length = 0;
        for (int i = 0; i < length_size; i++)
            length = (length << 8) | p[pos + i];
        pos += length_size;
        if (length == 0 || length > size - pos)
            return false;
        if (is_clean_unit(codec, p[pos]))
            return true;
        pos += length;
    }
    return false;
}

// NAL units after start codes (MPEG-TS and raw streams).
bool has_clean_unit_annex_b(AVCodecID codec, const uint8_t *p, size_t size) {
    for (size_t i = 0; i + 3 < size; i++) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (is_clean_unit(codec, p[i + 3]))
                return true;
            i += 2;
        }
    }
    return false;
}

// The length prefix's size from the decoder configuration record, 0 for start codes.
int length_size(const AVCodecParameters *par) {
    const uint8_t *x = par->extradata;
    if (!x || par->extradata_size < 1 || x[0] != 1)
        return 0;
    if (par->codec_id == AV_CODEC_ID_H264)
        return par->extradata_size > 4 ? (x[4] & 3) + 1 : 0;
    return par->extradata_size > 21 ? (x[21] & 3) + 1 : 0;
}

}  // namespace

bool starts_clean(const AVCodecParameters *par, const AVPacket *pkt) {
    if (!(pkt->flags & AV_PKT_FLAG_KEY) || !pkt->data)
        return false;
    if (par->codec_id != AV_CODEC_ID_H264 && par->codec_id != AV_CODEC_ID_HEVC)
        return par->video_delay == 0;
    const size_t size = static_cast<size_t>(pkt->size);
    const int prefix = length_size(par);
    return prefix > 0 ? has_clean_unit_sized(par->codec_id, pkt->data, size, prefix)
                      : has_clean_unit_annex_b(par->codec_id, pkt->data, size);
}

}  // namespace zorb
