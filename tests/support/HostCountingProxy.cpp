#include "support/HostCountingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

namespace mirl::test {

namespace {

bool sendAllToClient(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        auto sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The request's head, up to its empty line; nothing when the client went first.
std::string readRequestHead(int socket) {
    std::string data;
    char buffer[4096];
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
    return std::string(target.substr(0, target.rfind(':')));
}

}  // namespace

HostCountingProxy::HostCountingProxy(Answer answer) : answer_(answer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback socket for the counting proxy");
    port_ = ntohs(address.sin_port);
    accept_ = std::thread([this] {
        while (!stopping_) {
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) break;
            std::lock_guard guard(mutex_);
            connections_.emplace_back([this, client] { serve(client); });
        }
    });
}

HostCountingProxy::~HostCountingProxy() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    accept_.join();
    ::close(listener_);
    std::vector<std::thread> running;
    {
        std::lock_guard guard(mutex_);
        running = std::move(connections_);
    }
    for (auto& connection : running) connection.join();
}

std::map<std::string, int> HostCountingProxy::requestsPerHost() {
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
        if (answer_ == Answer::closeTunnel && head.starts_with("CONNECT "))
            sendAllToClient(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        else
            sendAllToClient(client,
                            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

}  // namespace mirl::test
