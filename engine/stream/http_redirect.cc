/*
 * Sends one hand-written GET over a raw TCP or TLS connection and reads the answer until the
 * response head is complete. The status and the Location header then decide the result, with the
 * target made absolute by resolve_url. The connection is closed before the head is examined, so no
 * path after that has anything to release.
 */
#include "stream/http_redirect.h"

#include <algorithm>
#include <cctype>

#include "stream/hls_playlist.h"

namespace zorb {
namespace {

// Checked before each read, so the head can exceed this by less than one read buffer.
constexpr size_t kMaxHeadBytes = 16384;

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of header `name` (lower case) in a response head, empty when absent.
std::string header_value(const std::string &head, const std::string &name) {
    std::string lowered = head;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    // The leading newline ties the match to the start of a line, so "content-location:" is not
    // taken for "location:". Lowering keeps every offset, which lets the value be cut from the
    // original with its case intact.
    const size_t at = lowered.find("\n" + name + ":");
    if (at == std::string::npos)
        return "";
    const size_t start = head.find_first_not_of(" \t", at + name.size() + 2);
    if (start == std::string::npos)
        return "";
    const size_t end = head.find_first_of("\r\n", start);
    return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

int probe_redirect(const std::string &url, const std::string &headers, const AVIOInterruptCB *interrupt,
                   const AVDictionary *connection_options, std::string *location) {
    char proto[16], host[256], path[4096];
    int port = -1;
    av_url_split(proto, sizeof(proto), nullptr, 0, host, sizeof(host), &port, path, sizeof(path), url.c_str());
    const bool tls = av_strcasecmp(proto, "https") == 0;
    if (!tls && av_strcasecmp(proto, "http") != 0)
        return AVERROR(EINVAL);
    const int default_port = tls ? 443 : 80;
    // av_url_split returns an IPv6 host without its brackets; both the Host header and the
    // connection URL need them back.
    const std::string bracketed = strchr(host, ':') ? std::string("[") + host + "]" : std::string(host);
    // Host names the port only when it is not the scheme's default, while the connection URL below
    // always needs one.
    const std::string authority = port > 0 && port != default_port ? bracketed + ":" + std::to_string(port) : bracketed;
    const std::string connection =
        std::string(tls ? "tls://" : "tcp://") + bracketed + ":" + std::to_string(port > 0 ? port : default_port);

    AVDictionary *opts = nullptr;
    av_dict_copy(&opts, connection_options, 0);
    // Set after the copy, so that it replaces any whitelist in the caller's options.
    av_dict_set(&opts, "protocol_whitelist", "tcp,tls", 0);
    AVIOContext *pb = nullptr;
    int ret = avio_open2(&pb, connection.c_str(), AVIO_FLAG_READ_WRITE, interrupt, &opts);
    av_dict_free(&opts);
    if (ret < 0)
        return ret;
    const std::string request = std::string("GET ") + (*path ? path : "/") + " HTTP/1.1\r\nHost: " + authority +
                                "\r\n" + headers + "Connection: close\r\n\r\n";
    avio_write(pb, reinterpret_cast<const unsigned char *>(request.data()), static_cast<int>(request.size()));
    // The request may still sit in the write buffer; the server has to receive it before a read
    // can bring an answer.
    avio_flush(pb);
    std::string head;
    unsigned char buf[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHeadBytes) {
        const int n = avio_read_partial(pb, buf, sizeof(buf));
        if (n <= 0)
            break;
        head.append(reinterpret_cast<char *>(buf), static_cast<size_t>(n));
    }
    // The error must be fetched before avio_closep frees the context. It counts only if no status
    // line could be read; a connection that ended without an error then gives AVERROR_INVALIDDATA.
    ret = pb->error;
    avio_closep(&pb);
    int status = 0;
    if (sscanf(head.c_str(), "HTTP/%*d.%*d %d", &status) != 1)
        return ret < 0 ? ret : AVERROR_INVALIDDATA;
    const std::string target = header_value(head, "location");
    // A redirect status without a Location counts as an ordinary answer, and *location is left as
    // it was.
    if (!is_redirect(status) || target.empty())
        return 0;
    *location = resolve_url(url, target);
    return 1;
}

}  // namespace zorb
