/*
 * Binds XComponents to players (video module only): for each XComponent the
 * framework loads the module for, registers the surface callbacks on it and
 * publishes the JS functions on its exports object. JS thread only.
 */
#ifndef ZORB_XCOMPONENT_ZORB_PLAYER_NAPI_MANAGER_H
#define ZORB_XCOMPONENT_ZORB_PLAYER_NAPI_MANAGER_H

#include <string>
#include <unordered_map>

#include "napi/native_api.h"

class ZorbPlayerNapi;

class ZorbPlayerNapiManager {
public:
    bool initXComponent(napi_env env, napi_value exports);
    ZorbPlayerNapi *getZorbPlayerNapi(std::string &id);

    static ZorbPlayerNapiManager zorbPlayerNapiManager_;

private:
    // A cache of ZorbPlayerNapi::getInstance by XComponent id.
    std::unordered_map<std::string, ZorbPlayerNapi *> playerNapis_;
};

extern "C" napi_value Init(napi_env env, napi_value exports);

#endif
