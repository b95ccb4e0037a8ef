#include "stream/http_auth.h"

namespace zorb {

bool usable_token(const char *token) {
    if (!token || !*token)
        return false;
    for (const char *c = token; *c; c++) {
        if (*c <= 0x20 || *c >= 0x7f)
            return false;
    }
    return true;
}

void add_bearer_header(AVDictionary **format_options, const std::string &token) {
    const AVDictionaryEntry *e = av_dict_get(*format_options, "headers", nullptr, 0);
    std::string headers = e ? e->value : "";
    if (!headers.empty() && headers.back() != '\n')
        headers += "\r\n";
    headers += "Authorization: Bearer " + token + "\r\n";
    av_dict_set(format_options, "headers", headers.c_str(), 0);
}

}  // namespace zorb
