// The C interface of engine/zorbplayer.h: argument checks and forwarding to
// the player.
#include <mutex>

#include "base/ffmpeg.h"
#include "base/numbers.h"
#include "core/metadata.h"
#include "core/options.h"
#include "core/player.h"

extern "C" {

// call_once runs avformat_network_init() a single time however many threads arrive together; a
// later call returns at once, and a concurrent one waits until the first has finished.
void ijkmp_global_init(void) {
    static std::once_flag once;
    std::call_once(once, [] { avformat_network_init(); });
}

// Runs the global initialisation first, so creating a player does not depend on an earlier
// ijkmp_global_init().
ZorbMediaPlayer *ijkmp_android_create(ZorbMessageLoop loop) {
    ijkmp_global_init();
    return ZorbMediaPlayer::create(loop);
}

void ijkmp_inc_ref(ZorbMediaPlayer *mp) {
    if (mp)
        mp->inc_ref();
}

// Drops the caller's reference and clears the caller's variable with it. A second call through the
// same variable finds null and does nothing.
void ijkmp_dec_ref_p(ZorbMediaPlayer **pmp) {
    if (!pmp || !*pmp)
        return;
    // The pointer is kept aside and *pmp cleared first, because dec_ref() may free the player and
    // *pmp must not be left pointing at it.
    ZorbMediaPlayer *mp = *pmp;
    *pmp = nullptr;
    mp->dec_ref();
}

void ijkmp_shutdown(ZorbMediaPlayer *mp) {
    if (mp)
        mp->shutdown();
}

void ijkmp_android_set_surface(ZorbMediaPlayer *mp, void *native_window) {
    if (mp)
        mp->set_surface(native_window);
}

void *ijkmp_set_weak_thiz(ZorbMediaPlayer *mp, void *weak_thiz) { return mp ? mp->set_weak_thiz(weak_thiz) : nullptr; }

void *ijkmp_get_weak_thiz(ZorbMediaPlayer *mp) { return mp ? mp->weak_thiz() : nullptr; }

void *ijkmp_set_inject_opaque(ZorbMediaPlayer *mp, void *opaque) {
    return mp ? mp->set_inject_opaque(opaque) : nullptr;
}

// Without a player or a message to fill the result is -1, the value MessageQueue::get() gives once
// aborted, so a loop that ends on a negative result ends here too. Any nonzero block means wait.
int ijkmp_get_msg(ZorbMediaPlayer *mp, ZorbMessage *msg, int block) {
    if (!mp || !msg)
        return -1;
    return mp->get_msg(msg, block != 0);
}

int ijkmp_set_data_source(ZorbMediaPlayer *mp, const char *url) {
    return mp ? mp->set_data_source(url) : AVERROR(EINVAL);
}

void ijkmp_set_option(ZorbMediaPlayer *mp, int opt_category, const char *name, const char *value) {
    if (mp)
        mp->set_option(opt_category, name, value);
}

// The number takes the same path as a text option: 25 arrives as "25". The temporary string dies
// when the call returns, so set_option() must copy whatever it keeps.
void ijkmp_set_option_int(ZorbMediaPlayer *mp, int opt_category, const char *name, int64_t value) {
    if (mp)
        mp->set_option(opt_category, name, std::to_string(value).c_str());
}

int ijkmp_set_decrypt_token_for_hls(ZorbMediaPlayer *mp, const char *token) {
    return mp ? mp->set_hls_token(token) : AVERROR(EINVAL);
}

int ijkmp_set_local_decrypt_key_for_hls(ZorbMediaPlayer *mp, const char *key) {
    return mp ? mp->set_hls_key(key) : AVERROR(EINVAL);
}

int ijkmp_prepare_async(ZorbMediaPlayer *mp) { return mp ? mp->prepare_async() : AVERROR(EINVAL); }

int ijkmp_start(ZorbMediaPlayer *mp) { return mp ? mp->start() : AVERROR(EINVAL); }

int ijkmp_pause(ZorbMediaPlayer *mp) { return mp ? mp->pause() : AVERROR(EINVAL); }

int ijkmp_stop(ZorbMediaPlayer *mp) { return mp ? mp->stop() : AVERROR(EINVAL); }

int ijkmp_seek_to(ZorbMediaPlayer *mp, long msec) { return mp ? mp->seek_to(msec) : AVERROR(EINVAL); }

int ijkmp_is_playing(ZorbMediaPlayer *mp) { return mp && mp->is_playing() ? 1 : 0; }

long ijkmp_get_current_position(ZorbMediaPlayer *mp) { return mp ? mp->position() : 0; }

long ijkmp_get_duration(ZorbMediaPlayer *mp) { return mp ? mp->duration() : 0; }

void ijkmp_set_loop(ZorbMediaPlayer *mp, int loop) {
    if (mp)
        mp->set_loop(loop);
}

int ijkmp_get_loop(ZorbMediaPlayer *mp) { return mp ? mp->loop() : 1; }

void ijkmp_android_set_volume(ZorbMediaPlayer *mp, float left, float right) {
    if (mp)
        mp->set_volume(left, right);
}

int ijkmp_android_get_audio_session_id(ZorbMediaPlayer *mp) { return mp ? mp->audio_session_id() : 0; }

float ijkmp_get_property_float(ZorbMediaPlayer *mp, int id, float default_value) {
    return mp ? mp->property_float(id, default_value) : default_value;
}

void ijkmp_set_property_float(ZorbMediaPlayer *mp, int id, float value) {
    if (mp)
        mp->set_property_float(id, value);
}

int64_t ijkmp_get_property_int64(ZorbMediaPlayer *mp, int id, int64_t default_value) {
    return mp ? mp->property_int64(id, default_value) : default_value;
}

void ijkmp_set_property_int64(ZorbMediaPlayer *, int, int64_t) {
    // Every int64 property is read-only.
}

int ijkmp_get_video_codec_info(ZorbMediaPlayer *mp, char **codec_info) {
    return mp ? mp->codec_info(AVMEDIA_TYPE_VIDEO, codec_info) : AVERROR(EINVAL);
}

int ijkmp_get_audio_codec_info(ZorbMediaPlayer *mp, char **codec_info) {
    return mp ? mp->codec_info(AVMEDIA_TYPE_AUDIO, codec_info) : AVERROR(EINVAL);
}

int ijkmp_set_stream_selected(ZorbMediaPlayer *mp, int stream, int selected) {
    return mp ? mp->select_stream(stream, selected != 0) : AVERROR(EINVAL);
}

int ijkmp_add_ext_subtitle_url(ZorbMediaPlayer *mp, const char *url) {
    return mp ? mp->add_ext_subtitle(url) : AVERROR(EINVAL);
}

int ijkmp_start_srkit(ZorbMediaPlayer *mp) { return mp ? mp->set_srkit(true) : AVERROR(EINVAL); }

int ijkmp_stop_srkit(ZorbMediaPlayer *mp) { return mp ? mp->set_srkit(false) : AVERROR(EINVAL); }

int ijkmp_start_record(ZorbMediaPlayer *mp, int fd) { return mp ? mp->start_record(fd) : AVERROR(EINVAL); }

int ijkmp_stop_record(ZorbMediaPlayer *mp) { return mp ? mp->stop_record() : AVERROR(EINVAL); }

int ijkmp_is_record(ZorbMediaPlayer *mp) { return mp && mp->is_record() ? 1 : 0; }

ZorbMediaMeta *ijkmp_get_meta_l(ZorbMediaPlayer *mp) { return mp ? mp->metadata() : nullptr; }

// The text belongs to the node: the caller must not free it, nor use it after the tree is gone.
// Null means a missing node, name or key.
const char *ijkmeta_get_string_l(ZorbMediaMeta *meta, const char *name) {
    return meta && name ? meta->get(name) : nullptr;
}

// Values are stored as text and parsed on each read: "1920" gives 1920, while a missing key,
// "h264" or a number beyond 64 bits gives default_value. A null meta or name ends there as well,
// through the null text.
int64_t ijkmeta_get_int64_l(ZorbMediaMeta *meta, const char *name, int64_t default_value) {
    int64_t value = 0;
    const char *text = ijkmeta_get_string_l(meta, name);
    return text && zorb::parse_int64(text, &value) ? value : default_value;
}

size_t ijkmeta_get_children_count_l(ZorbMediaMeta *meta) { return meta ? meta->children.size() : 0; }

// With two children, indexes 0 and 1 give a node and 2 gives null. The index is unsigned, so a
// negative argument turns into a huge one and fails the same test. The child stays owned by its
// parent.
ZorbMediaMeta *ijkmeta_get_child_l(ZorbMediaMeta *meta, size_t index) {
    return meta && index < meta->children.size() ? meta->children[index].get() : nullptr;
}

void ijkmp_adapt_media_control_reset(ZorbMediaPlayer *mp) {
    if (mp)
        mp->reset_items();
}

int ijkmp_adapt_media_control_add(ZorbMediaPlayer *mp, const char *url) {
    return mp ? mp->add_item(url) : AVERROR(EINVAL);
}

int ijkmp_adapt_media_control_get_medias_count(ZorbMediaPlayer *mp) { return mp ? mp->item_count() : 0; }

// The entries point into the player's own strings and no null entry ends the array: take the
// length from ijkmp_adapt_media_control_get_medias_count(), and fetch the array again after the
// list changes.
char **ijkmp_adapt_media_control_get_medias_info(ZorbMediaPlayer *mp) { return mp ? mp->items_info() : nullptr; }

// -1 stands for no player as well as for a list that was just reset.
int ijkmp_adapt_media_control_index(ZorbMediaPlayer *mp) { return mp ? mp->item_index() : -1; }

// A valid index also makes that item the source and prepares it, so no separate prepare call
// follows.
int ijkmp_adapt_media_control_select(ZorbMediaPlayer *mp, int index) {
    return mp ? mp->select_item(index) : AVERROR(EINVAL);
}

int ijkmp_get_variant_count(ZorbMediaPlayer *mp) { return mp ? mp->variant_count() : 0; }

char **ijkmp_get_variant_info(ZorbMediaPlayer *mp) { return mp ? mp->variant_info() : nullptr; }

int ijkmp_get_current_variant_index(ZorbMediaPlayer *mp) { return mp ? mp->current_variant() : -1; }

int ijkmp_select_variant(ZorbMediaPlayer *mp, int index) { return mp ? mp->select_variant(index) : AVERROR(EINVAL); }

}  // extern "C"
