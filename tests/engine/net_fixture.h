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

// A listening socket on 127.0.0.1 that accepts every connection on its own
// thread and keeps them all open, unanswered, until it is destroyed.
class HoldingServer {
public:
    HoldingServer();
    ~HoldingServer();
    HoldingServer(const HoldingServer &) = delete;
    HoldingServer &operator=(const HoldingServer &) = delete;
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    // Connections accepted so far.
    size_t accepted();

private:
    void run();

    std::atomic<bool> stop_{false};
    int listen_fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<int> connections_;  // under mutex_
    std::thread thread_;
};

// A server on 127.0.0.1 that answers every request with a body that never
// ends and has no length: `step` bytes of noise every `interval_ms`, framed
// as ADTS (AAC) so that it prepares as audio. One connection at a time.
class EndlessServer {
public:
    EndlessServer(size_t step, int interval_ms);
    ~EndlessServer();
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    void run();

    const size_t step_;
    const int interval_ms_;
    std::atomic<bool> stop_{false};
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A server on 127.0.0.1 that serves one body and answers range requests
// with "206 Partial Content" for the range asked, but with the bytes from
// `shift` bytes further on (wrapping around): a cache or proxy that mixes up
// offsets. Requests from the start and ranges from `honest_from` on get the
// right bytes (an MP4's index at its end is found). Each connection on a
// thread of its own, until destroyed.
class WrongRangeServer {
public:
    WrongRangeServer(std::string body, size_t shift, size_t honest_from);
    ~WrongRangeServer();
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Range requests answered so far.
    int ranges() const { return ranges_.load(); }

private:
    void run();
    void serve(int fd);

    const std::string body_;
    const size_t shift_, honest_from_;
    std::atomic<bool> stop_{false};
    std::atomic<int> ranges_{0};
    int listen_fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::thread> connections_;  // under mutex_
    std::thread thread_;
};

// Descriptors of this process that are TCP sockets connected to `port` on
// the loopback (the clients' ends; a server's own ends have it as their
// local port).
int sockets_to_port(int port);

// A loopback port that nothing listens on (connections are refused).
int refused_port();

}  // namespace zorb_test
