// players(), waitFor(), threadId() and the checks of which engine is bound.

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "exports.h"
#include "js_values.h"
#include "test_engine_control.h"

namespace zorbaddon {

namespace {

napi_value js_player(napi_env env, const ZorbTestPlayerInfo &info) {
    napi_value object = js_object(env);
    set_property(env, object, "player", js_number(env, info.player));
    set_property(env, object, "pointer", js_pointer(env, info.pointer));
    set_property(env, object, "refs", js_number(env, info.refs));
    set_property(env, object, "shutdown", js_bool(env, info.shut_down));
    set_property(env, object, "loopEnded", js_bool(env, info.loop_ended));
    // The result means something only once the loop has ended; null keeps that case apart from a
    // result of 0. freedThread follows the same rule.
    set_property(env, object, "loopResult", info.loop_ended ? js_number(env, info.loop_result) : js_null(env));
    set_property(env, object, "freed", js_bool(env, info.freed));
    set_property(env, object, "loopThread", js_number(env, static_cast<double>(info.loop_thread)));
    set_property(env, object, "freedThread",
                 info.freed ? js_number(env, static_cast<double>(info.freed_thread)) : js_null(env));
    return object;
}

napi_value players(napi_env env, const Args &) {
    napi_value array = js_array(env);
    // Players are numbered from 1. The count is read once, and a number whose info call fails is
    // skipped, so an array index need not be the player number minus 1.
    int count = zorbtest_player_count();
    for (int player = 1; player <= count; ++player) {
        ZorbTestPlayerInfo info{};
        if (zorbtest_player_info(player, &info) == 0) push(env, array, js_player(env, info));
    }
    return array;
}

// Throws on an unknown name, so waitFor() fails before it blocks.
ZorbTestPlayerEvent to_event(const std::string &name) {
    if (name == "shutdown") return ZORBTEST_EVENT_SHUT_DOWN;
    if (name == "loopEnded") return ZORBTEST_EVENT_LOOP_ENDED;
    if (name == "freed") return ZORBTEST_EVENT_FREED;
    throw JsError("event must be \"shutdown\", \"loopEnded\" or \"freed\"");
}

// Blocks the JS thread, which the engine's threads never need.
napi_value wait_for(napi_env env, const Args &args) {
    int player = to_int(env, args[0]);
    ZorbTestPlayerEvent event = to_event(to_string(env, args[1]));
    int timeout_ms = to_int(env, args[2]);
    // 1 means the event came about, a negative result an unknown player; what remains reads as
    // false.
    int result = zorbtest_wait_player(player, event, timeout_ms);
    if (result < 0) throw JsError("no such player");
    return js_bool(env, result == 1);
}

// The same kernel id that takenMessages() reports as thread, so the two can be compared.
napi_value thread_id(napi_env env, const Args &) { return js_number(env, static_cast<double>(gettid())); }

// True when the library that the process knows as libzorbplayer.so (the one
// every module bound to that name uses) is the very engine this addon is
// bound to, and that engine is the test engine.
napi_value is_test_engine(napi_env env, const Args &) {
    // RTLD_NOLOAD only finds a library already in the process; loading one here would change the
    // very thing being asked. A successful dlopen still takes a reference, which dlclose gives
    // back.
    void *loaded = dlopen("libzorbplayer.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!loaded) return js_bool(env, false);
    void *probe = dlsym(loaded, "zorbtest_is_test_engine");
    void *create = dlsym(loaded, "ijkmp_android_create");
    dlclose(loaded);
    // Addresses are compared, not names. A library without the test symbol gives a null probe and
    // so false, and the engine is asked only when both addresses match.
    bool same = probe == reinterpret_cast<void *>(&zorbtest_is_test_engine) &&
                create == reinterpret_cast<void *>(&ijkmp_android_create);
    return js_bool(env, same && zorbtest_is_test_engine() == 1);
}

// exportsSymbol(name): whether the bound engine itself (not a library it
// depends on) exports `name`.
napi_value exports_symbol(napi_env env, const Args &args) {
    std::string name = to_string(env, args[0]);
    // The address of a function the addon is bound to leads to the engine's file, whatever its
    // path.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&ijkmp_android_create), &info)) return js_bool(env, false);
    void *engine = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!engine) return js_bool(env, false);
    void *symbol = dlsym(engine, name.c_str());
    dlclose(engine);
    // dlsym also searches the libraries the engine depends on, so the symbol's owner is looked up:
    // asked for malloc, it may find the C library's, whose base address differs, and the answer is
    // false.
    Dl_info owner{};
    return js_bool(env, symbol && dladdr(symbol, &owner) && owner.dli_fbase == info.dli_fbase);
}

napi_value engine_path(napi_env env, const Args &) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&ijkmp_android_create), &info)) return js_null(env);
    return js_text(env, info.dli_fname);
}

}  // namespace

void export_players(napi_env env, napi_value exports) {
    export_function(env, exports, "players", entry<players>);
    export_function(env, exports, "waitFor", entry<wait_for>);
    export_function(env, exports, "threadId", entry<thread_id>);
    export_function(env, exports, "isTestEngine", entry<is_test_engine>);
    export_function(env, exports, "enginePath", entry<engine_path>);
    export_function(env, exports, "exportsSymbol", entry<exports_symbol>);
}

}  // namespace zorbaddon
