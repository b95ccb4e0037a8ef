/*
 * Writes 16-bit PCM to a file behind a 44-byte header. open() puts down a header with zero sizes,
 * write() appends and counts, and close() goes back to rewrite the header with the final count.
 */
#include "audio/wav_writer.h"

#include <cerrno>
#include <cstring>

#include "base/ffmpeg.h"

namespace zorb {
namespace {

void put_le32(uint8_t *p, uint32_t v) {
    // Shifting gives the low byte first on any host: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void put_le16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

WavWriter::~WavWriter() { close(); }

int WavWriter::open(const std::string &path, int sample_rate, int channels) {
    // Finishes a file still open, whose header needs the old rate, channels and count.
    close();
    file_ = fopen(path.c_str(), "wb");
    if (!file_)
        return AVERROR(errno);
    sample_rate_ = sample_rate;
    channels_ = channels;
    data_bytes_ = 0;
    write_header(0);
    return 0;
}

void WavWriter::write(const uint8_t *data, size_t bytes) {
    if (!file_)
        return;
    // Counts what fwrite() accepted, so a short write does not inflate the header's size.
    data_bytes_ += fwrite(data, 1, bytes, file_);
}

void WavWriter::close() {
    if (!file_)
        return;
    // The RIFF sizes are 32-bit; a longer dump keeps its samples but saturates the sizes.
    uint32_t size = data_bytes_ > UINT32_MAX - 36 ? UINT32_MAX - 36 : static_cast<uint32_t>(data_bytes_);
    fseek(file_, 0, SEEK_SET);
    write_header(size);
    fclose(file_);
    file_ = nullptr;
}

void WavWriter::write_header(uint32_t data_bytes) {
    uint8_t h[44];
    const uint16_t block_align = static_cast<uint16_t>(channels_ * 2);
    memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the samples. The cap in
    // close() keeps this sum within 32 bits.
    put_le32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);  // PCM
    put_le16(h + 22, static_cast<uint16_t>(channels_));
    put_le32(h + 24, static_cast<uint32_t>(sample_rate_));
    // Bytes per second: 48000 Hz stereo gives 48000 * 4 = 192000.
    put_le32(h + 28, static_cast<uint32_t>(sample_rate_) * block_align);
    put_le16(h + 32, block_align);
    put_le16(h + 34, 16);
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
    fwrite(h, 1, sizeof(h), file_);
}

}  // namespace zorb
