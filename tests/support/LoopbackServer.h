#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace mirl::test {

// An HTTP server on 127.0.0.1 with a free port, serving from its own thread until destroyed.
// Register handlers on `server` before calling start().
class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const;

    httplib::Server server;

private:
    std::thread thread_;
    int port_ = 0;
};

}  // namespace mirl::test
