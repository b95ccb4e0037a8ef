// calls() and clearCalls(): the call record as JS objects.

#include "exports.h"
#include "js_values.h"
#include "test_engine_control.h"

namespace zorbaddon {

namespace {

// The kind tag alone decides which field is read. INT and INT64 share the field i and differ only
// in the JS type they become.
napi_value js_arg(napi_env env, const ZorbTestArg &arg) {
    switch (arg.kind) {
    case ZORBTEST_ARG_INT:
        // A double holds whole numbers exactly up to 2^53, so a 32-bit int survives the cast
        // unchanged.
        return js_number(env, static_cast<double>(arg.i));
    case ZORBTEST_ARG_INT64:
        // Kept a BigInt because a double would round: 9007199254740993 would arrive as
        // 9007199254740992.
        return js_bigint(env, arg.i);
    case ZORBTEST_ARG_FLOAT:
        return js_number(env, arg.f);
    case ZORBTEST_ARG_STRING:
        return js_text(env, arg.s);
    case ZORBTEST_ARG_POINTER:
        return js_pointer(env, arg.p);
    }
    // Reached only for a kind outside the five above. It still yields a value, so the argument
    // keeps its place in the list.
    return js_undefined(env);
}

napi_value js_call(napi_env env, const ZorbTestCall &call) {
    napi_value object = js_object(env);
    napi_value args = js_array(env);
    napi_value names = js_array(env);
    // Both arrays grow in the same pass, so args[k] and argNames[k] describe the same argument.
    for (size_t i = 0; i < call.argc; ++i) {
        push(env, args, js_arg(env, call.args[i]));
        push(env, names, js_text(env, call.args[i].name));
    }
    set_property(env, object, "fn", js_text(env, call.fn));
    set_property(env, object, "player", js_number(env, call.player));
    set_property(env, object, "pointer", js_pointer(env, call.player_pointer));
    set_property(env, object, "thread", js_number(env, static_cast<double>(call.thread)));
    set_property(env, object, "args", args);
    set_property(env, object, "argNames", names);
    return object;
}

// The snapshot is released however the conversion ends.
struct SnapshotHolder {
    // Needs spelling out, since declaring the copy constructor below suppresses the implicit
    // default one.
    SnapshotHolder() = default;
    // A copy would hold the same pointer and release it a second time.
    SnapshotHolder(const SnapshotHolder &) = delete;
    SnapshotHolder &operator=(const SnapshotHolder &) = delete;
    ~SnapshotHolder() { zorbtest_calls_release(calls); }

    // Taken by the initializer, so declaring a holder is what takes the snapshot.
    ZorbTestCalls *calls = zorbtest_calls_snapshot();
};

napi_value calls(napi_env env, const Args &) {
    SnapshotHolder snapshot;
    napi_value array = js_array(env);
    // Count and entries come from the same snapshot, so the index stays within it.
    size_t count = zorbtest_calls_count(snapshot.calls);
    for (size_t i = 0; i < count; ++i) {
        check(env, napi_set_element(env, array, static_cast<uint32_t>(i),
                                    js_call(env, *zorbtest_calls_at(snapshot.calls, i))));
    }
    return array;
}

napi_value clear_calls(napi_env env, const Args &) {
    zorbtest_calls_clear();
    return js_undefined(env);
}

}  // namespace

void export_calls(napi_env env, napi_value exports) {
    export_function(env, exports, "calls", entry<calls>);
    export_function(env, exports, "clearCalls", entry<clear_calls>);
}

}  // namespace zorbaddon
