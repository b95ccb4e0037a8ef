/*
 * Takes the XComponent out of a module's exports object, reads its id and attaches the binding for
 * that id to it. Init is the way in and works on the one static manager, so loads with the same id
 * share a binding through its map. The callbacks are registered before the JS functions are
 * exported, and a failure in any earlier step leaves both undone.
 */
#include "xcomponent/zorb_player_napi_manager.h"

#include "ace/xcomponent/native_interface_xcomponent.h"
#include "napi/zorb_player_napi.h"
#include "util/log.h"

ZorbPlayerNapiManager ZorbPlayerNapiManager::zorbPlayerNapiManager_;

bool ZorbPlayerNapiManager::initXComponent(napi_env env, napi_value exports)
{
    ZLOGI("napi-->initXComponent");
    napi_value wrapped = nullptr;
    if (napi_get_named_property(env, exports, OH_NATIVE_XCOMPONENT_OBJ, &wrapped) != napi_ok) {
        return false;
    }
    ZLOGI("napi-->initXComponent napi_get_named_property");
    OH_NativeXComponent *component = nullptr;
    // A missing property reads as undefined without an error, so a load without an XComponent is
    // turned away here, where unwrapping a non-object fails.
    if (napi_unwrap(env, wrapped, reinterpret_cast<void **>(&component)) != napi_ok) {
        return false;
    }
    ZLOGI("napi-->initXComponent napi_unwrap");
    char idBuffer[OH_XCOMPONENT_ID_LEN_MAX + 1] = {0};
    uint64_t size = OH_XCOMPONENT_ID_LEN_MAX + 1;
    if (OH_NativeXComponent_GetXComponentId(component, idBuffer, &size) != OH_NATIVEXCOMPONENT_RESULT_SUCCESS) {
        return false;
    }
    std::string id(idBuffer);
    ZLOGI("napi-->initXComponent OH_NativeXComponent_GetXComponentId:%s", id.c_str());
    ZorbPlayerNapi *binding = getZorbPlayerNapi(id);
    binding->setNativeXComponent(component);
    binding->Export(env, exports);
    ZLOGI("napi-->initXComponent-->end");
    return true;
}

ZorbPlayerNapi *ZorbPlayerNapiManager::getZorbPlayerNapi(std::string &id)
{
    auto found = playerNapis_.find(id);
    if (found != playerNapis_.end()) {
        return found->second;
    }
    ZorbPlayerNapi *binding = ZorbPlayerNapi::getInstance(id);
    playerNapis_[id] = binding;
    return binding;
}

extern "C" napi_value Init(napi_env env, napi_value exports)
{
    // The result is dropped: exports goes back to the framework even when no XComponent was bound.
    ZorbPlayerNapiManager::zorbPlayerNapiManager_.initXComponent(env, exports);
    return exports;
}
