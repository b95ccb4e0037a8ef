// post() and what became of the payloads.

#include <algorithm>
#include <string>
#include <vector>

#include "exports.h"
#include "js_values.h"
#include "test_engine_control.h"

namespace zorbaddon {

namespace {

// post(player, what, arg1, arg2, payload): payload is a string, a Buffer or
// typed array, or undefined/null for none.
napi_value post(napi_env env, const Args &args) {
    int player = to_int(env, args[0]);
    int what = to_int(env, args[1]);
    int arg1 = is_nullish(env, args[2]) ? 0 : to_int(env, args[2]);
    int arg2 = is_nullish(env, args[3]) ? 0 : to_int(env, args[3]);
    napi_value payload = args[4];
    uint64_t token = 0;
    if (is_nullish(env, payload)) {
        token = zorbtest_post(player, what, arg1, arg2, ZORBTEST_PAYLOAD_NONE, nullptr, 0);
    } else if (type_of(env, payload) == napi_string) {
        std::string text = to_string(env, payload);
        token = zorbtest_post(player, what, arg1, arg2, ZORBTEST_PAYLOAD_STRING, text.c_str(), 0);
    } else if (is_bytes(env, payload)) {
        std::vector<uint8_t> bytes = to_bytes(env, payload);
        // A non-null address even for no bytes: an empty payload is still one.
        static const uint8_t kNothing = 0;
        token = zorbtest_post(player, what, arg1, arg2, ZORBTEST_PAYLOAD_BYTES,
                              bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    } else {
        throw JsError("payload must be a string, a Buffer/Uint8Array or undefined");
    }
    return js_number(env, static_cast<double>(token));
}

napi_value payload_state(napi_env env, const Args &args) {
    switch (zorbtest_payload_state(static_cast<uint64_t>(to_int64(env, args[0])))) {
    case ZORBTEST_PAYLOAD_OUTSTANDING:
        return js_text(env, "outstanding");
    case ZORBTEST_PAYLOAD_RELEASED:
        return js_text(env, "released");
    case ZORBTEST_PAYLOAD_ABSENT:
        return js_text(env, "none");
    case ZORBTEST_PAYLOAD_UNKNOWN:
        break;
    }
    return js_text(env, "unknown");
}

napi_value released(napi_env env, const Args &) {
    std::vector<uint64_t> tokens(zorbtest_released_tokens(nullptr, 0));
    // Releases may happen meanwhile on other threads; the count returned the
    // second time says how many of the slots were filled.
    size_t filled = zorbtest_released_tokens(tokens.data(), tokens.size());
    tokens.resize(std::min(filled, tokens.size()));
    napi_value array = js_array(env);
    for (uint64_t token : tokens) push(env, array, js_number(env, static_cast<double>(token)));
    return array;
}

napi_value stray_releases(napi_env env, const Args &) {
    return js_number(env, static_cast<double>(zorbtest_stray_release_count()));
}

}  // namespace

void export_posting(napi_env env, napi_value exports) {
    export_function(env, exports, "post", entry<post>);
    export_function(env, exports, "payloadState", entry<payload_state>);
    export_function(env, exports, "released", entry<released>);
    export_function(env, exports, "strayReleases", entry<stray_releases>);
}

}  // namespace zorbaddon
