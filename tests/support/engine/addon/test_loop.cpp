// Test-only players: createPlayerForTest() makes a player whose message
// loop is the addon's own, so the engine can be exercised without the
// modules. The loop takes every message, notes it and releases its payload;
// once the queue is aborted it drops its reference. A test can hold the loop
// at a gate, opened by releaseLoop(), before it takes its first message
// (holdBeforeTaking: messages stay queued) or before it drops its reference
// (holdAtAbort: the test decides who drops the last one).

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "exports.h"
#include "js_values.h"
#include "test_engine_control.h"

namespace zorbaddon {

namespace {

struct TakenMessage {
    int what;
    int arg1;
    int arg2;
    uint64_t token;  // 0 without a payload
    bool has_payload;
    std::vector<uint8_t> payload;
    int64_t thread;
};

// One test player's loop. Shared by the JS thread and the player's message
// thread; `mutex` guards the rest.
struct LoopState {
    std::mutex mutex;
    std::condition_variable changed;  // the gate opened or a message was taken
    bool hold_before_taking = false;
    bool hold_at_abort = false;
    bool gate_open = false;
    std::vector<TakenMessage> taken;
};

// Loop states by player number. A loop may start before createPlayerForTest()
// has entered its state, so it waits for the entry.
struct LoopStates {
    std::mutex mutex;
    std::condition_variable added;
    std::map<int, std::shared_ptr<LoopState>> by_player;
};

// Never destroyed: message threads may use it while the process exits.
LoopStates &loop_states() {
    static LoopStates *states = new LoopStates;
    return *states;
}

std::shared_ptr<LoopState> await_state(int player) {
    LoopStates &states = loop_states();
    std::unique_lock<std::mutex> lock(states.mutex);
    states.added.wait(lock, [&] { return states.by_player.count(player) != 0; });
    return states.by_player[player];
}

std::shared_ptr<LoopState> find_state(int player) {
    LoopStates &states = loop_states();
    std::lock_guard<std::mutex> lock(states.mutex);
    auto it = states.by_player.find(player);
    if (it == states.by_player.end()) throw JsError("not a player made by createPlayerForTest()");
    return it->second;
}

TakenMessage note(const ZorbMessage &message) {
    TakenMessage taken{message.what, message.arg1, message.arg2, 0, message.obj != nullptr, {}, gettid()};
    size_t size = 0;
    if (message.obj && zorbtest_payload_info(message.obj, &taken.token, &size) == 0) {
        const auto *bytes = static_cast<const uint8_t *>(message.obj);
        taken.payload.assign(bytes, bytes + size);
    }
    return taken;
}

void pass_gate(LoopState &state, bool held) {
    std::unique_lock<std::mutex> lock(state.mutex);
    state.changed.wait(lock, [&] { return !held || state.gate_open; });
}

int test_loop(void *opaque) {
    auto *mp = static_cast<ZorbMediaPlayer *>(opaque);
    std::shared_ptr<LoopState> state = await_state(zorbtest_player_number(mp));
    pass_gate(*state, state->hold_before_taking);
    ZorbMessage message{};
    int taken = 0;
    while (ijkmp_get_msg(mp, &message, 1) == 1) {
        TakenMessage noted = note(message);
        if (message.obj) message.free_l(message.obj);
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->taken.push_back(std::move(noted));
        }
        state->changed.notify_all();
        ++taken;
    }
    pass_gate(*state, state->hold_at_abort);
    ijkmp_dec_ref_p(&mp);
    return taken;
}

bool option(napi_env env, napi_value options, const char *name) {
    if (is_nullish(env, options)) return false;
    napi_value value = property(env, options, name);
    return !is_nullish(env, value) && to_bool(env, value);
}

// createPlayerForTest({holdBeforeTaking, holdAtAbort}) -> player number, or
// null when the engine refused to create one.
napi_value create_player_for_test(napi_env env, const Args &args) {
    auto state = std::make_shared<LoopState>();
    state->hold_before_taking = option(env, args[0], "holdBeforeTaking");
    state->hold_at_abort = option(env, args[0], "holdAtAbort");
    ZorbMediaPlayer *mp = ijkmp_android_create(test_loop);
    if (!mp) return js_null(env);
    int player = zorbtest_player_number(mp);
    LoopStates &states = loop_states();
    {
        std::lock_guard<std::mutex> lock(states.mutex);
        states.by_player[player] = state;
    }
    states.added.notify_all();
    return js_number(env, player);
}

// releaseLoop(player): opens the player's gate for good.
napi_value release_loop(napi_env env, const Args &args) {
    std::shared_ptr<LoopState> state = find_state(to_int(env, args[0]));
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->gate_open = true;
    }
    state->changed.notify_all();
    return js_undefined(env);
}

// waitForTaken(player, count, timeoutMs): blocks until the loop has taken
// `count` messages in all; false when it has not in time.
napi_value wait_for_taken(napi_env env, const Args &args) {
    std::shared_ptr<LoopState> state = find_state(to_int(env, args[0]));
    size_t count = static_cast<size_t>(to_int(env, args[1]));
    std::unique_lock<std::mutex> lock(state->mutex);
    bool reached = state->changed.wait_for(lock, std::chrono::milliseconds(to_int(env, args[2])),
                                           [&] { return state->taken.size() >= count; });
    return js_bool(env, reached);
}

napi_value js_taken(napi_env env, const TakenMessage &taken) {
    napi_value object = js_object(env);
    set_property(env, object, "what", js_number(env, taken.what));
    set_property(env, object, "arg1", js_number(env, taken.arg1));
    set_property(env, object, "arg2", js_number(env, taken.arg2));
    set_property(env, object, "token", js_number(env, static_cast<double>(taken.token)));
    set_property(env, object, "payload", taken.has_payload ? js_buffer(env, taken.payload) : js_null(env));
    set_property(env, object, "thread", js_number(env, static_cast<double>(taken.thread)));
    return object;
}

// takenMessages(player): what the player's test loop took, in order.
napi_value taken_messages(napi_env env, const Args &args) {
    std::shared_ptr<LoopState> state = find_state(to_int(env, args[0]));
    std::vector<TakenMessage> taken;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        taken = state->taken;
    }
    napi_value array = js_array(env);
    for (const TakenMessage &message : taken) push(env, array, js_taken(env, message));
    return array;
}

}  // namespace

void export_test_loop(napi_env env, napi_value exports) {
    export_function(env, exports, "createPlayerForTest", entry<create_player_for_test>);
    export_function(env, exports, "releaseLoop", entry<release_loop>);
    export_function(env, exports, "takenMessages", entry<taken_messages>);
    export_function(env, exports, "waitForTaken", entry<wait_for_taken>);
}

}  // namespace zorbaddon
