#include "string_array.h"

namespace zorbtest {

StringArray::StringArray(const TextList &texts) {
    // Reserved up front so that no push_back moves the strings that
    // pointers_ points into.
    storage_.reserve(texts.size());
    for (const auto &text : texts) {
        if (text) storage_.push_back(*text);
    }
    auto next = storage_.begin();
    for (const auto &text : texts) {
        pointers_.push_back(text ? (next++)->data() : nullptr);
    }
    pointers_.push_back(nullptr);
}

}  // namespace zorbtest
