// The call record and reset of test_engine_control.h.

#include <vector>

#include "call_log.h"
#include "payload_ledger.h"
#include "settings.h"
#include "test_engine_control.h"

using namespace zorbtest;

// A snapshot and the C views of it, which point into `calls`. Owned by the
// caller of zorbtest_calls_snapshot(); not shared between threads.
struct ZorbTestCalls {
    // The views hold bare pointers into `calls` and `args`, so neither may be changed once the
    // views are built. Even moving a record could break them, as a short text can be stored inside
    // the string object itself.
    std::vector<RecordedCall> calls;
    std::vector<std::vector<ZorbTestArg>> args;
    std::vector<ZorbTestCall> views;
};

namespace {

ZorbTestArg view_of(const RecordedArg &arg) {
    // A null text stays null and an empty one stays "". The pointer is borrowed from the record,
    // so the argument passed in must outlive the view.
    return ZorbTestArg{arg.kind, arg.name, arg.i, arg.f, arg.s ? arg.s->c_str() : nullptr, arg.p};
}

}  // namespace

extern "C" {

int zorbtest_is_test_engine(void) { return 1; }

void zorbtest_set_recording(int on) { zorbtest::set_recording(on != 0); }

void zorbtest_reset(void) {
    // The record is emptied first and its lock released before the other steps, so a thread still
    // making calls can add records while the rest is being reset.
    clear_recorded_calls();
    settings().clear();
    payload_ledger().forget_released();
}

ZorbTestCalls *zorbtest_calls_snapshot(void) {
    auto *snapshot = new ZorbTestCalls;
    snapshot->calls = recorded_calls();
    snapshot->args.reserve(snapshot->calls.size());
    snapshot->views.reserve(snapshot->calls.size());
    for (const RecordedCall &call : snapshot->calls) {
        std::vector<ZorbTestArg> &args = snapshot->args.emplace_back();
        for (const RecordedArg &arg : call.args) args.push_back(view_of(arg));
        // Taken only after the call's arguments are all in place, since a further push_back()
        // could move them and leave data() pointing at freed memory.
        snapshot->views.push_back(
            ZorbTestCall{call.fn, call.player, call.player_pointer, call.thread, args.size(), args.data()});
    }
    return snapshot;
}

size_t zorbtest_calls_count(const ZorbTestCalls *calls) { return calls ? calls->views.size() : 0; }

const ZorbTestCall *zorbtest_calls_at(const ZorbTestCalls *calls, size_t index) {
    if (!calls || index >= calls->views.size()) return nullptr;
    // Points into the snapshot and is valid until zorbtest_calls_release(). Later calls or a
    // cleared record do not affect it.
    return &calls->views[index];
}

void zorbtest_calls_release(ZorbTestCalls *calls) { delete calls; }

void zorbtest_calls_clear(void) { clear_recorded_calls(); }

}  // extern "C"
