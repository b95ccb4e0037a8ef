// A WAV file of interleaved signed 16-bit samples, written as they come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zorb {

// One thread at a time. The header's sizes are fixed up on close, so the file
// is complete once close() (or the destructor) returns.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // 0, or a negative errno-style AVERROR when the file cannot be created.
    int open(const std::string &path, int sample_rate, int channels);
    void write(const uint8_t *data, size_t bytes);
    void close();

private:
    void write_header(uint32_t data_bytes);

    FILE *file_ = nullptr;
    int sample_rate_ = 0;
    int channels_ = 0;
    uint64_t data_bytes_ = 0;
};

}  // namespace zorb
