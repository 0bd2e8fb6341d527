/*
 * Handles one request per connection: reads the head, adds one to the count of the host it names,
 * answers and closes. The counts are shared between the connections and the test's own thread, so
 * they are touched only under the mutex. A request is counted before its answer is sent, so a
 * client that has its answer is already in the counts.
 */
#include "support/HostCountingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

#include "support/SocketSends.h"

namespace mirl::test {

namespace {

// The request's head, up to its empty line; nothing when the client went first.
std::string readRequestHead(int socket) {
    std::string data;
    char buffer[4096];
    // The empty line may arrive split over two reads, so the search covers all the data so far.
    while (data.find("\r\n\r\n") == std::string::npos) {
        auto got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return data;
}

// "CONNECT site.test:443 HTTP/1.1" names "site.test"; "GET http://site.test/x HTTP/1.1" too.
std::string requestedHost(const std::string& head) {
    auto space = head.find(' ');
    if (space == std::string::npos) return {};
    std::string_view method(head.data(), space);
    std::string_view target(head.data() + space + 1, head.find(' ', space + 1) - space - 1);
    if (method != "CONNECT") {
        auto scheme = target.find("://");
        if (scheme == std::string_view::npos) return {};
        target.remove_prefix(scheme + 3);
        target = target.substr(0, target.find('/'));
    }
    // Cuts at the last colon, so "[::1]:443" gives "[::1]"; without a colon the whole target
    // stays.
    return std::string(target.substr(0, target.rfind(':')));
}

}  // namespace

HostCountingProxy::HostCountingProxy(Answer answer)
    : answer_(answer), listener_([this](int client) { serve(client); }, "counting proxy") {}

HostCountingProxy::~HostCountingProxy() { listener_.stop(); }

std::map<std::string, int> HostCountingProxy::requestsPerHost() {
    // The caller gets a copy, which later requests don't change.
    std::lock_guard guard(mutex_);
    return perHost_;
}

int HostCountingProxy::requestCount() {
    std::lock_guard guard(mutex_);
    int total = 0;
    for (const auto& [host, count] : perHost_) total += count;
    return total;
}

void HostCountingProxy::serve(int client) {
    std::string head = readRequestHead(client);
    if (!head.empty()) {
        {
            std::lock_guard guard(mutex_);
            ++perHost_[requestedHost(head)];
        }
        // A plain request gets the 502 even when tunnels are to be opened.
        if (answer_ == Answer::closeTunnel && head.starts_with("CONNECT "))
            sendAllOnSocket(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        else
            sendAllOnSocket(client,
                            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

}  // namespace mirl::test
