#include "core/network/HttpStream.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "core/base/MainQueue.h"
#include "core/base/Text.h"
#include "core/network/AssetTransfer.h"
#include "core/network/CurlWorker.h"
#include "core/network/WebAddress.h"

namespace mirl {

namespace {

// Bytes waiting for the main thread beyond this end the transfer: the reader has stalled.
constexpr std::size_t maxPendingBytes = 16'000'000;

std::exception_ptr unsupportedAddress() {
    return std::make_exception_ptr(URLError(URLError::Code::unsupportedURL, "unsupported URL"));
}

struct StreamTransfer final : CurlRequest, HttpStream, std::enable_shared_from_this<StreamTransfer> {
    MainQueue& queue;
    HttpStreamRequest request;
    // Touched only on the main thread.
    Events events;
    // An event is running: one that cancels lets go of the events once it has returned.
    bool dispatching = false;

    curl_slist* headerList = nullptr;
    CURL* handle = libcurl().curl_easy_init();
    char detail[CURL_ERROR_SIZE] = {};
    std::atomic<bool> cancelled{false};

    // Filled on the worker, emptied on the main thread.
    std::mutex lock;
    HttpStreamHead head;
    // The final head has come whole (an interim 1xx one does not count).
    bool headComplete = false;
    bool headSent = false;
    std::string pending;
    bool drainPosted = false;
    bool overflowed = false;
    // Body bytes are waiting for the hand-off interval to pass since the last went.
    bool held = false;
    std::optional<std::chrono::steady_clock::time_point> handedOff;

    StreamTransfer(MainQueue& queue, HttpStreamRequest request, Events events)
        : queue(queue), request(std::move(request)), events(std::move(events)) {}
    ~StreamTransfer() override {
        if (handle) libcurl().curl_easy_cleanup(handle);
        if (headerList) libcurl().curl_slist_free_all(headerList);
    }

    CURL* easy() const override { return handle; }
    bool abandoned() const override { return cancelled.load(); }
    void cancel() override {
        {
            // Under the lock, so no post of the worker slips in after it: once cancelled,
            // nothing more reaches the queue, which may go with its owner.
            std::lock_guard guard(lock);
            cancelled = true;
        }
        // What the caller's events hold goes now, on the main thread: the worker may hold the
        // transfer last and end it on its own thread.
        if (!dispatching) events = {};
        CurlWorker::shared().wake();
    }

    // On the worker, with the lock held: makes sure the main thread comes to take what came.
    void postDrain() {
        held = false;
        if (drainPosted || cancelled) return;
        drainPosted = true;
        queue.post([self = shared_from_this()] { self->drain(); });
    }

    // On the worker, with the lock held: body bytes go now, unless the last went too recently.
    void handOffBody(std::chrono::steady_clock::time_point now) {
        // These go with the hand-off already on its way (the head's, or bytes before them).
        if (drainPosted) {
            handedOff = now;
            return;
        }
        if (handedOff && now - *handedOff < request.handOffInterval) {
            held = true;
            return;
        }
        handedOff = now;
        postDrain();
    }

    std::chrono::steady_clock::time_point serviced(std::chrono::steady_clock::time_point now) override {
        std::lock_guard guard(lock);
        if (!held) return std::chrono::steady_clock::time_point::max();
        handOffBody(now);
        return held ? *handedOff + request.handOffInterval : std::chrono::steady_clock::time_point::max();
    }

    // On the main thread: hands over the head once and every byte that has come.
    void drain() {
        std::string bytes;
        bool sendHead = false;
        HttpStreamHead shownHead;
        {
            std::lock_guard guard(lock);
            drainPosted = false;
            bytes.swap(pending);
            if (!headSent && headComplete) {
                headSent = sendHead = true;
                shownHead = head;
            }
        }
        if (cancelled) return;
        dispatching = true;
        if (sendHead && events.head) events.head(shownHead);
        if (!bytes.empty() && !cancelled && events.body) events.body(bytes);
        dispatching = false;
        if (cancelled) events = {};
    }

    // On the main thread, last.
    void end(std::exception_ptr error) {
        if (cancelled) return;
        auto ended = std::move(events.end);
        events = {};
        if (ended) ended(error);
    }

    void completed(CURLcode code) override {
        std::lock_guard guard(lock);
        if (cancelled) return;
        if (overflowed) code = CURLE_WRITE_ERROR;
        if (code == CURLE_OK && head.status) headComplete = true;
        // The end follows every byte: the drain it posts runs first.
        postDrain();
        std::exception_ptr error;
        if (code != CURLE_OK) error = curlTransferError(code, detail);
        queue.post([self = shared_from_this(), error] {
            self->drain();
            self->end(error);
        });
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<StreamTransfer*>(context);
        std::size_t length = size * count;
        std::string_view line(data, length);
        std::lock_guard guard(self.lock);
        if (line.starts_with("HTTP/")) {
            // A new head (after an interim 100 Continue): its own status and headers.
            self.head = {};
            auto space = line.find(' ');
            if (space != std::string_view::npos) {
                int status = 0;
                for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                    status = status * 10 + (line[i] - '0');
                self.head.status = status;
            }
            return length;
        }
        if (line == "\r\n" || line == "\n") {
            // The head is whole; an interim answer's is not the one to tell.
            if (self.head.status >= 200) {
                self.headComplete = true;
                self.postDrain();
            }
            return length;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        std::string name = asciiLowercased(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        self.head.headers[name] = std::string(value);
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<StreamTransfer*>(context);
        if (self.cancelled) return 0;
        std::size_t length = size * count;
        std::lock_guard guard(self.lock);
        if (self.pending.size() + length > maxPendingBytes) {
            self.overflowed = true;
            return 0;
        }
        if (self.head.status) self.headComplete = true;
        self.pending.append(data, length);
        self.handOffBody(std::chrono::steady_clock::now());
        return length;
    }

    bool configure() {
        CurlSetup setup;
        setup.idleTimeout = request.idleTimeout;
        setup.totalTimeout = request.totalTimeout;
        if (!setUpCurl(handle, request.url.absoluteString(), setup, detail)) return false;
        if (request.method == "POST") {
            libcurl().curl_easy_setopt(handle, CURLOPT_POST, 1L);
            libcurl().curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
            libcurl().curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                       static_cast<curl_off_t>(request.body.size()));
        } else if (request.method == "GET") {
            libcurl().curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else {
            libcurl().curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        for (const auto& header : request.headers)
            if (curl_slist* grown = libcurl().curl_slist_append(headerList, header.c_str()))
                headerList = grown;
        // curl's own "Expect: 100-continue" would hold a large body back for a second.
        if (curl_slist* grown = libcurl().curl_slist_append(headerList, "Expect:")) headerList = grown;
        libcurl().curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
        libcurl().curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
        libcurl().curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        libcurl().curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
        libcurl().curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        return true;
    }
};

}  // namespace

std::shared_ptr<HttpStream> HttpStream::start(MainQueue& queue, HttpStreamRequest request, Events events) {
    auto transfer = std::make_shared<StreamTransfer>(queue, std::move(request), std::move(events));
    // Schemes are case-insensitive: "HTTPS://" is https.
    if (!isHttpScheme(transfer->request.url.scheme()) || !transfer->configure()) {
        queue.post([transfer] { transfer->end(unsupportedAddress()); });
        return transfer;
    }
    CurlWorker::shared().add(transfer);
    return transfer;
}

}  // namespace mirl
