/*
 * Runs decoded frames through a libavfilter graph of abuffer, atempo when the rate is not 1,
 * aformat and abuffersink. needs_setup() compares a frame and rate with what the present graph was
 * built for, setup() builds a new one, and push() and pull() then work its two ends. The input's
 * properties are recorded only once the graph is configured, so a failed setup leaves no graph and
 * needs_setup() stays true.
 */
#include "audio/audio_filter.h"

#include <cmath>
#include <string>

namespace zorb {
namespace {

// atempo takes 0.5 to 100 per instance; slower rates chain two.
std::string tempo_chain(double rate) {
    if (std::fabs(rate - 1.0) < 1e-6)
        return "";
    char buf[96];
    // Rate 0.4 becomes 0.5 followed by 0.8, whose product is 0.4. The trailing comma lets setup()
    // put the text straight before aformat.
    if (rate < 0.5)
        snprintf(buf, sizeof(buf), "atempo=0.5,atempo=%.6f,", rate / 0.5);
    else
        snprintf(buf, sizeof(buf), "atempo=%.6f,", rate);
    return buf;
}

}  // namespace

AudioFilter::~AudioFilter() { reset(); }

void AudioFilter::reset() {
    // Freeing the graph also frees its filters, so source_ and sink_ are only cleared.
    avfilter_graph_free(&graph_);
    source_ = nullptr;
    sink_ = nullptr;
    av_channel_layout_uninit(&in_layout_);
}

bool AudioFilter::needs_setup(const AVFrame *frame, double rate) const {
    return !graph_ || frame->sample_rate != in_rate_ || frame->format != in_format_ ||
           av_channel_layout_compare(&frame->ch_layout, &in_layout_) != 0 || std::fabs(rate - tempo_) > 1e-6;
}

int AudioFilter::setup(const AVFrame *frame, double rate, const AudioFormat &out, LogContext *log) {
    reset();
    graph_ = avfilter_graph_alloc();
    if (!graph_)
        return AVERROR(ENOMEM);
    graph_->nb_threads = 1;
    char layout[128] = "";
    av_channel_layout_describe(&frame->ch_layout, layout, sizeof(layout));
    char src_args[256];
    // The time base is one sample, so pushed frames carry their pts in samples: at 48000 Hz, pts
    // 48000 is one second.
    snprintf(src_args, sizeof(src_args), "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
             frame->sample_rate, frame->sample_rate,
             av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format)), layout);
    int ret = avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", src_args, nullptr, graph_);
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                           graph_);
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    if (ret >= 0 && (!outputs || !inputs))
        ret = AVERROR(ENOMEM);
    if (ret >= 0) {
        // The labels are seen from outside the chain: the source's open output feeds the chain's
        // first filter, and its last filter feeds the sink. The names are duplicated because
        // avfilter_inout_free() frees them.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        char chain[256];
        snprintf(chain, sizeof(chain), "%saformat=sample_fmts=s16:sample_rates=%d:channel_layouts=%s",
                 tempo_chain(rate).c_str(), out.sample_rate, out.channels == 1 ? "mono" : "stereo");
        ret = avfilter_graph_parse_ptr(graph_, chain, &inputs, &outputs, nullptr);
    }
    // Parsing leaves in these lists whatever it did not link, so they are freed on success and
    // failure alike.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (ret >= 0)
        ret = avfilter_graph_config(graph_, nullptr);
    if (ret < 0) {
        av_log(log, AV_LOG_ERROR, "audio filter graph failed: %s\n", err_text(ret).c_str());
        reset();
        return ret;
    }
    in_rate_ = frame->sample_rate;
    in_format_ = frame->format;
    av_channel_layout_copy(&in_layout_, &frame->ch_layout);
    tempo_ = rate;
    return 0;
}

int AudioFilter::push(AVFrame *frame) {
    if (!graph_)
        return AVERROR(EINVAL);
    // The graph takes over a reference-counted frame's data and leaves the caller's frame blank.
    return av_buffersrc_add_frame(source_, frame);
}

int AudioFilter::pull(AVFrame *out) {
    if (!graph_)
        return AVERROR(EAGAIN);
    return av_buffersink_get_frame(sink_, out);
}

}  // namespace zorb
