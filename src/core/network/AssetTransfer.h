#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MainQueue.h"

namespace mirl {

class Url;

// A transfer that failed before or outside HTTP: a refused address, a time-out, a network
// failure, or the caller's cancellation.
class URLError : public std::runtime_error {
public:
    enum class Code {
        unsupportedURL,
        badURL,
        badServerResponse,
        cannotParseResponse,
        cancelled,
        timedOut,
        cannotFindHost,
        resourceUnavailable,
        cannotConnectToHost,
        cannotDecodeContentData,
        cannotLoadFromNetwork,
        secureConnectionFailed,
        networkConnectionLost,
        unknown,
    };
    URLError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

// The URLError of a transfer that curl ended with `code` (`detail` is curl's error text).
std::exception_ptr curlTransferError(int code, const char* detail);

// What a download is for. Only a package download (an extension) speaks of a missing
// "compatible package" when the server answers 404 or 204.
enum class AssetPurpose { asset, package };

// An answer whose status is not 200 (a refused redirect included).
class AssetHTTPError : public std::runtime_error {
public:
    AssetHTTPError(std::int64_t status, std::string host, AssetPurpose purpose = AssetPurpose::asset);
    std::int64_t status() const { return status_; }
    const std::string& host() const { return host_; }

private:
    std::int64_t status_;
    std::string host_;
};

// A body larger than the transfer's limit, declared or received. Callers tell it apart by type.
class FileReadTooLargeError : public std::runtime_error {
public:
    FileReadTooLargeError() : std::runtime_error("The file couldn’t be opened because it is too large.") {}
};

// The connection of a transfer whose caller vetted the host's addresses itself: the name is
// never resolved again (a name server that answers differently the second time can't steer
// the connection elsewhere), no proxy is used, and only https is spoken.
struct PinnedConnection {
    // The numeric addresses the connection may use, in the resolver's order.
    std::vector<std::string> addresses;
    // The port the host's https answers on.
    int port = 443;
    // The certificates to trust instead of the system's; none for the system's.
    std::optional<std::string> certificateFile;
    // Request headers ("Accept: text/html").
    std::vector<std::string> headers;
    // The whole transfer, however steadily the bytes come.
    double resourceTimeout = 120;
};

// What a transfer ends with: the body, or the error it failed with.
class AssetResult {
public:
    static AssetResult success(std::string body) { return AssetResult(std::move(body), nullptr); }
    static AssetResult failure(std::exception_ptr error) { return AssetResult({}, std::move(error)); }

    bool succeeded() const { return !error_; }
    // The body; throws the error of a failed transfer.
    const std::string& value() const {
        if (error_) std::rethrow_exception(error_);
        return body_;
    }
    const std::exception_ptr& error() const { return error_; }

private:
    AssetResult(std::string body, std::exception_ptr error)
        : body_(std::move(body)), error_(std::move(error)) {}
    std::string body_;
    std::exception_ptr error_;
};

// One GET of a small resource into memory. Every transfer runs on the one shared worker of
// the program's asset session, which drives all of them at once. The answer must be
// status 200; the body may not pass `limit` bytes (checked against the declared length and
// every run received); at most five redirects are followed, never from https to http and never
// to an address with user information; the caller's completion runs exactly once on the main
// queue, also when the transfer is cancelled. Only http and https are ever spoken.
class AssetTransfer : public std::enable_shared_from_this<AssetTransfer> {
public:
    using Completion = std::function<void(AssetResult)>;

    // The head of an answer, as the response check sees it.
    struct Response {
        std::int64_t status = 0;
        // The host of the answer's URL; none when it has none.
        std::optional<std::string> host;
        // The declared Content-Length, -1 when none was declared.
        std::int64_t declaredLength = -1;
    };

    static constexpr std::int64_t maximumRedirects = 5;

    // A positive declared length reserves at most this much up front; the body grows as it
    // arrives.
    static constexpr std::size_t largestReservation = 1'000'000;

    AssetTransfer(MainQueue& queue, std::int64_t limit, bool allowHTTP, std::optional<Url> originalURL,
                  bool allowsRedirects, AssetPurpose purpose = AssetPurpose::asset);
    AssetTransfer(const AssetTransfer&) = delete;
    AssetTransfer& operator=(const AssetTransfer&) = delete;

    // Attaches the completion and starts the request for `originalURL` with `timeout` seconds
    // of allowed idleness; false when the transfer had already finished, in which case the
    // completion gets the stored outcome and no request is made.
    bool start(double timeout, Completion completion);
    // The first call stores the outcome and hands it to the completion; later calls do nothing.
    void finish(AssetResult outcome);
    // Finishes with a cancellation error; the request stops soon after.
    void cancel();
    // The owner goes, on the main thread: the completion is dropped unheard, also when its
    // answer is already waiting on the queue, and once this returns the transfer never touches
    // its queue again (the owner's queue may go next).
    void abandon();

    // The response check: false (and the transfer finished with the error) for a status other
    // than 200 or a declared length above the limit.
    bool accept(const Response& response);
    // Adds a run of body bytes, or finishes with the size error when they don't fit.
    void append(std::string_view bytes);
    // Whether to follow a redirect to `url` (none when the proposed address doesn't parse).
    bool redirectRequest(const std::optional<Url>& url);

    // Ends each request after `seconds` however steadily its bytes come (else after the
    // resource limit); set before start().
    void limitEachRequest(double seconds) { requestLimit_ = seconds; }
    const std::optional<double>& requestLimit() const { return requestLimit_; }

    // Holds the transfer to vetted addresses; set before start().
    void pin(PinnedConnection connection) { pinned_ = std::move(connection); }
    const std::optional<PinnedConnection>& pinned() const { return pinned_; }

    bool isFinished() const;
    std::int64_t redirects() const;
    // The bytes reserved for the body so far.
    std::size_t reservedCapacity() const;

    // The worker's side: the body once a request ended without a failure.
    std::string takeBody();

private:
    struct Body {
        std::int64_t limit = 0;
        std::string data;
    };

    MainQueue& queue_;
    mutable std::mutex lock_;
    Body body_;
    std::optional<AssetResult> result_;
    Completion continuation_;
    std::int64_t redirects_ = 0;
    const bool allowHTTP_;
    // Held apart, so that the headers of the transfers' owners need no complete address type.
    const std::shared_ptr<const Url> originalURL_;
    const bool allowsRedirects_;
    const AssetPurpose purpose_;
    std::optional<PinnedConnection> pinned_;
    std::optional<double> requestLimit_;
    // Set and read on the main thread only, by abandon() and the posted completions.
    std::shared_ptr<bool> abandoned_ = std::make_shared<bool>(false);
};

// The transfers one owner started: each is abandoned when the owner goes, so that no answer
// reaches an owner, or a queue, that is gone. Used on the main thread.
class AssetTransferGroup {
public:
    AssetTransferGroup() = default;
    AssetTransferGroup(const AssetTransferGroup&) = delete;
    AssetTransferGroup& operator=(const AssetTransferGroup&) = delete;
    ~AssetTransferGroup();

    void add(const std::shared_ptr<AssetTransfer>& transfer);

private:
    std::vector<std::weak_ptr<AssetTransfer>> transfers_;
};

// The shared download of a small asset: https only (plain http only when `allowHTTP` is set and
// the host is on the local network), a host and no user information, a limit of 0 to
// 256,000,000 bytes, else it fails with URLError unsupportedURL without a request. No cookies,
// cache or credentials are used. `completion` runs on `queue` with the body or the error;
// cancel() on the returned transfer ends it with a cancellation error.
std::shared_ptr<AssetTransfer> data(const Url& url, std::int64_t limit, double timeout, bool allowHTTP,
                                    MainQueue& queue, AssetTransfer::Completion completion,
                                    AssetPurpose purpose = AssetPurpose::asset);
// data() over https whose every request ends after `requestLimit` seconds, however steadily its
// bytes come; `timeout` still bounds its idleness.
std::shared_ptr<AssetTransfer> limitedData(const Url& url, std::int64_t limit, double timeout,
                                           double requestLimit, MainQueue& queue,
                                           AssetTransfer::Completion completion);

}  // namespace mirl
