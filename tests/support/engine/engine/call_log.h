#ifndef ZORB_TEST_ENGINE_CALL_LOG_H
#define ZORB_TEST_ENGINE_CALL_LOG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_engine_control.h"

namespace zorbtest {

// One argument as the call received it; texts are copied so that the record
// stays readable after the caller's memory is gone.
struct RecordedArg {
    ZorbTestArgKind kind = ZORBTEST_ARG_INT;
    const char *name = nullptr;  // a literal: the parameter's name in zorbplayer.h
    int64_t i = 0;
    double f = 0.0;
    std::optional<std::string> s;
    uintptr_t p = 0;
};

RecordedArg arg_int(const char *name, int64_t value);
RecordedArg arg_int64(const char *name, int64_t value);
RecordedArg arg_float(const char *name, double value);
RecordedArg arg_string(const char *name, const char *value);
RecordedArg arg_pointer(const char *name, const void *value);

struct RecordedCall {
    const char *fn;  // a literal
    int player = 0;
    uintptr_t player_pointer = 0;
    int64_t thread = 0;
    std::vector<RecordedArg> args;
};

// The process-wide record of calls, in the order they were entered. Any
// thread may append, copy or clear it at any time; one mutex guards it.
void record_call(RecordedCall call);

// Benchmarks switch recording off so that the record's cost doesn't hide
// what they measure.
bool recording_enabled();
void set_recording(bool on);
std::vector<RecordedCall> recorded_calls();
void clear_recorded_calls();

}  // namespace zorbtest

#endif
