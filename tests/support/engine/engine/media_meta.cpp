/*
 * Clones a metadata tree recursively and stamps each node with the given owner, so that the copy
 * shares no nodes with its source. Null children stay null, which keeps child positions the same.
 */
#include "media_meta.h"

namespace zorbtest {

std::unique_ptr<ZorbMediaMeta> copy_meta(const ZorbMediaMeta &source, int owner, uintptr_t owner_pointer) {
    auto copy = std::make_unique<ZorbMediaMeta>();
    copy->strings = source.strings;
    copy->ints = source.ints;
    copy->owner = owner;
    copy->owner_pointer = owner_pointer;
    for (const auto &child : source.children) {
        copy->children.push_back(child ? copy_meta(*child, owner, owner_pointer) : nullptr);
    }
    return copy;
}

}  // namespace zorbtest
