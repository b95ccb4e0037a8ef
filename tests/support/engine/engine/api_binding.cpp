// Window and opaque values of zorbplayer.h. The opaque values stay readable
// and writable after shutdown: a message loop that ends because of the
// shutdown still has to find and drop what its owner stored.

#include "call_log.h"
#include "player_call.h"

using namespace zorbtest;

extern "C" {

void ijkmp_android_set_surface(ZorbMediaPlayer *mp, void *native_window) {
    // The window is only recorded, never dereferenced, so tests may pass any
    // value; hence no reference is taken on it either.
    PlayerCall call("ijkmp_android_set_surface", mp, {arg_pointer("native_window", native_window)});
}

void *ijkmp_set_weak_thiz(ZorbMediaPlayer *mp, void *weak_thiz) {
    PlayerCall call("ijkmp_set_weak_thiz", mp, {arg_pointer("weak_thiz", weak_thiz)});
    if (!mp) return nullptr;
    void *previous = call.state().weak_thiz;
    call.state().weak_thiz = weak_thiz;
    return previous;
}

void *ijkmp_get_weak_thiz(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_weak_thiz", mp, {});
    return mp ? call.state().weak_thiz : nullptr;
}

void *ijkmp_set_inject_opaque(ZorbMediaPlayer *mp, void *opaque) {
    PlayerCall call("ijkmp_set_inject_opaque", mp, {arg_pointer("opaque", opaque)});
    if (!mp) return nullptr;
    void *previous = call.state().inject_opaque;
    call.state().inject_opaque = opaque;
    return previous;
}

}  // extern "C"
