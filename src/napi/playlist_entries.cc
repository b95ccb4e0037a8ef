// Media items and variants.
#include <string>
#include <vector>

#include "napi/call_frame.h"
#include "napi/zorb_player_napi.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"
#include "util/napi_util.h"

using zorb::ArgumentText;
using zorb::CallArguments;
using zorb::ProxyOf;
using zorb::ResolvePlayerId;

namespace {

// EINVAL: a missing index must not select item 0.
constexpr int kInvalidArgument = -22;

// Element i of the list becomes index i of the array, so positions mean the same on both sides. An
// empty list gives an empty array rather than null, and JS can read its length without a check.
napi_value ToJsArray(napi_env env, const std::vector<std::string> &list)
{
    napi_value array = nullptr;
    napi_create_array_with_length(env, list.size(), &array);
    for (size_t i = 0; i < list.size(); ++i) {
        napi_value element = nullptr;
        napi_create_string_utf8(env, list[i].c_str(), NAPI_AUTO_LENGTH, &element);
        napi_set_element(env, array, static_cast<uint32_t>(i), element);
    }
    return array;
}

// Non-string and empty elements are skipped.
std::vector<std::string> FromJsArray(napi_env env, napi_value value)
{
    std::vector<std::string> list;
    bool isArray = false;
    // A missing argument or one that is not an array gives an empty list, not an error, so
    // setMediaItems still calls the player, with no items.
    if (napi_is_array(env, value, &isArray) != napi_ok || !isArray) {
        return list;
    }
    uint32_t length = 0;
    napi_get_array_length(env, value, &length);
    for (uint32_t i = 0; i < length; ++i) {
        napi_value element = nullptr;
        napi_get_element(env, value, i, &element);
        std::string text = ArgumentText(env, element);
        // Skipping closes the gap, so later items move down: ["a", "", "b"] becomes a, b, and "b"
        // has index 1 in the player instead of 2.
        if (!text.empty()) {
            list.push_back(std::move(text));
        }
    }
    return list;
}

}  // namespace

napi_value ZorbPlayerNapi::getMediaItems(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return ToJsArray(env, ProxyOf(id)->ZorbMediaPlayer_getMediaItems());
}

napi_value ZorbPlayerNapi::setMediaItems(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setMediaItems");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    std::vector<std::string> items = FromJsArray(env, argv[1]);
    // The list is built in full before the player is called, and the player's own result code goes
    // back to JS unchanged.
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_setMediaItems(items));
}

napi_value ZorbPlayerNapi::getCurrentMediaIndex(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_getCurrentMediaIndex());
}

napi_value ZorbPlayerNapi::setMediaItemIndex(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->setMediaItemIndex");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    int32_t index = 0;
    // The index must be a JS number: unlike the text arguments of the playback entries, "1" as a
    // string fails here and returns -22 without calling the player. A fraction is cut, so 1.9
    // selects item 1. A negative number passes this check and is left to the player.
    if (napi_get_value_int32(env, argv[1], &index) != napi_ok) {
        return NapiUtil::SetNapiCallInt32(env, kInvalidArgument);
    }
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_setMediaItemIndex(index));
}

napi_value ZorbPlayerNapi::getVariantInfo(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return ToJsArray(env, ProxyOf(id)->ZorbMediaPlayer_getVariantInfo());
}

napi_value ZorbPlayerNapi::getCurrentVariantIndex(napi_env env, napi_callback_info info)
{
    auto argv = CallArguments<1>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    return NapiUtil::SetNapiCallInt32(env, ProxyOf(id)->ZorbMediaPlayer_getCurrentVariantIndex());
}

napi_value ZorbPlayerNapi::selectVariantByIndex(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->selectVariantByIndex");
    auto argv = CallArguments<2>(env, info);
    std::string id = ResolvePlayerId(env, info, argv[0]);
    int32_t index = 0;
    // An index that is not a number makes no call, so the current variant stays. The 0 below is
    // returned in both cases and does not tell JS whether a selection was made.
    if (napi_get_value_int32(env, argv[1], &index) == napi_ok) {
        ProxyOf(id)->ZorbMediaPlayer_selectVariantByIndex(index);
    }
    return NapiUtil::SetNapiCallInt32(env, 0);
}
