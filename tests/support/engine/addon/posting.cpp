// post(), flood() and what became of the payloads.

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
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

struct FloodMessage {
    int what;
    int arg1;
    int arg2;
    std::optional<std::string> text;
};

// The last flood: started and joined on JS threads under `mutex`; its thread
// reads only its own copy of the messages. Never destroyed, so that a flood
// left running holds up no exit.
struct Flood {
    std::mutex mutex;
    std::future<std::vector<uint64_t>> tokens;
};

Flood &flood_state() {
    static Flood *flood = new Flood;
    return *flood;
}

FloodMessage to_flood_message(napi_env env, napi_value entry) {
    std::vector<napi_value> fields = array_items(env, entry);
    fields.resize(4, js_undefined(env));
    return {to_int(env, fields[0]), is_nullish(env, fields[1]) ? 0 : to_int(env, fields[1]),
            is_nullish(env, fields[2]) ? 0 : to_int(env, fields[2]), to_text(env, fields[3])};
}

std::vector<uint64_t> post_all(int player, const std::vector<FloodMessage> &messages) {
    std::vector<uint64_t> tokens;
    tokens.reserve(messages.size());
    for (const FloodMessage &m : messages) {
        tokens.push_back(
            m.text ? zorbtest_post(player, m.what, m.arg1, m.arg2, ZORBTEST_PAYLOAD_STRING, m.text->c_str(), 0)
                   : zorbtest_post(player, m.what, m.arg1, m.arg2, ZORBTEST_PAYLOAD_NONE, nullptr, 0));
    }
    return tokens;
}

// flood(player, [[what, arg1, arg2, text?], ...]): posts the messages in
// order from a thread of its own, as fast as it can, and returns at once.
// A flood still under way is waited for first.
napi_value flood(napi_env env, const Args &args) {
    int player = to_int(env, args[0]);
    std::vector<FloodMessage> messages;
    for (napi_value entry : array_items(env, args[1])) messages.push_back(to_flood_message(env, entry));
    Flood &state = flood_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.tokens.valid()) state.tokens.wait();
    state.tokens = std::async(std::launch::async, post_all, player, std::move(messages));
    return js_undefined(env);
}

// joinFlood(): waits until the last flood has posted everything; its tokens
// in posting order.
napi_value join_flood(napi_env env, const Args &) {
    Flood &state = flood_state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.tokens.valid()) throw JsError("no flood to join");
    napi_value array = js_array(env);
    for (uint64_t token : state.tokens.get()) push(env, array, js_number(env, static_cast<double>(token)));
    return array;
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
    export_function(env, exports, "flood", entry<flood>);
    export_function(env, exports, "joinFlood", entry<join_flood>);
    export_function(env, exports, "payloadState", entry<payload_state>);
    export_function(env, exports, "released", entry<released>);
    export_function(env, exports, "strayReleases", entry<stray_releases>);
}

}  // namespace zorbaddon
