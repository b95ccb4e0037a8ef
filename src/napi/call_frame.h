/*
 * What every JS entry point shares: reading its arguments, resolving the
 * player id of the call, and raising a failed NAPI call as a JS Error.
 * JS thread only.
 */
#ifndef ZORB_NAPI_CALL_FRAME_H
#define ZORB_NAPI_CALL_FRAME_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "napi/native_api.h"

class ZorbPlayerNapiProxy;

namespace zorb {

// The call's first `N` arguments; missing ones read as undefined (null here).
template <size_t N>
std::array<napi_value, N> CallArguments(napi_env env, napi_callback_info info)
{
    std::array<napi_value, N> argv{};
    size_t argc = N;
    napi_get_cb_info(env, info, &argc, argv.data(), nullptr, nullptr);
    return argv;
}

// An argument read as text: at most 2047 bytes of a JS string, "" otherwise.
std::string ArgumentText(napi_env env, napi_value value);

// The same text in a buffer of the caller's stack, for a call polled many
// times a second: no copy on the heap, whatever the length. Empty for a
// value that is not a string; may hold a NUL where ArgumentText stops.
class ArgumentChars {
public:
    ArgumentChars(napi_env env, napi_value value);
    std::string_view view() const { return {text_, length_}; }

private:
    char text_[2048];
    size_t length_ = 0;
};

// The player id of a call whose first argument is `first`: its text, or the
// id of the calling object's XComponent when that text is empty.
std::string ResolvePlayerId(napi_env env, napi_callback_info info, napi_value first);

// The engine adapter of the player id's binding object (created if missing).
ZorbPlayerNapiProxy *ProxyOf(std::string &id);

// Throws a JS Error with the last NAPI error message unless an exception is
// already pending.
void RaiseLastNapiError(napi_env env);

}  // namespace zorb

#endif
