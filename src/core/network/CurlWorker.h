#pragma once

#include <curl/curl.h>

#include <exception>
#include <memory>

namespace mirl {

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

    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

private:
    struct State;
    CurlWorker();
    ~CurlWorker();
    std::unique_ptr<State> state_;
};

}  // namespace mirl
