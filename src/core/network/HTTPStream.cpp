/*
 * Runs one HTTP request on the curl worker and passes its answer to the main queue as events. The
 * request object given to the worker owns the curl handle and keeps the stream alive; curl's
 * callbacks on the worker turn header lines, body bytes and the result into posts on the stream.
 * The stream's lock and cancelled flag join the two threads: the flag is checked when an event is
 * posted and again when it runs.
 */
#include "core/network/HTTPStream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/Text.h"
#include "core/network/AssetTransfer.h"
#include "core/network/CurlWorker.h"

namespace mirl {

namespace {

// Owns what curl points into during the transfer: the body, the header list and the error buffer.
// It must therefore outlive the handle's use, which the worker's shared pointer sees to.
struct StreamCall final : CurlRequest {
    std::shared_ptr<HTTPStream> stream;
    HTTPStreamRequest request;
    curl_slist* headers = nullptr;
    CURL* handle = curl_easy_init();
    char detail[CURL_ERROR_SIZE] = {};
    std::string contentType;
    // Read and set on the worker, so it needs no lock.
    bool headSent = false;

    ~StreamCall() override {
        // The handle goes first, since it still refers to the header list.
        if (handle) curl_easy_cleanup(handle);
        if (headers) curl_slist_free_all(headers);
    }
    CURL* easy() const override { return handle; }
    bool abandoned() const override { return stream->cancelled(); }
    void completed(CURLcode code) override;

    // Called at the end of the head, at the first body bytes and at a successful end; whichever
    // comes first posts the head, and the flag stops the others.
    void sendHead() {
        if (headSent) return;
        headSent = true;
        HTTPStreamHead head;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
        head.contentType = contentType;
        stream->post([head](HTTPStreamEvents& events) {
            if (events.head) events.head(head);
        });
    }
};

// curl calls this once for each header line; returning anything but the line's length would fail
// the transfer.
std::size_t streamHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& call = *static_cast<StreamCall*>(context);
    std::size_t length = size * count;
    std::string_view line(data, length);
    // A status line opens a new head, so a type named by an interim answer doesn't carry over to
    // the real one.
    if (line.starts_with("HTTP/")) {
        call.contentType.clear();
        return length;
    }
    if (startsWithIgnoringAsciiCase(line, "content-type:")) {
        // 13 is the length of "content-type:". "Content-Type: text/event-stream" followed by a
        // line end leaves "text/event-stream".
        call.contentType = std::string(trimmedWhitespaceAndNewlines(line.substr(13)));
        return length;
    }
    // The blank line ends a head. After a 100 followed by a 200 this is reached twice, and the
    // head is sent the second time.
    if (line != "\r\n" && line != "\n") return length;
    long status = 0;
    curl_easy_getinfo(call.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return length;  // an interim answer; the real one follows
    call.sendHead();
    return length;
}

std::size_t streamBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& call = *static_cast<StreamCall*>(context);
    std::size_t length = size * count;
    // Taking fewer bytes than were given makes curl end the transfer.
    if (call.stream->cancelled()) return 0;
    call.sendHead();
    // Copied, because curl's buffer is valid only during this call and the event runs later.
    call.stream->post([bytes = std::string(data, length)](HTTPStreamEvents& events) mutable {
        if (events.data) events.data(std::move(bytes));
    });
    return length;
}

// A result other than 0 aborts the transfer. curl also calls this while no bytes arrive, so a
// silent connection can be cancelled too.
int streamProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<StreamCall*>(context)->stream->cancelled() ? 1 : 0;
}

void StreamCall::completed(CURLcode code) {
    std::exception_ptr error;
    // A failed transfer posts no head of its own: if the connection was never made, the stream
    // hears just the end.
    if (code != CURLE_OK)
        error = curlTransferError(code, detail);
    else
        sendHead();
    stream->post([error](HTTPStreamEvents& events) {
        // What the events hold goes with the last one.
        auto end = std::move(events.end);
        // Clearing the events also breaks the cycle of a callback that holds its own stream. `end`
        // was moved out first, so it survives this to be called.
        events = {};
        if (end) end(error);
    });
}

bool configureStream(StreamCall& call) {
    CURL* easy = call.handle;
    if (!easy) return false;
    const HTTPStreamRequest& request = call.request;
    // Whole seconds, and at least 1 because 0 would turn the check off: 0.2 gives 1 and 2.5 gives
    // 3.
    auto idleSeconds = static_cast<long>(std::max(1.0, std::ceil(request.idleTimeout)));
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // With the size given, curl doesn't measure the body as a C string, so it may hold zero
        // bytes. curl doesn't copy it either: `request.body` must stay unchanged until the
        // transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // curl_slist_append returns null on failure and leaves the old list intact, so `headers` is
    // replaced only by a list that was made.
    for (const auto& header : request.headers)
        if (curl_slist* grown = curl_slist_append(call.headers, header.c_str())) call.headers = grown;
    // curl's own "Expect: 100-continue" would hold a large body back for a second.
    if (curl_slist* grown = curl_slist_append(call.headers, "Expect:")) call.headers = grown;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, call.headers);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.idleTimeout * 1000));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.resourceTimeout * 1000));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "mirl");
    // An empty variable counts as unset, leaving curl's own choice of certificates.
    if (const char* trusted = std::getenv("SSL_CERT_FILE"); trusted && *trusted)
        curl_easy_setopt(easy, CURLOPT_CAINFO, trusted);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, call.detail);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, streamHeader);
    // The callbacks get a plain pointer to the call, so it must stay at this address while the
    // handle is in use.
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &call);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, streamBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &call);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, streamProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &call);
    // curl doesn't call the progress function unless this is switched off.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return ok;
}

}  // namespace

std::shared_ptr<HTTPStream> HTTPStream::start(MainQueue& queue, HTTPStreamRequest request,
                                              HTTPStreamEvents events) {
    auto stream = std::make_shared<HTTPStream>(queue, std::move(events));
    auto call = std::make_shared<StreamCall>();
    // The call holds the stream, so the request goes on even if the caller drops the pointer it
    // gets back.
    call->stream = stream;
    call->request = std::move(request);
    bool schemeAccepted = call->request.url.scheme() == "https" || call->request.url.scheme() == "http";
    if (!schemeAccepted || !configureStream(*call)) {
        // Posted and not run here, so the caller has its stream before `end` is called.
        stream->post([](HTTPStreamEvents& events) {
            if (events.end)
                events.end(
                    std::make_exception_ptr(URLError(URLError::Code::unsupportedURL, "unsupported URL")));
        });
        return stream;
    }
    CurlWorker::shared().add(std::move(call));
    return stream;
}

void HTTPStream::post(std::function<void(HTTPStreamEvents&)> event) {
    // Posted under the lock, so that cancel() waits for a post the worker is making.
    std::lock_guard guard(lock_);
    // Reads the flag itself: cancelled() would take the lock held here a second time.
    if (cancelled_) return;
    // The queued event keeps the stream alive until it has run. The second check drops events that
    // were already queued when cancel() came.
    queue_.post([self = shared_from_this(), event = std::move(event)] {
        if (self->cancelled()) return;
        event(self->events_);
    });
}

void HTTPStream::cancel() {
    {
        std::lock_guard guard(lock_);
        // A repeated cancel changes nothing and doesn't wake the worker again.
        if (cancelled_) return;
        cancelled_ = true;
    }
    // The worker then drops the request now and not after its current wait, which can last up to a
    // second. The lock is released by then, as the worker takes it to read the flag.
    CurlWorker::shared().wake();
}

bool HTTPStream::cancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

}  // namespace mirl
