/*
 * Stands between a client and a server on the loopback address and spoils chosen answers. Each
 * connection carries one request: serve() reads it whole, records it, asks the test's function for
 * a decision, and then forwards it or makes up an answer. The mutex guards the record, the
 * function and the release flags, which serve() shares with the test's calls. It is not held while
 * bytes travel, so a slow exchange does not block the others.
 */
#include "support/FaultProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "core/base/Text.h"
#include "support/SocketSends.h"

namespace mirl::test {

namespace {

// The head and as much of the body as its Content-Length says.
bool readWholeRequest(int socket, std::string& head, std::string& body) {
    // Returns false if the connection ends or fails before the request is complete. Without a
    // Content-Length, the body is whatever arrived along with the head.
    std::string data;
    char buffer[8192];
    std::size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
        auto got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    // The head keeps the line break of its last header, so that each line ends in one and the
    // loops over lines find their stop. For "GET / HTTP/1.1\r\nHost: a\r\n\r\nxy", `end` is 23,
    // the head has 25 bytes and the body starts at 27.
    head = data.substr(0, end + 2);
    body = data.substr(end + 4);
    std::size_t length = 0;
    // Starts after the request line.
    for (std::size_t start = head.find("\r\n") + 2; start < head.size();) {
        auto stop = head.find("\r\n", start);
        std::string_view line(head.data() + start, stop - start);
        auto colon = line.find(':');
        if (colon != std::string_view::npos && asciiLowercased(line.substr(0, colon)) == "content-length")
            length = std::stoul(std::string(trimmedWhitespaceAndNewlines(line.substr(colon + 1))));
        start = stop + 2;
    }
    while (body.size() < length) {
        auto got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The head with "Connection: close" in place of whatever the client asked, so that the
// server's answer ends where its connection does.
std::string closingHead(const std::string& head) {
    std::string out;
    for (std::size_t start = 0; start < head.size();) {
        auto stop = head.find("\r\n", start);
        std::string_view line(head.data() + start, stop - start);
        auto colon = line.find(':');
        // Lines without a colon are kept, and header names are compared without regard to case.
        if (colon == std::string_view::npos || asciiLowercased(line.substr(0, colon)) != "connection")
            out.append(line).append("\r\n");
        start = stop + 2;
    }
    return out + "Connection: close\r\n\r\n";
}

// Reads until the server closes, which is why the request must come with closingHead's header: on
// a connection kept open the loop would go on waiting. The answer is empty if connecting or
// sending fails.
std::string forwarded(int port, const std::string& request) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::string answer;
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        sendAllOnSocket(socket, request)) {
        char buffer[8192];
        ssize_t got;
        while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
    }
    if (socket >= 0) ::close(socket);
    return answer;
}

}  // namespace

FaultProxy::FaultProxy(int upstreamPort)
    : upstream_(upstreamPort), listener_([this](int client) { serve(client); }, "fault proxy") {}

FaultProxy::~FaultProxy() {
    {
        // Held requests go on, so that their connections can end.
        std::lock_guard guard(mutex_);
        stopping_ = true;
        released_.notify_all();
    }
    // Called with the mutex free, since a woken serve() needs it to leave its wait and to record
    // its status.
    listener_.stop();
}

// `decide` runs with the mutex held, so it must not call the proxy's methods that lock it.
// Requests already decided are not affected.
void FaultProxy::setFaults(std::function<Decision(const Request&)> decide) {
    std::lock_guard guard(mutex_);
    decide_ = std::move(decide);
}

void FaultProxy::release() {
    std::lock_guard guard(mutex_);
    // The flag stays set, so requests held later pass without waiting too.
    releasing_ = true;
    released_.notify_all();
}

std::vector<FaultProxy::Request> FaultProxy::requests() {
    std::lock_guard guard(mutex_);
    // A copy, so the caller can read it while further requests are being added.
    return requests_;
}

// Takes the mutex itself, so callers must not hold it.
void FaultProxy::answered(std::size_t index, int status) {
    std::lock_guard guard(mutex_);
    requests_[index].answered = status;
}

void FaultProxy::serve(int client) {
    std::string head, body;
    // An incomplete request is neither recorded nor answered; its connection is just closed.
    if (readWholeRequest(client, head, body)) {
        Request request;
        request.head = head;
        auto space = head.find(' ');
        request.method = head.substr(0, space);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives two characters from 4:
        // "/a".
        request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
        // The leading line break makes this match at the start of a header line, not inside a
        // value.
        request.hasCredentials = asciiLowercased(head).find("\r\nauthorization:") != std::string::npos;
        request.bodyBytes = body.size();
        Decision decision;
        std::size_t index;
        {
            std::lock_guard guard(mutex_);
            // The index is kept rather than a reference, because requests added by other
            // connections may move the vector's elements. Taking it and adding the request under
            // one lock ties it to this request.
            index = requests_.size();
            requests_.push_back(request);
            if (decide_) decision = decide_(request);
        }
        if (decision.fault == Fault::held) {
            std::unique_lock guard(mutex_);
            // Waiting frees the mutex for release() and other requests. The flags are checked
            // first, so a release that came earlier is not missed.
            released_.wait(guard, [this] { return releasing_ || stopping_; });
        }
        switch (decision.fault) {
            case Fault::held:
            case Fault::none: {
                auto answer = forwarded(upstream_, closingHead(head) + body);
                // "HTTP/1.1 401 ..."
                int status = 0;
                // The status starts after the nine characters of "HTTP/1.1 ". An empty or very
                // short answer is recorded as 0.
                if (answer.size() > 12 && answer.starts_with("HTTP/")) status = std::atoi(answer.c_str() + 9);
                {
                    std::lock_guard guard(mutex_);
                    // Recorded before sending, so a client that has its answer finds the status
                    // already in requests().
                    requests_[index].answered = status;
                }
                sendAllOnSocket(client, answer);
                break;
            }
            case Fault::truncated:
                // The server never sees this request. The head promises 4000 bytes, but the
                // connection closes after the opening of the XML, so the client gets a body cut
                // short.
                answered(index, 207);
                sendAllOnSocket(
                    client,
                    "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nContent-Length: 4000\r\n"
                    "Connection: close\r\n\r\n<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">");
                break;
            case Fault::status:
                // Also answered without the server, with an empty body and the status the test
                // chose.
                answered(index, decision.status);
                sendAllOnSocket(client, "HTTP/1.1 " + std::to_string(decision.status) +
                                      " Fault\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                break;
        }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

}  // namespace mirl::test
