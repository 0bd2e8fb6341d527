#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/base/Url.h"

namespace mirl {

// One HTTP request whose answer is handed on as it arrives: its head, then each run of body
// bytes, then its end. For the AI providers' APIs: no redirect is followed (a 3xx is the
// answer), no cookies, cache or proxy credentials are used, and only http and https are spoken.
struct HTTPStreamRequest {
    Url url;
    // "GET" or "POST"; a POST sends `body`.
    std::string method = "GET";
    // Request headers ("Accept: text/event-stream").
    std::vector<std::string> headers;
    std::string body;
    // Seconds without a byte before the request fails as timed out.
    double idleTimeout = 60;
    // Seconds for the whole request, however steadily the bytes come.
    double resourceTimeout = 240;
};

struct HTTPStreamHead {
    long status = 0;
    // The "Content-Type" header as sent; empty when none was.
    std::string contentType;
};

// Every event runs on the main queue, in order, and none after cancel(). `end` runs last,
// exactly once, with no error when the body ended normally, else with a URLError.
struct HTTPStreamEvents {
    std::function<void(const HTTPStreamHead&)> head;
    std::function<void(std::string bytes)> data;
    std::function<void(std::exception_ptr error)> end;
};

class HTTPStream : public std::enable_shared_from_this<HTTPStream> {
public:
    // Starts the request on the program's curl worker.
    static std::shared_ptr<HTTPStream> start(MainQueue& queue, HTTPStreamRequest request,
                                             HTTPStreamEvents events);

    // Stops the request; called on the main thread, after which no event of it runs and the
    // worker never touches the queue for it again.
    void cancel();
    bool cancelled() const;

    HTTPStream(MainQueue& queue, HTTPStreamEvents events) : queue_(queue), events_(std::move(events)) {}
    HTTPStream(const HTTPStream&) = delete;
    HTTPStream& operator=(const HTTPStream&) = delete;

    // The worker's side.
    void post(std::function<void(HTTPStreamEvents&)> event);

private:
    MainQueue& queue_;
    HTTPStreamEvents events_;
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

}  // namespace mirl
