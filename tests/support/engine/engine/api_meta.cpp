// Metadata of zorbplayer.h. Each ijkmp_get_meta_l() hands out a fresh copy
// of the test's tree and frees the previous one, so a caller that keeps
// nodes beyond what the contract allows reads freed memory, which the
// sanitizers report.

#include "call_log.h"
#include "media_meta.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

namespace {

// Calls on a node are not given the player, so each node carries its owner's number and address
// for the record. A null node is recorded under player 0.
int owner_of(const ZorbMediaMeta *meta) { return meta ? meta->owner : 0; }

uintptr_t owner_pointer_of(const ZorbMediaMeta *meta) { return meta ? meta->owner_pointer : 0; }

}  // namespace

extern "C" {

ZorbMediaMeta *ijkmp_get_meta_l(ZorbMediaPlayer *mp) {
    PlayerCall call("ijkmp_get_meta_l", mp, {});
    if (!call.usable()) return nullptr;
    PlayerState &state = call.state();
    // The player owns the tree, and the assignment frees the previous one along with all texts and
    // children taken from it. The owner's number and address go into the copy for the records of
    // later node calls.
    state.handed_meta = settings().meta_copy(call.number(), reinterpret_cast<uintptr_t>(mp));
    return state.handed_meta.get();
}

const char *ijkmeta_get_string_l(ZorbMediaMeta *meta, const char *name) {
    record_plain_call("ijkmeta_get_string_l", owner_of(meta), owner_pointer_of(meta),
                      {arg_pointer("meta", meta), arg_string("name", name)});
    if (!meta || !name) return nullptr;
    auto it = meta->strings.find(name);
    // The text is not copied: it points into the node and must not be freed or used once the tree
    // is replaced.
    return it == meta->strings.end() ? nullptr : it->second.c_str();
}

int64_t ijkmeta_get_int64_l(ZorbMediaMeta *meta, const char *name, int64_t default_value) {
    record_plain_call("ijkmeta_get_int64_l", owner_of(meta), owner_pointer_of(meta),
                      {arg_pointer("meta", meta), arg_string("name", name), arg_int64("default_value", default_value)});
    if (!meta || !name) return default_value;
    auto it = meta->ints.find(name);
    // The default stands in only for a null node, a null name or a missing entry. A stored 0 comes
    // back as 0, whatever the default.
    return it == meta->ints.end() ? default_value : it->second;
}

size_t ijkmeta_get_children_count_l(ZorbMediaMeta *meta) {
    record_plain_call("ijkmeta_get_children_count_l", owner_of(meta), owner_pointer_of(meta),
                      {arg_pointer("meta", meta)});
    return meta ? meta->children.size() : 0;
}

ZorbMediaMeta *ijkmeta_get_child_l(ZorbMediaMeta *meta, size_t index) {
    record_plain_call("ijkmeta_get_child_l", owner_of(meta), owner_pointer_of(meta),
                      {arg_pointer("meta", meta), arg_int64("index", static_cast<int64_t>(index))});
    // The index is unsigned, so a caller's -1 wraps to a huge value and fails this one check. With
    // two children, 0 and 1 give nodes and 2 gives null. The child still belongs to its parent.
    if (!meta || index >= meta->children.size()) return nullptr;
    return meta->children[index].get();
}

}  // extern "C"
