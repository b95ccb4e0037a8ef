#include "net_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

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
