#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackListener.h"

namespace mirl::test {

// An HTTP proxy on 127.0.0.1 in front of a server on another loopback port, that passes each
// request on as it is or answers it with a fault instead. It speaks any method (PROPFIND,
// MKCOL…), one request per connection.
class FaultProxy {
public:
    struct Request {
        std::string method;
        std::string path;
        // The head as the client sent it, lines as written.
        std::string head;
        bool hasCredentials = false;
        // The status the client was answered with (0 when no answer came).
        int answered = 0;
        std::size_t bodyBytes = 0;
    };
    enum class Fault {
        none,
        // An answer whose body breaks off before its length.
        truncated,
        // The status `status`, without a body.
        status,
        // Passed on once release() is called: a server that takes its time.
        held,
    };
    struct Decision {
        Fault fault = Fault::none;
        int status = 0;
    };

    explicit FaultProxy(int upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int port() const { return listener_.port(); }
    // Decides each request; called on the proxy's threads.
    void setFaults(std::function<Decision(const Request&)> decide);
    // Lets the held requests go on, and every later one that would be held.
    void release();
    // Every request so far, in the order they came.
    std::vector<Request> requests();

private:
    void serve(int client);
    void answered(std::size_t index, int status);

    int upstream_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable released_;
    bool releasing_ = false;
    std::function<Decision(const Request&)> decide_;
    std::vector<Request> requests_;
    // Last, so that its connections end before what they use goes.
    LoopbackListener listener_;
};

}  // namespace mirl::test
