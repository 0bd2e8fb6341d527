#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/downloads/DownloadResumeData.h"
#include "core/web/DownloadTransfer.h"

namespace mirl {

// The answer's "Content-Range: bytes first-last/total" ("*" for an unknown total).
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total;
    bool operator==(const ContentRange&) const = default;
};
// None for anything but a well-formed byte range (first ≤ last, last < total).
std::optional<ContentRange> parseContentRange(std::string_view text);

// What a ranged request's answer means for the bytes kept so far: a 206 for exactly the bytes
// from `kept` on appends; a 200 (the file changed, or the server ignores ranges) writes the
// file again from the start; anything else keeps what is there and resumes nothing.
enum class RangedAnswer { append, rewrite, refuse };
RangedAnswer rangedAnswer(long status, const std::optional<ContentRange>& range, std::int64_t kept);

// The session a ranged request goes with: the page's cookies for the address and its user
// agent (the one the resume data keeps, when it keeps one).
struct DownloadSession {
    std::string cookieHeader;
    std::string userAgent;
};

// A stopped download resumed by a ranged GET of our own on the shared HTTP worker: it asks
// where the transfer file is, then asks the server for the rest of the same file
// (`Range: bytes=N-` with `If-Range` naming the version) and appends it to the bytes kept
// beside the transfer file, or writes the whole file again when the server sends it whole.
// A finished file takes the transfer file's place. Never follows a redirect from https to
// http.
class RangedDownloadTransfer final : public DownloadTransfer,
                                     public std::enable_shared_from_this<RangedDownloadTransfer> {
public:
    RangedDownloadTransfer(MainQueue& queue, DownloadResumeData resume, DownloadSession session);
    ~RangedDownloadTransfer() override;

    std::optional<std::string> originalAddress() const override { return resume_.address; }
    std::int64_t receivedBytes() const override;
    std::int64_t expectedBytes() const override;
    double fractionCompleted() const override;
    std::optional<std::string> userAgent() const override { return resume_.userAgent; }
    // The first call asks for the destination (on a later turn), then starts the request.
    void follow(DownloadTransferEvents events) override;
    void cancel(bool keepPartial, std::function<void(std::optional<Bytes>)> done) override;

    struct Request;

private:
    void start(std::filesystem::path transfer);
    void ended(long status, std::optional<std::string> failure, bool refused, bool complete);

    MainQueue& queue_;
    DownloadResumeData resume_;
    DownloadSession session_;
    DownloadTransferEvents events_;
    bool asked_ = false;
    bool ended_ = false;
    std::optional<std::filesystem::path> transfer_;
    std::shared_ptr<Request> request_;
    // Shared with the requests on the worker, which may outlive this object by a moment.
    struct Progress {
        std::atomic<std::int64_t> received{0};
        std::atomic<std::int64_t> expected{-1};
    };
    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
    Lifetime<RangedDownloadTransfer> lifetime_{this};
};

}  // namespace mirl
