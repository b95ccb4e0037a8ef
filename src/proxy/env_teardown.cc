#include "proxy/env_teardown.h"

#include <condition_variable>
#include <mutex>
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

// Loops running per player. A freed player's address may be given to a new
// one before its old loop has reported its end, hence a count.
std::mutex loopsMutex;
std::condition_variable loopEnded;
std::unordered_map<const void *, int> &RunningLoops()
{
    static auto *loops = new std::unordered_map<const void *, int>();
    return *loops;
}

void EndPlayersOf(void *arg)
{
    napi_env env = static_cast<napi_env>(arg);
    {
        std::lock_guard<std::mutex> lock(watchedMutex);
        Watched().erase(env);
    }
    std::vector<ZorbMediaPlayer *> players = ZorbPlayerNapiProxy::take_players_of(env);
    // All shut down first, so that their threads wind down together.
    for (ZorbMediaPlayer *mp : players) {
        ijkmp_shutdown(mp);
    }
    for (ZorbMediaPlayer *mp : players) {
        zorb::AwaitMessageLoopEnd(mp);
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

void zorb::ExpectMessageLoop(ZorbMediaPlayer *mp)
{
    std::lock_guard<std::mutex> lock(loopsMutex);
    ++RunningLoops()[mp];
}

void zorb::MessageLoopEnded(const void *mp)
{
    std::lock_guard<std::mutex> lock(loopsMutex);
    auto found = RunningLoops().find(mp);
    if (found == RunningLoops().end()) {
        return;
    }
    if (--found->second == 0) {
        RunningLoops().erase(found);
    }
    loopEnded.notify_all();
}

void zorb::AwaitMessageLoopEnd(ZorbMediaPlayer *mp)
{
    std::unique_lock<std::mutex> lock(loopsMutex);
    loopEnded.wait(lock, [mp] { return RunningLoops().count(mp) == 0; });
}
