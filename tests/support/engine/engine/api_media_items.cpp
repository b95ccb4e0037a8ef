// Media items of zorbplayer.h. Without a test's setting, the items are the
// URLs added since the last reset.

#include <memory>
#include <optional>

#include "call_log.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

namespace {

TextList added_items(const PlayerState &state) { return TextList(state.added_items.begin(), state.added_items.end()); }

// A count set by the test wins over the list's size. It is a field of its own beside the setting's
// items, so the two are read separately. With no setting, three added URLs give 3.
int item_count(PlayerCall &call) {
    std::optional<ArraySetting> chosen = settings().media_items(call.number());
    return chosen ? chosen->count : static_cast<int>(call.state().added_items.size());
}

}  // namespace

extern "C" {

void ijkmp_adapt_media_control_reset(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_adapt_media_control_reset", mp, {});
    if (!call.usable()) return;
    // The selection is cleared together with the URLs, so that an index does not outlive the list
    // it was chosen from. An array handed out earlier stays as it was.
    call.state().added_items.clear();
    call.state().current_item = -1;
}

int ijkmp_adapt_media_control_add(ZorbMediaPlayer *mp, const char *url) {
    PlayerCall call("ijkmp_adapt_media_control_add", mp, {arg_string("url", url)});
    if (!call.usable()) return call.error();
    int result = call.result_or([url] { return url ? 0 : ZORBTEST_ERR_INVALID; });
    // The test may choose the result, so a success can come with a null URL; there is then nothing
    // to append. A chosen failure leaves the list as it was.
    if (result >= 0 && url) call.state().added_items.emplace_back(url);
    return result;
}

int ijkmp_adapt_media_control_get_medias_count(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_adapt_media_control_get_medias_count", mp, {});
    if (!call.usable()) return call.error();
    return call.result_or([&call] { return item_count(call); });
}

char **ijkmp_adapt_media_control_get_medias_info(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_adapt_media_control_get_medias_info", mp, {});
    if (!call.usable()) return nullptr;
    PlayerState &state = call.state();
    std::optional<ArraySetting> chosen = settings().media_items(call.number());
    if (chosen && chosen->null_array) {
        // Dropping the old array here means that a null answer, too, ends the life of the pointer
        // returned before.
        state.handed_items.reset();
        return nullptr;
    }
    // The player owns the array, so the caller must not free it. The pointer stays good until the
    // next call replaces it; an unusable player returns earlier and leaves the old array alone.
    state.handed_items = std::make_unique<StringArray>(chosen ? chosen->items : added_items(state));
    return state.handed_items->data();
}

int ijkmp_adapt_media_control_index(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_adapt_media_control_index", mp, {});
    if (!call.usable()) return call.error();
    return call.result_or([&call] { return call.state().current_item; });
}

int ijkmp_adapt_media_control_select(ZorbMediaPlayer *mp, int index) {
    PlayerCall call("ijkmp_adapt_media_control_select", mp, {arg_int("index", index)});
    if (!call.usable()) return call.error();
    int result = call.result_or([&call, index] {
        return index >= 0 && index < item_count(call) ? 0 : ZORBTEST_ERR_INVALID;
    });
    // Only an accepted index is kept. With two items, 0 and 1 pass by default while -1 and 2 fail,
    // but a success chosen by the test stores any index unchecked.
    if (result >= 0) call.state().current_item = index;
    return result;
}

}  // extern "C"
