// What tests choose: results, properties, codec texts, metadata, arrays and
// behaviour switches; and reset().

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "exports.h"
#include "js_values.h"
#include "test_engine_control.h"

namespace zorbaddon {

namespace {

// An omitted player becomes 0. set_meta() and set_array() refuse that number, as they need one
// particular player.
int optional_player(napi_env env, napi_value value) { return is_nullish(env, value) ? 0 : to_int(env, value); }

// JS has one number type, so 3.0 counts as integral. NaN does not, as it never equals itself;
// infinity does, and to_int64() then throws.
bool is_integral(napi_env env, napi_value value) {
    napi_valuetype type = type_of(env, value);
    if (type == napi_bigint || type == napi_boolean) return true;
    double number = to_double(env, value);
    return std::trunc(number) == number;
}

// setResult(fn, value[, player]): value is an integer number, a BigInt or a
// boolean.
napi_value set_result(napi_env env, const Args &args) {
    std::string fn = to_string(env, args[0]);
    // to_int64() turns true and false into 1 and 0. A non-zero return means the engine did not
    // accept a result for this name.
    if (zorbtest_set_result_int(fn.c_str(), optional_player(env, args[2]), to_int64(env, args[1])) != 0) {
        throw JsError("no result of " + fn + " can be set");
    }
    return js_undefined(env);
}

// setProperty(id, value[, player]): an integral value (number or BigInt) or a
// fractional number; either kind answers both getters.
napi_value set_property(napi_env env, const Args &args) {
    int id = to_int(env, args[0]);
    int player = optional_player(env, args[2]);
    // 3 goes in as an integer and 3.5 as a floating-point number. 1e19 is integral but beyond
    // int64_t, so it throws instead of falling back to the other setter.
    if (is_integral(env, args[1])) {
        zorbtest_set_property_int64(player, id, to_int64(env, args[1]));
    } else {
        zorbtest_set_property_float(player, id, to_double(env, args[1]));
    }
    return js_undefined(env);
}

ZorbTestCodecKind to_codec_kind(const std::string &kind) {
    if (kind == "video") return ZORBTEST_CODEC_VIDEO;
    if (kind == "audio") return ZORBTEST_CODEC_AUDIO;
    throw JsError("codec kind must be \"video\" or \"audio\"");
}

// setCodecInfo(kind, text|null[, player])
napi_value set_codec_info(napi_env env, const Args &args) {
    ZorbTestCodecKind kind = to_codec_kind(to_string(env, args[0]));
    // Holds the characters that c_str() points to until the engine call returns; null passes a
    // null pointer instead of an empty text.
    std::optional<std::string> text = to_text(env, args[1]);
    zorbtest_set_codec_info(kind, optional_player(env, args[2]), text ? text->c_str() : nullptr);
    return js_undefined(env);
}

// A tree {strings: {k: v}, ints: {k: number|bigint}, children: [tree|null]};
// null gives a null node. The result is owned by the caller.
ZorbMediaMeta *to_meta(napi_env env, napi_value tree) {
    if (is_nullish(env, tree)) return nullptr;
    if (type_of(env, tree) != napi_object) throw JsError("a metadata node must be an object or null");
    // The node belongs to this function until it is returned. Reading the tree below can throw
    // midway, hence the catch that frees it; in nested calls, each level frees its own node as the
    // exception passes.
    ZorbMediaMeta *node = zorbtest_meta_new();
    try {
        napi_value strings = property(env, tree, "strings");
        for (const std::string &name : property_names(env, strings)) {
            zorbtest_meta_set_string(node, name.c_str(), to_string(env, property(env, strings, name.c_str())).c_str());
        }
        napi_value ints = property(env, tree, "ints");
        for (const std::string &name : property_names(env, ints)) {
            zorbtest_meta_set_int64(node, name.c_str(), to_int64(env, property(env, ints, name.c_str())));
        }
        napi_value children = property(env, tree, "children");
        // array_items() would throw on undefined, so missing children are tested for first.
        // Children are added in array order, and a null child is passed on as a null node.
        if (!is_nullish(env, children)) {
            for (napi_value child : array_items(env, children)) zorbtest_meta_add_child(node, to_meta(env, child));
        }
    } catch (...) {
        zorbtest_meta_free(node);
        throw;
    }
    return node;
}

// setMeta(player, tree|null)
napi_value set_meta(napi_env env, const Args &args) {
    int player = to_int(env, args[0]);
    // Checked before to_meta() runs, so a bad player number leaves no tree behind without an
    // owner.
    if (player < 1) throw JsError("metadata belongs to one player");
    zorbtest_set_meta(player, to_meta(env, args[1]));
    return js_undefined(env);
}

using ArraySetter = void (*)(int player, const char *const *items, size_t n, int count);

// (player, array|null[, count]): entries are strings or null; the count
// defaults to the array's length.
napi_value set_array(napi_env env, const Args &args, ArraySetter setter) {
    int player = to_int(env, args[0]);
    if (player < 1) throw JsError("arrays belong to one player");
    std::vector<std::optional<std::string>> texts;
    // null and an empty array are different inputs: the first passes a null pointer, the second a
    // valid one with n = 0.
    bool null_array = is_nullish(env, args[1]);
    if (!null_array) {
        for (napi_value item : array_items(env, args[1])) texts.push_back(to_text(env, item));
    }
    // The count may differ from the true length: ["a", null] with count 5 gives n = 2 and count =
    // 5.
    int count = is_nullish(env, args[2]) ? static_cast<int>(texts.size()) : to_int(env, args[2]);
    // Built only once texts is complete, since growing that vector moves its strings and could
    // leave earlier c_str() pointers dangling.
    std::vector<const char *> pointers;
    for (const auto &text : texts) pointers.push_back(text ? text->c_str() : nullptr);
    // A terminator keeps data() non-null for an empty, but present, array.
    pointers.push_back(nullptr);
    setter(player, null_array ? nullptr : pointers.data(), texts.size(), count);
    return js_undefined(env);
}

napi_value set_media_items(napi_env env, const Args &args) { return set_array(env, args, zorbtest_set_media_items); }

napi_value set_variants(napi_env env, const Args &args) { return set_array(env, args, zorbtest_set_variants); }

napi_value set_close_pipes(napi_env env, const Args &args) {
    // An omitted argument throws here, as to_bool() takes only true or false.
    zorbtest_set_close_pipes(to_bool(env, args[0]) ? 1 : 0);
    return js_undefined(env);
}

napi_value set_stop_record_delay(napi_env env, const Args &args) {
    zorbtest_set_stop_record_delay_ms(to_int(env, args[0]));
    return js_undefined(env);
}

napi_value reset(napi_env env, const Args &) {
    // The addon's own state, such as the last flood or the test loops' records, stays as it is.
    zorbtest_reset();
    return js_undefined(env);
}

}  // namespace

void export_settings(napi_env env, napi_value exports) {
    export_function(env, exports, "setResult", entry<set_result>);
    // js_values.h has a set_property too; entry takes a Function, which selects the overload with
    // the matching two parameters.
    export_function(env, exports, "setProperty", entry<set_property>);
    export_function(env, exports, "setCodecInfo", entry<set_codec_info>);
    export_function(env, exports, "setMeta", entry<set_meta>);
    export_function(env, exports, "setMediaItems", entry<set_media_items>);
    export_function(env, exports, "setVariants", entry<set_variants>);
    export_function(env, exports, "setClosePipes", entry<set_close_pipes>);
    export_function(env, exports, "setStopRecordDelay", entry<set_stop_record_delay>);
    export_function(env, exports, "reset", entry<reset>);
}

}  // namespace zorbaddon
