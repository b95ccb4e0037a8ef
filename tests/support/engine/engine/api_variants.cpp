// Variants of zorbplayer.h. Without a test's setting there are none.

#include <memory>
#include <optional>

#include "call_log.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

namespace {

// Both the reported count and the range check of ijkmp_select_variant() use this, so they agree.
// It reads the setting's count, not the length of its items.
int variant_count(PlayerCall &call) {
    std::optional<ArraySetting> chosen = settings().variants(call.number());
    return chosen ? chosen->count : 0;
}

}  // namespace

extern "C" {

int ijkmp_get_variant_count(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_variant_count", mp, {});
    if (!call.usable()) return call.error();
    return call.result_or([&call] { return variant_count(call); });
}

char **ijkmp_get_variant_info(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_variant_info", mp, {});
    if (!call.usable()) return nullptr;
    PlayerState &state = call.state();
    std::optional<ArraySetting> chosen = settings().variants(call.number());
    // No setting gives a null array here, not an empty one as for media items. The array from an
    // earlier call is freed in that case too, so its pointer must no longer be used.
    if (!chosen || chosen->null_array) {
        state.handed_variants.reset();
        return nullptr;
    }
    // Owned by the player and replaced by the next call; the caller only borrows it.
    state.handed_variants = std::make_unique<StringArray>(chosen->items);
    return state.handed_variants->data();
}

int ijkmp_get_current_variant_index(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_current_variant_index", mp, {});
    if (!call.usable()) return call.error();
    return call.result_or([&call] { return call.state().current_variant; });
}

int ijkmp_select_variant(ZorbMediaPlayer *mp, int index) {
    PlayerCall call("ijkmp_select_variant", mp, {arg_int("index", index)});
    if (!call.usable()) return call.error();
    int result = call.result_or([&call, index] {
        // With a count of 3, indexes 0 to 2 pass. Without a setting the count is 0 and every index
        // is refused.
        return index >= 0 && index < variant_count(call) ? 0 : ZORBTEST_ERR_INVALID;
    });
    // The result decides, not the index: a success chosen by the test stores even an index out of
    // range, and ijkmp_get_current_variant_index() then reports it by default. A failure keeps the
    // earlier selection.
    if (result >= 0) call.state().current_variant = index;
    return result;
}

}  // extern "C"
