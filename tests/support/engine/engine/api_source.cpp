// Source, options and decryption of zorbplayer.h.

#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "call_log.h"
#include "player_call.h"
#include "settings.h"

using namespace zorbtest;

namespace {

// N of a "pipe:N" source, or nothing for any other source.
std::optional<int> pipe_descriptor(const char *url) {
    static const char kPrefix[] = "pipe:";
    // sizeof counts the terminating zero, hence the - 1: five characters are compared, and for
    // "pipe:7" the digits start at the "7".
    if (std::strncmp(url, kPrefix, sizeof kPrefix - 1) != 0) return std::nullopt;
    const char *digits = url + sizeof kPrefix - 1;
    // strtol() would skip blanks and take a sign, so "pipe: 3" and "pipe:-1" have to be refused
    // here, as is a bare "pipe:". The cast is needed because isdigit() is undefined for negative
    // char values.
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return std::nullopt;
    char *end = nullptr;
    long fd = std::strtol(digits, &end, 10);
    // Text after the number, as in "pipe:7x", makes it no pipe source. Where long is wider than
    // int, the second test refuses numbers that the cast would cut short.
    if (*end != '\0' || fd > INT_MAX) return std::nullopt;
    return static_cast<int>(fd);
}

// The player lets go of the previous source's descriptor and, when the test
// asked for the owning behaviour, takes the new one's.
void take_source(PlayerState &state, const char *url) {
    if (state.owned_fd >= 0) close(state.owned_fd);
    // -1 means that nothing is owned. It is set before the new URL is looked at, so a source that
    // is no pipe, or a test that did not ask for owning, cannot leave a closed descriptor here to
    // be closed again.
    state.owned_fd = -1;
    std::optional<int> fd = pipe_descriptor(url);
    if (fd && settings().close_pipes()) state.owned_fd = *fd;
}

// Takes exactly 32 hex digits, in either case, which spell 16 bytes. The key must not be null, as
// strlen() reads it at once.
bool is_hex_key(const char *key) {
    if (std::strlen(key) != 32) return false;
    for (const char *c = key; *c; ++c) {
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

}  // namespace

extern "C" {

int ijkmp_set_data_source(ZorbMediaPlayer *mp, const char *url) {
    PlayerCall call("ijkmp_set_data_source", mp, {arg_string("url", url)});
    if (!call.usable()) return call.error();
    int result = call.result_or([url] { return url ? 0 : ZORBTEST_ERR_INVALID; });
    // A refused URL leaves the previous source's descriptor open and owned. The URL is tested
    // again because a test can choose success for a null one, which take_source() could not read.
    if (result >= 0 && url) take_source(call.state(), url);
    return result;
}

void ijkmp_set_option(ZorbMediaPlayer *mp, int opt_category, const char *name, const char *value) {
    // Building the PlayerCall is all that happens here: the option goes into the record but is not
    // kept in the player's state, so it changes no later result.
    PlayerCall call("ijkmp_set_option", mp,
                    {arg_int("opt_category", opt_category), arg_string("name", name), arg_string("value", value)});
}

void ijkmp_set_option_int(ZorbMediaPlayer *mp, int opt_category, const char *name, int64_t value) {
    PlayerCall call("ijkmp_set_option_int", mp,
                    {arg_int("opt_category", opt_category), arg_string("name", name), arg_int64("value", value)});
}

int ijkmp_set_decrypt_token_for_hls(ZorbMediaPlayer *mp, const char *token) {
    PlayerCall call("ijkmp_set_decrypt_token_for_hls", mp, {arg_string("token", token)});
    if (!call.usable()) return call.error();
    // The token is recorded but not examined, so even a null one gives 0 unless the test chooses
    // otherwise.
    return call.result_or([] { return 0; });
}

int ijkmp_set_local_decrypt_key_for_hls(ZorbMediaPlayer *mp, const char *key) {
    PlayerCall call("ijkmp_set_local_decrypt_key_for_hls", mp, {arg_string("key", key)});
    if (!call.usable()) return call.error();
    return call.result_or([key] { return key && is_hex_key(key) ? 0 : ZORBTEST_ERR_INVALID; });
}

}  // extern "C"
