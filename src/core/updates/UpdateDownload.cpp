/*
 * Downloads an update archive into a new file over HTTPS and reports back on the main queue.
 * UpdateDownload::start prepares the transfer and hands it to the shared curl worker, whose
 * callbacks check the status, hold the body to the announced size and write it out. The transfer
 * ends through finish or cancel, and the atomic `finished_` lets only the first of them act.
 * `lock_` guards the two callbacks, which the main queue reads and cancel clears.
 */
#include "core/updates/UpdateDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "core/network/CurlLibrary.h"
#include "core/network/CurlWorker.h"
#include "core/updates/UpdateArchive.h"

namespace mirl {

namespace {

// Must be owned by a shared_ptr, as the blocks it posts hold a reference that keeps it alive until
// they have run.
class ArchiveDownload final : public UpdateDownload,
                              public CurlRequest,
                              public std::enable_shared_from_this<ArchiveDownload> {
public:
    ArchiveDownload(Request request, MainQueue& queue, Progress progress, Completion completion)
        : request_(std::move(request)),
          queue_(queue),
          progress_(std::move(progress)),
          completion_(std::move(completion)) {}

    // After a cancel the descriptor is still open here, because cancel leaves it alone while the
    // worker may be writing; finish closes it itself.
    ~ArchiveDownload() override {
        if (easy_) libcurl().curl_easy_cleanup(easy_);
        if (fd_ >= 0) ::close(fd_);
    }

    bool begin() {
        // O_EXCL makes an existing file a failure. `created_` is then still false, so the cleanup
        // in finish doesn't delete a file this download didn't make.
        fd_ = ::open(request_.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return false;
        created_ = true;
        easy_ = libcurl().curl_easy_init();
        if (!easy_) return false;
        CurlSetup setup;
        setup.protocols = "https";
        setup.followedRedirects = 5;
        setup.idleTimeout = request_.idleTimeout;
        bool ok = setUpCurl(easy_, request_.url, setup, detail_);
        libcurl().curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, onHeader);
        libcurl().curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        libcurl().curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, onBody);
        libcurl().curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        libcurl().curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, onProgress);
        libcurl().curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
        // curl calls the progress function only when this option is off, and onProgress is what
        // stops a stalled transfer after a cancel.
        libcurl().curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        return ok;
    }

    CURL* easy() const override { return easy_; }
    bool abandoned() const override { return finished_.load(); }

    void completed(CURLcode code) override {
        // Catches a body that ended short without a curl error, such as 900 bytes of an announced
        // 1000. Too many bytes are stopped earlier, in onBody.
        if (code == CURLE_OK && failure_.empty() && received_ != request_.length)
            failure_ = "the download ended early";
        // A reason set by a callback wins, since curl itself would only report that the callback
        // refused the data.
        if (code != CURLE_OK && failure_.empty())
            failure_ = std::string("the download failed: ") +
                       (*detail_ ? detail_ : libcurl().curl_easy_strerror(code));
        finish(failure_.empty() ? nullptr : std::make_exception_ptr(UpdateInstallError(failure_)));
    }

    void cancel() override {
        std::lock_guard guard(lock_);
        // Clearing the callbacks silences a completion or progress report that is queued but
        // hasn't run yet.
        completion_ = nullptr;
        progress_ = nullptr;
        // The file is removed only if the download hadn't finished; a completed archive stays.
        // Unlinking while the worker still has it open is fine, as its writes go to a file without
        // a name.
        if (!finished_.exchange(true) && created_) {
            ::unlink(request_.file.c_str());
            CurlWorker::shared().wake();
        }
    }

    // A download that could not even begin.
    void fail(const std::string& message) {
        failure_ = message;
        finish(std::make_exception_ptr(UpdateInstallError(message)));
    }

private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<ArchiveDownload*>(context);
        std::size_t length = size * count;
        std::string_view line(data, length);
        // curl passes one header line at a time, and the blank line closes the block of each
        // response. With a redirect this is reached twice, say for 302 and then for 200, and only
        // the final answer is judged. Returning less than `length` makes curl abort.
        if (line != "\r\n" && line != "\n") return length;
        long status = 0;
        libcurl().curl_easy_getinfo(self.easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || (status >= 300 && status < 400)) return length;  // interim or a redirect
        if (status != 200) {
            self.failure_ = "the download failed: the server answered " + std::to_string(status);
            return 0;
        }
        curl_off_t declared = -1;
        libcurl().curl_easy_getinfo(self.easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        // Without a declared length `declared` is -1, and the size is left to onBody and
        // completed.
        if (declared >= 0 && declared != self.request_.length) {
            self.failure_ = "the download isn’t the size the update announced";
            return 0;
        }
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<ArchiveDownload*>(context);
        std::size_t length = size * count;
        if (self.finished_.load()) return 0;
        // Compares with what remains, before writing: with 900 of 1000 bytes received, a piece of
        // 101 is refused whole.
        if (static_cast<std::int64_t>(length) > self.request_.length - self.received_) {
            self.failure_ = "the download isn’t the size the update announced";
            return 0;
        }
        std::size_t written = 0;
        // write may take only part of the data, so the rest is offered again.
        while (written < length) {
            ssize_t n = ::write(self.fd_, data + written, length - written);
            if (n <= 0) {
                self.failure_ = "the download couldn’t be saved";
                return 0;
            }
            written += static_cast<std::size_t>(n);
        }
        self.received_ += static_cast<std::int64_t>(length);
        self.reportProgress();
        return length;
    }

    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<ArchiveDownload*>(context)->finished_.load() ? 1 : 0;
    }

    // One progress report waits on the main queue at a time; it reads the newest count.
    void reportProgress() {
        // Stored before the flag is tested, so a report already waiting picks up this count. Three
        // pieces arriving while the main queue is busy give one report with the last total.
        latest_.store(received_);
        if (progressPending_.exchange(true)) return;
        queue_.post([self = shared_from_this()] {
            // Cleared before the count is read, so a piece arriving from here on queues a new
            // report instead of going unseen.
            self->progressPending_.store(false);
            Progress progress;
            {
                std::lock_guard guard(self->lock_);
                // Copied under the lock but called outside it, because the callback may call
                // cancel, which takes the same lock.
                progress = self->progress_;
            }
            if (progress && !self->finished_.load()) progress(self->latest_.load(), self->request_.length);
        });
    }

    void finish(std::exception_ptr error) {
        if (finished_.exchange(true)) return;
        if (fd_ >= 0) {
            // Success is reported only after the data has been flushed to disk; a failed flush
            // becomes an error, and the file is then removed below.
            if (!error && ::fsync(fd_) != 0)
                error = std::make_exception_ptr(UpdateInstallError("the download couldn’t be saved"));
            ::close(fd_);
            fd_ = -1;
        }
        if (error && created_) ::unlink(request_.file.c_str());
        queue_.post([self = shared_from_this(), error] {
            Completion completion;
            {
                std::lock_guard guard(self->lock_);
                // Moved out so that it can run only once, and called without the lock for the same
                // reason as the progress report.
                completion = std::move(self->completion_);
                self->completion_ = nullptr;
                self->progress_ = nullptr;
            }
            if (completion) completion(error);
        });
    }

    Request request_;
    MainQueue& queue_;
    std::mutex lock_;
    Progress progress_;
    Completion completion_;
    CURL* easy_ = nullptr;
    int fd_ = -1;
    bool created_ = false;
    char detail_[CURL_ERROR_SIZE] = {};
    // Only the worker touches these two.
    std::int64_t received_ = 0;
    std::string failure_;
    // The worker's `received_` as published to the main queue.
    std::atomic<std::int64_t> latest_{0};
    std::atomic<bool> progressPending_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace

std::shared_ptr<UpdateDownload> UpdateDownload::start(Request request, MainQueue& queue, Progress progress,
                                                      Completion completion) {
    auto download = std::make_shared<ArchiveDownload>(std::move(request), queue, std::move(progress),
                                                      std::move(completion));
    // Even when nothing could begin, the caller gets a download object and hears of the failure
    // through the posted completion, as with any later error.
    if (!download->begin()) {
        download->fail("the download couldn’t be started");
        return download;
    }
    CurlWorker::shared().add(download);
    return download;
}

}  // namespace mirl
