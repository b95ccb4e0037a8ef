// "_getMediaMeta": the snapshot map as a JS object of strings, "streams" as a
// String object holding the JSON text, then "tags" when the source has them.
#include <cstdlib>
#include <cstring>

#include "napi/call_frame.h"
#include "napi/zorb_player_napi.h"
#include "proxy/zorb_player_napi_proxy.h"
#include "util/log.h"

namespace {

napi_value PropertyValue(napi_env env, const char *key, const char *value)
{
    napi_value text = nullptr;
    napi_create_string_utf8(env, value, NAPI_AUTO_LENGTH, &text);
    if (std::strcmp(key, "streams") != 0) {
        return text;
    }
    napi_value object = nullptr;
    return napi_coerce_to_object(env, text, &object) == napi_ok ? object : text;
}

}  // namespace

napi_value ZorbPlayerNapi::getMediaMeta(napi_env env, napi_callback_info info)
{
    ZLOGI("napi-->getMediaMeta");
    auto argv = zorb::CallArguments<1>(env, info);
    std::string id = zorb::ResolvePlayerId(env, info, argv[0]);
    std::string tags;
    HashMap *snapshot = zorb::ProxyOf(id)->ZorbMediaPlayer_getMediaMeta(tags);
    napi_value result = nullptr;
    napi_create_object(env, &result);
    HashMapIterator *it = hashmap_iterator(snapshot);
    while (hashmap_hasNext(it)) {
        it = hashmap_next(it);
        const char *key = it->entry->key;
        const char *value = it->entry->value;
        if (key != nullptr && value != nullptr) {
            napi_set_named_property(env, result, key, PropertyValue(env, key, value));
        }
    }
    std::free(it);
    hashmap_delete(snapshot);
    // After the fixed keys, so that they keep their order for every source.
    if (!tags.empty()) {
        napi_set_named_property(env, result, "tags", PropertyValue(env, "tags", tags.c_str()));
    }
    return result;
}
