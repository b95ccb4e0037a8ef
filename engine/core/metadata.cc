/*
 * Describes an opened container as a tree of text key/value nodes: a root for the whole file and
 * one child per stream. build_metadata() fills the root and has stream_node() build each child,
 * adding video or audio facts by codec type. A fact that the container or codec does not give is
 * mostly left out, so that a lookup returns null. MetadataStore then passes finished trees from
 * the thread that publishes to the one that reads, and owns them throughout.
 */
#include "core/metadata.h"

#include <cctype>
#include <cstdio>
#include <cstring>

// Appends without looking for an earlier entry; as get() returns the first match, setting a key
// twice leaves the first value in force.
void ZorbMediaMeta::set(const char *key, std::string value) { values.emplace_back(key, std::move(value)); }

void ZorbMediaMeta::set_int(const char *key, int64_t value) { set(key, std::to_string(value)); }

const char *ZorbMediaMeta::get(const char *key) const {
    for (const auto &kv : values)
        if (kv.first == key)
            return kv.second.c_str();
    return nullptr;
}

namespace zorb {
namespace {

const char *stream_type(AVMediaType type) {
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return "video";
    case AVMEDIA_TYPE_AUDIO:
        return "audio";
    case AVMEDIA_TYPE_SUBTITLE:
        return "timedtext";
    default:
        return "unknown";
    }
}

// av_dict_get() without flags ignores the case of the tag. An empty value counts as missing.
void add_tag(ZorbMediaMeta *node, const AVStream *st, const char *tag, const char *key) {
    const AVDictionaryEntry *e = av_dict_get(st->metadata, tag, nullptr, 0);
    if (e && e->value && *e->value)
        node->set(key, e->value);
}

void add_codec(ZorbMediaMeta *node, const AVCodecParameters *par) {
    node->set("codec_name", avcodec_get_name(par->codec_id));
    const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
    if (desc && desc->long_name)
        node->set("codec_long_name", desc->long_name);
    const char *profile = avcodec_profile_name(par->codec_id, par->profile);
    if (profile)
        node->set("codec_profile", profile);
    if (par->profile != FF_PROFILE_UNKNOWN)
        node->set_int("codec_profile_id", par->profile);
    if (par->level != FF_LEVEL_UNKNOWN)
        node->set_int("codec_level", par->level);
    if (par->bit_rate > 0)
        node->set_int("bitrate", par->bit_rate);
}

void add_video(ZorbMediaMeta *node, const AVStream *st) {
    const AVCodecParameters *par = st->codecpar;
    const char *pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
    if (pix)
        node->set("codec_pixel_format", pix);
    node->set_int("width", par->width);
    node->set_int("height", par->height);
    if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) {
        node->set_int("fps_num", st->avg_frame_rate.num);
        node->set_int("fps_den", st->avg_frame_rate.den);
    }
    if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0) {
        node->set_int("tbr_num", st->r_frame_rate.num);
        node->set_int("tbr_den", st->r_frame_rate.den);
    }
    // The stream's own ratio wins over the codec's. With 0/1 in the stream and 4/3 in the codec
    // the node gets 4 and 3; with 0/1 in both it gets neither key.
    AVRational sar = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) {
        node->set_int("sar_num", sar.num);
        node->set_int("sar_den", sar.den);
    }
}

void add_audio(ZorbMediaMeta *node, const AVCodecParameters *par) {
    if (par->sample_rate > 0)
        node->set_int("sample_rate", par->sample_rate);
    if (par->ch_layout.nb_channels > 0) {
        char layout[128];
        // The result is negative on an error, in which case the buffer must not be used.
        if (av_channel_layout_describe(&par->ch_layout, layout, sizeof(layout)) > 0)
            node->set("channel_layout", layout);
    }
}

std::unique_ptr<ZorbMediaMeta> stream_node(const AVStream *st) {
    auto node = std::make_unique<ZorbMediaMeta>();
    const AVCodecParameters *par = st->codecpar;
    node->set("type", stream_type(par->codec_type));
    add_tag(node.get(), st, "language", "language");
    add_tag(node.get(), st, "title", "title");
    add_codec(node.get(), par);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        add_video(node.get(), st);
    else if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        add_audio(node.get(), par);
    return node;
}

void append_json_string(std::string &out, const char *text) {
    out += '"';
    for (const char *c = text; *c != '\0'; ++c) {
        // Plain char may be signed: the bytes of a UTF-8 letter would then be negative and fall
        // under the 0x20 test. As unsigned they pass through unchanged.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += *c;
        }
    }
    out += '"';
}

// The container's tags as a JSON object text. Containers spell keys in
// different cases (Matroska "ARTIST", MP4 "artist"); lowercased, the same tag
// has the same key whatever the container.
std::string tags_json(const AVDictionary *tags) {
    std::string json = "{";
    const AVDictionaryEntry *e = nullptr;
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the last one back
    // moves on to the next.
    while ((e = av_dict_get(tags, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (e->key == nullptr || *e->key == '\0' || e->value == nullptr)
            continue;
        std::string key = e->key;
        for (char &c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Longer than the opening brace means that a tag was written before. Counting loop rounds
        // would not do, because skipped entries write nothing.
        if (json.size() > 1)
            json += ',';
        append_json_string(json, key.c_str());
        json += ':';
        append_json_string(json, e->value);
    }
    return json + "}";
}

}  // namespace

std::unique_ptr<ZorbMediaMeta> build_metadata(const AVFormatContext *ic, const SelectedStreams &selected) {
    auto root = std::make_unique<ZorbMediaMeta>();
    root->set("format", ic->iformat ? ic->iformat->name : "");
    // In FFmpeg's microseconds: 90 seconds are stored as 90000000. An unknown duration or start is
    // written as 0, so readers cannot tell it from a real 0.
    root->set_int("duration_us", ic->duration != AV_NOPTS_VALUE ? ic->duration : 0);
    root->set_int("start_us", ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0);
    root->set_int("bitrate", ic->bit_rate);
    root->set_int("video", selected.video);
    root->set_int("audio", selected.audio);
    root->set_int("timedtext", selected.timedtext);
    if (av_dict_count(ic->metadata) > 0)
        root->set("tags", tags_json(ic->metadata));
    // Each stream gets a node, even one of unknown type, so that child i always describes stream
    // i.
    for (unsigned i = 0; i < ic->nb_streams; i++)
        root->children.push_back(stream_node(ic->streams[i]));
    return root;
}

// Replaces a tree not yet handed out, but leaves handed_ alone because a caller may still be
// reading it.
void MetadataStore::publish(std::unique_ptr<ZorbMediaMeta> tree) {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_ = std::move(tree);
}

// The pointer stays valid until a call that finds a newer tree, or until reset(). Without a newer
// tree, repeated calls return the same one, or null if none was ever published.
ZorbMediaMeta *MetadataStore::hand_out() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (latest_)
        handed_ = std::move(latest_);
    return handed_.get();
}

void MetadataStore::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    latest_.reset();
    handed_.reset();
}

}  // namespace zorb
