// Answers and behaviour switches of test_engine_control.h.

#include <optional>
#include <string>

#include "settable_results.h"
#include "settings.h"
#include "test_engine_control.h"

using namespace zorbtest;

namespace {

// Keeps count exactly as given, apart from n, so the two may differ. Items {"a", null} with n = 2
// and count = 5 give two entries, "a" and an empty optional, and a count of 5.
ArraySetting array_setting(const char *const *items, size_t n, int count) {
    ArraySetting setting;
    // A null array and one with n = 0 both end up without items; this flag tells them apart.
    setting.null_array = items == nullptr;
    setting.count = count;
    for (size_t i = 0; items && i < n; ++i) {
        setting.items.push_back(items[i] ? std::optional<std::string>(items[i]) : std::nullopt);
    }
    return setting;
}

}  // namespace

extern "C" {

int zorbtest_set_result_int(const char *fn, int player, int64_t value) {
    if (!result_is_settable(fn)) return -1;
    settings().set_result(fn, player, Value::of_int(value));
    return 0;
}

void zorbtest_set_property_int64(int player, int id, int64_t value) {
    settings().set_property(player, id, Value::of_int(value));
}

void zorbtest_set_property_float(int player, int id, double value) {
    settings().set_property(player, id, Value::of_float(value));
}

void zorbtest_set_codec_info(ZorbTestCodecKind kind, int player, const char *text) {
    // A null text is stored too, as an entry without text. It is not the same as no entry, because
    // it hides a text set for player 0 from this player.
    settings().set_codec_info(kind, player, text ? std::optional<std::string>(text) : std::nullopt);
}

void zorbtest_set_media_items(int player, const char *const *items, size_t n, int count) {
    settings().set_media_items(player, array_setting(items, n, count));
}

void zorbtest_set_variants(int player, const char *const *items, size_t n, int count) {
    settings().set_variants(player, array_setting(items, n, count));
}

void zorbtest_set_close_pipes(int close_pipes) { settings().set_close_pipes(close_pipes != 0); }

// A negative delay is stored as 0.
void zorbtest_set_stop_record_delay_ms(int delay_ms) { settings().set_stop_record_delay_ms(delay_ms < 0 ? 0 : delay_ms); }

}  // extern "C"
