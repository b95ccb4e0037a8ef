// The player's HLS calls: the bearer token and local key for the next
// prepare, and the variants of the playback.
#include "stream/http_auth.h"
#include "core/player.h"

// An empty token clears the stored one, while a null or unusable one is an error and leaves the
// stored one in place.
int ZorbMediaPlayer::set_hls_token(const char *token) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return AVERROR(ESHUTDOWN);
    if (!token)
        return AVERROR(EINVAL);
    if (!*token) {
        hls_token_.clear();
        return 0;
    }
    if (!zorb::usable_token(token)) {
        av_log(&log_, AV_LOG_ERROR, "bearer token refused: only visible ASCII characters fit in a header\n");
        return AVERROR(EINVAL);
    }
    hls_token_ = token;
    return 0;
}

int ZorbMediaPlayer::set_hls_key(const char *hex) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return AVERROR(ESHUTDOWN);
    if (hex && !*hex) {
        hls_key_.reset();
        return 0;
    }
    // Parsed into a local first, so a refused key leaves hls_key_ as it was.
    zorb::HlsKey key;
    if (!zorb::parse_hls_key(hex, &key)) {
        av_log(&log_, AV_LOG_ERROR, "local HLS key refused: it must be 32 hexadecimal digits\n");
        return AVERROR(EINVAL);
    }
    hls_key_ = key;
    return 0;
}

int ZorbMediaPlayer::variant_count() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return playback_ ? static_cast<int>(playback_->variant_texts().size()) : 0;
}

// The returned pointers lead into variant_texts_, which the next call replaces; the caller must
// neither free them nor keep them past it. The length comes from variant_count().
char **ZorbMediaPlayer::variant_info() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    variant_texts_ = playback_ ? playback_->variant_texts() : std::vector<std::string>();
    variant_info_.clear();
    // Taken by reference, since data() of a copy would dangle, and only once variant_texts_ is
    // complete.
    for (std::string &text : variant_texts_)
        variant_info_.push_back(text.data());
    return variant_info_.empty() ? nullptr : variant_info_.data();
}

int ZorbMediaPlayer::current_variant() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return playback_ ? playback_->current_variant() : -1;
}

int ZorbMediaPlayer::select_variant(int index) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    // playback_ is used below without a null check, so player_step() must refuse each state that
    // has no playback.
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::SelectVariant);
    return step.refusal ? step.refusal : playback_->select_variant(index);
}
