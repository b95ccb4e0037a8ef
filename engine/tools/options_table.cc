// Prints the engine's options table as the README shows it; scripts/
// readme-options.sh writes it into the README or checks that it is there.
#include <cstdio>
#include <string>

#include "core/options.h"
#include "engine/zorbplayer.h"

namespace {

const char *kind_name(zorb::OptionKind kind) {
    switch (kind) {
    case zorb::OptionKind::Flag:
        return "flag";
    case zorb::OptionKind::Count:
        return "integer";
    case zorb::OptionKind::Number:
        return "number";
    case zorb::OptionKind::Text:
        return "text";
    }
    return "";
}

}  // namespace

int main() {
    std::printf("| key | category | type | values | default | meaning |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const zorb::OptionEntry &entry : zorb::option_table()) {
        const std::string values = zorb::range_text(entry);
        std::printf("| %s | %d | %s | %s | %s | %s |\n", entry.name, entry.category, kind_name(entry.kind),
                    values.empty() ? "any" : values.c_str(),
                    entry.default_value.empty() ? "(none)" : entry.default_value.c_str(), entry.meaning);
    }
    return 0;
}
