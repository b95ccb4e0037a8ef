/*
 * The forwarding pattern of adapter methods: look the id's engine player up
 * with a reference taken, make one engine call, drop the reference. Without
 * a player, log "napi_proxy-->ZorbMediaPlayer_<operation> mp NULL" and give
 * the neutral value.
 */
#ifndef ZORB_PROXY_FORWARD_H
#define ZORB_PROXY_FORWARD_H

#include "proxy/player_ref.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"

namespace zorb {

template <typename Result, typename Call>
Result Forward(ZorbPlayerNapiProxy &proxy, const char *operation, Result neutral, Call call)
{
    PlayerRef mp(proxy.get_media_player(proxy.id_));
    if (!mp) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_%s mp NULL", operation);
        return neutral;
    }
    return call(mp.get());
}

template <typename Call>
void Forward(ZorbPlayerNapiProxy &proxy, const char *operation, Call call)
{
    PlayerRef mp(proxy.get_media_player(proxy.id_));
    if (!mp) {
        ZLOGE("napi_proxy-->ZorbMediaPlayer_%s mp NULL", operation);
        return;
    }
    call(mp.get());
}

// The quiet form used by recording and srkit: no line at all, 0 without a
// player, and the reference dropped in either case (on the null handle when
// there was none, which the engine ignores).
template <typename Call>
int ForwardQuietly(ZorbPlayerNapiProxy &proxy, Call call)
{
    ZorbMediaPlayer *mp = proxy.get_media_player(proxy.id_);
    int result = mp != nullptr ? call(mp) : 0;
    ijkmp_dec_ref_p(&mp);
    return result;
}

}  // namespace zorb

#endif
