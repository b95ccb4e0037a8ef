// The player's calls for external subtitles, recording and srkit.
#include "core/player.h"

int ZorbMediaPlayer::add_ext_subtitle(const char *url) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::AddSubtitle);
    if (step.refusal == AVERROR(ESHUTDOWN))
        return step.refusal;
    if (!url || !*url)
        return AVERROR(EINVAL);
    return step.refusal ? step.refusal : playback_->add_external_subtitle(url);
}

int ZorbMediaPlayer::start_record(int fd) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::StartRecord);
    return step.refusal ? step.refusal : playback_->start_record(fd);
}

int ZorbMediaPlayer::stop_record() {
    std::unique_ptr<zorb::Recorder> recorder;
    {
        std::lock_guard<std::mutex> lock(call_mutex_);
        if (state() == State::End)
            return AVERROR(ESHUTDOWN);
        if (playback_)
            recorder = playback_->take_recorder();
    }
    // The last fragment goes to disk outside the call lock: playback and the
    // caller's other calls, a position poll among them, go on meanwhile.
    return recorder ? recorder->finish() : AVERROR(EPERM);
}

bool ZorbMediaPlayer::is_record() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return playback_ && playback_->recording();
}

int ZorbMediaPlayer::set_srkit(bool on) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const zorb::PlayerStep step = zorb::player_step(state(), zorb::PlayerCall::Srkit);
    if (step.refusal == AVERROR(ESHUTDOWN))
        return step.refusal;
    if (on && (step.refusal || !playback_->has_video()))
        return AVERROR_STREAM_NOT_FOUND;
    video_output_.set_srkit(on);
    return 0;
}
