/*
 * Keeps a process-wide tally of failures waiting to happen, by function name, and hands them out
 * one at a time. The host adds to it through the C entry points at the end, and an NDK function
 * asks TakeFault under its own name whether to fail. Both sides meet in one map under one mutex,
 * so arming and taking may happen on different threads.
 */
#include "fault_injection.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "host_api.h"

namespace zorb::platform {
namespace {

// The functions whose failure a caller has to handle. Releasing a reference
// and logging are left out: no caller can do anything about those failing.
const char *const kFallible[] = {
    "OH_NativeXComponent_GetXComponentId",
    "OH_NativeXComponent_GetXComponentSize",
    "OH_NativeXComponent_GetTouchEvent",
    "OH_NativeXComponent_RegisterCallback",
    "OH_NativeWindow_NativeObjectReference",
    "OH_NativeWindow_NativeWindowHandleOpt",
    "OH_NativeWindow_NativeWindowRequestBuffer",
    "OH_NativeWindow_NativeWindowFlushBuffer",
    "OH_NativeWindow_NativeWindowAbortBuffer",
    "OH_NativeWindow_GetBufferHandleFromNative",
};

struct Faults {
    std::mutex mutex;
    // Failures still owed per name; an entry exists only while its count is above zero.
    std::map<std::string, int> armed;
};

Faults &ProcessFaults()
{
    // Never destroyed: engine threads may call the NDK during exit.
    static Faults *faults = new Faults;
    return *faults;
}

bool IsFallible(const std::string &function)
{
    for (const char *name : kFallible) {
        if (function == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ArmFault(const char *function)
{
    // Null is ruled out first because IsFallible's parameter builds a std::string from the
    // pointer.
    if (function == nullptr || !IsFallible(function)) {
        return false;
    }
    Faults &faults = ProcessFaults();
    std::lock_guard<std::mutex> lock(faults.mutex);
    ++faults.armed[function];
    return true;
}

bool TakeFault(const char *function)
{
    Faults &faults = ProcessFaults();
    std::lock_guard<std::mutex> lock(faults.mutex);
    auto it = faults.armed.find(function);
    if (it == faults.armed.end()) {
        return false;
    }
    // Armed twice, a name holds 2: two takes return true, the second erases the entry, and a third
    // finds nothing.
    if (--it->second == 0) {
        faults.armed.erase(it);
    }
    return true;
}

void ClearFaults()
{
    Faults &faults = ProcessFaults();
    std::lock_guard<std::mutex> lock(faults.mutex);
    faults.armed.clear();
}

}  // namespace zorb::platform

extern "C" int32_t zorb_fail_next(const char *function)
{
    return zorb::platform::ArmFault(function) ? 0 : -1;
}

extern "C" void zorb_clear_faults(void)
{
    zorb::platform::ClearFaults();
}
