#pragma once

// One HTTP request whose reply is read as it arrives: the head, then the body in the pieces
// the network gives, then the end, each on the main queue in that order. For the AI providers'
// APIs: it speaks only http and https, follows no redirect (a 3xx is the answer) and keeps no
// cookies or cache. Cancelling stops the transfer, and nothing is heard of it afterwards.

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/UrlValue.h"

namespace mirl {

class MainQueue;

struct HttpStreamRequest {
    Url url;
    // "GET" or "POST" (which sends `body`), or another method.
    std::string method = "GET";
    // Request header lines ("Accept: text/event-stream").
    std::vector<std::string> headers;
    std::string body;
    // No byte for this long ends the transfer as timed out, and so does this much time in all.
    double idleTimeout = 60;
    double totalTimeout = 240;
    // Body bytes that come sooner than this after the last went to the main queue wait until it
    // has passed (or the reply ends): a stream of small pieces wakes the main thread about once
    // a frame instead of at every write. The head, the first bytes and the end go at once.
    std::chrono::milliseconds handOffInterval{16};
};

struct HttpStreamHead {
    int status = 0;
    // Header names lower-cased; the last of a repeated header.
    std::map<std::string, std::string> headers;
    const std::string* header(const std::string& lowercaseName) const {
        auto found = headers.find(lowercaseName);
        return found == headers.end() ? nullptr : &found->second;
    }
    // The "Content-Type" header as sent; empty when none was.
    std::string contentType() const {
        const std::string* type = header("content-type");
        return type ? *type : std::string();
    }
};

class HttpStream {
public:
    struct Events {
        std::function<void(const HttpStreamHead&)> head;
        std::function<void(std::string_view bytes)> body;
        // Last and exactly once: none when the reply arrived whole, else a URLError. What the
        // events hold is let go after it.
        std::function<void(std::exception_ptr error)> end;
    };

    // Starts the request; its events come on `queue` until it ends or is cancelled.
    static std::shared_ptr<HttpStream> start(MainQueue& queue, HttpStreamRequest request, Events events);

    // On the main thread: no event is heard after this, and what the events hold is let go
    // there (once the event that cancels, if one does, has returned).
    virtual void cancel() = 0;
    virtual ~HttpStream() = default;
};

}  // namespace mirl
