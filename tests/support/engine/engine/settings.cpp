/*
 * Holds what tests choose and gives out copies, so a caller never reads stored data outside the
 * lock. Results and codec texts fall back to the entry of player 0, which applies to every player
 * without its own; properties, metadata, media items and variants are looked up for the exact
 * number only. The public calls lock mutex_ themselves, so one must not call another while holding
 * it.
 */
#include "settings.h"

namespace zorbtest {

// Expects the caller to hold mutex_, as it takes no lock. With 7 stored for player 0 and 9 for
// player 3, player 3 gets 9 and player 4 gets 7.
template <class Key, class T>
std::optional<T> Settings::own_or_everyones(const std::map<std::pair<Key, int>, T> &map, const Key &key,
                                            int player) {
    auto own = map.find({key, player});
    if (own != map.end()) return own->second;
    auto everyones = map.find({key, 0});
    if (everyones != map.end()) return everyones->second;
    return std::nullopt;
}

void Settings::set_result(const std::string &fn, int player, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_[{fn, player}] = value;
}

std::optional<Value> Settings::result(const char *fn, int player) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Building the string needs a non-null fn.
    return own_or_everyones(results_, std::string(fn), player);
}

void Settings::set_property(int player, int id, Value value) {
    std::lock_guard<std::mutex> lock(mutex_);
    properties_[{player, id}] = value;
}

void Settings::forget_property(int player, int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Erasing a property that was never set has no effect.
    properties_.erase({player, id});
}

std::optional<Value> Settings::property(int player, int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The key is player first, then id, the reverse of the order in results_ and codec_info_.
    // Player 0 is not tried as a fallback.
    auto it = properties_.find({player, id});
    if (it == properties_.end()) return std::nullopt;
    return it->second;
}

void Settings::set_codec_info(ZorbTestCodecKind kind, int player, std::optional<std::string> text) {
    std::lock_guard<std::mutex> lock(mutex_);
    codec_info_[{kind, player}] = std::move(text);
}

std::optional<std::string> Settings::codec_info(ZorbTestCodecKind kind, int player) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto text = own_or_everyones(codec_info_, kind, player);
    // The value is itself optional: the outer level says whether an entry was found, the inner one
    // whether it has a text. Both cases without a text return nullopt, but an own entry without
    // one still wins over player 0's.
    return text ? *text : std::nullopt;
}

void Settings::set_meta(int player, std::unique_ptr<ZorbMediaMeta> root) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Frees the tree stored before, if any. Copies already handed out have their own nodes and are
    // not affected.
    meta_[player] = std::move(root);
}

std::unique_ptr<ZorbMediaMeta> Settings::meta_copy(int player, uintptr_t player_pointer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = meta_.find(player);
    // A null root may have been stored, and it reads the same as no entry.
    if (it == meta_.end() || !it->second) return nullptr;
    // Copied under the lock, since set_meta() or clear() could otherwise free the tree while it is
    // being read.
    return copy_meta(*it->second, player, player_pointer);
}

void Settings::set_media_items(int player, ArraySetting items) {
    std::lock_guard<std::mutex> lock(mutex_);
    media_items_[player] = std::move(items);
}

std::optional<ArraySetting> Settings::media_items(int player) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = media_items_.find(player);
    // Never set is reported as nullopt, which differs from a stored setting whose null_array is
    // true.
    if (it == media_items_.end()) return std::nullopt;
    return it->second;
}

void Settings::set_variants(int player, ArraySetting variants) {
    std::lock_guard<std::mutex> lock(mutex_);
    variants_[player] = std::move(variants);
}

std::optional<ArraySetting> Settings::variants(int player) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = variants_.find(player);
    if (it == variants_.end()) return std::nullopt;
    return it->second;
}

void Settings::set_close_pipes(bool close_pipes) {
    std::lock_guard<std::mutex> lock(mutex_);
    close_pipes_ = close_pipes;
}

bool Settings::close_pipes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return close_pipes_;
}

void Settings::set_stop_record_delay_ms(int delay_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_record_delay_ms_ = delay_ms;
}

int Settings::stop_record_delay_ms() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_record_delay_ms_;
}

void Settings::clear() {
    // Held for the whole reset, so no other call sees it half done.
    std::lock_guard<std::mutex> lock(mutex_);
    results_.clear();
    properties_.clear();
    codec_info_.clear();
    meta_.clear();
    media_items_.clear();
    variants_.clear();
    close_pipes_ = false;
    stop_record_delay_ms_ = 0;
}

Settings &settings() {
    // Never deleted, so threads still running at process exit can go on reading it.
    static Settings *instance = new Settings;
    return *instance;
}

}  // namespace zorbtest
