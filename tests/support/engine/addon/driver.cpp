// Test-only: drive(player, fn, ...args) calls function `fn` of zorbplayer.h on
// a player, and driveMeta(fn, meta, ...args) calls an ijkmeta_* function on a
// metadata node, so that tests of the engine itself can make every call the
// modules make. Pointers go in and come out as "0x..." texts (BigInts and
// numbers are accepted too); int64_t and long results are BigInts.

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "exports.h"
#include "js_values.h"
#include "test_engine_control.h"

namespace zorbaddon {

namespace {

// The arguments after the player (or node) and the function's name.
class FnArgs {
public:
    // Keeps a reference to the argument list, not a copy, so an FnArgs must not outlive the call
    // it was built for.
    FnArgs(napi_env env, const Args &args) : env_(env), args_(args) {}
    // Position k counts from the first argument after the two leading ones. In drive(7,
    // "ijkmp_set_option_int", 4, "name", 1n), i(0) reads args[2], which is 4, and i64(2) reads
    // args[4], which is 1n. drive() and driveMeta() order their leading pair differently, but both
    // have two, so one offset serves both.
    int32_t i(size_t k) const { return to_int(env_, args_[k + 2]); }
    // Only a nullish value gives the fallback. An explicit 0 is kept, which matters for
    // `releases`, where 0 and the default 1 mean different things.
    int32_t optional_i(size_t k, int32_t fallback) const {
        return is_nullish(env_, args_[k + 2]) ? fallback : i(k);
    }
    int64_t i64(size_t k) const { return to_int64(env_, args_[k + 2]); }
    float f(size_t k) const { return static_cast<float>(to_double(env_, args_[k + 2])); }
    // Returns an owning string, or an empty optional that c_text() turns into a null pointer. That
    // is how a test passes NULL to a char * parameter.
    std::optional<std::string> text(size_t k) const { return to_text(env_, args_[k + 2]); }
    // Takes the form js_ptr() produces, so a pointer returned by one driven call can be passed to
    // the next.
    void *ptr(size_t k) const { return reinterpret_cast<void *>(to_pointer(env_, args_[k + 2])); }

private:
    napi_env env_;
    const Args &args_;
};

// The result borrows from the optional and is valid only as long as that lives. In the tables
// below, c_text(a.text(0)) is written inside the engine call itself, so the temporary lasts until
// the call returns; storing the pointer in a variable first would leave it dangling. An empty text
// stays a pointer to "" and is not turned into null.
const char *c_text(const std::optional<std::string> &text) { return text ? text->c_str() : nullptr; }

napi_value js_int(napi_env env, int value) { return js_number(env, value); }

napi_value js_ptr(napi_env env, const void *pointer) { return js_pointer(env, reinterpret_cast<uintptr_t>(pointer)); }

// The entries of a char ** array of `count` entries, or null.
napi_value js_text_array(napi_env env, char **items, int count) {
    // A null array stays distinguishable from an array with no entries, which comes back as [].
    if (!items) return js_null(env);
    napi_value array = js_array(env);
    // Nothing here looks for an end marker, so the caller's count must not exceed the entries the
    // engine handed out. A count of zero or less gives an empty array.
    for (int k = 0; k < count; ++k) push(env, array, js_text(env, items[k]));
    return array;
}

// The getter is a parameter because the video and audio variants share one signature: an int
// result plus a text handed out through a char **.
napi_value js_codec_info(napi_env env, int (*get)(ZorbMediaPlayer *, char **), ZorbMediaPlayer *mp) {
    // Starts null so that free() below does nothing if the getter sets no text.
    char *text = nullptr;
    int result = get(mp, &text);
    napi_value object = js_object(env);
    set_property(env, object, "result", js_int(env, result));
    set_property(env, object, "text", js_text(env, text));
    // The text handed out belongs to the caller and is released with free(). This has to follow
    // the conversion above, which still reads it.
    std::free(text);
    return object;
}

// Takes one message and releases its payload, after copying it, `releases`
// times: 1 as a taker must, 0 or 2 to show what the engine makes of a taker
// that does not, or does twice.
napi_value js_get_msg(napi_env env, ZorbMediaPlayer *mp, int block, int releases) {
    // Zeroed first, so obj is null unless the engine fills it in.
    ZorbMessage message{};
    int result = ijkmp_get_msg(mp, &message, block);
    napi_value object = js_object(env);
    set_property(env, object, "result", js_int(env, result));
    // Only 1 counts as a message taken. With any other result the object holds `result` alone, and
    // what, arg1, arg2 and payload are undefined in JS.
    if (result != 1) return object;
    set_property(env, object, "what", js_int(env, message.what));
    set_property(env, object, "arg1", js_int(env, message.arg1));
    set_property(env, object, "arg2", js_int(env, message.arg2));
    napi_value payload = js_null(env);
    size_t size = 0;
    // The message itself is not asked for a payload size; the engine's test control supplies it.
    // If there is no payload or the lookup fails, `payload` stays null.
    if (message.obj && zorbtest_payload_info(message.obj, nullptr, &size) == 0) {
        const auto *bytes = static_cast<const uint8_t *>(message.obj);
        // The bytes are copied into a vector of their own while the payload is still held, since
        // the loop below may release it.
        payload = js_buffer(env, std::vector<uint8_t>(bytes, bytes + size));
    }
    set_property(env, object, "payload", payload);
    // free_l receives the pointer by value and obj is not reset, so with `releases` at 2 both
    // passes hand over the same address. A message without a payload skips the loop whatever the
    // count.
    for (int k = 0; message.obj && k < releases; ++k) message.free_l(message.obj);
    return object;
}

using PlayerFn = napi_value (*)(napi_env env, ZorbMediaPlayer *mp, const FnArgs &a);

// Built on the first call and returned by reference, so the find() and end() that drive() compares
// belong to the same map.
const std::map<std::string, PlayerFn> &player_functions() {
    // Each lambda captures nothing, which lets it convert to the plain PlayerFn pointer. All share
    // one signature, so entries that need no player or no arguments leave those parameters
    // unnamed. Void engine functions answer undefined.
    static const std::map<std::string, PlayerFn> functions = {
        {"ijkmp_global_init", [](napi_env env, ZorbMediaPlayer *, const FnArgs &) { ijkmp_global_init(); return js_undefined(env); }},
        {"ijkmp_inc_ref", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { ijkmp_inc_ref(mp); return js_undefined(env); }},
        {"ijkmp_dec_ref_p", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) {
             // Passes the address of the lambda's own copy of the pointer, so a reset by the
             // engine is visible only here. The result tells JS whether mp is null after the call.
             ijkmp_dec_ref_p(&mp);
             return js_bool(env, mp == nullptr);
         }},
        {"ijkmp_shutdown", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { ijkmp_shutdown(mp); return js_undefined(env); }},
        {"ijkmp_android_set_surface", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             ijkmp_android_set_surface(mp, a.ptr(0));
             return js_undefined(env);
         }},
        {"ijkmp_set_weak_thiz", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_ptr(env, ijkmp_set_weak_thiz(mp, a.ptr(0))); }},
        {"ijkmp_get_weak_thiz", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_ptr(env, ijkmp_get_weak_thiz(mp)); }},
        {"ijkmp_set_inject_opaque", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_ptr(env, ijkmp_set_inject_opaque(mp, a.ptr(0))); }},
        // (player, block[, releases])
        {"ijkmp_get_msg", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             // With `releases` left out the payload is released once, as an ordinary taker would.
             // The call runs on the thread that called drive(), so a `block` value that makes the
             // engine wait holds up JS too.
             return js_get_msg(env, mp, a.i(0), a.optional_i(1, 1));
         }},
        {"ijkmp_set_data_source", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_set_data_source(mp, c_text(a.text(0)))); }},
        {"ijkmp_set_option", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             // Name and value are converted separately, so either can be null while the other is a
             // text. Both temporaries live until the engine call returns.
             ijkmp_set_option(mp, a.i(0), c_text(a.text(1)), c_text(a.text(2)));
             return js_undefined(env);
         }},
        {"ijkmp_set_option_int", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             // The value is read as a 64-bit integer, so it does not pass through a double on the
             // way in.
             ijkmp_set_option_int(mp, a.i(0), c_text(a.text(1)), a.i64(2));
             return js_undefined(env);
         }},
        {"ijkmp_set_decrypt_token_for_hls", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_set_decrypt_token_for_hls(mp, c_text(a.text(0)))); }},
        {"ijkmp_set_local_decrypt_key_for_hls", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_set_local_decrypt_key_for_hls(mp, c_text(a.text(0)))); }},
        {"ijkmp_prepare_async", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_prepare_async(mp)); }},
        {"ijkmp_start", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_start(mp)); }},
        {"ijkmp_pause", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_pause(mp)); }},
        {"ijkmp_stop", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_stop(mp)); }},
        {"ijkmp_seek_to", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_seek_to(mp, static_cast<long>(a.i64(0)))); }},
        {"ijkmp_is_playing", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_is_playing(mp)); }},
        {"ijkmp_get_current_position", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_bigint(env, ijkmp_get_current_position(mp)); }},
        {"ijkmp_get_duration", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_bigint(env, ijkmp_get_duration(mp)); }},
        {"ijkmp_set_loop", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             ijkmp_set_loop(mp, a.i(0));
             return js_undefined(env);
         }},
        {"ijkmp_get_loop", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_get_loop(mp)); }},
        {"ijkmp_android_set_volume", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             // Both volumes are narrowed from JS doubles to floats before the engine sees them.
             ijkmp_android_set_volume(mp, a.f(0), a.f(1));
             return js_undefined(env);
         }},
        {"ijkmp_android_get_audio_session_id", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_android_get_audio_session_id(mp)); }},
        {"ijkmp_get_property_float", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_number(env, ijkmp_get_property_float(mp, a.i(0), a.f(1))); }},
        {"ijkmp_set_property_float", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             // The engine receives the nearest float, not the JS double: 0.1 is passed as about
             // 0.10000000149. A test that compares a recorded or returned value has to allow for
             // that.
             ijkmp_set_property_float(mp, a.i(0), a.f(1));
             return js_undefined(env);
         }},
        {"ijkmp_get_property_int64", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_bigint(env, ijkmp_get_property_int64(mp, a.i(0), a.i64(1))); }},
        {"ijkmp_set_property_int64", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) {
             // Unlike the float property above, the value keeps its full 64 bits, and the matching
             // getter returns a BigInt.
             ijkmp_set_property_int64(mp, a.i(0), a.i64(1));
             return js_undefined(env);
         }},
        {"ijkmp_get_video_codec_info", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_codec_info(env, ijkmp_get_video_codec_info, mp); }},
        {"ijkmp_get_audio_codec_info", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_codec_info(env, ijkmp_get_audio_codec_info, mp); }},
        {"ijkmp_set_stream_selected", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_set_stream_selected(mp, a.i(0), a.i(1))); }},
        {"ijkmp_add_ext_subtitle_url", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_add_ext_subtitle_url(mp, c_text(a.text(0)))); }},
        {"ijkmp_start_srkit", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_start_srkit(mp)); }},
        {"ijkmp_stop_srkit", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_stop_srkit(mp)); }},
        {"ijkmp_start_record", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_start_record(mp, a.i(0))); }},
        {"ijkmp_stop_record", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_stop_record(mp)); }},
        {"ijkmp_is_record", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_is_record(mp)); }},
        {"ijkmp_get_meta_l", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_ptr(env, ijkmp_get_meta_l(mp)); }},
        {"ijkmp_adapt_media_control_reset", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) {
             ijkmp_adapt_media_control_reset(mp);
             return js_undefined(env);
         }},
        {"ijkmp_adapt_media_control_add", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_adapt_media_control_add(mp, c_text(a.text(0)))); }},
        {"ijkmp_adapt_media_control_get_medias_count", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_adapt_media_control_get_medias_count(mp)); }},
        // (player, count): reads `count` entries of the array handed out.
        {"ijkmp_adapt_media_control_get_medias_info", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_text_array(env, ijkmp_adapt_media_control_get_medias_info(mp), a.i(0)); }},
        {"ijkmp_adapt_media_control_index", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_adapt_media_control_index(mp)); }},
        {"ijkmp_adapt_media_control_select", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_adapt_media_control_select(mp, a.i(0))); }},
        {"ijkmp_get_variant_count", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_get_variant_count(mp)); }},
        // (player, count): as for media items.
        {"ijkmp_get_variant_info", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_text_array(env, ijkmp_get_variant_info(mp), a.i(0)); }},
        {"ijkmp_get_current_variant_index", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &) { return js_int(env, ijkmp_get_current_variant_index(mp)); }},
        {"ijkmp_select_variant", [](napi_env env, ZorbMediaPlayer *mp, const FnArgs &a) { return js_int(env, ijkmp_select_variant(mp, a.i(0))); }},
    };
    return functions;
}

using MetaFn = napi_value (*)(napi_env env, ZorbMediaMeta *meta, const FnArgs &a);

// Kept apart from the player table because these handlers take a metadata node. A name listed in
// one table is unknown to the other entry point.
const std::map<std::string, MetaFn> &meta_functions() {
    static const std::map<std::string, MetaFn> functions = {
        {"ijkmeta_get_string_l", [](napi_env env, ZorbMediaMeta *meta, const FnArgs &a) { return js_text(env, ijkmeta_get_string_l(meta, c_text(a.text(0)))); }},
        {"ijkmeta_get_int64_l", [](napi_env env, ZorbMediaMeta *meta, const FnArgs &a) { return js_bigint(env, ijkmeta_get_int64_l(meta, c_text(a.text(0)), a.i64(1))); }},
        {"ijkmeta_get_children_count_l", [](napi_env env, ZorbMediaMeta *meta, const FnArgs &) {
             // The count comes back as a plain number, while ijkmeta_get_child_l reads its index
             // as a 64-bit integer.
             return js_number(env, static_cast<double>(ijkmeta_get_children_count_l(meta)));
         }},
        {"ijkmeta_get_child_l", [](napi_env env, ZorbMediaMeta *meta, const FnArgs &a) {
             // The cast to size_t wraps a negative index: -1 becomes the largest size_t. The
             // returned address can be given to driveMeta() as the node of a further call, which
             // is how a test walks down the tree.
             return js_ptr(env, ijkmeta_get_child_l(meta, static_cast<size_t>(a.i64(0))));
         }},
    };
    return functions;
}

// Player 0 stands for the null player.
ZorbMediaPlayer *player_pointer(napi_env env, napi_value player) {
    // JS names a player by its number, and the engine's test control maps that number to the
    // address.
    int number = to_int(env, player);
    if (number == 0) return nullptr;
    ZorbTestPlayerInfo info{};
    // Throwing here keeps an unknown number from reaching the engine as the null pointer left in
    // the zeroed info.
    if (zorbtest_player_info(number, &info) != 0) throw JsError("no such player");
    return reinterpret_cast<ZorbMediaPlayer *>(info.pointer);
}

napi_value drive(napi_env env, const Args &args) {
    std::string fn = to_string(env, args[1]);
    // The name is looked up before the player, so a call with both wrong reports the unknown
    // function.
    auto it = player_functions().find(fn);
    if (it == player_functions().end()) throw JsError("drive() does not know " + fn);
    // The player is resolved for every function, even ijkmp_global_init, which ignores it; such
    // calls still need 0 or a known player number. The temporary FnArgs lives until the handler
    // has returned.
    return it->second(env, player_pointer(env, args[0]), FnArgs(env, args));
}

napi_value drive_meta(napi_env env, const Args &args) {
    // The function's name comes first here and the node second, the reverse of drive().
    std::string fn = to_string(env, args[0]);
    auto it = meta_functions().find(fn);
    if (it == meta_functions().end()) throw JsError("driveMeta() does not know " + fn);
    // The node is given by address, not by number, and is not looked up as player_pointer() does.
    // It is expected to come from ijkmp_get_meta_l through drive(), or from ijkmeta_get_child_l.
    auto *meta = reinterpret_cast<ZorbMediaMeta *>(to_pointer(env, args[1]));
    return it->second(env, meta, FnArgs(env, args));
}

}  // namespace

void export_driver(napi_env env, napi_value exports) {
    export_function(env, exports, "drive", entry<drive>);
    export_function(env, exports, "driveMeta", entry<drive_meta>);
}

}  // namespace zorbaddon
