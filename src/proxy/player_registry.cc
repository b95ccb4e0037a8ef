#include <mutex>
#include <unordered_map>

#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"

namespace {

// A registered player and the JS environment whose call created it.
struct Entry {
    ZorbMediaPlayer *mp;
    napi_env owner;
};

std::unordered_map<std::string, Entry> mediaPlayers_;
std::mutex mediaPlayersMutex_;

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
    std::lock_guard<std::mutex> lock(mediaPlayersMutex_);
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

ZorbMediaPlayer *ZorbPlayerNapiProxy::set_media_player(std::string id, ZorbMediaPlayer *mp, napi_env owner)
{
    ZLOGI("napi_proxy-->set_media_player");
    if (mp != nullptr) {
        ijkmp_inc_ref(mp);
    }
    ZorbMediaPlayer *previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(mediaPlayersMutex_);
        Entry &entry = mediaPlayers_[id];
        previous = entry.mp;
        entry = {mp, owner};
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
        std::lock_guard<std::mutex> lock(mediaPlayersMutex_);
        auto found = mediaPlayers_.find(id);
        if (found == mediaPlayers_.end()) {
            return;
        }
        removed = found->second.mp;
        mediaPlayers_.erase(found);
    }
    ShutDownAndDrop(removed);
}

std::vector<ZorbMediaPlayer *> ZorbPlayerNapiProxy::take_players_of(napi_env owner)
{
    std::vector<ZorbMediaPlayer *> taken;
    std::lock_guard<std::mutex> lock(mediaPlayersMutex_);
    for (auto entry = mediaPlayers_.begin(); entry != mediaPlayers_.end();) {
        if (entry->second.owner != owner) {
            ++entry;
            continue;
        }
        if (entry->second.mp != nullptr) {
            taken.push_back(entry->second.mp);
        }
        entry = mediaPlayers_.erase(entry);
    }
    return taken;
}
