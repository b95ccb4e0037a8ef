#include <time.h>

#include <cstring>

#include "audio/audio_sink.h"
#include "audio/sink_parts.h"
#include "ohaudio/native_audiorenderer.h"
#include "ohaudio/native_audiostreambuilder.h"

namespace zorb {
namespace {

// Threads: open/close on the controlling thread. The renderer calls
// write_data on its own thread (the playing thread), which is the only one
// to touch the dump and the frame count while the renderer runs. Start and
// Pause are called on the sink's control thread only, which follows the
// source's idle() whenever it is poked: pokes come from any thread, the
// playing one included, which must never wait for itself to end.
class RendererAudioSink final : public ChainedSink {
public:
    RendererAudioSink(std::string dump_path, LogContext *log) : ChainedSink(std::move(dump_path), log) {}
    ~RendererAudioSink() override { close(); }

    void poke() override { control_.poke(); }

private:
    int start() override {
        frames_ = 0;
        int ret = make_renderer();
        if (ret < 0) {
            av_log(log_, AV_LOG_ERROR, "no audio renderer: %s\n", err_text(ret).c_str());
            return ret;
        }
        control_.start([this] { control_main(); });
        return 0;
    }

    void stop() override {
        if (!control_.stop())
            return;
        OH_AudioRenderer_Stop(renderer_);
        OH_AudioRenderer_Release(renderer_);
        renderer_ = nullptr;
    }

    int make_renderer() {
        OH_AudioStreamBuilder *builder = nullptr;
        if (OH_AudioStreamBuilder_Create(&builder, AUDIOSTREAM_TYPE_RENDERER) != AUDIOSTREAM_SUCCESS)
            return AVERROR_EXTERNAL;
        OH_AudioRenderer_Callbacks callbacks{};
        callbacks.OH_AudioRenderer_OnWriteData = &RendererAudioSink::write_data;
        const bool ok = OH_AudioStreamBuilder_SetSamplingRate(builder, format_.sample_rate) == AUDIOSTREAM_SUCCESS &&
                        OH_AudioStreamBuilder_SetChannelCount(builder, format_.channels) == AUDIOSTREAM_SUCCESS &&
                        OH_AudioStreamBuilder_SetSampleFormat(builder, AUDIOSTREAM_SAMPLE_S16LE) ==
                            AUDIOSTREAM_SUCCESS &&
                        OH_AudioStreamBuilder_SetLatencyMode(builder, AUDIOSTREAM_LATENCY_MODE_NORMAL) ==
                            AUDIOSTREAM_SUCCESS &&
                        OH_AudioStreamBuilder_SetRendererCallback(builder, callbacks, this) == AUDIOSTREAM_SUCCESS &&
                        OH_AudioStreamBuilder_GenerateRenderer(builder, &renderer_) == AUDIOSTREAM_SUCCESS;
        OH_AudioStreamBuilder_Destroy(builder);
        return ok ? 0 : AVERROR(EINVAL);
    }

    void control_main() {
        bool running = false;
        while (true) {
            const uint64_t seen = control_.pokes();
            const bool wanted = !chain_.idle();
            if (!wanted)
                chain_.discard_stale();
            if (wanted != running) {
                OH_AudioStream_Result ret = wanted ? OH_AudioRenderer_Start(renderer_) : OH_AudioRenderer_Pause(renderer_);
                if (ret == AUDIOSTREAM_SUCCESS)
                    running = wanted;
            }
            if (!control_.wait_for_poke(seen))
                return;
        }
    }

    static int32_t write_data(OH_AudioRenderer *, void *self, void *buffer, int32_t length) {
        static_cast<RendererAudioSink *>(self)->play(static_cast<uint8_t *>(buffer), length);
        return 0;
    }

    // What the source has not got is played as silence.
    void play(uint8_t *buf, int32_t length) {
        const int frame_bytes = format_.channels * 2;
        const int got = chain_.fill(buf, length - length % frame_bytes, frames_);
        if (got > 0)
            dump_.write(buf, got);
        memset(buf + got, 0, length - got);
        frames_ += length / frame_bytes;
        int64_t position = 0, ns = 0;
        if (OH_AudioRenderer_GetTimestamp(renderer_, CLOCK_MONOTONIC, &position, &ns) == AUDIOSTREAM_SUCCESS)
            chain_.presented(position, ns / 1000);
    }

    OH_AudioRenderer *renderer_ = nullptr;
    int64_t frames_ = 0;  // the playing thread's, while the renderer runs
    SinkThread control_;
};

}  // namespace

std::unique_ptr<AudioSink> make_renderer_audio_sink(const std::string &dump_path, LogContext *log) {
    return std::make_unique<RendererAudioSink>(dump_path, log);
}

}  // namespace zorb
