#pragma once

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace mirl::test {

// An HTTPS server on 127.0.0.1 with a free port, serving from its own thread until destroyed,
// with a certificate for 127.0.0.1 made for this process. Making the first server points
// SSL_CERT_FILE at that certificate, so the program's own transfers trust it (and only it).
// Register handlers on `server` before calling start().
class HttpsLoopbackServer {
public:
    HttpsLoopbackServer();
    ~HttpsLoopbackServer();
    HttpsLoopbackServer(const HttpsLoopbackServer&) = delete;
    HttpsLoopbackServer& operator=(const HttpsLoopbackServer&) = delete;

    void start();
    int port() const { return port_; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const;
    // "127.0.0.1:<port>": the host part of an address on this server.
    std::string host() const;

    // The certificate's PEM file.
    static const std::filesystem::path& certificateFile();

    std::unique_ptr<httplib::SSLServer> owned;
    httplib::SSLServer& server;

private:
    std::thread thread_;
    int port_ = 0;
};

}  // namespace mirl::test
