#include "proxy/forward.h"

using zorb::ForwardQuietly;

int ZorbPlayerNapiProxy::ZorbMediaPlayer_startRecord(int fd)
{
    return ForwardQuietly(*this, [fd](ZorbMediaPlayer *mp) { return ijkmp_start_record(mp, fd); });
}

// Runs on a worker thread: the registry lookup is guarded, and the engine
// call is made holding the lookup's reference.
int ZorbPlayerNapiProxy::ZorbMediaPlayer_stopRecord()
{
    return ForwardQuietly(*this, [](ZorbMediaPlayer *mp) { return ijkmp_stop_record(mp); });
}

int ZorbPlayerNapiProxy::ZorbMediaPlayer_isRecord()
{
    return ForwardQuietly(*this, [](ZorbMediaPlayer *mp) { return ijkmp_is_record(mp); });
}
