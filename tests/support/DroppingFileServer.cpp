/*
 * Serves one file from memory over plain sockets and can cut a whole answer short, which gives a
 * client a reason to resume. The listener hands each client socket to the serving method, which
 * reads one request head, answers it and closes the socket. The request log, the drop limit and
 * the drop count are shared with the test under one mutex, which is not held while bytes are sent.
 * The limit stays in force until the test changes it and touches whole answers only: a partial
 * answer sends all the rest of the body.
 */
#include "support/DroppingFileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/base/Text.h"
#include "support/SocketSends.h"

namespace mirl::test {

namespace {

// The value of a header of a request head, empty when it has none.
std::string droppingRequestHeader(const std::string& head, std::string_view name) {
    // The search starts at the first line break, which skips the request line. With "GET /file
    // HTTP/1.1\r\nRange: bytes=5-\r\n\r\n" and the name "range", the first turn finds "bytes=5-".
    for (std::size_t start = head.find("\r\n"); start != std::string::npos && start + 2 < head.size();) {
        start += 2;
        auto stop = head.find("\r\n", start);
        std::string_view line(head.data() + start, (stop == std::string::npos ? head.size() : stop) - start);
        // Only the header's side is lowercased, so `name` must be given in lower case. The split
        // is at the first colon, so a value may hold colons of its own.
        auto colon = line.find(':');
        if (colon != std::string_view::npos && asciiLowercased(line.substr(0, colon)) == name)
            return std::string(trimmedWhitespaceAndNewlines(line.substr(colon + 1)));
        start = stop;
    }
    return {};
}

}  // namespace

DroppingFileServer::DroppingFileServer(std::string body, std::string name, std::string entityTag)
    : body_(std::move(body)),
      name_(std::move(name)),
      entityTag_(std::move(entityTag)),
      listener_([this](int client) { serve(client); }, "file server") {}

DroppingFileServer::~DroppingFileServer() { listener_.stop(); }

std::string DroppingFileServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void DroppingFileServer::dropWholeAnswersAfter(std::optional<std::size_t> bytes) {
    std::lock_guard guard(mutex_);
    dropAfter_ = bytes;
}

std::vector<DroppingFileServer::Request> DroppingFileServer::requests() {
    std::lock_guard guard(mutex_);
    return requests_;
}

int DroppingFileServer::droppedAnswers() {
    std::lock_guard guard(mutex_);
    return dropped_;
}

void DroppingFileServer::serve(int client) {
    // One request a connection; a client that asks again connects again.
    std::string head;
    char buffer[8192];
    bool whole = true;
    // A head may arrive in pieces, so reading goes on until its blank line. recv gives 0 when the
    // client closes and a negative value on an error; the head is then incomplete and gets no
    // answer.
    while (head.find("\r\n\r\n") == std::string::npos) {
        auto got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            whole = false;
            break;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    if (!whole) {
        ::close(client);
        return;
    }
    auto space = head.find(' ');
    const std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    if (path != "/file") {
        const std::string page = "<html><head><title>files</title></head><body>files</body></html>";
        sendAllOnSocket(client, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                            std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" +
                                            page);
        ::shutdown(client, SHUT_WR);
        ::close(client);
        return;
    }
    Request request{path, droppingRequestHeader(head, "range"), droppingRequestHeader(head, "if-range"),
                    droppingRequestHeader(head, "user-agent")};
    std::optional<std::size_t> dropAfter;
    {
        // The request is logged before any byte of its answer goes out, so a client that has seen
        // an answer can count on finding its request in the log.
        std::lock_guard guard(mutex_);
        requests_.push_back(request);
        dropAfter = dropAfter_;
    }
    const std::string common = "ETag: " + entityTag_ +
                               "\r\nAccept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Disposition: attachment; filename=\"" +
                               name_ + "\"\r\n";
    std::size_t first = 0;
    // The range counts only when If-Range repeats the entity tag exactly, quotes included;
    // otherwise `first` stays 0 and the whole file is sent. For "bytes=400-" stoul stops at the
    // dash and gives 400.
    if (request.range.rfind("bytes=", 0) == 0 && request.ifRange == entityTag_)
        first = std::stoul(request.range.substr(6));
    // With a body of 1000 bytes and `first` at 400, the headers say "bytes 400-999/1000" and a
    // length of 600.
    if (first > 0 && first < body_.size()) {
        sendAllOnSocket(
            client, "HTTP/1.1 206 Partial Content\r\n" + common + "Content-Range: bytes " +
                        std::to_string(first) + "-" + std::to_string(body_.size() - 1) + "/" +
                        std::to_string(body_.size()) +
                        "\r\nContent-Length: " + std::to_string(body_.size() - first) + "\r\n\r\n");
        sendAllOnSocket(client, std::string_view(body_).substr(first));
    } else {
        // The length is that of the full body even when fewer bytes follow: this is how the client
        // can tell that the answer was cut.
        sendAllOnSocket(client, "HTTP/1.1 200 OK\r\n" + common +
                                            "Content-Length: " + std::to_string(body_.size()) + "\r\n\r\n");
        // With a body of 1000 bytes, a limit of 300 sends 300 and counts as a drop; a limit of
        // 1000 or more sends everything and does not.
        const std::size_t sent = std::min(dropAfter.value_or(body_.size()), body_.size());
        sendAllOnSocket(client, std::string_view(body_).substr(0, sent));
        if (sent < body_.size()) {
            // Counted once the socket is closed: a test waiting for it then knows the end was sent.
            ::close(client);
            std::lock_guard guard(mutex_);
            ++dropped_;
            return;
        }
    }
    // The end of the connection, whether the body is whole or not.
    ::close(client);
}

}  // namespace mirl::test
