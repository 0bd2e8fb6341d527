#pragma once

#include <sigc++/signal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/network/AssetTransfer.h"

namespace mirl {

class Url;

// The known top-level domains, which decide whether typed text names a web host. Starts from
// the list built into the program, adopts the copy saved in "iana-tlds.json", and renews it
// from IANA's list when the copy in use is a week old or missing, looking every hour. A list
// that fails the acceptance rules is ignored and the set in use stays. A download that failed
// is noted in "iana-tlds-attempt.json", so starts within the hour after it don't ask again.
// Used on the main thread; contains() may also be read from other threads.
class TopLevelDomains {
public:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    // Lower-case ASCII labels without dots; internationalised ones in their "xn--" form.
    using DomainSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
    // Downloads a URL; the completion runs on the main queue.
    using Fetch = std::function<void(const Url& url, AssetTransfer::Completion completion)>;

    // The saved copy of a downloaded list.
    struct Snapshot {
        Date updated;
        std::string text;
    };

    static constexpr std::string_view snapshotFileName = "iana-tlds.json";
    static constexpr std::string_view attemptFileName = "iana-tlds-attempt.json";
    static constexpr std::string_view listAddress = "https://data.iana.org/TLD/tlds-alpha-by-domain.txt";
    static constexpr std::size_t listLimit = 100'000;
    static constexpr std::size_t snapshotLimit = 200'000;
    static constexpr double refreshAge = 604'800;  // seconds: a week
    static constexpr std::chrono::hours refreshInterval{1};

    // Starts from the built-in list. Without `fetch` the list is downloaded with data():
    // at most 100,000 bytes, 8 seconds, https only.
    explicit TopLevelDomains(Fetch fetch = {});
    ~TopLevelDomains();
    TopLevelDomains(const TopLevelDomains&) = delete;
    TopLevelDomains& operator=(const TopLevelDomains&) = delete;

    std::shared_ptr<const DomainSet> domains() const;
    bool contains(std::string_view label) const;
    // Fires each time the set is replaced by a different one.
    sigc::signal<void()>& changes() { return changes_; }
    // The date of the list in use: the snapshot's, or that of the last successful download.
    std::optional<Date> updated() const { return updated_; }
    // When the last download that brought no list began, if one did since the last good one.
    std::optional<Date> failedAttempt() const { return failedAttempt_; }
    const std::optional<std::filesystem::path>& loadedFile() const { return loadedFile_; }
    bool refreshing() const { return refreshing_; }

    // Starts the hourly refresh with the snapshot in `directory`; the first step runs at once.
    // Only the first call in the object's life does anything.
    void refresh(const std::filesystem::path& directory, MainQueue& queue, const Clock& clock);
    // One step: reads the snapshot on first use, then downloads when no list is dated or the
    // list in use is a week old, and no download failed within the last hour. `done` runs when
    // the step is over, download included.
    void refreshIfNeeded(const std::filesystem::path& directory, Date now, std::function<void()> done);
    // Adopts a snapshot file that is readable, at most 200,000 bytes, not dated after `now`
    // and holds an acceptable list.
    void load(const std::filesystem::path& file, Date now);
    // Writes the snapshot atomically with mode 0600; failures are ignored.
    static void save(const std::filesystem::path& file, const Snapshot& snapshot);

    // The labels of an IANA list that passes every acceptance rule, or none.
    static std::optional<DomainSet> parse(std::string_view bytes);

private:
    void step();
    void replaceDomains(DomainSet domains);
    void loadFailedAttempt(const std::filesystem::path& directory, Date now);
    void noteFailedAttempt(const std::filesystem::path& directory, std::optional<Date> attempt);

    Fetch fetch_;
    mutable std::mutex domainsLock_;
    std::shared_ptr<const DomainSet> domains_;
    sigc::signal<void()> changes_;
    std::optional<Date> updated_;
    std::optional<Date> failedAttempt_;
    std::optional<std::filesystem::path> loadedFile_;
    bool refreshing_ = false;
    bool started_ = false;
    std::filesystem::path directory_;
    MainQueue* queue_ = nullptr;
    const Clock* clock_ = nullptr;
    std::optional<MainQueue::TaskID> timer_;
    std::shared_ptr<AssetTransfer> download_;
    // Callbacks hold this weakly, so none runs on a destroyed object.
    Lifetime<TopLevelDomains> lifetime_{this};
};

// The built-in list: the top-level domains known when the program was built.
const TopLevelDomains::DomainSet& knownTopLevelDomains();

void toJson(JsonWriter& out, const TopLevelDomains::Snapshot& value);
void fromJson(const JsonIn& in, TopLevelDomains::Snapshot& out);

}  // namespace mirl
