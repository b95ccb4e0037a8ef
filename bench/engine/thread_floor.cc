// avfloor's first-frame steps, loaded as a player loads one clip after
// another: open a file, read its stream information, open the video decoder
// (automatic threads), decode the first frame and convert it to RGBA in a
// buffer touched beforehand, all on a thread made for the load, as a
// player's read thread is. Unlike avfloor, which decodes fifteen seeks
// between its loads, nothing else runs between loads, so a load finds the
// heap as the last first frame left it.
//
//   thread_floor FILE LOADS
//
// Prints "steady MS" (the median of the third and later loads) and
// "cold MS" (the first load).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// The display's memory: one RGBA picture, touched once for the process.
std::vector<uint8_t> rgba_memory;

bool convert(const AVFrame *frame) {
    uint8_t *planes[4];
    int strides[4];
    const int size = av_image_fill_arrays(planes, strides, nullptr, AV_PIX_FMT_RGBA, frame->width, frame->height, 1);
    if (size < 0)
        return false;
    if (rgba_memory.size() < static_cast<size_t>(size))
        rgba_memory.assign(static_cast<size_t>(size), 0);
    av_image_fill_arrays(planes, strides, rgba_memory.data(), AV_PIX_FMT_RGBA, frame->width, frame->height, 1);
    SwsContext *sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                     frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr);
    if (!sws)
        return false;
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    return true;
}

bool decode_first_frame(AVFormatContext *format, int stream, AVCodecContext *decoder) {
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool done = false;
    bool failed = false;
    while (!done && !failed) {
        const int received = avcodec_receive_frame(decoder, frame);
        if (received == 0) {
            done = convert(frame);
            failed = !done;
        } else if (received != AVERROR(EAGAIN)) {
            failed = true;
        } else if (av_read_frame(format, packet) < 0) {
            failed = avcodec_send_packet(decoder, nullptr) < 0;
        } else {
            if (packet->stream_index == stream)
                failed = avcodec_send_packet(decoder, packet) < 0;
            av_packet_unref(packet);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return done;
}

// Opens the best video stream's decoder with automatic threads, as the
// engine and avfloor's figure do; null when it cannot be opened.
AVCodecContext *open_decoder(const AVStream *stream, const AVCodec *codec) {
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    if (!decoder)
        return nullptr;
    decoder->thread_count = 0;
    if (avcodec_parameters_to_context(decoder, stream->codecpar) < 0 || avcodec_open2(decoder, codec, nullptr) < 0)
        avcodec_free_context(&decoder);
    return decoder;
}

bool load(const char *file) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, file, nullptr, nullptr) < 0)
        return false;
    const AVCodec *codec = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) < 0
                           ? -1
                           : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext *decoder = stream >= 0 ? open_decoder(format->streams[stream], codec) : nullptr;
    const bool ok = decoder && decode_first_frame(format, stream, decoder);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return ok;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || atoi(argv[2]) < 3) {
        fprintf(stderr, "usage: %s FILE LOADS (LOADS >= 3)\n", argv[0]);
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    std::vector<double> ms;
    for (int i = 0; i < atoi(argv[2]); i++) {
        bool ok = false;
        const auto start = Clock::now();
        std::thread([&] { ok = load(argv[1]); }).join();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!ok) {
            fprintf(stderr, "%s: no first frame\n", argv[1]);
            return 1;
        }
    }
    printf("steady %.2f\ncold %.2f\n", median(std::vector<double>(ms.begin() + 2, ms.end())), ms[0]);
    return 0;
}
