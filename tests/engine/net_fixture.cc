#include "net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace zorb_test {
namespace {

int bind_loopback(int *port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

bool send_all(int fd, const char *data, size_t size) {
    for (size_t off = 0; off < size;) {
        ssize_t n = write(fd, data + off, size - off);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

SilentServer::SilentServer() {
    listen_fd_ = bind_loopback(&port_);
    if (listen_fd_ >= 0 && listen(listen_fd_, 4) != 0) {
        close(listen_fd_);
        listen_fd_ = -1;
    }
}

SilentServer::~SilentServer() {
    if (conn_fd_ >= 0)
        close(conn_fd_);
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

bool SilentServer::accept_one() {
    if (listen_fd_ < 0)
        return false;
    conn_fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return conn_fd_ >= 0;
}

HttpServer::HttpServer(std::map<std::string, std::string> bodies, size_t stall_after)
    : bodies_(std::move(bodies)), stall_after_(stall_after) {
    listen_fd_ = bind_loopback(&port_);
    if (listen_fd_ >= 0 && listen(listen_fd_, 8) == 0)
        thread_ = std::thread(&HttpServer::run, this);
}

HttpServer::~HttpServer() {
    stop_.store(true);
    if (listen_fd_ >= 0)
        shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

std::vector<std::string> HttpServer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void HttpServer::run() {
    while (true) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        serve(fd);
        close(fd);
    }
}

void HttpServer::serve(int fd) {
    std::string request;
    char buf[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            return;
        request.append(buf, static_cast<size_t>(n));
    }
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(path);
    }
    auto it = bodies_.find(path);
    std::string reply = it == bodies_.end()
                            ? "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"
                            : "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(it->second.size()) +
                                  "\r\nConnection: close\r\n\r\n" + it->second;
    const size_t header = reply.size() - (it == bodies_.end() ? 0 : it->second.size());
    const size_t end = stall_after_ == SIZE_MAX ? reply.size() : std::min(reply.size(), header + stall_after_);
    if (!send_all(fd, reply.data(), end))
        return;
    while (end < reply.size() && !stop_.load() && !resumed_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (resumed_.load())
        send_all(fd, reply.data() + end, reply.size() - end);
}

TrickleServer::TrickleServer(std::string reply, size_t at_once, size_t step, int interval_ms)
    : reply_(std::move(reply)), at_once_(at_once), step_(step), interval_ms_(interval_ms) {
    listen_fd_ = bind_loopback(&port_);
    if (listen_fd_ >= 0 && listen(listen_fd_, 8) == 0)
        thread_ = std::thread(&TrickleServer::run, this);
}

TrickleServer::~TrickleServer() {
    stop_.store(true);
    if (listen_fd_ >= 0)
        shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

void TrickleServer::run() {
    while (!stop_.load()) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        size_t sent = std::min(at_once_, reply_.size());
        bool open = send_all(fd, reply_.data(), sent);
        while (open && sent < reply_.size() && !stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms_));
            const size_t n = std::min(step_, reply_.size() - sent);
            open = send(fd, reply_.data() + sent, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
            sent += n;
        }
        close(fd);
    }
}

HoldingServer::HoldingServer() {
    listen_fd_ = bind_loopback(&port_);
    if (listen_fd_ >= 0 && listen(listen_fd_, 64) == 0)
        thread_ = std::thread(&HoldingServer::run, this);
}

HoldingServer::~HoldingServer() {
    stop_.store(true);
    if (listen_fd_ >= 0)
        shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
    for (int fd : connections_)
        close(fd);
}

size_t HoldingServer::accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_.size();
}

void HoldingServer::run() {
    while (!stop_.load()) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.push_back(fd);
    }
}

EndlessServer::EndlessServer(size_t step, int interval_ms) : step_(step), interval_ms_(interval_ms) {
    listen_fd_ = bind_loopback(&port_);
    if (listen_fd_ >= 0 && listen(listen_fd_, 8) == 0)
        thread_ = std::thread(&EndlessServer::run, this);
}

EndlessServer::~EndlessServer() {
    stop_.store(true);
    if (listen_fd_ >= 0)
        shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    if (listen_fd_ >= 0)
        close(listen_fd_);
}

// ADTS headers (AAC LC, 44.1 kHz, stereo) every `kFrame` bytes around
// noise: probed and prepared as AAC, decoded to nothing.
void EndlessServer::run() {
    constexpr unsigned kFrame = 64;
    uint32_t noise = 12345;
    std::string chunk(step_, '\0');
    while (!stop_.load()) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
        bool open = send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
        while (open && !stop_.load()) {
            for (char &c : chunk) {
                noise = noise * 1103515245u + 12345u;
                c = static_cast<char>(noise >> 24);
            }
            for (size_t at = 0; at + kFrame <= chunk.size(); at += kFrame) {
                const unsigned char header[7] = {0xFF, 0xF1, 0x50, static_cast<unsigned char>(0x80 | ((kFrame >> 11) & 3)),
                                                 static_cast<unsigned char>((kFrame >> 3) & 0xFF),
                                                 static_cast<unsigned char>(((kFrame & 7) << 5) | 0x1F), 0xFC};
                memcpy(&chunk[at], header, sizeof(header));
            }
            open = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(chunk.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms_));
        }
        close(fd);
    }
}

WrongRangeServer::WrongRangeServer(std::string body, size_t shift, size_t honest_from)
    : body_(std::move(body)), shift_(shift), honest_from_(honest_from) {
    listen_fd_ = bind_loopback(&port_);
    if (listen_fd_ >= 0 && listen(listen_fd_, 8) == 0)
        thread_ = std::thread(&WrongRangeServer::run, this);
}

WrongRangeServer::~WrongRangeServer() {
    stop_.store(true);
    if (listen_fd_ >= 0)
        shutdown(listen_fd_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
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

void WrongRangeServer::run() {
    while (!stop_.load()) {
        int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        connections_.emplace_back([this, fd] {
            serve(fd);
            close(fd);
        });
    }
}

void WrongRangeServer::serve(int fd) {
    std::string request;
    char buf[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            return;
        request.append(buf, static_cast<size_t>(n));
    }
    size_t start = 0;
    const size_t range = request.find("Range: bytes=");
    std::string reply;
    if (range != std::string::npos) {
        start = std::min(static_cast<size_t>(std::stoull(request.substr(range + 13))), body_.size());
        if (start > 0 && start < honest_from_)
            ranges_++;
        reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
                std::to_string(body_.size() - 1) + "/" + std::to_string(body_.size()) + "\r\n";
    } else {
        reply = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n";
    }
    reply += "Content-Length: " + std::to_string(body_.size() - start) + "\r\nConnection: close\r\n\r\n";
    if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size()))
        return;
    // The range's length, from the wrong place.
    const std::string doubled = body_ + body_;
    const size_t from = start == 0 || start >= honest_from_ ? start : (start + shift_) % body_.size();
    for (size_t off = 0; off < body_.size() - start && !stop_.load();) {
        const size_t n = std::min<size_t>(16384, body_.size() - start - off);
        const ssize_t sent = send(fd, doubled.data() + from + off, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        off += static_cast<size_t>(sent);
    }
}

int sockets_to_port(int port) {
    // The inodes of the loopback connections whose remote end is `port`.
    std::set<std::string> inodes;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        in >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const size_t colon = remote.find(':');
        if (colon != std::string::npos && std::stoi(remote.substr(colon + 1), nullptr, 16) == port && inode != "0")
            inodes.insert(inode);
    }
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent *e = readdir(dir)) {
        char target[64];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        const std::string name(target, static_cast<size_t>(n));
        if (name.rfind("socket:[", 0) == 0 && inodes.count(name.substr(8, name.size() - 9)))
            count++;
    }
    closedir(dir);
    return count;
}

int refused_port() {
    int port = 0;
    int fd = bind_loopback(&port);
    if (fd < 0)
        return 1;
    // Bound but not listening: connections to it are refused.
    close(fd);
    return port;
}

}  // namespace zorb_test
