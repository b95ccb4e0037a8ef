#ifndef ZORB_TEST_ENGINE_MEDIA_META_H
#define ZORB_TEST_ENGINE_MEDIA_META_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/zorbplayer.h"

// One node of a metadata tree. A test builds a tree through the control API
// and hands it to the settings; a player hands out deep copies of it that
// carry the player's number, so that ijkmeta_* calls can be attributed.
// Not thread-safe: a tree is read by the one caller it was handed to.
struct ZorbMediaMeta {
    std::map<std::string, std::string> strings;
    std::map<std::string, int64_t> ints;
    std::vector<std::unique_ptr<ZorbMediaMeta>> children;  // null entries allowed
    int owner = 0;
    uintptr_t owner_pointer = 0;
};

namespace zorbtest {

std::unique_ptr<ZorbMediaMeta> copy_meta(const ZorbMediaMeta &source, int owner, uintptr_t owner_pointer);

}  // namespace zorbtest

#endif
