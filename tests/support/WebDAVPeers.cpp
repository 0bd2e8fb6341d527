/*
 * Runs a WebDAV server as a child process for the lifetime of a WebDAVPeer. The constructor makes
 * the served folder, picks a port, writes the server's settings into the temporary folder and
 * calls start(), which forks and reads the child's output until its ready line appears. From then
 * on a thread drains that output until the pipe closes, so the destructor has to stop the child
 * before it joins the thread. The lighttpd kind skips these steps: another class runs it, and
 * address() and folder() ask that object when it is set.
 */
#include "support/WebDAVPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "core/base/AtomicFile.h"
#include "core/base/Base64.h"

namespace mirl::test {

namespace {

// A port nothing listens on now; the server binds it a moment later.
int unusedLoopbackPort() {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero here, so bind lets the kernel choose a free one and getsockname reads
    // the choice back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback port for the WebDAV server");
    ::close(socket);
    return ntohs(address.sin_port);
}

// Apache's "{SHA}" form of a password, which its file backend reads on every platform.
std::string shaPassword(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(password.data(), password.size(), digest, &size, EVP_sha1(), nullptr);
    return "{SHA}" + base64Encode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The iterator doesn't yield the root itself, so that is changed first by its own call. lchown
// changes a link, not what it points to.
void handOverFolder(const std::filesystem::path& root, uid_t uid, gid_t gid) {
    if (::chown(root.c_str(), uid, gid) != 0) throw std::runtime_error("can’t hand over " + root.string());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (::lchown(entry.path().c_str(), uid, gid) != 0)
            throw std::runtime_error("can’t hand over " + entry.path().string());
}

// Folder, user and password come from the environment, so none of them has to be quoted into PHP
// source. The base URI has to match the path in address().
constexpr const char* sabreServer = R"(<?php
require_once 'Sabre/autoload.php';

class MirlTestUser extends \Sabre\DAV\Auth\Backend\AbstractBasic {
    protected function validateUserPass($username, $password) {
        return $username === getenv('DAV_USER') && $password === getenv('DAV_PASSWORD');
    }
}

$server = new \Sabre\DAV\Server(new \Sabre\DAV\FS\Directory(getenv('DAV_ROOT')));
$server->setBaseUri('/dav/');
$server->addPlugin(new \Sabre\DAV\Auth\Plugin(new MirlTestUser(), 'mirl'));
$server->exec();
)";

}  // namespace

const char* webDAVPeerName(WebDAVPeerKind kind) {
    switch (kind) {
        case WebDAVPeerKind::lighttpd:
            return "lighttpd";
        case WebDAVPeerKind::apache:
            return "apache";
        case WebDAVPeerKind::rclone:
            return "rclone";
        case WebDAVPeerKind::sabre:
            return "sabre";
    }
    return "?";
}

WebDAVPeer::WebDAVPeer(WebDAVPeerKind kind, std::string user, std::string password, WebDAVSignIn signIn)
    : kind_(kind) {
    // pid_ keeps its -1 on this path, so the destructor has no child to stop.
    if (kind == WebDAVPeerKind::lighttpd) {
        lighttpd_ = std::make_unique<LighttpdWebDAV>(user, password, signIn);
        return;
    }
    // Basic passes for each kind and digest for Apache alone: rclone with digest throws, and so
    // does Apache with a value that is neither.
    if (signIn != WebDAVSignIn::basic && (kind != WebDAVPeerKind::apache || signIn != WebDAVSignIn::digest))
        throw std::runtime_error(std::string(webDAVPeerName(kind)) + " is set up here for Basic only");
    makeDirectory(folder());
    port_ = unusedLoopbackPort();
    const auto root = root_.path().string();
    const auto port = std::to_string(port_);
    switch (kind) {
        case WebDAVPeerKind::apache: {
            const std::string modules = "/usr/lib/apache2/modules/";
            // ErrorLog sends messages into the pipe that start() reads, and the level must let
            // notices through, since the ready line is one.
            std::string config = "ServerName 127.0.0.1\nListen 127.0.0.1:" + port + "\nPidFile " + root +
                                 "/httpd.pid\nDefaultRuntimeDir " + root + "\nMutex file:" + root +
                                 " default\nErrorLog /dev/stderr\nLogLevel notice\n";
            for (const char* module : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic",
                                       "auth_digest", "authz_user", "dav", "dav_fs"})
                config +=
                    std::string("LoadModule ") + module + "_module " + modules + "mod_" + module + ".so\n";
            // With the document root one level above folder(), "/dav/" maps to it without an
            // alias. AuthName is the realm and must stay the same as the "mirl" hashed into the
            // digest file below.
            config += "DocumentRoot " + root + "\nDavLockDB " + root + "/davlock\n<Directory " +
                      folder().string() + ">\n  Dav On\n  AuthType " +
                      (signIn == WebDAVSignIn::digest ? "Digest\n  AuthDigestProvider file" : "Basic") +
                      "\n  AuthName mirl\n  AuthUserFile " + root +
                      "/users\n  Require valid-user\n</Directory>\n";
            // Apache refuses to serve as root: its workers become www-data, who then owns the folder.
            const passwd* worker = ::geteuid() == 0 ? ::getpwnam("www-data") : nullptr;
            if (worker) config += "User www-data\nGroup www-data\n";
            writeFileAtomically(root_ / "httpd.conf", config, 0644);
            // Digest's file holds the hash of user, realm and password.
            writeFileAtomically(root_ / "users",
                                signIn == WebDAVSignIn::digest
                                    ? user + ":mirl:" + md5Hex(user + ":mirl:" + password) + "\n"
                                    : user + ":" + shaPassword(password) + "\n",
                                0644);
            // Comes after both files are written, so that they change owner along with the
            // folders.
            if (worker) handOverFolder(root_.path(), worker->pw_uid, worker->pw_gid);
            // FOREGROUND keeps Apache from detaching, so pid_ stays the process that the
            // destructor signals and waits for.
            start({"apache2", "-f", root + "/httpd.conf", "-D", "FOREGROUND"}, {},
                  "resuming normal operations");
            break;
        }
        case WebDAVPeerKind::rclone:
            writeFileAtomically(root_ / "rclone.conf", "", 0600);
            // RCLONE_CONFIG keeps rclone off the settings of whoever runs the tests; the base URL
            // gives the path in address().
            start({"rclone", "serve", "webdav", folder().string(), "--addr", "127.0.0.1:" + port, "--user",
                   user, "--pass", password, "--baseurl", "/dav"},
                  {"RCLONE_CONFIG=" + root + "/rclone.conf"}, "WebDav Server started");
            break;
        case WebDAVPeerKind::sabre:
            writeFileAtomically(root_ / "server.php", sabreServer, 0600);
            start({"php", "-S", "127.0.0.1:" + port, root + "/server.php"},
                  {"DAV_ROOT=" + folder().string(), "DAV_USER=" + user, "DAV_PASSWORD=" + password},
                  "Development Server");
            break;
        case WebDAVPeerKind::lighttpd:
            break;
    }
}

void WebDAVPeer::start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                       const std::string& readyLine) {
    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("no pipe for the WebDAV server");
    std::vector<char*> arguments;
    for (const auto& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    pid_ = ::fork();
    // Both output streams go into the pipe. If exec fails, _exit ends the child without running
    // the exit handlers copied from the parent.
    if (pid_ == 0) {
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::close(output[0]);
        ::close(output[1]);
        // putenv keeps the pointer rather than a copy; the strings live on in the child until exec
        // replaces it.
        for (const auto& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(output[1]);
    if (pid_ < 0) {
        ::close(output[0]);
        throw std::runtime_error(command[0] + " didn’t start");
    }
    // The server says when it listens; what it writes afterwards goes to a file beside it, so
    // that it never blocks on a full pipe.
    std::string said;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The whole text is searched each time, so a ready line split over two reads is still found.
    while (said.find(readyLine) == std::string::npos) {
        // The limit covers the whole wait: after 12 seconds poll gets at most 18 more.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd wait{output[0], POLLIN, 0};
        char buffer[4096];
        ssize_t read = 0;
        // The order matters: a negative timeout would make poll wait without end, and read without
        // poll could block past the deadline. A child that dies closes the pipe, so read returns 0
        // and the error carries what it said.
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0 ||
            (read = ::read(output[0], buffer, sizeof buffer)) <= 0) {
            ::close(output[0]);
            throw std::runtime_error(command[0] + " didn’t start: " + said);
        }
        said.append(buffer, static_cast<std::size_t>(read));
    }
    // The thread works on copies and owns the descriptor from here. It collects the text in
    // memory, so server.log appears only after the server has closed its output.
    log_ = std::thread([descriptor = output[0], file = root_ / "server.log", said] {
        std::string text = said;
        char buffer[4096];
        ssize_t read;
        while ((read = ::read(descriptor, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(read));
        ::close(descriptor);
        // An exception leaving the thread would end the whole test program, so a failed write just
        // loses the log.
        try {
            writeFileAtomically(file, text, 0644);
        } catch (...) {
        }
    });
}

WebDAVPeer::~WebDAVPeer() {
    // kill with -1 would signal every process the user may signal, hence the check.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // Joined while root_ still exists, since the thread writes its log there.
    if (log_.joinable()) log_.join();
}

std::string WebDAVPeer::address() const {
    if (lighttpd_) return lighttpd_->address();
    return "http://127.0.0.1:" + std::to_string(port_) + "/dav/";
}

std::filesystem::path WebDAVPeer::folder() const {
    if (lighttpd_) return lighttpd_->folder();
    return root_.path() / "dav";
}

}  // namespace mirl::test
