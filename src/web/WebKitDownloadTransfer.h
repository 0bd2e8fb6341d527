#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <optional>

#include "core/base/Lifetime.h"
#include "core/web/DownloadTransfer.h"
#include "platform/GLibHandle.h"

namespace mirl {

// A download WebKit runs. The engine answers its destination question later (it waits), creates
// the destination empty, writes "<destination>.wkdownload" and renames it over the
// destination at the end; a cancel deletes both and keeps nothing. So a pause first links the
// file being written to "<destination>.partial", which survives the cancel, and hands back
// resume data for a ranged request of our own.
class WebKitDownloadTransfer final : public DownloadTransfer {
public:
    explicit WebKitDownloadTransfer(WebKitDownload* download);
    ~WebKitDownloadTransfer() override;
    WebKitDownloadTransfer(const WebKitDownloadTransfer&) = delete;
    WebKitDownloadTransfer& operator=(const WebKitDownloadTransfer&) = delete;

    WebKitDownload* download() const { return download_.get(); }

    std::optional<std::string> originalAddress() const override;
    std::int64_t receivedBytes() const override;
    std::int64_t expectedBytes() const override;
    double fractionCompleted() const override;
    void follow(DownloadTransferEvents events) override;
    void cancel(bool keepPartial, std::function<void(std::optional<Bytes>)> done) override;

    // The head of WebKit's answer, as the owner and the resume data need it.
    static DownloadResponse responseOf(WebKitDownload* download);

private:
    void disconnect();
    // Links what WebKit wrote so far beside the destination; resume data when that worked.
    std::optional<Bytes> keepPartial();

    static gboolean onDecideDestination(WebKitDownload*, gchar* suggestedName, gpointer self);
    static void onReceivedData(WebKitDownload*, guint64 length, gpointer self);
    static void onProgress(WebKitDownload*, GParamSpec*, gpointer self);
    static void onFailed(WebKitDownload*, GError* error, gpointer self);
    static void onFinished(WebKitDownload*, gpointer self);

    GObjectRef<WebKitDownload> download_;
    DownloadTransferEvents events_;
    std::optional<std::filesystem::path> destination_;
    bool failed_ = false;
    bool ended_ = false;
    Lifetime<WebKitDownloadTransfer> lifetime_{this};
};

}  // namespace mirl
