// Media items and variants. Without a player these adapters log nothing and
// give empty lists and 0.
#include "proxy/player_ref.h"
#include "proxy/zorb_player_napi_proxy.h"

namespace {

// The engine's array holds `count` entries, some possibly null; a null entry
// reads as "" so that indexes keep matching the engine's.
std::vector<std::string> CopyTexts(int count, char **texts)
{
    std::vector<std::string> list;
    // A negative count is treated like zero, and a null array gives an empty list even with a
    // positive count.
    if (count < 1 || texts == nullptr) {
        return list;
    }
    list.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        list.emplace_back(texts[i] != nullptr ? texts[i] : "");
    }
    return list;
}

}  // namespace

std::vector<std::string> ZorbPlayerNapiProxy::ZorbMediaPlayer_getMediaItems()
{
    PlayerRef mp(get_media_player(id_));
    if (!mp) {
        return {};
    }
    int count = ijkmp_adapt_media_control_get_medias_count(mp.get());
    // The array is requested just for a positive count. Its texts are copied into strings before
    // mp drops its reference, so the returned list does not depend on the player staying alive.
    return CopyTexts(count, count > 0 ? ijkmp_adapt_media_control_get_medias_info(mp.get()) : nullptr);
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_setMediaItems(std::vector<std::string> items)
{
    PlayerRef mp(get_media_player(id_));
    if (!mp) {
        return 0;
    }
    // Resetting first makes the new items replace the old list instead of extending it. An empty
    // vector therefore leaves the engine with just the reset.
    ijkmp_adapt_media_control_reset(mp.get());
    for (const std::string &item : items) {
        // Skipped items take no place, so later ones move up: from "a", "", "b" the engine gets
        // "a" and then "b".
        if (!item.empty()) {
            ijkmp_adapt_media_control_add(mp.get(), item.c_str());
        }
    }
    return 0;
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_getCurrentMediaIndex()
{
    PlayerRef mp(get_media_player(id_));
    // The 0 given without a player cannot be told from an engine index of 0.
    return mp ? ijkmp_adapt_media_control_index(mp.get()) : 0;
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_setMediaItemIndex(int index)
{
    PlayerRef mp(get_media_player(id_));
    // The index goes to the engine unchecked, and the engine's own result comes back.
    return mp ? ijkmp_adapt_media_control_select(mp.get(), index) : 0;
}

std::vector<std::string> ZorbPlayerNapiProxy::ZorbMediaPlayer_getVariantInfo()
{
    PlayerRef mp(get_media_player(id_));
    if (!mp) {
        return {};
    }
    int count = ijkmp_get_variant_count(mp.get());
    // Copied under the held reference, as in getMediaItems.
    return CopyTexts(count, count > 0 ? ijkmp_get_variant_info(mp.get()) : nullptr);
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_getCurrentVariantIndex()
{
    PlayerRef mp(get_media_player(id_));
    return mp ? ijkmp_get_current_variant_index(mp.get()) : 0;
}

void ZorbPlayerNapiProxy::ZorbMediaPlayer_selectVariantByIndex(int index)
{
    PlayerRef mp(get_media_player(id_));
    if (mp) {
        ijkmp_select_variant(mp.get(), index);
    }
}
