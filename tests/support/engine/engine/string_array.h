#ifndef ZORB_TEST_ENGINE_STRING_ARRAY_H
#define ZORB_TEST_ENGINE_STRING_ARRAY_H

#include <optional>
#include <string>
#include <vector>

namespace zorbtest {

// Texts in order, any of them absent, as a test describes them.
using TextList = std::vector<std::optional<std::string>>;

// A `char **` array handed out by the engine: one pointer per entry (null for
// an absent entry) followed by a terminating null. The pointers stay valid
// for the life of the object, which the player owns; not thread-safe on its
// own (the player's mutex guards it).
class StringArray {
public:
    explicit StringArray(const TextList &texts);
    StringArray(const StringArray &) = delete;
    StringArray &operator=(const StringArray &) = delete;

    char **data() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char *> pointers_;
};

}  // namespace zorbtest

#endif
