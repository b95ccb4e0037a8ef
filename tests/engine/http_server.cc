/*
 * Answers HTTP requests on a loopback port from a map of paths to bodies, with optional faults and
 * extras set by the config. One thread accepts, and each connection gets its own thread, which
 * reads a single request, records it, replies and closes. The record and the list of connection
 * threads share one mutex, while two atomic flags end a stall or stop the server. The token check
 * comes first, then redirects, then the lookup of a body, so a test can count requests that were
 * turned down.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace zorb_test {
namespace {

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an error
// return; otherwise SIGPIPE would end the test process.
bool send_all(int fd, const char *data, size_t size) {
    for (size_t off = 0; off < size;) {
        ssize_t n = send(fd, data + off, size - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// The value of header `name` (lower case) in a request head, empty when absent.
std::string header(const std::string &head, const std::string &name) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos)
        return "";
    // Skips the line break, the name and the colon: 2 + 13 + 1 for "authorization". Lowering the
    // case keeps the length, so an offset found in `lower` is valid in `head`, where the value
    // keeps its case.
    size_t start = at + name.size() + 3;
    size_t end = head.find("\r\n", start);
    std::string value = head.substr(start, end - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

}  // namespace

MediaServer::MediaServer(std::map<std::string, std::string> bodies, ServerConfig config)
    : bodies_(std::move(bodies)), config_(std::move(config)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The port in addr is zero, so the system picks a free one and getsockname() tells which. If a
    // step fails, no thread starts.
    if (listen_fd_ >= 0 && bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
        getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0 && listen(listen_fd_, 16) == 0) {
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread(&MediaServer::run, this);
    }
}

MediaServer::~MediaServer() {
    stop_.store(true);
    // Wakes the accept call in run(), which then fails and ends the loop. The descriptor is closed
    // only at the end, when no thread can still use it.
    if (listen_fd_ >= 0)
        shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    // The accept thread has ended, so no connection is added any more. The joins happen without
    // the lock because serve() takes it to record its request.
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread &t : connections)
        t.join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

std::vector<Request> MediaServer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int MediaServer::count(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request &r) { return r.path == path; }));
}

void MediaServer::run() {
    while (!stop_.load()) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Reads give up after 100 ms, so serve() gets to look at stop_ even when a client sends
        // nothing.
        timeval tv{0, 100000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, fd] {
            serve(fd);
            close(fd);
        });
    }
}

void MediaServer::serve(int fd) {
    std::string head;
    char buf[2048];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop_.load()) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return;
        if (n > 0)
            head.append(buf, static_cast<size_t>(n));
    }
    // For "GET /a HTTP/1.1" the first space is at 3, so the path starts at 4 and runs to the next
    // space: "/a".
    size_t start = head.find(' ') + 1;
    const std::string path = head.substr(start, head.find(' ', start) - start);
    const std::string authorization = header(head, "authorization");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(Request{path, authorization});
    }
    const bool protected_path = config_.bearer_path.empty() || path == config_.bearer_path;
    if (!config_.bearer.empty() && protected_path && authorization != "Bearer " + config_.bearer) {
        const char reply[] = "HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        send_all(fd, reply, sizeof(reply) - 1);
        return;
    }
    auto moved = config_.redirects.find(path);
    if (moved != config_.redirects.end()) {
        const std::string reply =
            "HTTP/1.0 302 Found\r\nLocation: " + moved->second + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        send_all(fd, reply.data(), reply.size());
        return;
    }
    auto made = config_.made.find(path);
    auto it = bodies_.find(path);
    const bool is_made = made != config_.made.end();
    // A made body wins over a stored one. An empty made body means 404, while an empty stored one
    // is still a 200 of length zero.
    const std::string body = is_made ? made->second() : it != bodies_.end() ? it->second : "";
    if (is_made ? body.empty() : it == bodies_.end()) {
        const char reply[] = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        send_all(fd, reply, sizeof(reply) - 1);
        return;
    }
    // Titles are mixed in only if the client asked for them. The reply then gives no length, and
    // the closed connection marks the end.
    const bool icy = config_.icy_metaint > 0 && header(head, "icy-metadata") == "1";
    std::string reply_head = "HTTP/1.0 200 OK\r\nConnection: close\r\n";
    reply_head += icy ? "icy-metaint: " + std::to_string(config_.icy_metaint) + "\r\n"
                      : "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply_head += "\r\n";
    if (send_all(fd, reply_head.data(), reply_head.size()))
        send_body(fd, path, body, icy);
}

bool MediaServer::send_body(int fd, const std::string &path, const std::string &body, bool icy) {
    const size_t chunk = icy ? config_.icy_metaint : body.size();
    // Rounds up: 2500 bytes in chunks of 1000 make 3 blocks. An empty plain body has chunk 0 and
    // makes none, which avoids a division by zero.
    const size_t blocks = chunk ? (body.size() + chunk - 1) / chunk : 0;
    size_t title_sent = SIZE_MAX;
    for (size_t b = 0, off = 0; b < blocks; b++, off += chunk) {
        const std::string part = body.substr(off, chunk);
        size_t cut = part.size();
        // Stalls in the block that holds the offset: with chunks of 1000 and stall_after 2500, the
        // block at 2000 is cut at 500.
        if (path == config_.stall_path && off <= config_.stall_after && config_.stall_after < off + part.size())
            cut = config_.stall_after - off;
        if (!send_all(fd, part.data(), cut))
            return false;
        if (cut < part.size()) {
            while (!stop_.load() && !resumed_.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (stop_.load() || !send_all(fd, part.data() + cut, part.size() - cut))
                return false;
        }
        if (!icy)
            continue;
        // A lone zero byte is an empty metadata block, sent when the title has not changed.
        std::string meta(1, '\0');
        // Spreads the titles evenly: two titles over three blocks give 0, 0, 1.
        const size_t title = config_.icy_titles.empty() ? SIZE_MAX : b * config_.icy_titles.size() / blocks;
        if (title != title_sent && title != SIZE_MAX) {
            std::string text = "StreamTitle='" + config_.icy_titles[title] + "';";
            // The length byte counts units of 16, so the text is padded: 17 bytes become 32 and
            // the byte is 2.
            text.resize((text.size() + 15) / 16 * 16, '\0');
            meta = std::string(1, static_cast<char>(text.size() / 16)) + text;
            title_sent = title;
        }
        if (!send_all(fd, meta.data(), meta.size()))
            return false;
    }
    return true;
}

// A directory that cannot be opened gives an empty map, so each path then answers 404.
std::map<std::string, std::string> files_under(const std::string &dir, const std::string &prefix) {
    std::map<std::string, std::string> files;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return files;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] != '.')
            files[prefix + "/" + e->d_name] = read_file(dir + "/" + e->d_name);
    }
    closedir(d);
    return files;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace zorb_test
