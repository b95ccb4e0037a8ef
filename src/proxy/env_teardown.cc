#include "proxy/env_teardown.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "proxy/zorb_player_napi_proxy.h"

namespace {

// Environments with a teardown hook of this module.
std::mutex watchedMutex;
std::unordered_set<napi_env> &Watched()
{
    static auto *watched = new std::unordered_set<napi_env>();
    return *watched;
}

// The running message loops of one player and the environment that created
// it. A freed player's address may be given to a new one before its old loop
// has reported its end, hence a count.
struct Loops {
    int running = 0;
    napi_env owner = nullptr;
};

std::mutex loopsMutex;
// Never destroyed, as the tables here: a process that exits with players
// still running (process.exit()) runs the destructors of statics while
// their loops may still report their end.
std::condition_variable &LoopEnded()
{
    static auto *ended = new std::condition_variable();
    return *ended;
}
std::unordered_map<const void *, Loops> &LoopsByPlayer()
{
    static auto *loops = new std::unordered_map<const void *, Loops>();
    return *loops;
}

// Threads whose loop has ended: until a thread has ended too, it may still
// be running the loop's last instructions, which are the module's.
std::vector<pid_t> &EndedThreads()
{
    static auto *threads = new std::vector<pid_t>();
    return *threads;
}

pid_t ThisThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool ThreadGone(pid_t thread)
{
    return syscall(SYS_tgkill, getpid(), thread, 0) != 0 && errno == ESRCH;
}

void AwaitThreadExit(pid_t thread)
{
    while (!ThreadGone(thread)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool LoopsRunFor(napi_env env)
{
    for (const auto &entry : LoopsByPlayer()) {
        if (entry.second.owner == env) {
            return true;
        }
    }
    return false;
}

// Waits until the loops of every player env created, released ones
// included, have ended and their threads are gone.
void AwaitLoopsOf(napi_env env)
{
    std::vector<pid_t> ended;
    {
        std::unique_lock<std::mutex> lock(loopsMutex);
        LoopEnded().wait(lock, [env] { return !LoopsRunFor(env); });
        ended.swap(EndedThreads());
    }
    for (pid_t thread : ended) {
        AwaitThreadExit(thread);
    }
}

void EndPlayersOf(void *arg)
{
    napi_env env = static_cast<napi_env>(arg);
    {
        std::lock_guard<std::mutex> lock(watchedMutex);
        Watched().erase(env);
    }
    std::vector<ZorbMediaPlayer *> players = ZorbPlayerNapiProxy::take_players_of(env);
    // All shut down first, so that their threads wind down together. The
    // registry's references are kept until the loops have ended, so that no
    // loop's thread frees its player.
    for (ZorbMediaPlayer *mp : players) {
        ijkmp_shutdown(mp);
    }
    AwaitLoopsOf(env);
    for (ZorbMediaPlayer *mp : players) {
        ijkmp_dec_ref_p(&mp);
    }
}

}  // namespace

void zorb::WatchEnvironment(napi_env env)
{
    std::lock_guard<std::mutex> lock(watchedMutex);
    if (Watched().insert(env).second) {
        napi_add_env_cleanup_hook(env, EndPlayersOf, env);
    }
}

void zorb::ExpectMessageLoop(ZorbMediaPlayer *mp, napi_env owner)
{
    std::lock_guard<std::mutex> lock(loopsMutex);
    Loops &loops = LoopsByPlayer()[mp];
    ++loops.running;
    loops.owner = owner;
}

void zorb::MessageLoopEnded(const void *mp)
{
    std::lock_guard<std::mutex> lock(loopsMutex);
    auto found = LoopsByPlayer().find(mp);
    if (found != LoopsByPlayer().end() && --found->second.running == 0) {
        LoopsByPlayer().erase(found);
    }
    // A process that releases players for long keeps the list short.
    std::vector<pid_t> &ended = EndedThreads();
    ended.erase(std::remove_if(ended.begin(), ended.end(), ThreadGone), ended.end());
    ended.push_back(ThisThread());
    LoopEnded().notify_all();
}
