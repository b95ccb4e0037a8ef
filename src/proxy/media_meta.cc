// The metadata snapshot: the engine's tree flattened into a string map with a
// JSON-array text of the streams; the source's tags are handed out beside it.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "proxy/player_ref.h"
#include "proxy/zorb_player_napi_proxy.h"

namespace {

constexpr const char *kCommonStreamKeys[] = {
    "codec_name", "codec_profile", "codec_level", "codec_long_name", "codec_pixel_format", "bitrate",
    "codec_profile_id",
};
constexpr const char *kVideoStreamKeys[] = {
    "width", "height", "fps_num", "tbr_num", "tbr_den", "sar_num", "sar_den",
};
constexpr const char *kAudioStreamKeys[] = {"sample_rate", "channel_layout"};

// The string under `key`, else the integer under it in decimal, else `fallback`.
void PutValue(HashMap *map, ZorbMediaMeta *node, const char *key, const char *fallback)
{
    const char *text = ijkmeta_get_string_l(node, key);
    if (text != nullptr) {
        hashmap_put(map, key, text);
        return;
    }
    int64_t number = ijkmeta_get_int64_l(node, key, INT64_MIN);
    if (number == INT64_MIN) {
        hashmap_put(map, key, fallback);
        return;
    }
    char digits[64];
    snprintf(digits, sizeof digits, "%" PRId64, number);
    hashmap_put(map, key, digits);
}

template <size_t N>
void PutStrings(HashMap *map, ZorbMediaMeta *node, const char *const (&keys)[N])
{
    for (const char *key : keys) {
        const char *text = ijkmeta_get_string_l(node, key);
        if (text != nullptr) {
            hashmap_put(map, key, text);
        }
    }
}

// An external subtitle that could not be opened is not listed.
bool IsListed(ZorbMediaMeta *stream, const char *type)
{
    return !(std::strcmp(type, "timedtext") == 0 && ijkmeta_get_int64_l(stream, "is_ext_subtitle", 0) == 1 &&
             ijkmeta_get_int64_l(stream, "is_valid", 0) == 0);
}

// A JSON string's content: titles and languages come from the media file,
// and a backslash or a control character left as it is would make the text
// fail JSON.parse or read back as something else. Other bytes pass as they
// are (UTF-8 stays UTF-8).
void AppendEscaped(std::string &out, const char *value)
{
    for (const char *c = value; *c != '\0'; ++c) {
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
}

void AppendStreamObject(std::string &out, ZorbMediaMeta *stream, const char *type)
{
    HashMap *pairs = hashmap_create();
    PutValue(pairs, stream, "type", "unknown");
    PutValue(pairs, stream, "language", "unknown");
    PutValue(pairs, stream, "title", "unknown");
    PutStrings(pairs, stream, kCommonStreamKeys);
    if (std::strcmp(type, "video") == 0) {
        PutStrings(pairs, stream, kVideoStreamKeys);
    } else if (std::strcmp(type, "audio") == 0) {
        PutStrings(pairs, stream, kAudioStreamKeys);
    } else if (std::strcmp(type, "timedtext") == 0 && ijkmeta_get_int64_l(stream, "is_ext_subtitle", 0) == 1) {
        // A subtitle file added with addExtSubtitleUrl (only valid ones are listed).
        hashmap_put(pairs, "is_ext_subtitle", "1");
    }
    out += '{';
    bool first = true;
    HashMapIterator *it = hashmap_iterator(pairs);
    while (hashmap_hasNext(it)) {
        it = hashmap_next(it);
        if (!first) {
            out += ',';
        }
        first = false;
        out += '"';
        out += it->entry->key;
        out += "\":\"";
        AppendEscaped(out, it->entry->value);
        out += '"';
    }
    free(it);
    hashmap_delete(pairs);
    out += '}';
}

std::string StreamsText(ZorbMediaMeta *root)
{
    std::string text = "[";
    bool first = true;
    size_t count = ijkmeta_get_children_count_l(root);
    for (size_t i = 0; i < count; ++i) {
        ZorbMediaMeta *stream = ijkmeta_get_child_l(root, i);
        const char *type = stream != nullptr ? ijkmeta_get_string_l(stream, "type") : nullptr;
        if (type == nullptr || !IsListed(stream, type)) {
            continue;
        }
        if (!first) {
            text += ',';
        }
        first = false;
        AppendStreamObject(text, stream, type);
    }
    text += ']';
    return text;
}

}  // namespace

HashMap *ZorbPlayerNapiProxy::ZorbMediaPlayer_getMediaMeta(std::string &tags)
{
    tags.clear();
    PlayerRef mp(get_media_player(id_));
    HashMap *snapshot = hashmap_create();
    if (!mp) {
        return snapshot;
    }
    ZorbMediaMeta *root = ijkmp_get_meta_l(mp.get());
    if (root == nullptr) {
        return snapshot;
    }
    PutValue(snapshot, root, "format", "unknown");
    PutValue(snapshot, root, "duration_us", "unknown");
    PutValue(snapshot, root, "start_us", "unknown");
    PutValue(snapshot, root, "bitrate", "unknown");
    PutValue(snapshot, root, "video", "-1");
    PutValue(snapshot, root, "audio", "-1");
    PutValue(snapshot, root, "timedtext", "-1");
    hashmap_put(snapshot, "streams", StreamsText(root).c_str());
    const char *tagsText = ijkmeta_get_string_l(root, "tags");
    if (tagsText != nullptr) {
        tags = tagsText;
    }
    return snapshot;
}

extern "C" const char *getFromMediaMetaByKey(ZorbMediaMeta *node, char *key)
{
    return ijkmeta_get_string_l(node, key);
}
