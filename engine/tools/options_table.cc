// Prints the engine's options table as the README shows it (scripts/
// readme-options.sh writes it into the README or checks that it is there),
// or with --json as zorbplay checks its --option against it (scripts/
// js-options.sh writes js/lib/engine_options.json).
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Text as a JSON string: the table's names and defaults hold no control
// characters, only quotes and backslashes to escape.
std::string json_string(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// One option per line; "max" is null where the engine takes any larger value.
void print_json() {
    std::printf("[\n");
    const std::vector<zorb::OptionEntry> &table = zorb::option_table();
    for (size_t i = 0; i < table.size(); i++) {
        const zorb::OptionEntry &entry = table[i];
        std::string range;
        if (entry.kind == zorb::OptionKind::Count || entry.kind == zorb::OptionKind::Number) {
            const bool unbounded = entry.max >= static_cast<double>(INT64_MAX);
            char bounds[96];
            std::snprintf(bounds, sizeof bounds, ", \"min\": %.17g, \"max\": ", entry.min);
            range = bounds;
            if (unbounded) {
                range += "null";
            } else {
                std::snprintf(bounds, sizeof bounds, "%.17g", entry.max);
                range += bounds;
            }
        }
        std::printf("  { \"name\": %s, \"category\": %d, \"kind\": \"%s\"%s, \"default\": %s }%s\n",
                    json_string(entry.name).c_str(), entry.category, kind_name(entry.kind), range.c_str(),
                    json_string(entry.default_value).c_str(), i + 1 < table.size() ? "," : "");
    }
    std::printf("]\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--json") == 0) {
        print_json();
        return 0;
    }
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
