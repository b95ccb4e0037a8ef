// What a prepared player must hold in decoded pictures, with FFmpeg alone:
// the clip's decoder opened as the engine opens it (THREADS: "auto", the
// default, as a playing player decodes; "1", as a player waiting to be
// started does), fed until it has given the first picture (drawn, then let
// go) and two more (the engine's queue of pictures not yet shown), which are
// kept. Prints the pictures still allocated then and their bytes, as one
// JSON line.
//
//   picture_floor CLIP [THREADS]
#include <atomic>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

std::atomic<long> g_pictures{0};
std::atomic<long> g_bytes{0};

// A plane's block; the first plane's stands for its picture.
struct Block {
    size_t size;
    bool first;
};

void release(void *opaque, uint8_t *data) {
    const Block *block = static_cast<Block *>(opaque);
    g_pictures -= block->first;
    g_bytes -= static_cast<long>(block->size);
    delete block;
    av_free(data);
}

// One block per plane, as FFmpeg's default allocator sizes them; counted
// while a reference is held anywhere (decoder, its threads, the caller).
int counted_buffer(AVCodecContext *ctx, AVFrame *frame, int flags) {
    int ret = avcodec_default_get_buffer2(ctx, frame, flags);
    if (ret < 0)
        return ret;
    for (int i = 0; i < AV_NUM_DATA_POINTERS && frame->buf[i]; i++) {
        AVBufferRef *own = nullptr;
        const size_t size = frame->buf[i]->size;
        uint8_t *data = static_cast<uint8_t *>(av_malloc(size));
        if (!data || !(own = av_buffer_create(data, size, release, new Block{size, i == 0}, 0))) {
            av_free(data);
            return AVERROR(ENOMEM);
        }
        g_pictures += i == 0;
        g_bytes += static_cast<long>(size);
        // Point the plane at the counted block, same offset as in the default one.
        const ptrdiff_t offset = frame->data[i] - frame->buf[i]->data;
        av_buffer_unref(&frame->buf[i]);
        frame->buf[i] = own;
        frame->data[i] = data + offset;
        if (i == 0)
            frame->extended_data = frame->data;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: picture_floor CLIP [THREADS]\n");
        return 2;
    }
    // FFmpeg 5 warns about any custom allocator under frame threads; this one is thread-safe.
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, argv[1], nullptr, nullptr) < 0 || avformat_find_stream_info(ic, nullptr) < 0)
        return 1;
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0)
        return 1;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, ic->streams[index]->codecpar);
    ctx->get_buffer2 = counted_buffer;
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "threads", argc == 3 ? argv[2] : "auto", 0);
    if (avcodec_open2(ctx, codec, &opts) < 0)
        return 1;
    av_dict_free(&opts);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *kept[2] = {av_frame_alloc(), av_frame_alloc()};
    AVFrame *frame = av_frame_alloc();
    int received = 0;
    while (received < 3 && av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == index)
            avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (received < 3 && avcodec_receive_frame(ctx, frame) >= 0) {
            if (received > 0)
                av_frame_move_ref(kept[received - 1], frame);
            av_frame_unref(frame);
            received++;
        }
    }
    const AVCodecParameters *par = ic->streams[index]->codecpar;
    printf("{\"pictures\":%ld,\"bytes\":%ld,\"threads\":%d,\"width\":%d,\"height\":%d}\n", g_pictures.load(),
           g_bytes.load(), ctx->thread_count, par->width, par->height);
    av_frame_free(&kept[0]);
    av_frame_free(&kept[1]);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&ic);
    return received == 3 ? 0 : 1;
}
