#ifndef ZORB_TEST_ENGINE_SETTINGS_H
#define ZORB_TEST_ENGINE_SETTINGS_H

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "media_meta.h"
#include "string_array.h"
#include "test_engine_control.h"
#include "value.h"

namespace zorbtest {

// An array a test chose for a player, with the count reported beside it.
struct ArraySetting {
    bool null_array = false;
    TextList items;
    int count = 0;
};

// Everything a test chose through the control API. Player 0 stands for every
// player; lookups prefer the player's own setting. Thread-safe: one mutex
// guards it all, and no method calls out while holding it.
class Settings {
public:
    void set_result(const std::string &fn, int player, Value value);
    std::optional<Value> result(const char *fn, int player);

    // Properties are looked up per scope; the caller decides the order of
    // scopes (see ijkmp_get_property_float()).
    void set_property(int player, int id, Value value);
    void forget_property(int player, int id);
    std::optional<Value> property(int player, int id);

    void set_codec_info(ZorbTestCodecKind kind, int player, std::optional<std::string> text);
    std::optional<std::string> codec_info(ZorbTestCodecKind kind, int player);

    void set_meta(int player, std::unique_ptr<ZorbMediaMeta> root);
    // A copy of the player's tree marked as the player's; null when none.
    std::unique_ptr<ZorbMediaMeta> meta_copy(int player, uintptr_t player_pointer);

    void set_media_items(int player, ArraySetting items);
    std::optional<ArraySetting> media_items(int player);
    void set_variants(int player, ArraySetting variants);
    std::optional<ArraySetting> variants(int player);

    void set_close_pipes(bool close_pipes);
    bool close_pipes();
    void set_stop_record_delay_ms(int delay_ms);
    int stop_record_delay_ms();

    void clear();

private:
    template <class Key, class T>
    static std::optional<T> own_or_everyones(const std::map<std::pair<Key, int>, T> &map, const Key &key,
                                             int player);

    std::mutex mutex_;
    std::map<std::pair<std::string, int>, Value> results_;
    std::map<std::pair<int, int>, Value> properties_;  // (player, id)
    std::map<std::pair<ZorbTestCodecKind, int>, std::optional<std::string>> codec_info_;
    std::map<int, std::unique_ptr<ZorbMediaMeta>> meta_;
    std::map<int, ArraySetting> media_items_;
    std::map<int, ArraySetting> variants_;
    bool close_pipes_ = false;
    int stop_record_delay_ms_ = 0;
};

// The settings of the process; never destroyed (see registry()).
Settings &settings();

}  // namespace zorbtest

#endif
