// The next media item opened ahead of the playing one's end, and the move
// onto it: its sound follows in the same sink, its messages wait until it
// plays, and the playing one's times and metadata hand over at once.
#include <system_error>
#include <thread>

#include "core/player.h"

// Often, from the read thread: only the first call after a drop opens the item.
void ZorbMediaPlayer::playback_nearing_end(zorb::Playback *pb) {
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        if (pb->aborted() || pb == ahead_ || ahead_asked_ || !item_follows_)
            return;
        ahead_asked_ = true;
    }
    const uint64_t generation = item_generation_.load();
    inc_ref();
    try {
        std::thread([this, generation] {
            preload_item(generation);
            dec_ref();
        }).detach();
    } catch (const std::system_error &) {
        refs_.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// A list that loops its item, or waits to be started at each item, moves on
// through a new prepare as before.
void ZorbMediaPlayer::preload_item(uint64_t generation) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    const State s = state();
    const int index = item_index_ + 1;
    if (generation != item_generation_.load() || next_ || !playback_ || loop_ != 1 || !autostart_ ||
        (s != State::Started && s != State::Paused) || index >= static_cast<int>(items_.size()))
        return;
    zorb::PlaybackSettings settings = settings_for(items_[index]);
    settings.ahead = true;
    const int slot = 1 - now_.load();
    metadata_[slot].reset();
    next_ = std::make_unique<zorb::Playback>(std::move(settings), this, &video_output_, &metadata_[slot],
                                             &times_[slot], &log_);
    next_url_ = items_[index];
    {
        std::lock_guard<std::mutex> state_lock(state_mutex_);
        ahead_ = next_.get();
        ahead_prepared_ = false;
    }
    if (s == State::Started)
        next_->set_paused(false);
    next_->start();
}

void ZorbMediaPlayer::drop_next_locked() {
    std::vector<HeldMessage> held;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        ahead_asked_ = false;
        if (!next_)
            return;
        next_->request_abort();
        ahead_ = nullptr;
        ahead_prepared_ = false;
        ahead_failed_ = false;
        ahead_completed_ = false;
        join_waiting_ = false;
        held.swap(ahead_messages_);
    }
    for (const HeldMessage &m : held)
        free(m.obj);
    next_.reset();
    next_url_.clear();
}

// The device plays silence meanwhile, and the sound follows as soon as the
// item's decoders start: shorter than reopening it for a new prepare.
bool ZorbMediaPlayer::wait_for_next_locked() {
    std::lock_guard<std::mutex> lock(state_mutex_);
    join_waiting_ = next_ && !ahead_prepared_ && !ahead_failed_;
    return join_waiting_;
}

bool ZorbMediaPlayer::next_ready_locked() {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return next_ && ahead_prepared_ && item_index_ + 1 < static_cast<int>(items_.size()) &&
           items_[item_index_ + 1] == next_url_;
}

// The item's messages come as a switch's would (420, its prepare, 421), at
// the join rather than a prepare later. The old playback is abandoned before
// they are posted, so none of its messages comes after them.
void ZorbMediaPlayer::promote_next_locked() {
    const int index = item_index_ + 1;
    item_generation_++;
    std::unique_ptr<zorb::Playback> old;
    {
        std::lock_guard<std::mutex> lock(getters_mutex_);
        old = std::move(playback_);
        playback_ = std::move(next_);
    }
    next_url_.clear();
    url_ = items_[index];
    item_index_ = index;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        old->request_abort();
        now_.store(1 - now_.load());
        messages_.post(FFP_MSG_MEDIA_CHANGE_START, index);
        for (const HeldMessage &m : ahead_messages_) {
            if (m.obj)
                messages_.post(m.what, m.arg1, m.arg2, m.obj, free);
            else
                messages_.post(m.what, m.arg1, m.arg2);
        }
        ahead_messages_.clear();
        messages_.post(FFP_MSG_MEDIA_CHANGE_END, index);
        ahead_ = nullptr;
        ahead_prepared_ = false;
        ahead_failed_ = false;
        join_waiting_ = false;
        ahead_asked_ = false;
        state_ = State::Started;
    }
    update_next_item_locked();
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        if (ahead_completed_)
            completed_locked();
        ahead_completed_ = false;
    }
    playback_->activate();
    old.reset();
}

// An item still preparing ahead moves on to itself once prepared.
void ZorbMediaPlayer::move_on_locked() {
    if (wait_for_next_locked())
        return;
    if (next_ready_locked())
        promote_next_locked();
    else
        switch_item_locked(item_index_ + 1);
}
