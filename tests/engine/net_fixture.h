// Local TCP endpoints for the engine's network cases (loopback only).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>
#include <string>
#include <thread>

namespace zorb_test {

// A listening socket on 127.0.0.1 that accepts connections but never
// answers them. Closed by the destructor.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    int port() const { return port_; }
    // Waits for the next connection and keeps it open, unanswered; false on failure.
    bool accept_one();

private:
    int listen_fd_ = -1;
    int conn_fd_ = -1;
    int port_ = 0;
};

// A small HTTP/1.0 server on 127.0.0.1 that serves fixed bodies by path
// (404 for others), one connection at a time, on its own thread, until it
// is destroyed. With `stall_after`, a body stops after that many bytes and
// the connection stays open, silent, until resume() or the server's end.
class HttpServer {
public:
    explicit HttpServer(std::map<std::string, std::string> bodies, size_t stall_after = SIZE_MAX);
    ~HttpServer();
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Paths requested so far.
    std::vector<std::string> requests();
    // Sends the rest of a stalled body.
    void resume() { resumed_.store(true); }

private:
    void run();
    void serve(int fd);

    const std::map<std::string, std::string> bodies_;
    const size_t stall_after_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> resumed_{false};
    int listen_fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A server on 127.0.0.1 that answers every connection with `reply` (head
// and body), sending its first `at_once` bytes at once and then `step`
// bytes every `interval_ms`: a slow server, or one that holds a client on
// purpose. One connection at a time, on its own thread, until destroyed.
class TrickleServer {
public:
    TrickleServer(std::string reply, size_t at_once, size_t step, int interval_ms);
    ~TrickleServer();
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void run();

    const std::string reply_;
    const size_t at_once_, step_;
    const int interval_ms_;
    std::atomic<bool> stop_{false};
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A loopback port that nothing listens on (connections are refused).
int refused_port();

}  // namespace zorb_test
