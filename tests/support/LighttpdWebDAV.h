#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace mirl::test {

// How a test server's user signs in.
enum class WebDAVSignIn { basic, digest, digestSHA256 };

// A real WebDAV server on 127.0.0.1: lighttpd with mod_webdav serving a temporary folder, with
// one user signing in by Basic (or Digest). The listening socket is made here and handed over, so the
// server takes connections from the moment it is constructed.
class LighttpdWebDAV {
public:
    LighttpdWebDAV(std::string user = "sync", std::string password = "secret words",
                   WebDAVSignIn signIn = WebDAVSignIn::basic);
    ~LighttpdWebDAV();
    LighttpdWebDAV(const LighttpdWebDAV&) = delete;
    LighttpdWebDAV& operator=(const LighttpdWebDAV&) = delete;

    // "http://127.0.0.1:<port>/dav/"
    std::string address() const;
    int port() const { return port_; }
    // The folder the server's "/dav/" is.
    std::filesystem::path folder() const { return root_.path() / "dav"; }

private:
    TempDir root_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace mirl::test
