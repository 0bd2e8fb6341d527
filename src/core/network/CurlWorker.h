#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/network/CurlLibrary.h"

namespace mirl {

// What every request of the program sets alike, in one place: the schemes it may speak, who
// follows its redirects, its time-outs, its user agent and the certificates it trusts.
struct CurlSetup {
    // The schemes of the address and of any redirect curl follows for it.
    const char* protocols = "http,https";
    // Redirects curl follows itself; with none each 3xx is the answer, for the caller to judge.
    long followedRedirects = 0;
    // Seconds without a byte before the request fails as timed out; also the time to connect,
    // unless `connectTimeout` says otherwise. None: no such limit.
    std::optional<double> idleTimeout;
    std::optional<double> connectTimeout;
    // Seconds for the whole request, however steadily the bytes come. None: no limit.
    std::optional<double> totalTimeout;
    std::string userAgent = "mirl";
    // Straight to the host, past any proxy the environment names.
    bool direct = false;
    // The certificates to trust; none: the file SSL_CERT_FILE names, else the system's.
    std::optional<std::string> certificateFile;
};

// Opens a connection's socket as curl would, but closed on exec: the engine starts its child
// processes while transfers run, and a child that kept the socket would hold the connection
// open after the program closed it. CURL_SOCKET_BAD when it can't.
curl_socket_t openCurlSocket(const curl_sockaddr& address);

// Sets `setup` and the address on `easy`, with curl's error text going to `errorBuffer` (of
// CURL_ERROR_SIZE bytes) when one is given. False when curl refuses the address or the schemes.
bool setUpCurl(CURL* easy, const std::string& address, const CurlSetup& setup, char* errorBuffer);

// One HTTP request the shared worker drives: it owns its easy handle, set up before it is added,
// and hears on the worker how it ended.
class CurlRequest {
public:
    virtual ~CurlRequest() = default;
    virtual CURL* easy() const = 0;
    // The request ended with curl's result; runs on the worker.
    virtual void completed(CURLcode code) = 0;
    // Its owner gave it up: the worker drops it without waiting for it to end.
    virtual bool abandoned() const = 0;
    // Runs on the worker after each round of transfers; the worker runs it again by the time it
    // returns (or later, once something else wakes it, when it returns the far future).
    virtual std::chrono::steady_clock::time_point serviced(std::chrono::steady_clock::time_point) {
        return std::chrono::steady_clock::time_point::max();
    }
};

// The program's one worker for HTTP transfers: a thread that drives every request at once over
// one curl multi handle. Made on first use, stopped when the program ends (a request still
// running then is dropped without completing).
class CurlWorker {
public:
    static CurlWorker& shared();

    // Starts the request on the worker; a request curl refuses completes with that error.
    void add(std::shared_ptr<CurlRequest> request);
    // Makes the worker look at its requests now: an abandoned one leaves at once.
    void wake();
    // Runs `task` on the worker's thread, making the worker first where there is none yet, so
    // that the first request of a run loads curl and its libraries (tens of milliseconds) off
    // the thread that asked: at start that is the main thread, drawing the first window.
    static void runOnWorker(std::function<void()> task);

    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

private:
    struct State;
    CurlWorker();
    ~CurlWorker();
    std::unique_ptr<State> state_;
};

}  // namespace mirl
