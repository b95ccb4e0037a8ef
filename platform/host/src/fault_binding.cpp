// failNext(functionName), clearFaults().
#include <iterator>
#include <string>

#include "bindings.h"
#include "host_api.h"
#include "napi_args.h"

namespace zorb::host {
namespace {

// The name is copied into a std::string first, which keeps the c_str() pointer valid through the
// call and lets the error message quote it.
napi_value FailNext(napi_env env, napi_callback_info info)
{
    napi_value arg;
    std::string function;
    if (!GetArgs(env, info, 1, &arg) || !GetString(env, arg, &function)) {
        return nullptr;
    }
    if (zorb_fail_next(function.c_str()) != 0) {
        return Throw(env, (function + " cannot be made to fail").c_str());
    }
    // With no exception pending, nullptr reaches JS as undefined, so success shows only as the
    // absence of an Error.
    return nullptr;
}

napi_value ClearFaults(napi_env, napi_callback_info)
{
    zorb_clear_faults();
    return nullptr;
}

}  // namespace

napi_status DefineFaults(napi_env env, napi_value exports)
{
    static const Function kFunctions[] = {
        {"failNext", FailNext},
        {"clearFaults", ClearFaults},
    };
    return DefineFunctions(env, exports, kFunctions, std::size(kFunctions));
}

}  // namespace zorb::host
