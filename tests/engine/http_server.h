// A loopback HTTP server for the HLS and ICY cases: serves fixed bodies by
// path, and bodies made at each request, can demand a bearer token, redirects, records the requests with
// their Authorization header, stalls one path mid-body, and interleaves ICY
// metadata blocks.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zorb_test {

struct ServerConfig {
    // Non-empty: requests without "Authorization: Bearer <bearer>" get 401.
    std::string bearer;
    // The body of this path stops after `stall_after` bytes until resume().
    std::string stall_path;
    size_t stall_after = 0;
    // Non-zero: clients that ask for ICY metadata get a block after every
    // `icy_metaint` bytes; `icy_titles` spread evenly over the body, each
    // sent once, when it takes over.
    size_t icy_metaint = 0;
    std::vector<std::string> icy_titles;
    // Non-empty: only this path demands the token.
    std::string bearer_path;
    // Paths answered with "302 Found" to the given location.
    std::map<std::string, std::string> redirects;
    // Paths whose body is made at each request (a live playlist); an empty
    // body is a 404.
    std::map<std::string, std::function<std::string()>> made;
};

struct Request {
    std::string path;
    std::string authorization;  // the header's value, empty without one
};

// Accepts on its own thread and answers each connection on a thread of its
// own (the demuxer keeps several open), one request per connection. The
// destructor ends every thread, stalled ones included.
class MediaServer {
public:
    explicit MediaServer(std::map<std::string, std::string> bodies, ServerConfig config = {});
    ~MediaServer();
    MediaServer(const MediaServer &) = delete;
    MediaServer &operator=(const MediaServer &) = delete;

    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    std::vector<Request> requests();
    int count(const std::string &path);
    void resume() { resumed_.store(true); }

private:
    void run();
    void serve(int fd);
    bool send_body(int fd, const std::string &path, const std::string &body, bool icy);

    const std::map<std::string, std::string> bodies_;
    const ServerConfig config_;
    std::atomic<bool> stop_{false}, resumed_{false};
    int listen_fd_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<Request> requests_;
    std::vector<std::thread> connections_;  // under mutex_
    std::thread thread_;
};

// Every file of `dir` as "<prefix>/<name>" -> content (no subdirectories).
std::map<std::string, std::string> files_under(const std::string &dir, const std::string &prefix);

std::string read_file(const std::string &path);

}  // namespace zorb_test
