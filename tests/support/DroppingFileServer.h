#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/LoopbackListener.h"

namespace mirl::test {

// An HTTP server on 127.0.0.1, on plain sockets, that serves one file at "/file" as an
// attachment: whole, with its length, a strong entity tag and "Accept-Ranges: bytes"; or from
// the asked byte on ("206") when the request's If-Range names that tag. It can close its socket
// part way through a whole answer, as a network that goes away does: the client reads the bytes
// sent so far and then the end of the connection, with nothing else to tell it why. "/" is a
// small page titled "files".
class DroppingFileServer {
public:
    struct Request {
        std::string path;
        std::string range;
        std::string ifRange;
        std::string userAgent;
    };

    DroppingFileServer(std::string body, std::string name, std::string entityTag);
    ~DroppingFileServer();
    DroppingFileServer(const DroppingFileServer&) = delete;
    DroppingFileServer& operator=(const DroppingFileServer&) = delete;

    int port() const { return listener_.port(); }
    std::string url(const std::string& path = "/file") const;

    // The next whole answers send this many bytes of the body and close; none sends them whole.
    void dropWholeAnswersAfter(std::optional<std::size_t> bytes);
    // Every request of the file so far, in the order they came.
    std::vector<Request> requests();
    // How many answers of the file ended with their socket closed part way.
    int droppedAnswers();

private:
    void serve(int client);

    std::string body_;
    std::string name_;
    std::string entityTag_;
    std::mutex mutex_;
    std::optional<std::size_t> dropAfter_;
    std::vector<Request> requests_;
    int dropped_ = 0;
    // Last, so that its connections end before what they use goes.
    LoopbackListener listener_;
};

}  // namespace mirl::test
