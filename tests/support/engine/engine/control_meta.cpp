// Metadata trees of test_engine_control.h.

#include <memory>

#include "media_meta.h"
#include "settings.h"
#include "test_engine_control.h"

using namespace zorbtest;

extern "C" {

ZorbMediaMeta *zorbtest_meta_new(void) { return new ZorbMediaMeta; }

// A missing node, name or value makes the call do nothing. Setting a name again replaces its
// value.
void zorbtest_meta_set_string(ZorbMediaMeta *node, const char *name, const char *value) {
    if (node && name && value) node->strings[name] = value;
}

void zorbtest_meta_set_int64(ZorbMediaMeta *node, const char *name, int64_t value) {
    if (node && name) node->ints[name] = value;
}

// Takes over the child in either case: with a null node it is freed on return, subtree included. A
// null child is stored as a null entry.
void zorbtest_meta_add_child(ZorbMediaMeta *node, ZorbMediaMeta *child) {
    std::unique_ptr<ZorbMediaMeta> owned(child);
    if (node) node->children.push_back(std::move(owned));
}

void zorbtest_meta_free(ZorbMediaMeta *root) { delete root; }

void zorbtest_set_meta(int player, ZorbMediaMeta *root) {
    std::unique_ptr<ZorbMediaMeta> owned(root);
    // Player numbers below 1 store nothing, and the tree handed over is then freed on return.
    if (player > 0) settings().set_meta(player, std::move(owned));
}

}  // extern "C"
