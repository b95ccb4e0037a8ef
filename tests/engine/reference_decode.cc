/*
 * Opens a file, feeds the packets of its best video stream to a single decoder and passes each
 * decoded frame to the caller's callback, reading no further once that has had enough.
 */
#include "reference_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zorb_test {

bool decode_pictures(const std::string &file, const std::function<bool(const AVFrame *)> &picture) {
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, file.c_str(), nullptr, nullptr) < 0)
        return false;
    const AVCodec *codec = nullptr;
    const int video =
        avformat_find_stream_info(ic, nullptr) >= 0 ? av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0) : -1;
    // Stays null without a usable stream, so that failure too falls through to the shared
    // clean-up, whose free call accepts null.
    AVCodecContext *ctx = video >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    const bool opened = ctx && avcodec_parameters_to_context(ctx, ic->streams[video]->codecpar) >= 0 &&
                        avcodec_open2(ctx, codec, nullptr) >= 0;
    if (opened) {
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool wanted = true;
        // Hands out what the decoder has ready; false once the caller is done.
        auto take = [&] {
            while (wanted && avcodec_receive_frame(ctx, frame) >= 0) {
                wanted = picture(frame);
                av_frame_unref(frame);
            }
            return wanted;
        };
        // Emptying the decoder before each read leaves it room for the next packet, whose send
        // result is not checked.
        while (take() && av_read_frame(ic, packet) >= 0) {
            if (packet->stream_index == video)
                avcodec_send_packet(ctx, packet);
            av_packet_unref(packet);
        }
        // A null packet starts the flush: frames still held back for reordering come out only
        // after it.
        if (wanted && avcodec_send_packet(ctx, nullptr) >= 0)
            take();
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&ctx);
    avformat_close_input(&ic);
    return opened;
}

}  // namespace zorb_test
