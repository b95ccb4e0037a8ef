// The bearer token: what fits in a header, and which requests carry it.
#pragma once

#include <string>
#include <vector>

#include "base/ffmpeg.h"

namespace zorb {

// A token that fits in one header line: visible ASCII only, so that it can
// never end the header and smuggle others in.
bool usable_token(const char *token);

// Decides, per URL, whether a request carries "Authorization: Bearer
// <token>": requests to the origin of the source URL (scheme, host, port),
// and over HTTPS to the hosts the app listed ("host" for every port,
// "host:port", "[v6]:port"). A listed host whose name is the source's may
// also be reached over plain HTTP; no other host ever gets the token over
// plain HTTP. Immutable once made; any thread may ask.
class TokenScope {
public:
    TokenScope() = default;
    // `hosts`: the app's comma-separated list, may be empty.
    TokenScope(std::string token, const std::string &source_url, const std::string &hosts);

    bool empty() const { return token_.empty(); }
    bool covers(const std::string &url) const;
    // Sets the "headers" option of a request to the app's headers, with the
    // token's line when `with_token`, and without it otherwise (whatever the
    // demuxer copied from an earlier request).
    void set_headers(AVDictionary **options, bool with_token) const;

private:
    struct Origin {
        std::string scheme, host;
        int port = -1;
    };
    static bool parse_origin(const std::string &url, Origin *origin);

    std::string token_;
    Origin source_;
    bool source_valid_ = false;
    struct Host {
        std::string name;
        int port = -1;  // -1: any
    };
    std::vector<Host> hosts_;
};

}  // namespace zorb
