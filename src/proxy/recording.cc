// The recording adapters log nothing, with or without a player.
#include "proxy/player_ref.h"
#include "proxy/zorb_player_napi_proxy.h"

int ZorbPlayerNapiProxy::ZorbMediaPlayer_startRecord(int fd)
{
    PlayerRef mp(get_media_player(id_));
    return mp ? ijkmp_start_record(mp.get(), fd) : 0;
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_stopRecord()
{
    PlayerRef mp(get_media_player(id_));
    return mp ? ijkmp_stop_record(mp.get()) : 0;
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_isRecord()
{
    PlayerRef mp(get_media_player(id_));
    return mp ? ijkmp_is_record(mp.get()) : 0;
}
