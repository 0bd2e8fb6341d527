#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirl::test {

// A socket on 127.0.0.1 that hands each connection to `serve` on a thread of its own, for the
// tests' hand-made servers and proxies, which must do what httplib won't (close mid-body, hold
// a request, count hosts). `serve` owns the socket it gets. stop(), or the end, closes the
// listener and waits for every connection's thread.
class LoopbackListener {
public:
    // `what` names the server in the error when no socket can be had.
    LoopbackListener(std::function<void(int socket)> serve, const std::string& what);
    ~LoopbackListener() { stop(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }
    void stop();

private:
    std::function<void(int)> serve_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread accept_;
};

}  // namespace mirl::test
