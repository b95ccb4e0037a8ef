/*
 * Keeps one record per player, number n at records_[n - 1], and removes none, so a number stays
 * valid after its player is freed. The mark_ methods set a flag under mutex_ and wake wait(),
 * which checks the flag it was asked for. shut_down_locked() comes here with a player's mutex
 * held, so code that holds mutex_ must not lock a player.
 */
#include "registry.h"

#include <chrono>

#include "player.h"

namespace zorbtest {

std::shared_ptr<PlayerRecord> Registry::add(ZorbMediaPlayer *mp) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read before the record is appended, so the first player gets 1 and 0 stays free to mean no
    // player.
    int number = static_cast<int>(records_.size()) + 1;
    auto record = std::make_shared<PlayerRecord>(number, reinterpret_cast<uintptr_t>(mp));
    record->live = mp;
    records_.push_back(record);
    return record;
}

// Wakes nobody, because no event that wait() knows depends on the thread id.
void Registry::set_loop_thread(PlayerRecord &record, int64_t thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    record.loop_thread = thread;
}

void Registry::mark_shut_down(PlayerRecord &record) {
    std::lock_guard<std::mutex> lock(mutex_);
    record.shut_down = true;
    changed_.notify_all();
}

void Registry::mark_loop_ended(PlayerRecord &record, int result) {
    std::lock_guard<std::mutex> lock(mutex_);
    record.loop_ended = true;
    record.loop_result = result;
    changed_.notify_all();
}

void Registry::mark_freed(PlayerRecord &record, int64_t thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the mutex waits out any info() or with_live_player() still using the player. Once
    // this is null neither can reach it, which is why the delete must come later.
    record.live = nullptr;
    record.freed = true;
    record.freed_thread = thread;
    changed_.notify_all();
}

int Registry::count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(records_.size());
}

bool Registry::info(int number, ZorbTestPlayerInfo *out) {
    std::lock_guard<std::mutex> lock(mutex_);
    const PlayerRecord *record = find(number);
    if (!record) return false;
    out->player = record->number;
    out->pointer = record->pointer;
    // A set live pointer keeps the player from being deleted while the mutex is held. Once it is
    // unlinked, the count reads 0.
    out->refs = record->live ? player_refs(*record->live) : 0;
    out->shut_down = record->shut_down;
    out->loop_ended = record->loop_ended;
    out->loop_result = record->loop_result;
    out->freed = record->freed;
    out->loop_thread = record->loop_thread;
    out->freed_thread = record->freed_thread;
    return true;
}

int Registry::number_of(const void *mp) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &record : records_) {
        // Only linked players match, since a new player may get the address of a freed one.
        if (record->live && record->live == mp) return record->number;
    }
    return 0;
}

int Registry::wait(int number, ZorbTestPlayerEvent event, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The pointer stays good while the wait lets go of the mutex: growing records_ moves the
    // shared pointers, not the records.
    const PlayerRecord *record = find(number);
    if (!record) return -1;
    // The condition is checked before sleeping, so an event that already happened returns 1 at
    // once, even with a timeout of 0.
    bool happened = changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                      [&] { return has_happened(*record, event); });
    return happened ? 1 : 0;
}

PlayerRecord *Registry::find(int number) {
    if (number < 1 || number > static_cast<int>(records_.size())) return nullptr;
    return records_[static_cast<size_t>(number) - 1].get();
}

bool Registry::has_happened(const PlayerRecord &record, ZorbTestPlayerEvent event) {
    switch (event) {
    case ZORBTEST_EVENT_SHUT_DOWN:
        return record.shut_down;
    case ZORBTEST_EVENT_LOOP_ENDED:
        return record.loop_ended;
    case ZORBTEST_EVENT_FREED:
        return record.freed;
    }
    // An unknown event never happens, so wait() runs into its timeout and returns 0.
    return false;
}

Registry &registry() {
    static Registry *instance = new Registry;
    return *instance;
}

}  // namespace zorbtest
