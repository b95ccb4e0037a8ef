#include "player.h"

#include <unistd.h>

#include "message_thread.h"
#include "thread_id.h"

namespace zorbtest {

namespace {

void destroy_player(ZorbMediaPlayer *mp) {
    {
        std::lock_guard<std::mutex> lock(mp->mutex);
        shut_down_locked(*mp);
    }
    registry().mark_freed(*mp->record, current_thread_id());
    delete mp;
}

}  // namespace

ZorbMediaPlayer *create_player(ZorbMessageLoop loop, const std::function<void(ZorbMediaPlayer &)> &listed) {
    auto *mp = new ZorbMediaPlayer;
    mp->record = registry().add(mp);
    listed(*mp);
    // The message thread's own reference, taken before it can run.
    add_ref(*mp);
    if (!start_message_thread(mp, loop)) {
        mp->refs.store(1);
        drop_ref(mp);
        return nullptr;
    }
    return mp;
}

void add_ref(ZorbMediaPlayer &mp) { mp.refs.fetch_add(1, std::memory_order_relaxed); }

void drop_ref(ZorbMediaPlayer *mp) {
    // acq_rel: whatever any holder did before dropping its reference happens
    // before the delete on the thread that drops the last one.
    if (mp->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy_player(mp);
}

int player_refs(const ZorbMediaPlayer &mp) { return mp.refs.load(std::memory_order_relaxed); }

void shut_down_locked(ZorbMediaPlayer &mp) {
    PlayerState &state = mp.state;
    if (state.shut_down) return;
    state.shut_down = true;
    state.recording = false;
    if (state.owned_fd >= 0) {
        close(state.owned_fd);
        state.owned_fd = -1;
    }
    registry().mark_shut_down(*mp.record);
    mp.queue.abort();
}

}  // namespace zorbtest
