/*
 * Turns a download into its stored record and back, and works out from its fields whether it runs,
 * can go on or start again, and what its status says. Reading back brings no running transfer, so
 * an unfinished download comes out stopped with a reason. The clock methods feed the running
 * transfer's byte counts into the statistics, and the last two methods give up what the download
 * holds on disk. Nothing here emits `changed`: the caller announces once it has set the fields.
 */
#include "core/downloads/DownloadItem.h"

#include <algorithm>
#include <cmath>

#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/downloads/DownloadFiles.h"
#include "core/downloads/DownloadResumeData.h"

namespace mirl {

DownloadItem::DownloadItem(Uuid id_, Uuid profileID_, Uuid windowID_, Date date_)
    : id(id_), profileID(profileID_), windowID(windowID_), date(date_) {}

std::shared_ptr<DownloadItem> DownloadItem::fromRecord(const DownloadRecord& record,
                                                       const std::filesystem::path& transferFolder) {
    auto item = std::make_shared<DownloadItem>(record.id, record.profileID, record.windowID, record.date);
    item->name = record.name;
    item->finished = record.finished;
    item->downloadOrigin = record.downloadOrigin;
    item->resumeData = record.resumeData;
    if (record.resumeData)
        if (auto data = decodeResumeData(*record.resumeData)) item->userAgent = data->userAgent;
    if (record.destination && !record.destination->empty())
        item->destination = std::filesystem::path(*record.destination);
    // The file names the transfer only by its id: a path read from it is never deleted.
    if (record.transfer) item->transfer = transferFolder / record.id.toString();
    // An address that doesn't parse is dropped, which also makes canRestart() false.
    if (record.sourceURL && Url::parse(*record.sourceURL)) item->sourceURL = record.sourceURL;
    item->transferComplete = record.transferComplete;
    item->folderBookmark = record.folderBookmark;
    item->openWhenFinished = record.openWhenFinished;
    item->reservedDestination = record.reservedDestination;
    // Progress isn't stored. A complete transfer gets exactly 1, the value hasCompletedTransfer()
    // compares with.
    item->fraction = record.finished || record.transferComplete ? 1 : 0;
    item->error = record.error;
    // Without a reason statusText() would show a percentage for a download that no longer runs.
    if (!record.finished && !item->error) item->error = "interrupted";
    item->statistics = record.statistics.value_or(DownloadStatistics{});
    // A stored speed belongs to a transfer that has ended.
    item->statistics.bytesPerSecond.reset();
    return item;
}

DownloadRecord DownloadItem::makeRecord() const {
    DownloadRecord record;
    record.id = id;
    record.profileID = profileID;
    record.windowID = windowID;
    record.name = name;
    record.date = date;
    if (destination) record.destination = destination->string();
    record.finished = finished;
    record.error = error;
    record.resumeData = resumeData;
    if (transfer) record.transfer = transfer->string();
    record.transferComplete = transferComplete;
    record.downloadOrigin = downloadOrigin;
    record.sourceURL = sourceURL;
    record.folderBookmark = folderBookmark;
    record.openWhenFinished = openWhenFinished;
    record.reservedDestination = reservedDestination;
    record.statistics = statistics;
    return record;
}

bool DownloadItem::isActive() const {
    // An error wins over a transfer still attached, so the item counts as stopped as soon as its
    // reason is set.
    if (finished || error) return false;
    if (download) return true;
    return starting;
}

bool DownloadItem::canResume() const { return !isActive() && !finished && resumeData.has_value(); }

bool DownloadItem::canRestart() const {
    // A complete transfer has to be saved again, not loaded again.
    return !isActive() && !finished && !hasCompletedTransfer() && sourceURL.has_value();
}

bool DownloadItem::hasCompletedTransfer() const {
    return !download && fraction == 1.0 && !finished && transfer && regularFileSize(*transfer).has_value();
}

std::string DownloadItem::statusText() const {
    if (finished) return fileMissing ? "deleted" : "saved";
    // Comes before the plain error: with every byte there, what failed is the move to the
    // destination.
    if (error && (transferComplete || hasCompletedTransfer())) return "save failed";
    // The reason's text picks the word: "cancelled: window closed" gives "cancelled",
    // "interrupted" gives "failed".
    if (error) return caseInsensitiveContains(*error, "cancel") ? "cancelled" : "failed";
    double share = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    // Cut off, not rounded: 0.999 shows "99%".
    return std::to_string(static_cast<int>(share * 100)) + "%";
}

void DownloadItem::startTransferClock(double now) {
    if (transferComplete) return;
    transferClock.start(statistics, now);
    // Set back by a second, so the next unforced sample passes the half-second limit at once.
    lastStatisticsSample = now - 1;
}

bool DownloadItem::sampleStatistics(bool force, double now) {
    if (!download) return false;
    if (!force && now - lastStatisticsSample < 0.5) return false;
    lastStatisticsSample = now;
    // The received count doesn't fall: with 500 bytes known and a transfer reporting 200, 500 goes
    // in.
    auto next = transferClock.sample(statistics, std::max(statistics.receivedBytes, download->receivedBytes()),
                                     download->expectedBytes(), now);
    if (next == statistics) return false;
    statistics = next;
    return true;
}

void DownloadItem::stopTransferClock(double now) {
    // Needs `download` still set; without it the bytes since the last sample are left out.
    sampleStatistics(true, now);
    statistics = transferClock.stop(statistics, now);
}

void DownloadItem::noteResponse(const DownloadResponse& answer) {
    response = answer;
    // A shorter length doesn't lower the total: 1000 known and 400 declared leaves 1000.
    if (answer.expectedLength >= 1)
        statistics.totalBytes = std::max(answer.expectedLength, statistics.totalBytes.value_or(0));
}

// `destination` and `resumeData` stay as they are.
void DownloadItem::discardTransfer() {
    releaseReservedDestination();
    if (transfer) deleteTransferFiles(*transfer);
    transfer.reset();
    transferComplete = false;
}

void DownloadItem::releaseReservedDestination() {
    if (!reservedDestination || !destination) return;
    releasePlaceholder(*destination);
    // Cleared whatever releasePlaceholder() returned: a file that has data by now stays and no
    // longer counts as a placeholder.
    reservedDestination = false;
}

}  // namespace mirl
