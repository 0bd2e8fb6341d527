#pragma once

// One HTTP request whose reply is read as it arrives: the head, then the body in the pieces
// the network gives, then the end, each on the main queue in that order. It follows no
// redirect and keeps no cookies or cache. Cancelling stops the transfer from inside its next
// write, and nothing is heard of it afterwards.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Url.h"

namespace mirl {

class MainQueue;

struct HttpStreamRequest {
    std::string method = "POST";
    Url url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // No byte for this long ends the transfer as timed out, and so does this much time in all.
    double idleTimeout = 60;
    double totalTimeout = 240;
};

struct HttpStreamHead {
    int status = 0;
    // Header names lower-cased; the last of a repeated header.
    std::map<std::string, std::string> headers;
    const std::string* header(const std::string& lowercaseName) const {
        auto found = headers.find(lowercaseName);
        return found == headers.end() ? nullptr : &found->second;
    }
};

class HttpStream {
public:
    struct Events {
        std::function<void(const HttpStreamHead&)> head;
        std::function<void(std::string_view bytes)> body;
        // None when the reply arrived whole; else a URLError.
        std::function<void(std::exception_ptr error)> end;
    };

    // Starts the request; its events come on `queue` until it ends or is cancelled.
    static std::shared_ptr<HttpStream> start(MainQueue& queue, HttpStreamRequest request, Events events);

    // On the main thread: no event is heard after this.
    virtual void cancel() = 0;
    virtual ~HttpStream() = default;
};

}  // namespace mirl
