#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/LighttpdWebDAV.h"
#include "support/TempDir.h"

namespace mirl::test {

// WebDAV servers that nobody here wrote, from Debian's packages. They differ where sync has to
// cope: Apache's mod_dav_fs and lighttpd tag files and honour If-Match; `rclone serve webdav`
// tags files but ignores If-Match and If-None-Match; sabre/dav's plain file-system classes (as
// its documentation sets a server up) give no tags at all.
enum class WebDAVPeerKind { lighttpd, apache, rclone, sabre };

const char* webDAVPeerName(WebDAVPeerKind kind);

// One of them on a loopback port of its own, serving a temporary folder at "/dav/" to one user
// signing in by Basic. It takes connections once constructed and stops with the object.
class WebDAVPeer {
public:
    // Digest sign-in only with lighttpd and Apache (MD5 only with Apache).
    explicit WebDAVPeer(WebDAVPeerKind kind, std::string user = "sync", std::string password = "secret words",
                        WebDAVSignIn signIn = WebDAVSignIn::basic);
    ~WebDAVPeer();
    WebDAVPeer(const WebDAVPeer&) = delete;
    WebDAVPeer& operator=(const WebDAVPeer&) = delete;

    WebDAVPeerKind kind() const { return kind_; }
    // "http://127.0.0.1:<port>/dav/"
    std::string address() const;
    int port() const { return lighttpd_ ? lighttpd_->port() : port_; }
    // The folder the server's "/dav/" is.
    std::filesystem::path folder() const;

private:
    void start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
               const std::string& readyLine);

    WebDAVPeerKind kind_;
    std::unique_ptr<LighttpdWebDAV> lighttpd_;
    TempDir root_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::thread log_;
};

}  // namespace mirl::test
