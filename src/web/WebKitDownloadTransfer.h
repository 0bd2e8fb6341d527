#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "core/base/Lifetime.h"
#include "core/web/DownloadTransfer.h"
#include "platform/GLibHandle.h"
#include "web/TransferFileLinker.h"

namespace mirl {

// A download WebKit runs. The engine answers its destination question later (it waits), creates
// the destination empty, writes "<destination>.wkdownload" and renames it over the
// destination at the end; a cancel or a failure deletes both and keeps nothing, often before
// the main thread has heard of a single byte. So the file being written is linked to
// "<destination>.partial" the moment it is created (by a watching thread), which survives
// both, and a pause or a dropped connection hands back resume data for a ranged request of our
// own. The empty destination goes once the engine writes: its last rename then replaces
// nothing, which on ext4 would write the whole file out before the rename returned.
class WebKitDownloadTransfer final : public DownloadTransfer {
public:
    // `userAgent`: the agent the download was asked with, when it is not its view's.
    explicit WebKitDownloadTransfer(WebKitDownload* download,
                                    std::optional<std::string> userAgent = std::nullopt);
    ~WebKitDownloadTransfer() override;
    WebKitDownloadTransfer(const WebKitDownloadTransfer&) = delete;
    WebKitDownloadTransfer& operator=(const WebKitDownloadTransfer&) = delete;

    WebKitDownload* download() const { return download_.get(); }

    std::optional<std::string> originalAddress() const override;
    std::int64_t receivedBytes() const override;
    std::int64_t expectedBytes() const override;
    double fractionCompleted() const override;
    std::optional<std::string> userAgent() const override { return userAgent_; }
    void follow(DownloadTransferEvents events) override;
    void cancel(bool keepPartial, std::function<void(std::optional<Bytes>)> done) override;

    // The head of WebKit's answer, as the owner and the resume data need it.
    static DownloadResponse responseOf(WebKitDownload* download);

private:
    void disconnect();
    // Links the file WebKit writes beside the destination, once, when it exists, unless the
    // watching thread did already.
    void linkPartial();
    // Deletes the empty file WebKit reserved the destination with, once, while it still writes
    // beside it; never the finished file.
    void releaseReservation();
    // Keeps what WebKit wrote so far beside the destination; resume data when that worked.
    std::optional<Bytes> keepPartial();

    static gboolean onDecideDestination(WebKitDownload*, gchar* suggestedName, gpointer self);
    static void onProgress(WebKitDownload*, GParamSpec*, gpointer self);
    static void onFailed(WebKitDownload*, GError* error, gpointer self);
    static void onFinished(WebKitDownload*, gpointer self);

    GObjectRef<WebKitDownload> download_;
    DownloadTransferEvents events_;
    std::optional<std::filesystem::path> destination_;
    std::optional<std::string> userAgent_;
    std::unique_ptr<TransferFileLinker> linker_;
    bool linked_ = false;
    bool released_ = false;
    bool failed_ = false;
    bool ended_ = false;
    Lifetime<WebKitDownloadTransfer> lifetime_{this};
};

}  // namespace mirl
