// Stream titles of HTTP streams that interleave ICY metadata blocks.
#include <cstdlib>
#include <cstring>

#include "engine/zorbplayer.h"
#include "playback/playback.h"

namespace zorb {
namespace {

constexpr char kTitleKey[] = "StreamTitle='";
// How often the read thread looks at the latest block.
constexpr int64_t kPollIntervalUs = 100000;

bool valid_utf8(const std::string &s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : SIZE_MAX;
        if (extra == SIZE_MAX || i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; k++) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string latin1_to_utf8(const std::string &s) {
    std::string out;
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

// The StreamTitle of a metadata block such as "StreamTitle='A - B';StreamUrl='';",
// as UTF-8 (blocks in Latin-1 are converted); false when the block has none.
bool icy_stream_title(const std::string &block, std::string *title) {
    const size_t start = block.find(kTitleKey);
    if (start == std::string::npos)
        return false;
    const size_t from = start + strlen(kTitleKey);
    // The title may hold apostrophes: it ends at the "';" that ends the field,
    // or at the last apostrophe of a block with nothing after it.
    size_t end = block.find("';", from);
    if (end == std::string::npos)
        end = block.rfind('\'');
    if (end == std::string::npos || end < from)
        return false;
    const std::string raw = block.substr(from, end - from);
    *title = valid_utf8(raw) ? raw : latin1_to_utf8(raw);
    return true;
}

}  // namespace

// The http protocol keeps the latest metadata block of the stream in its
// icy_metadata_packet option; a new title is posted as 428.
void Playback::poll_stream_title() {
    if (!network_ || !ic_->pb)
        return;
    const int64_t now = av_gettime_relative();
    if (now - icy_polled_at_ < kPollIntervalUs)
        return;
    icy_polled_at_ = now;
    uint8_t *packet = nullptr;
    if (av_opt_get(ic_->pb, "icy_metadata_packet", AV_OPT_SEARCH_CHILDREN, &packet) < 0 || !packet)
        return;
    const std::string block(reinterpret_cast<char *>(packet));
    av_free(packet);
    std::string title;
    if (block == icy_block_ || !icy_stream_title(block, &title))
        return;
    icy_block_ = block;
    if (title == stream_title_)
        return;
    stream_title_ = title;
    char *payload = strdup(title.c_str());
    if (payload)
        host_->playback_post_payload(this, FFP_MSG_METADATA_TEXT, 0, 0, payload);
}

}  // namespace zorb
