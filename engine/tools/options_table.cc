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
    for (const zorb::OptionSpec &spec : zorb::option_table()) {
        const std::string values = zorb::range_text(spec);
        std::printf("| %s | %d | %s | %s | %s | %s |\n", spec.name, spec.category, kind_name(spec.kind),
                    values.empty() ? "any" : values.c_str(),
                    spec.default_value.empty() ? "(none)" : spec.default_value.c_str(), spec.meaning);
    }
    return 0;
}
