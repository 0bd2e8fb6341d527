#pragma once

#include <map>
#include <mutex>
#include <string>

#include "support/LoopbackListener.h"

namespace mirl::test {

// An HTTP proxy on 127.0.0.1 that reaches no host at all, for a program told to use it: it counts
// what it is asked per host (a tunnel's "CONNECT host:port", or the host of a plain request's
// address) and then refuses with 502, or opens the tunnel and closes it at once, which breaks
// the TLS handshake behind it.
class HostCountingProxy {
public:
    enum class Answer { refuse, closeTunnel };

    explicit HostCountingProxy(Answer answer);
    ~HostCountingProxy();
    HostCountingProxy(const HostCountingProxy&) = delete;
    HostCountingProxy& operator=(const HostCountingProxy&) = delete;

    int port() const { return listener_.port(); }
    // The proxy's address as proxy settings take it.
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port()); }
    // What each host was asked so far.
    std::map<std::string, int> requestsPerHost();
    int requestCount();

private:
    void serve(int client);

    const Answer answer_;
    std::mutex mutex_;
    std::map<std::string, int> perHost_;
    // Last, so that its connections end before what they use goes.
    LoopbackListener listener_;
};

}  // namespace mirl::test
