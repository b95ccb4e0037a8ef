// Properties of zorbplayer.h. A value is looked up in this order: the
// test's setting for the player, what the player stored itself, the test's
// setting for every player, the caller's default.

#include <optional>

#include "call_log.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

namespace {

bool is_settable(int id) { return id == ZORB_PROP_FLOAT_PLAYBACK_RATE || id == ZORB_PROP_FLOAT_PLAYBACK_VOLUME; }

std::optional<Value> property_of(PlayerCall &call, int id) {
    if (std::optional<Value> own = settings().property(call.number(), id)) return own;
    auto stored = call.state().properties.find(id);
    if (stored != call.state().properties.end()) return stored->second;
    return settings().property(0, id);
}

// A store by the player replaces the test's setting for it, as a later
// write wins.
void store_property(PlayerCall &call, int id, Value value) {
    if (!call.usable() || !is_settable(id)) return;
    settings().forget_property(call.number(), id);
    call.state().properties[id] = value;
}

}  // namespace

extern "C" {

float ijkmp_get_property_float(ZorbMediaPlayer *mp, int id, float default_value) {
    PlayerCall call("ijkmp_get_property_float", mp, {arg_int("id", id), arg_float("default_value", default_value)});
    if (!call.usable()) return default_value;
    std::optional<Value> value = property_of(call, id);
    return value ? value->as_float() : default_value;
}

void ijkmp_set_property_float(ZorbMediaPlayer *mp, int id, float value) {
    PlayerCall call("ijkmp_set_property_float", mp, {arg_int("id", id), arg_float("value", value)});
    store_property(call, id, Value::of_float(value));
}

int64_t ijkmp_get_property_int64(ZorbMediaPlayer *mp, int id, int64_t default_value) {
    PlayerCall call("ijkmp_get_property_int64", mp, {arg_int("id", id), arg_int64("default_value", default_value)});
    if (!call.usable()) return default_value;
    std::optional<Value> value = property_of(call, id);
    return value ? value->i : default_value;
}

void ijkmp_set_property_int64(ZorbMediaPlayer *mp, int id, int64_t value) {
    PlayerCall call("ijkmp_set_property_int64", mp, {arg_int("id", id), arg_int64("value", value)});
    store_property(call, id, Value::of_int(value));
}

}  // extern "C"
