// Media items: the player's playlist of URLs and the moves between them.
#include <system_error>
#include <thread>

#include "core/player.h"

void ZorbMediaPlayer::reset_items() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    items_.clear();
    items_info_.clear();
    item_index_ = -1;
    update_next_item_locked();
}

int ZorbMediaPlayer::add_item(const char *url) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return AVERROR(ESHUTDOWN);
    if (!url || !*url)
        return AVERROR(EINVAL);
    items_.emplace_back(url);
    update_next_item_locked();
    return 0;
}

int ZorbMediaPlayer::item_count() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return static_cast<int>(items_.size());
}

// The entries point into items_, which only calls on the player change.
char **ZorbMediaPlayer::items_info() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (items_.empty())
        return nullptr;
    items_info_.clear();
    for (std::string &url : items_)
        items_info_.push_back(url.data());
    return items_info_.data();
}

int ZorbMediaPlayer::item_index() {
    std::lock_guard<std::mutex> lock(call_mutex_);
    return item_index_;
}

int ZorbMediaPlayer::select_item(int index) {
    std::lock_guard<std::mutex> lock(call_mutex_);
    if (state() == State::End)
        return AVERROR(ESHUTDOWN);
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return AVERROR(EINVAL);
    switch_item_locked(index);
    return 0;
}

// The old playback is gone before 420 is posted, so none of its messages
// comes between 420 and the new item's 421.
void ZorbMediaPlayer::switch_item_locked(int index) {
    item_generation_++;
    set_source_locked(items_[index]);
    item_index_ = index;
    update_next_item_locked();
    messages_.post(FFP_MSG_MEDIA_CHANGE_START, index);
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        item_changing_ = index;
    }
    prepare_locked();
}

// A change of the list that changes the next item drops the one opened ahead.
void ZorbMediaPlayer::update_next_item_locked() {
    const bool follows = item_index_ >= 0 && item_index_ + 1 < static_cast<int>(items_.size());
    if (next_ && (!follows || items_[item_index_ + 1] != next_url_))
        drop_next_locked();
    std::lock_guard<std::mutex> lock(state_mutex_);
    item_follows_ = follows;
    if (item_index_ < 0)
        item_changing_ = -1;
}

bool ZorbMediaPlayer::start_next_item() {
    const uint64_t generation = item_generation_.load();
    inc_ref();
    try {
        std::thread([this, generation] { advance_item(generation); }).detach();
    } catch (const std::system_error &) {
        // Undoes the increment above; the player still has its other references.
        refs_.fetch_sub(1, std::memory_order_acq_rel);
        return false;
    }
    return true;
}

// Runs with a reference of its own, which it drops last (possibly the last
// one, which frees the player here).
void ZorbMediaPlayer::advance_item(uint64_t generation) {
    {
        std::lock_guard<std::mutex> lock(call_mutex_);
        if (state() == State::Completed && generation == item_generation_.load() &&
            item_index_ + 1 < static_cast<int>(items_.size()))
            move_on_locked();
    }
    ZorbMediaPlayer *self = this;
    self->dec_ref();
}
