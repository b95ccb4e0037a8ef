#include "base/log.h"

#include <cstdarg>

namespace zorb {
namespace {

const AVClass kEngineClass = {
    .class_name = "zorbplayer",
    .item_name = av_default_item_name,
    .option = nullptr,
    .version = LIBAVUTIL_VERSION_INT,
    .log_level_offset_offset = 0,
    .parent_log_context_offset = 0,
    .category = AV_CLASS_CATEGORY_NA,
    .get_category = nullptr,
    .query_ranges = nullptr,
    .child_next = nullptr,
    .child_class_iterate = nullptr,
};

// FFmpeg's own logger writes to standard error; until the app switches the
// log on (the modules then install theirs), nothing may be printed. Set when
// the engine library is loaded, before anything of it runs.
void discard_log(void *, int, const char *, va_list) {}

const bool g_quiet_until_asked = [] {
    av_log_set_callback(discard_log);
    return true;
}();

}  // namespace

LogContext::LogContext() : av_class(&kEngineClass) {}

std::string err_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, buf, sizeof(buf));
    return buf;
}

std::string redact_url(const std::string &url) {
    size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return url;
    size_t authority = scheme_end + 3;
    size_t authority_end = url.find_first_of("/?#", authority);
    if (authority_end == std::string::npos)
        authority_end = url.size();
    // The last '@' of the authority ends the credentials: a password may hold '@'.
    size_t at = url.rfind('@', authority_end - 1);
    if (at == std::string::npos || at < authority)
        return url;
    return url.substr(0, authority) + url.substr(at + 1);
}

}  // namespace zorb
