#include "web/WebKitDownloadTransfer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/base/Text.h"
#include "core/downloads/DownloadResumeData.h"

namespace mirl {

namespace {

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

// Each report calls a copy: the receiver may stop following, or drop the transfer, meanwhile.
template <class Function, class... Args>
void report(const Function& callback, Args&&... args) {
    if (auto copy = callback) copy(std::forward<Args>(args)...);
}

// The user's words for why a transfer stopped, not the engine's.
std::string failureText(const GError* error) {
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        return "The file couldn’t be written.";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return "The request timed out.";
    return "The network connection was lost.";
}

}  // namespace

WebKitDownloadTransfer::WebKitDownloadTransfer(WebKitDownload* download, std::optional<std::string> userAgent)
    : download_(GObjectRef<WebKitDownload>::retain(download)), userAgent_(std::move(userAgent)) {
    if (WebKitWebView* view = webkit_download_get_web_view(download); view && !userAgent_)
        if (const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
            agent && *agent)
            userAgent_ = agent;
    // WebKit creates and replaces the file it is given; the path is always the program's own.
    webkit_download_set_allow_overwrite(download, TRUE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(&WebKitDownloadTransfer::onDecideDestination),
                     this);
    // Progress is followed through the engine's progress notices alone: its report of every
    // chunk ("received-data") cost the main thread a signal and a call per chunk, more often
    // than anything here shows it.
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(&WebKitDownloadTransfer::onProgress),
                     this);
    g_signal_connect(download, "failed", G_CALLBACK(&WebKitDownloadTransfer::onFailed), this);
    g_signal_connect(download, "finished", G_CALLBACK(&WebKitDownloadTransfer::onFinished), this);
}

WebKitDownloadTransfer::~WebKitDownloadTransfer() { disconnect(); }

void WebKitDownloadTransfer::disconnect() { g_signal_handlers_disconnect_by_data(download_.get(), this); }

std::optional<std::string> WebKitDownloadTransfer::originalAddress() const {
    WebKitURIRequest* request = webkit_download_get_request(download_.get());
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

std::int64_t WebKitDownloadTransfer::receivedBytes() const {
    return static_cast<std::int64_t>(webkit_download_get_received_data_length(download_.get()));
}

std::int64_t WebKitDownloadTransfer::expectedBytes() const {
    WebKitURIResponse* response = webkit_download_get_response(download_.get());
    guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
    return length > 0 ? static_cast<std::int64_t>(length) : -1;
}

double WebKitDownloadTransfer::fractionCompleted() const {
    return webkit_download_get_estimated_progress(download_.get());
}

void WebKitDownloadTransfer::follow(DownloadTransferEvents events) { events_ = std::move(events); }

DownloadResponse WebKitDownloadTransfer::responseOf(WebKitDownload* download) {
    DownloadResponse out;
    WebKitURIResponse* response = webkit_download_get_response(download);
    if (!response) return out;
    if (const char* uri = webkit_uri_response_get_uri(response)) out.address = uri;
    if (const char* type = webkit_uri_response_get_mime_type(response); type && *type) out.mimeType = type;
    guint64 length = webkit_uri_response_get_content_length(response);
    out.expectedLength = length > 0 ? static_cast<std::int64_t>(length) : -1;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    out.entityTag = header(headers, "ETag");
    out.lastModified = header(headers, "Last-Modified");
    out.contentEncoding = header(headers, "Content-Encoding");
    auto ranges = header(headers, "Accept-Ranges");
    out.acceptsRanges = ranges && asciiLowercased(*ranges).find("bytes") != std::string::npos;
    if (out.contentEncoding && (*out.contentEncoding == "identity" || out.contentEncoding->empty()))
        out.contentEncoding.reset();
    return out;
}

void WebKitDownloadTransfer::linkPartial() {
    if (linked_ || !destination_) return;
    if (linker_ && linker_->linked()) {
        linked_ = true;
        return;
    }
    auto writing = *destination_;
    writing += ".wkdownload";
    // What lay there before went when the destination was given: a name there now is the
    // watching thread's link to this file.
    linked_ = ::link(writing.c_str(), partialTransferPath(*destination_).c_str()) == 0 || errno == EEXIST;
}

void WebKitDownloadTransfer::releaseReservation() {
    if (released_ || !destination_) return;
    auto writing = *destination_;
    writing += ".wkdownload";
    if (::access(writing.c_str(), F_OK) != 0) return;
    released_ = true;
    // Moved aside first, so that what goes is known to be the reservation: the engine may rename
    // its finished file onto the name at any moment.
    auto aside = *destination_;
    aside += ".reserved";
    if (::renameat2(AT_FDCWD, destination_->c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) return;
    struct stat info {};
    const bool empty = ::lstat(aside.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
    // While the engine's file is still being written, what went aside was its empty reservation.
    if (empty && ::access(writing.c_str(), F_OK) == 0) {
        ::unlink(aside.c_str());
        return;
    }
    // The engine finished meanwhile: its file goes back, unless its rename came after ours and
    // took the name, when what went aside was the reservation after all.
    if (::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, destination_->c_str(), RENAME_NOREPLACE) != 0 &&
        errno == EEXIST && empty)
        ::unlink(aside.c_str());
}

std::optional<Bytes> WebKitDownloadTransfer::keepPartial() {
    linkPartial();
    // Another engine version may write elsewhere: then nothing is kept, and only a restart
    // brings the download back.
    if (!linked_) return std::nullopt;
    auto address = originalAddress();
    if (!address) return std::nullopt;
    DownloadResponse response = responseOf(download_.get());
    DownloadResumeData data;
    data.address = *address;
    if (!response.address.empty() && response.address != data.address) data.finalAddress = response.address;
    data.entityTag = response.entityTag;
    data.lastModified = response.lastModified;
    if (response.expectedLength > 0) data.total = response.expectedLength;
    data.userAgent = userAgent_;
    Bytes bytes = encodeResumeData(data);
    if (!decodeResumeData(bytes)) return std::nullopt;
    return bytes;
}

void WebKitDownloadTransfer::cancel(bool keepPartial, std::function<void(std::optional<Bytes>)> done) {
    std::optional<Bytes> resume;
    if (!ended_) {
        ended_ = true;
        disconnect();
        events_ = {};
        if (keepPartial) resume = this->keepPartial();
        linker_.reset();
        webkit_download_cancel(download_.get());
    }
    if (done) done(std::move(resume));
}

gboolean WebKitDownloadTransfer::onDecideDestination(WebKitDownload* download, gchar* suggestedName,
                                                     gpointer data) {
    auto* self = static_cast<WebKitDownloadTransfer*>(data);
    if (!self->events_.decideDestination) return FALSE;
    DestinationAnswer answer = self->lifetime_.guard(
        [](WebKitDownloadTransfer& transfer, std::optional<std::filesystem::path> destination) {
            if (transfer.ended_) return;
            if (!destination) {
                // WebKit then reports the cancelled download as failed.
                webkit_download_cancel(transfer.download_.get());
                return;
            }
            transfer.destination_ = destination;
            // The bytes of an earlier transfer to this place are not this one's.
            const auto partial = partialTransferPath(*destination);
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            auto writing = *destination;
            writing += ".wkdownload";
            transfer.linker_ = std::make_unique<TransferFileLinker>(writing, partial);
            webkit_download_set_destination(transfer.download_.get(), destination->c_str());
        });
    // The answer may come later: WebKit waits for it.
    report(self->events_.decideDestination, responseOf(download),
           std::string(suggestedName ? suggestedName : ""), std::move(answer));
    return TRUE;
}

void WebKitDownloadTransfer::onProgress(WebKitDownload*, GParamSpec*, gpointer data) {
    auto* self = static_cast<WebKitDownloadTransfer*>(data);
    // WebKit deletes what it wrote before it reports a failure: the link keeps the bytes.
    self->linkPartial();
    self->releaseReservation();
    report(self->events_.progressed);
}

void WebKitDownloadTransfer::onFailed(WebKitDownload* download, GError* error, gpointer data) {
    auto* self = static_cast<WebKitDownloadTransfer*>(data);
    // WebKit reports "finished" after a failure too.
    self->failed_ = true;
    self->ended_ = true;
    bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    // Only bytes the server can name and send the rest of are worth keeping.
    std::optional<Bytes> resume;
    if (!cancelled && canResumeDroppedTransfer(responseOf(download))) resume = self->keepPartial();
    self->linker_.reset();
    report(self->events_.failed, cancelled ? std::string("cancelled") : failureText(error),
           std::move(resume));
}

void WebKitDownloadTransfer::onFinished(WebKitDownload*, gpointer data) {
    auto* self = static_cast<WebKitDownloadTransfer*>(data);
    if (self->failed_) return;
    self->ended_ = true;
    self->linker_.reset();
    report(self->events_.finished);
}

}  // namespace mirl
