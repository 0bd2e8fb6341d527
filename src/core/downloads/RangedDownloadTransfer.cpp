/*
 * Resumes a stopped download with its own HTTP requests, appending to the kept partial file or
 * writing it anew. The first follow posts the destination question to the main queue, and its
 * answer starts a request on the shared curl worker. The request's callbacks judge the head and
 * write the body there, sharing only atomic progress counters with the transfer. Everything that
 * touches the transfer itself is posted back to the main queue, where a redirect launches a new
 * request and any other end renames the file or reports a failure with fresh resume data.
 */
#include "core/downloads/RangedDownloadTransfer.h"

#include <cstdio>
#include <system_error>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/downloads/DownloadFiles.h"
#include "core/network/CurlWorker.h"

namespace mirl {

namespace {

constexpr int mostRedirects = 5;

std::optional<std::int64_t> parseCount(std::string_view text) {
    // Eighteen digits always fit in 64 bits, so the loop below can't overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isAsciiDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The fallback name when the resume data has none. A path ending in /a/b.zip/ gives b.zip; a path
// of slashes alone gives an empty string.
std::string lastComponent(const std::string& address) {
    auto url = Url::parse(address);
    std::string path = url ? url->path() : address;
    while (!path.empty() && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view text) {
    text = trimmedWhitespaceAndNewlines(text);
    if (!startsWithIgnoringAsciiCase(text, "bytes ")) return std::nullopt;
    text.remove_prefix(6);
    text = trimmedWhitespaceAndNewlines(text);
    auto dash = text.find('-');
    auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    auto first = parseCount(text.substr(0, dash));
    auto last = parseCount(text.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *first > *last) return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    auto total = text.substr(slash + 1);
    if (total != "*") {
        range.total = parseCount(total);
        // Positions count from 0, so the last one must stay below the total: 999 of 1000 is valid,
        // 1000 of 1000 is not.
        if (!range.total || *last >= *range.total) return std::nullopt;
    }
    return range;
}

// Appending is allowed only when the part begins exactly where the kept bytes end; a 206 from
// another offset would corrupt the file. With 1000 bytes kept, "bytes 1000-4999/5000" appends, a
// 200 rewrites from the start, and a 404 or 416 refuses.
RangedAnswer rangedAnswer(long status, const std::optional<ContentRange>& range, std::int64_t kept) {
    if (status == 200) return RangedAnswer::rewrite;
    if (status == 206 && range && range->first == kept) return RangedAnswer::append;
    return RangedAnswer::refuse;
}

// One GET on the worker (the first, or one after a redirect), writing into the kept file.
struct RangedDownloadTransfer::Request final : CurlRequest {
    // The transfer may be destroyed while the worker is still busy, so it is looked up through
    // this on the main queue and tested each time.
    std::weak_ptr<RangedDownloadTransfer*> owner;
    // A plain pointer: the queue has to outlive the requests that post to it.
    MainQueue* queue = nullptr;
    std::string address;
    // Whether the first address was https, carried unchanged through redirects.
    bool secure = false;
    int redirects = 0;
    std::filesystem::path partial;
    std::int64_t kept = 0;
    std::optional<std::string> validator;
    DownloadSession session;

    CURL* handle = libcurl().curl_easy_init();
    curl_slist* headers = nullptr;
    char detail[CURL_ERROR_SIZE] = {};
    // Set on the main queue and read on the worker, hence atomic.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> progressPending{false};
    std::shared_ptr<Progress> progress;

    // What the answer's head said.
    long status = 0;
    std::optional<std::string> location;
    std::optional<ContentRange> range;
    std::int64_t declared = -1;
    std::optional<std::string> entityTag, lastModified;
    bool refused = false;
    // The redirect target; set while reading the head, acted on in completed.
    std::optional<std::string> next;
    FILE* file = nullptr;
    std::int64_t written = 0;

    ~Request() override {
        if (file) std::fclose(file);
        if (headers) libcurl().curl_slist_free_all(headers);
        if (handle) libcurl().curl_easy_cleanup(handle);
    }

    CURL* easy() const override { return handle; }
    bool abandoned() const override { return cancelled.load(); }
    void completed(CURLcode code) override;

    bool configure() {
        if (!handle) return false;
        const std::string range = "Range: bytes=" + std::to_string(kept) + "-";
        // Without a validator no range is asked for, even when bytes are kept, because nothing
        // could prove they belong to the same version. If-Range makes the server send the whole
        // file with a 200 when the version has changed.
        if (kept > 0 && validator) {
            headers = libcurl().curl_slist_append(headers, range.c_str());
            headers = libcurl().curl_slist_append(headers, ("If-Range: " + *validator).c_str());
        }
        // Kept bytes and range offsets must both count the file's plain bytes, so compression is
        // declined.
        headers = libcurl().curl_slist_append(headers, "Accept-Encoding: identity");
        if (!session.cookieHeader.empty())
            headers = libcurl().curl_slist_append(headers, ("Cookie: " + session.cookieHeader).c_str());
        // Each redirect is decided here; a transfer that brings nothing for a minute has stalled.
        CurlSetup setup;
        setup.idleTimeout = 60;
        setup.connectTimeout = 30;
        if (!session.userAgent.empty()) setup.userAgent = session.userAgent;
        bool ok = setUpCurl(handle, address, setup, detail);
        libcurl().curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        // libcurl doesn't copy this list, so it stays in the request until the destructor frees
        // it.
        libcurl().curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        libcurl().curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Request::onHeader);
        libcurl().curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        libcurl().curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Request::onBody);
        libcurl().curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        return ok;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<Request*>(context);
        const std::size_t length = size * count;
        std::string_view line(data, length);
        // A status line opens a new head, so fields from an earlier one, such as an interim
        // answer, must not carry over.
        if (line.starts_with("HTTP/")) {
            self.location.reset();
            self.range.reset();
            self.entityTag.reset();
            self.lastModified.reset();
            return length;
        }
        auto value = [&](std::string_view name) -> std::optional<std::string> {
            if (!startsWithIgnoringAsciiCase(line, name)) return std::nullopt;
            return std::string(trimmedWhitespaceAndNewlines(line.substr(name.size())));
        };
        if (auto v = value("location:")) self.location = v;
        if (auto v = value("content-range:")) self.range = parseContentRange(*v);
        if (auto v = value("etag:")) self.entityTag = v;
        if (auto v = value("last-modified:")) self.lastModified = v;
        // An empty line ends the head; until then fields are only collected.
        if (line != "\r\n" && line != "\n") return length;
        // Returning fewer bytes than were given makes libcurl abort with an error, which is how a
        // redirect or refusal stops before its body.
        return self.headEnded() ? length : 0;
    }

    // The end of one answer's head: follow a redirect, or decide what the body does.
    bool headEnded() {
        libcurl().curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // An interim answer is followed by another head, so nothing is decided yet.
        if (status >= 100 && status < 200) return true;
        if (status >= 300 && status < 400 && location) {
            auto target = Url::parse(*location);
            char* resolved = nullptr;
            CURLU* u = libcurl().curl_url();
            if (u && libcurl().curl_url_set(u, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
                libcurl().curl_url_set(u, CURLUPART_URL, location->c_str(), 0) == CURLUE_OK &&
                libcurl().curl_url_get(u, CURLUPART_URL, &resolved, 0) == CURLUE_OK)
                target = Url::parse(resolved);
            // Both calls accept null, so failed steps need no separate cleanup.
            libcurl().curl_free(resolved);
            libcurl().curl_url_cleanup(u);
            // Never from a secure address to a plain one, never to user information.
            if (target && target->host() && !target->hasUserInfo() && redirects < mostRedirects &&
                (target->scheme() == "https" || (!secure && target->scheme() == "http")))
                next = target->absoluteString();
            else
                refused = true;
            return false;
        }
        curl_off_t length = -1;
        libcurl().curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Stays -1 when the server gives no length. For a 206 this is the length of the part, not
        // of the file.
        declared = length;
        auto answer = rangedAnswer(status, range, kept);
        if (answer == RangedAnswer::refuse) {
            refused = true;
            return false;
        }
        // Append mode keeps the earlier bytes; "wb" empties the file, which is right only for a
        // whole answer.
        file = std::fopen(partial.c_str(), answer == RangedAnswer::append ? "ab" : "wb");
        if (!file) return false;
        written = answer == RangedAnswer::append ? kept : 0;
        // A rewrite sets the visible count back to 0, whatever was kept.
        progress->received.store(written);
        std::int64_t total = -1;
        // The total comes from the range if it names one, otherwise from the kept bytes plus the
        // part: 1000 kept and 4000 declared make 5000. When neither is known, -1 replaces any
        // total taken from the resume data.
        if (answer == RangedAnswer::append && range && range->total) total = *range->total;
        if (answer == RangedAnswer::rewrite && declared > 0) total = declared;
        if (answer == RangedAnswer::append && !range->total && declared > 0) total = kept + declared;
        progress->expected.store(total);
        kept = written;
        return true;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<Request*>(context);
        const std::size_t length = size * count;
        // A short count makes libcurl end the transfer, so cancelling takes effect at the next
        // piece of body.
        if (self.cancelled || !self.file || std::fwrite(data, 1, length, self.file) != length) return 0;
        self.written += static_cast<std::int64_t>(length);
        self.progress->received.store(self.written);
        // The exchange lets one progress notice wait in the queue at a time, however many pieces
        // arrive meanwhile.
        if (!self.progressPending.exchange(true))
            self.queue->post([owner = self.owner] {
                if (auto* transfer = Lifetime<RangedDownloadTransfer>::get(owner))
                    if (transfer->request_) {
                        // Cleared before the handler runs, so bytes arriving during it can post
                        // another notice.
                        transfer->request_->progressPending = false;
                        if (auto progressed = transfer->events_.progressed) progressed();
                    }
            });
        return length;
    }
};

// Judges the finished request from its own fields, then posts the outcome by value, so the main
// queue doesn't read the request's state.
void RangedDownloadTransfer::Request::completed(CURLcode code) {
    bool flushed = true;
    if (file) {
        // Buffered bytes can still fail to reach the disk here, so both results count. The file
        // must be closed before the posted step renames it.
        flushed = std::fflush(file) == 0;
        flushed = std::fclose(file) == 0 && flushed;
        file = nullptr;
    }
    // The head callback aborted this request on purpose, so its error code is expected when a
    // redirect is pending.
    if (next && code != CURLE_OK) {
        // A redirect to follow: the same request at the new address.
        auto again = std::make_shared<Request>();
        again->owner = owner;
        again->queue = queue;
        again->address = *next;
        again->secure = secure;
        // Counts up to the limit: five redirects are followed and a sixth is refused.
        again->redirects = redirects + 1;
        again->partial = partial;
        again->kept = kept;
        again->validator = validator;
        again->session = session;
        again->progress = progress;
        queue->post([owner = owner, again] {
            // The transfer may have been cancelled or destroyed since the post; then the new
            // request is dropped without being started.
            auto* transfer = Lifetime<RangedDownloadTransfer>::get(owner);
            if (!transfer || transfer->ended_) return;
            transfer->request_ = again;
            if (!again->configure()) {
                transfer->ended(0, std::string("The download couldn’t start."), false, false);
                return;
            }
            CurlWorker::shared().add(again);
        });
        return;
    }
    std::optional<std::string> failure;
    if (!refused && (code != CURLE_OK || !flushed)) {
        // A connection that went away keeps what came; the next resume asks for the rest.
        failure = code == CURLE_OK                   ? std::string("The file couldn’t be written.")
                  : code == CURLE_OPERATION_TIMEDOUT ? std::string("The request timed out.")
                                                     : std::string("The network connection was lost.");
    }
    const std::int64_t total = progress->expected.load();
    // A total below 1 means the length is unknown, and libcurl's success has to suffice. With 5000
    // expected, 4000 written is not complete even if libcurl reported no error.
    const bool complete = !refused && !failure && (total < 1 || written == total);
    if (!refused && !failure && !complete) failure = "The network connection was lost.";
    std::optional<std::string> tag = entityTag, modified = lastModified;
    long answered = status;
    // A 206 leaves the stored validators alone, since it continued the version they name.
    queue->post([owner = owner, answered, failure, refused = refused, complete, tag, modified] {
        auto* transfer = Lifetime<RangedDownloadTransfer>::get(owner);
        if (!transfer || transfer->ended_) return;
        // A file sent again whole may be another version: resume that one from now on.
        if (answered == 200) {
            transfer->resume_.entityTag = tag;
            transfer->resume_.lastModified = modified;
        }
        transfer->ended(answered, failure, refused, complete);
    });
}

RangedDownloadTransfer::RangedDownloadTransfer(MainQueue& queue, DownloadResumeData resume,
                                               DownloadSession session)
    : queue_(queue), resume_(std::move(resume)), session_(std::move(session)) {
    // Gives a total to show before the server has answered.
    if (resume_.total) progress_->expected = *resume_.total;
    // The page that started the download may have asked as another browser than the one resuming.
    if (resume_.userAgent && !resume_.userAgent->empty())
        session_.userAgent = *resume_.userAgent;
    else if (!session_.userAgent.empty())
        resume_.userAgent = session_.userAgent;
}

// The request can outlive the transfer on the worker, so it is told to stop and the worker is
// woken to notice.
RangedDownloadTransfer::~RangedDownloadTransfer() {
    if (request_) {
        request_->cancelled = true;
        CurlWorker::shared().wake();
    }
}

std::int64_t RangedDownloadTransfer::receivedBytes() const { return progress_->received.load(); }

std::int64_t RangedDownloadTransfer::expectedBytes() const { return progress_->expected.load(); }

double RangedDownloadTransfer::fractionCompleted() const {
    auto total = progress_->expected.load();
    // An unknown total reads as no progress, which also avoids dividing by zero.
    return total > 0 ? static_cast<double>(progress_->received.load()) / static_cast<double>(total) : 0;
}

// Later calls replace the handlers but don't ask for a destination twice. Handlers without
// decideDestination leave the question open for a later call.
void RangedDownloadTransfer::follow(DownloadTransferEvents events) {
    events_ = std::move(events);
    if (asked_ || !events_.decideDestination) return;
    asked_ = true;
    // Posted so that the handler doesn't run inside follow; the guard covers a transfer destroyed
    // before its turn.
    queue_.post(lifetime_.guard([](RangedDownloadTransfer& self) {
        if (self.ended_ || !self.events_.decideDestination) return;
        DownloadResponse response;
        response.address = self.resume_.requestAddress();
        response.expectedLength = self.resume_.total.value_or(-1);
        response.entityTag = self.resume_.entityTag;
        response.lastModified = self.resume_.lastModified;
        const std::string name = self.resume_.name.value_or(lastComponent(self.resume_.requestAddress()));
        // The answer may come much later, so it is guarded separately and checks again whether the
        // transfer has ended. No destination counts as a cancellation and hands back no resume
        // data.
        auto answer = self.lifetime_.guard(
            [](RangedDownloadTransfer& transfer, std::optional<std::filesystem::path> destination) {
                if (transfer.ended_) return;
                if (!destination) {
                    transfer.ended_ = true;
                    if (auto failed = transfer.events_.failed) failed("cancelled", std::nullopt);
                    return;
                }
                transfer.start(*destination);
            });
        // Copied first, since the handler may replace events_ while it runs.
        auto decide = self.events_.decideDestination;
        decide(response, name, answer);
    }));
}

// Runs once a destination is chosen. The size of the partial file beside it decides where the
// range begins; a missing file counts as 0 and asks for everything.
void RangedDownloadTransfer::start(std::filesystem::path transfer) {
    transfer_ = transfer;
    auto request = std::make_shared<Request>();
    request->owner = lifetime_.weak();
    request->queue = &queue_;
    request->address = resume_.requestAddress();
    // Taken from the first address, not the one asked now, so a download begun over https stays
    // there through every redirect.
    request->secure = Url::parse(resume_.address) && Url::parse(resume_.address)->scheme() == "https";
    request->partial = partialTransferPath(transfer);
    request->kept = static_cast<std::int64_t>(regularFileSize(request->partial).value_or(0));
    request->validator = resume_.rangeValidator();
    request->session = session_;
    request->progress = progress_;
    progress_->received = request->kept;
    // Stored before configuring, so that ended can release it if the setup fails.
    request_ = request;
    if (!request->configure()) {
        ended(0, std::string("The download couldn’t start."), false, false);
        return;
    }
    CurlWorker::shared().add(request);
}

// The single end for requests that ran or failed to start. Marking the transfer ended first makes
// steps still queued do nothing.
void RangedDownloadTransfer::ended(long, std::optional<std::string> failure, bool refused, bool complete) {
    ended_ = true;
    request_.reset();
    // A handler may call follow and replace events_, so the copy keeps the running one alive.
    auto events = events_;
    if (complete && transfer_) {
        std::error_code error;
        // The file appears under its transfer name only when complete; if renaming fails, the end
        // is reported as a failure that can be resumed.
        std::filesystem::rename(partialTransferPath(*transfer_), *transfer_, error);
        if (!error) {
            if (events.finished) events.finished();
            return;
        }
        failure = "The file couldn’t be written.";
    }
    DownloadResumeData again = resume_;
    // With both validators gone, the next request sends no range and a 200 rewrites the kept file.
    if (refused) {
        // The server can't give the rest of the same file: the next resume starts it again.
        again.entityTag.reset();
        again.lastModified.reset();
        failure = "The server can’t resume this download.";
    }
    if (events.failed)
        events.failed(failure.value_or("The network connection was lost."), encodeResumeData(again));
}

// Calls done before returning, with resume data only if the transfer was still going and
// keepPartial was set. The partial file itself is not touched here.
void RangedDownloadTransfer::cancel(bool keepPartial, std::function<void(std::optional<Bytes>)> done) {
    std::optional<Bytes> resume;
    if (!ended_) {
        ended_ = true;
        // Dropping the handlers ensures that work already queued can't report an end after the
        // cancellation.
        events_ = {};
        if (request_) {
            request_->cancelled = true;
            CurlWorker::shared().wake();
        }
        if (keepPartial) resume = encodeResumeData(resume_);
    }
    if (done) done(std::move(resume));
}

}  // namespace mirl
