/*
 * Decides which requests get the bearer token and edits their header option to match. A TokenScope
 * reduces the source URL and the host list to lower-case names and ports once, when it is made;
 * covers() later reduces each request URL the same way and compares. set_headers() does not ask
 * covers() itself: the caller passes the decision in.
 */
#include "stream/http_auth.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace zorb {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string &s) {
    const size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos)
        return "";
    return s.substr(start, s.find_last_not_of(" \t") - start + 1);
}

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address; false when malformed.
bool parse_host_entry(const std::string &entry, std::string *name, int *port) {
    std::string rest;
    if (!entry.empty() && entry[0] == '[') {
        const size_t close = entry.find(']');
        if (close == std::string::npos)
            return false;
        *name = entry.substr(1, close - 1);
        rest = entry.substr(close + 1);
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
        const size_t colon = entry.find(':');
        *name = entry.substr(0, colon);
        rest = entry.substr(colon);
    } else {
        *name = entry;
    }
    *port = -1;
    if (!rest.empty()) {
        char *end = nullptr;
        const long p = rest[0] == ':' ? strtol(rest.c_str() + 1, &end, 10) : -1;
        // The range test comes first because end is still null when the rest does not start with a
        // colon. "host:" reads as 0 and "host:80a" leaves a letter over, so both are refused.
        if (p <= 0 || p > 65535 || *end)
            return false;
        *port = static_cast<int>(p);
    }
    *name = lower(*name);
    return !name->empty();
}

}  // namespace

bool usable_token(const char *token) {
    if (!token || !*token)
        return false;
    for (const char *c = token; *c; c++) {
        // Bytes from 0x80 up are refused whether char is signed or not: as negative values they
        // fail the first test, otherwise the second.
        if (*c <= 0x20 || *c >= 0x7f)
            return false;
    }
    return true;
}

TokenScope::TokenScope(std::string token, const std::string &source_url, const std::string &hosts)
    : token_(std::move(token)) {
    source_valid_ = parse_origin(source_url, &source_);
    std::istringstream list(hosts);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        Host h;
        // Malformed and empty entries are dropped while the others still count, so an empty list
        // gives no hosts.
        if (parse_host_entry(trim(entry), &h.name, &h.port))
            hosts_.push_back(h);
    }
}

bool TokenScope::parse_origin(const std::string &url, Origin *origin) {
    char proto[16], host[256], path[8];
    int port = -1;
    av_url_split(proto, sizeof(proto), nullptr, 0, host, sizeof(host), &port, path, sizeof(path), url.c_str());
    origin->scheme = lower(proto);
    origin->host = lower(host);
    if (origin->scheme != "http" && origin->scheme != "https")
        return false;
    // Filling in the default port makes a URL with an explicit :443 the same https origin as one
    // without.
    origin->port = port > 0 ? port : origin->scheme == "https" ? 443 : 80;
    return !origin->host.empty();
}

bool TokenScope::covers(const std::string &url) const {
    Origin o;
    if (token_.empty() || !source_valid_ || !parse_origin(url, &o))
        return false;
    if (o.scheme == source_.scheme && o.host == source_.host && o.port == source_.port)
        return true;
    // From here on plain HTTP is left only for the source's own host name, which must still be
    // listed with a fitting port.
    if (o.scheme != "https" && o.host != source_.host)
        return false;
    for (const Host &h : hosts_)
        if (h.name == o.host && (h.port < 0 || h.port == o.port))
            return true;
    return false;
}

void TokenScope::set_headers(AVDictionary **options, bool with_token) const {
    const std::string line = "Authorization: Bearer " + token_ + "\r\n";
    const AVDictionaryEntry *e = av_dict_get(*options, "headers", nullptr, 0);
    std::string headers = e ? e->value : "";
    // Every copy of the token's line is removed first, so repeated calls never pile up duplicates.
    // Without a token there is no such line to look for, and the headers stay as they are.
    for (size_t at; !token_.empty() && (at = headers.find(line)) != std::string::npos;)
        headers.erase(at, line.size());
    if (with_token) {
        // Without this line break the token's header would run on from the last header of the app.
        if (!headers.empty() && headers.back() != '\n')
            headers += "\r\n";
        headers += line;
    }
    // A null value makes av_dict_set delete the option, so no empty "headers" entry remains.
    av_dict_set(options, "headers", headers.empty() ? nullptr : headers.c_str(), 0);
}

}  // namespace zorb
