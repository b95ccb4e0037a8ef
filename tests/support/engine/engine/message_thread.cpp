#include "message_thread.h"

#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "player.h"
#include "registry.h"
#include "thread_id.h"

namespace zorbtest {

bool start_message_thread(ZorbMediaPlayer *mp, ZorbMessageLoop loop) {
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    // The thread keeps the record, not the player: the loop may free the
    // player before it returns.
    std::shared_ptr<PlayerRecord> record = mp->record;
    try {
        std::thread([mp, loop, record, started = std::move(started)]() mutable {
            registry().set_loop_thread(*record, current_thread_id());
            started.set_value();
            int result = loop(mp);
            registry().mark_loop_ended(*record, result);
        }).detach();
    } catch (const std::system_error &) {
        return false;
    }
    ready.wait();
    return true;
}

}  // namespace zorbtest
