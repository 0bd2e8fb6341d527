/*
 * Runs a real lighttpd as a child process, with WebDAV and a sign-in on "/dav/". The constructor
 * opens the listening socket itself, writes the password file and the configuration, and then
 * hands the socket to the child. As the socket listens before the fork, a client may connect as
 * soon as the constructor returns: its connection waits in the queue until lighttpd accepts it.
 */
#include "support/LighttpdWebDAV.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "core/base/AtomicFile.h"

namespace mirl::test {

LighttpdWebDAV::LighttpdWebDAV(std::string user, std::string password, WebDAVSignIn signIn) {
    makeDirectory(folder());
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so the kernel picks a free one at bind, and getsockname writes it
    // back into the address.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback socket for lighttpd");
    port_ = ntohs(address.sin_port);

    auto users = root_.path() / "users";
    // One "user:password" line; the first colon ends the name, so the user's name can't contain
    // one.
    writeFileAtomically(users, user + ":" + password + "\n", 0600);
    auto config = root_.path() / "lighttpd.conf";
    // Every sign-in other than basic uses the digest method, and only digestSHA256 names its
    // algorithm.
    writeFileAtomically(config,
                        "server.document-root = \"" + root_.path().string() +
                            "\"\n"
                            "server.bind = \"127.0.0.1\"\n"
                            "server.port = " +
                            std::to_string(port_) +
                            "\n"
                            "server.systemd-socket-activation = \"enable\"\n"
                            // Files that tests change by hand are seen at once.
                            "server.stat-cache-engine = \"disable\"\n"
                            // Tags even for files changed within the current second, which
                            // lighttpd otherwise leaves out (every test runs within one).
                            "etag.use-mtime = \"disable\"\n"
                            "server.errorlog = \"" +
                            (root_.path() / "error.log").string() +
                            "\"\n"
                            "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n"
                            "auth.backend = \"plain\"\n"
                            "auth.backend.plain.userfile = \"" +
                            users.string() +
                            "\"\n"
                            "auth.require = (\"/dav/\" => (\"method\" => \"" +
                            (signIn == WebDAVSignIn::basic ? "basic" : "digest") +
                            "\", \"realm\" => \"mirl\", " +
                            (signIn == WebDAVSignIn::digestSHA256 ? "\"algorithm\" => \"SHA-256\", " : "") +
                            "\"require\" => \"valid-user\"))\n"
                            "$HTTP[\"url\"] =~ \"^/dav/\" { webdav.activate = \"enable\"\n"
                            "webdav.is-readonly = \"disable\" }\n",
                        0600);

    pid_ = ::fork();
    if (pid_ == 0) {
        // Socket activation expects the first passed socket at descriptor 3. If it is there
        // already, it must be left alone, since the close would take away the only copy.
        // LISTEN_PID has to name the process that takes the socket, so it is set after the fork;
        // exec keeps the pid.
        if (listener != 3) {
            ::dup2(listener, 3);
            ::close(listener);
        }
        ::setenv("LISTEN_FDS", "1", 1);
        ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
        ::execlp("lighttpd", "lighttpd", "-D", "-f", config.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(listener);
    // The parent has closed its copy by now, on failure too, so the port lives only as long as the
    // child holds it.
    if (pid_ < 0) throw std::runtime_error("lighttpd didn’t start");
}

LighttpdWebDAV::~LighttpdWebDAV() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // The option -D keeps lighttpd in the foreground, so this pid is the server itself.
        // Waiting for it leaves no zombie, and it has ended before root_ is destroyed.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

// The final slash matters: the sign-in and WebDAV rules match "/dav/", not "/dav".
std::string LighttpdWebDAV::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dav/"; }

}  // namespace mirl::test
