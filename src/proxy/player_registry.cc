#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"
#include "util/spin_lock.h"

namespace {

// A registered player and the JS environment whose call created it.
struct Entry {
    ZorbMediaPlayer *mp;
    napi_env owner;
};

// Ordered with a transparent comparison, so that a polled lookup can use
// the caller's text without a string of its own.
std::map<std::string, Entry, std::less<>> mediaPlayers_;
// Held for map operations and the position read, none of which waits on
// anything: a spin lock, cheaper than a mutex for a call polled many times a
// second.
SpinLock mediaPlayersLock_;
// Under mediaPlayersLock_: changes whenever an entry is added, replaced or
// removed, so that a thread's last position lookup can be reused until then.
uint64_t registryGeneration_ = 1;

// A thread's last position lookup: its id and player, valid while the
// registry's generation is the one it was made in (0: none). It holds no
// reference and is only read under the registry's lock, like the registry
// itself. Plain data, so that the thread finds it without a first-use check;
// longer ids are looked up every time.
constexpr size_t kCachedIdBytes = 64;
struct PositionLookup {
    uint64_t generation;
    ZorbMediaPlayer *mp;
    size_t length;
    char id[kCachedIdBytes];
};
thread_local PositionLookup lastPositionLookup_;

// Ends a player that left the registry: no engine thread keeps running for a
// player nothing can reach any more.
void ShutDownAndDrop(ZorbMediaPlayer *mp)
{
    if (mp != nullptr) {
        ijkmp_shutdown(mp);
        ijkmp_dec_ref_p(&mp);
    }
}

}  // namespace

ZorbPlayerNapiProxy::ZorbPlayerNapiProxy(std::string &id) : id_(id), globalInited_(false) {}

ZorbMediaPlayer *ZorbPlayerNapiProxy::get_media_player(const std::string &id)
{
    std::lock_guard<SpinLock> lock(mediaPlayersLock_);
    auto found = mediaPlayers_.find(id);
    if (found == mediaPlayers_.end()) {
        return nullptr;
    }
    ZorbMediaPlayer *mp = found->second.mp;
    if (mp != nullptr) {
        ijkmp_inc_ref(mp);
    }
    return mp;
}

// The engine reports milliseconds as a long; JS receives its low 32 bits.
// The engine's position read takes no lock that is held for longer than a
// few stores, so it runs under the registry's lock, whose reference keeps the
// player alive throughout, instead of taking and dropping one of its own.
bool ZorbPlayerNapiProxy::current_position_of(std::string_view id, int *position)
{
    std::lock_guard<SpinLock> lock(mediaPlayersLock_);
    PositionLookup &last = lastPositionLookup_;
    ZorbMediaPlayer *mp = last.mp;
    if (last.generation != registryGeneration_ || std::string_view(last.id, last.length) != id) {
        auto found = mediaPlayers_.find(id);
        if (found == mediaPlayers_.end() || found->second.mp == nullptr) {
            return false;
        }
        mp = found->second.mp;
        if (id.size() <= kCachedIdBytes) {
            last.generation = registryGeneration_;
            last.mp = mp;
            last.length = id.size();
            memcpy(last.id, id.data(), id.size());
        }
    }
    *position = static_cast<int>(static_cast<uint32_t>(ijkmp_get_current_position(mp)));
    return true;
}

ZorbMediaPlayer *ZorbPlayerNapiProxy::set_media_player(std::string id, ZorbMediaPlayer *mp, napi_env owner)
{
    ZLOGI("napi_proxy-->set_media_player");
    if (mp != nullptr) {
        ijkmp_inc_ref(mp);
    }
    ZorbMediaPlayer *previous = nullptr;
    {
        std::lock_guard<SpinLock> lock(mediaPlayersLock_);
        Entry &entry = mediaPlayers_[id];
        previous = entry.mp;
        entry = {mp, owner};
        registryGeneration_++;
    }
    if (previous == mp) {
        ijkmp_dec_ref_p(&previous);
        return mp;
    }
    if (mp == nullptr) {
        ijkmp_dec_ref_p(&previous);
    } else {
        ShutDownAndDrop(previous);
    }
    return mp;
}

void ZorbPlayerNapiProxy::delete_media_player(std::string id)
{
    ZorbMediaPlayer *removed = nullptr;
    {
        std::lock_guard<SpinLock> lock(mediaPlayersLock_);
        auto found = mediaPlayers_.find(id);
        if (found == mediaPlayers_.end()) {
            return;
        }
        removed = found->second.mp;
        mediaPlayers_.erase(found);
        registryGeneration_++;
    }
    ShutDownAndDrop(removed);
}

std::vector<ZorbMediaPlayer *> ZorbPlayerNapiProxy::take_players_of(napi_env owner)
{
    std::vector<ZorbMediaPlayer *> taken;
    std::lock_guard<SpinLock> lock(mediaPlayersLock_);
    for (auto entry = mediaPlayers_.begin(); entry != mediaPlayers_.end();) {
        if (entry->second.owner != owner) {
            ++entry;
            continue;
        }
        if (entry->second.mp != nullptr) {
            taken.push_back(entry->second.mp);
        }
        entry = mediaPlayers_.erase(entry);
        registryGeneration_++;
    }
    return taken;
}
