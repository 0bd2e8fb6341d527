#pragma once

#include <sigc++/signal.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/downloads/DownloadClickOrigin.h"
#include "core/downloads/DownloadRecord.h"
#include "core/downloads/DownloadStatistics.h"
#include "core/web/DownloadTransfer.h"

namespace mirl {

class DownloadWindow;
class WebPage;

// Why a download stopped, as the program says it; the failure of a transfer stopped for one of
// these keeps the reason.
namespace downloadReasons {
inline const std::string paused = "paused";
inline const std::string cancelled = "cancelled";
inline const std::string blocked = "blocked by website settings";
}  // namespace downloadReasons

// Where an extension's download goes without a question: into `folder`, under the relative
// `name` the extension gave (else the server's); a file already there is replaced with
// `overwrite`, else the download takes the next free name ("name (1).ext").
struct DownloadPlacement {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> name;
    bool overwrite = false;
};

// Another name for a new download, which its profile's extensions may give: relative to the
// downloads folder, with what to do when a file has it already.
struct DownloadNameSuggestion {
    enum class Conflict { uniquify, overwrite, prompt };
    std::filesystem::path name;
    Conflict conflict = Conflict::uniquify;
};

// One download: the running transfer while one runs, and, as a record, what survives a
// restart. Its state follows from its fields (finished, error, download, starting,
// transferComplete, fileMissing); the manager changes them and then announces the change.
// Lives on the main thread.
class DownloadItem {
public:
    DownloadItem(Uuid id, Uuid profileID, Uuid windowID, Date date);
    DownloadItem(const DownloadItem&) = delete;
    DownloadItem& operator=(const DownloadItem&) = delete;

    // A download read back from its record; its transfer file is always `transferFolder` + its
    // id, whatever path the record names. Unfinished, it reads as stopped ("interrupted" when
    // it kept no reason).
    static std::shared_ptr<DownloadItem> fromRecord(const DownloadRecord& record,
                                                    const std::filesystem::path& transferFolder);
    DownloadRecord makeRecord() const;

    // Fires after one of the shown values changed (name, destination, finished, fileMissing,
    // error, fraction, resumeData, statistics, starting, openWhenFinished).
    sigc::signal<void()> changed;

    const Uuid id;
    const Uuid profileID;
    // The window whose sheets serve it; another one when it is resumed from there.
    Uuid windowID;
    const Date date;

    std::shared_ptr<DownloadTransfer> download;
    std::weak_ptr<WebPage> sourceWebView;
    std::weak_ptr<DownloadWindow> owner;
    // Private profiles' downloads are never written to disk.
    bool privateMode = false;
    // The site key of the site the file came from.
    std::optional<std::string> downloadOrigin;
    std::optional<std::string> sourceURL;
    // The user agent of the page the download came from, which a restart asks with again; a
    // record read back knows it only from its resume data.
    std::optional<std::string> userAgent;
    bool folderBookmark = false;
    // An empty file at `destination` holds the name for it.
    bool reservedDestination = false;
    bool openWhenFinished = false;
    // A resume or restart was asked for and its transfer has not arrived.
    bool starting = false;
    std::optional<std::filesystem::path> transfer;
    // Every byte is in the transfer file; moving it to the destination is pending or failed.
    bool transferComplete = false;
    std::optional<DownloadClickOrigin> clickOrigin;
    bool announced = false;
    std::string name = "preparing download…";
    std::optional<std::filesystem::path> destination;
    bool finished = false;
    bool fileMissing = false;
    std::optional<std::string> error;
    double fraction = 0;
    std::optional<Bytes> resumeData;
    DownloadStatistics statistics;
    DownloadTransferClock transferClock;
    // Monotonic seconds of the last statistics sample.
    double lastStatisticsSample = 0;
    // The head of the running transfer's answer, for what resumes it.
    std::optional<DownloadResponse> response;
    // An extension's download that settles its own place; none asks the site's permission and
    // the save dialog as a page's download does.
    std::optional<DownloadPlacement> placement;
    // A check of the saved file is under way.
    bool checkingAvailability = false;
    // The complete transfer is being moved to its destination.
    bool saving = false;

    bool isActive() const;
    bool canResume() const;
    bool canRestart() const;
    bool hasCompletedTransfer() const;
    // "saved", "deleted", "save failed", "cancelled", "failed", or the progress as "42%".
    std::string statusText() const;

    // The clock starts toward a settled destination (never once the transfer is complete),
    // carrying what the figures hold.
    void startTransferClock(double now);
    // Samples the running transfer (at most every half second unless forced); true when the
    // figures changed.
    bool sampleStatistics(bool force, double now);
    void stopTransferClock(double now);
    // A declared length raises the known total.
    void noteResponse(const DownloadResponse& response);

    // Releases the placeholder and deletes the transfer and what was kept of it.
    void discardTransfer();
    // Deletes the placeholder at the destination while it is still an empty file.
    void releaseReservedDestination();

    void publish() { changed.emit(); }
};

}  // namespace mirl
