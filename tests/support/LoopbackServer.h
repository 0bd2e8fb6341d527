#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace mirl::test {

// An HTTP server on 127.0.0.1 with a free port, serving from its own thread until destroyed.
// Register handlers on `server` before calling start().
class LoopbackServer {
    // First: `server` refers to it.
    std::unique_ptr<httplib::Server> owned_;

public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void start();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https for a TLS server) followed by `path`.
    std::string url(const std::string& path = "/") const;
    // "127.0.0.1:<port>": the host part of an address on this server.
    std::string host() const;

    httplib::Server& server;

protected:
    // A server of another kind (TLS) and the scheme of its addresses.
    LoopbackServer(std::unique_ptr<httplib::Server> server, std::string scheme);

private:
    std::string scheme_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace mirl::test
