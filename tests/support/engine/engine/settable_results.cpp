/*
 * Looks a function name up in a fixed list by exact, case-sensitive comparison.
 * zorbtest_set_result_int() asks here first and stores nothing for a name that is not listed.
 */
#include "settable_results.h"

#include <cstring>

namespace zorbtest {

namespace {

// A function must be listed here before a test can choose its result. The spelling has to equal
// the name its PlayerCall is made with, because the stored result is looked up by that string.
const char *const kSettable[] = {
    "ijkmp_android_create",
    "ijkmp_set_data_source",
    "ijkmp_set_decrypt_token_for_hls",
    "ijkmp_set_local_decrypt_key_for_hls",
    "ijkmp_prepare_async",
    "ijkmp_start",
    "ijkmp_pause",
    "ijkmp_stop",
    "ijkmp_seek_to",
    "ijkmp_is_playing",
    "ijkmp_get_current_position",
    "ijkmp_get_duration",
    "ijkmp_get_loop",
    "ijkmp_android_get_audio_session_id",
    "ijkmp_get_video_codec_info",
    "ijkmp_get_audio_codec_info",
    "ijkmp_set_stream_selected",
    "ijkmp_add_ext_subtitle_url",
    "ijkmp_start_srkit",
    "ijkmp_stop_srkit",
    "ijkmp_start_record",
    "ijkmp_stop_record",
    "ijkmp_is_record",
    "ijkmp_adapt_media_control_add",
    "ijkmp_adapt_media_control_get_medias_count",
    "ijkmp_adapt_media_control_index",
    "ijkmp_adapt_media_control_select",
    "ijkmp_get_variant_count",
    "ijkmp_get_current_variant_index",
    "ijkmp_select_variant",
};

}  // namespace

bool result_is_settable(const char *fn) {
    // strcmp() must not be given null, so a null name counts as not settable.
    if (!fn) return false;
    for (const char *name : kSettable) {
        if (std::strcmp(name, fn) == 0) return true;
    }
    return false;
}

}  // namespace zorbtest
