// Reads back what the modules' log wrote, through the platform stand-in.
#ifndef ZORB_TESTS_UNIT_HILOG_CAPTURE_H
#define ZORB_TESTS_UNIT_HILOG_CAPTURE_H

#include <string>
#include <vector>

#include "host_api.h"

struct CapturedLine {
    int level;
    std::string tag;
    std::string text;
};

inline std::vector<CapturedLine> TakeLogLines()
{
    std::vector<CapturedLine> lines;
    // The lambda captures nothing, so it can pass as a plain function pointer, and the vector
    // reaches it through context. Tag and text become std::string members of each line.
    zorb_hilog_take(
        [](void *context, const ZorbLogLine *line) {
            static_cast<std::vector<CapturedLine> *>(context)->push_back({line->level, line->tag, line->text});
        },
        &lines);
    return lines;
}

#endif
