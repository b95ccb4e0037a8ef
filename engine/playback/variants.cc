// HLS variants of a playback: the list, the first variant at the start and
// switching on request. The demuxer makes one program per variant, in
// playlist order, with the variant's index as its id; streams of the other
// variants are discarded so that only one variant is fetched.
#include "engine/zorbplayer.h"
#include "playback/playback.h"

namespace zorb {
namespace {

int first_stream_of(const AVFormatContext *ic, const AVProgram *program, AVMediaType type) {
    for (unsigned i = 0; i < program->nb_stream_indexes; i++) {
        const unsigned index = program->stream_index[i];
        if (ic->streams[index]->codecpar->codec_type == type)
            return static_cast<int>(index);
    }
    return -1;
}

}  // namespace

std::vector<std::string> Playback::variant_texts() const {
    std::vector<std::string> texts;
    if (variant_programs_.load() == 0)
        return texts;
    for (const HlsVariant &v : hls_io_.variants())
        texts.push_back(variant_json(v));
    return texts;
}

int Playback::select_variant(int index) {
    if (index < 0 || index >= variant_programs_.load())
        return AVERROR(EINVAL);
    variant_request_.store(index);
    wake();
    return 0;
}

const AVProgram *Playback::variant_program(int index) const {
    for (unsigned i = 0; i < ic_->nb_programs; i++) {
        if (ic_->programs[i]->id == index)
            return ic_->programs[i];
    }
    return nullptr;
}

// A stream of the first variant, for choosing the streams to play among
// its own; -1 when the input has no variants.
int Playback::first_variant_stream() const {
    if (hls_io_.variants().empty())
        return -1;
    const AVProgram *program = variant_program(0);
    return program && program->nb_stream_indexes > 0 ? static_cast<int>(program->stream_index[0]) : -1;
}

void Playback::start_variants() {
    const size_t count = hls_io_.variants().size();
    const AVProgram *program = variant_program(0);
    if (count == 0 || !program || count != ic_->nb_programs)
        return;
    keep_only(program);
    current_variant_.store(0);
    variant_programs_.store(static_cast<int>(count));
}

void Playback::keep_only(const AVProgram *program) {
    for (unsigned i = 0; i < ic_->nb_streams; i++)
        ic_->streams[i]->discard = AVDISCARD_ALL;
    for (unsigned i = 0; i < program->nb_stream_indexes; i++)
        ic_->streams[program->stream_index[i]]->discard = AVDISCARD_DEFAULT;
}

void Playback::handle_variant_switch() {
    const int index = variant_request_.exchange(-1);
    if (index < 0 || index == current_variant_.load())
        return;
    const AVProgram *program = variant_program(index);
    if (!program)
        return;
    keep_only(program);
    // The stream switch carries on where playback is, which the demuxer
    // reaches from the start of the segment there.
    for (const Component *c : {&video_, &audio_}) {
        if (c->index.load() < 0)
            continue;
        const int stream = first_stream_of(ic_, program, c->stream->codecpar->codec_type);
        if (stream >= 0 && stream != c->index.load()) {
            switch_request_.store(stream);
            handle_stream_switch();
        }
    }
    current_variant_.store(index);
    const std::vector<HlsVariant> variants = hls_io_.variants();
    const int64_t bandwidth = static_cast<size_t>(index) < variants.size() ? variants[index].bandwidth : 0;
    post(FFP_MSG_VARIANT_CHANGED, index, static_cast<int>(FFMIN(bandwidth / 1000, INT32_MAX)));
}

}  // namespace zorb
