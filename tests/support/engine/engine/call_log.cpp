/*
 * Turns call arguments into records and keeps the finished calls in one list for the whole
 * process. Each arg_ function fills the field that matches its kind and leaves the other values at
 * their defaults. record_call() appends under the mutex, and readers get a copy, so they need no
 * lock afterwards. The recording switch stands apart from the list: record_call() does not look at
 * it, so whoever records has to ask recording_enabled() first.
 */
#include "call_log.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace zorbtest {

namespace {

struct CallLog {
    std::mutex mutex;
    std::vector<RecordedCall> calls;
};

// Never destroyed: detached message threads may still record calls while
// the process exits.
CallLog &call_log() {
    static CallLog *log = new CallLog;
    return *log;
}

RecordedArg named_arg(ZorbTestArgKind kind, const char *name) {
    RecordedArg arg;
    arg.kind = kind;
    arg.name = name;
    return arg;
}

}  // namespace

RecordedArg arg_int(const char *name, int64_t value) {
    RecordedArg arg = named_arg(ZORBTEST_ARG_INT, name);
    arg.i = value;
    return arg;
}

RecordedArg arg_int64(const char *name, int64_t value) {
    RecordedArg arg = named_arg(ZORBTEST_ARG_INT64, name);
    arg.i = value;
    return arg;
}

RecordedArg arg_float(const char *name, double value) {
    RecordedArg arg = named_arg(ZORBTEST_ARG_FLOAT, name);
    arg.f = value;
    return arg;
}

RecordedArg arg_string(const char *name, const char *value) {
    RecordedArg arg = named_arg(ZORBTEST_ARG_STRING, name);
    // A null text leaves the optional empty, which keeps it distinct from "". It also must not
    // reach std::string, which cannot be built from null.
    if (value) arg.s = std::string(value);
    return arg;
}

RecordedArg arg_pointer(const char *name, const void *value) {
    RecordedArg arg = named_arg(ZORBTEST_ARG_POINTER, name);
    arg.p = reinterpret_cast<uintptr_t>(value);
    return arg;
}

namespace {
std::atomic<bool> recording{true};
}  // namespace

// Relaxed order is enough because the flag guards no other data. A thread may see a switch
// slightly late and still record a call.
bool recording_enabled() { return recording.load(std::memory_order_relaxed); }

void set_recording(bool on) { recording.store(on, std::memory_order_relaxed); }

void record_call(RecordedCall call) {
    CallLog &log = call_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.push_back(std::move(call));
}

std::vector<RecordedCall> recorded_calls() {
    CallLog &log = call_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    // The copy is made before the lock is released, so no other thread can change the list halfway
    // through it.
    return log.calls;
}

void clear_recorded_calls() {
    CallLog &log = call_log();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.calls.clear();
}

}  // namespace zorbtest
