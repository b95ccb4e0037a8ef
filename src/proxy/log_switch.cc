/*
 * Turns on the shared log flag, then FFmpeg's custom log printing.
 */
#include "proxy/zorb_player_napi_proxy.h"
#include "util/ffmpeg_log.h"
#include "util/log.h"

void ZorbPlayerNapiProxy::ZorbMediaPlayer_native_openlog()
{
    __atomic_store_n(&g_ohos_log_on, 1, __ATOMIC_RELAXED);
    open_custom_ffmpeg_log_print();
}
