// Streams of zorbplayer.h.

#include <cstring>
#include <optional>
#include <string>

#include "call_log.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

namespace {

// Hands out the test's text as a malloc'ed copy the caller frees; leaves
// *codec_info alone when there is none.
int hand_out_codec_info(PlayerCall &call, ZorbTestCodecKind kind, char **codec_info) {
    if (!call.usable()) return call.error();
    // Checked before the test's choice is asked for, so a null pointer fails even when the test
    // has chosen success.
    if (!codec_info) return ZORBTEST_ERR_INVALID;
    int result = call.result_or([] { return 0; });
    std::optional<std::string> text = settings().codec_info(kind, call.number());
    // strdup() makes a copy that free() accepts and that does not depend on the setting. Text is
    // handed out only with a result that is not negative. Since 0 can also come without text, the
    // caller should set its pointer to null beforehand to tell the two apart.
    if (result >= 0 && text) *codec_info = strdup(text->c_str());
    return result;
}

// For calls that keep nothing in the player: their arguments reach the record only. A stream
// number that does not exist or a null subtitle URL therefore still gives 0 unless the test
// chooses a failure.
int chosen_or_zero(PlayerCall &call) {
    if (!call.usable()) return call.error();
    return call.result_or([] { return 0; });
}

}  // namespace

extern "C" {

int ijkmp_get_video_codec_info(ZorbMediaPlayer *mp, char **codec_info) {
    PlayerCall call("ijkmp_get_video_codec_info", mp, {arg_pointer("codec_info", codec_info)});
    return hand_out_codec_info(call, ZORBTEST_CODEC_VIDEO, codec_info);
}

int ijkmp_get_audio_codec_info(ZorbMediaPlayer *mp, char **codec_info) {
    PlayerCall call("ijkmp_get_audio_codec_info", mp, {arg_pointer("codec_info", codec_info)});
    return hand_out_codec_info(call, ZORBTEST_CODEC_AUDIO, codec_info);
}

int ijkmp_set_stream_selected(ZorbMediaPlayer *mp, int stream, int selected) {
    PlayerCall call("ijkmp_set_stream_selected", mp, {arg_int("stream", stream), arg_int("selected", selected)});
    return chosen_or_zero(call);
}

int ijkmp_add_ext_subtitle_url(ZorbMediaPlayer *mp, const char *url) {
    PlayerCall call("ijkmp_add_ext_subtitle_url", mp, {arg_string("url", url)});
    return chosen_or_zero(call);
}

int ijkmp_start_srkit(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_start_srkit", mp, {});
    return chosen_or_zero(call);
}

int ijkmp_stop_srkit(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_stop_srkit", mp, {});
    return chosen_or_zero(call);
}

}  // extern "C"
