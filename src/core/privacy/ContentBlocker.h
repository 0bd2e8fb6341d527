#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/network/AssetTransfer.h"
#include "core/web/PageScripts.h"

namespace mirl {

class BackgroundQueue;
class ContentRuleStore;
class MainQueue;
class Url;
class UserDefaults;

// The content blocker of all profiles: turns a list of blocked ad and tracker domains into the
// engine's compiled content rule lists, which pages of profiles with the blocker on carry. At
// start it takes the list saved by the last update, else the shipped one; an update downloads
// the public DNS filter list on request. Lists already compiled for the same domains are found
// again by identifier, so an unchanged list costs one lookup per chunk; a chunk the store misses
// but the program brings compiled (the shipped list's) is seeded into the store instead.
class ContentBlocker {
public:
    static constexpr std::size_t chunkSize = 35000;
    // A saved or downloaded list counts only with more domains than this.
    static constexpr std::size_t fewestDomains = 1000;
    // A downloaded filter list must be smaller than 12,000,000 bytes.
    static constexpr std::int64_t largestFilterList = 11'999'999;
    static constexpr std::string_view builtInListName = "adblock-domains.txt";
    // The saved list, beside defaults.json: a JSON array of the domains.
    static constexpr std::string_view savedListFileName = "mirl.blocker.domains.v2.json";
    // The user default naming the host the filter list comes from.
    static constexpr std::string_view filterHostKey = "mirl.blocker.filterHost";
    static constexpr std::string_view defaultFilterHost = "adguardteam.github.io";
    static constexpr std::string_view filterListPath = "/AdGuardSDNSFilter/Filters/filter.txt";
    static constexpr std::string_view startFailure = "Ad blocking could not start: ";
    static constexpr std::string_view updateFailure = "Couldn’t update filters. The previous list is still active. ";

    // A GET of the filter list; the transfer (none from a fake) is cancelled with the blocker.
    using Fetch = std::function<std::shared_ptr<AssetTransfer>(const Url& url, AssetTransfer::Completion completion)>;

    struct Services {
        MainQueue* mainQueue = nullptr;
        // Reads, parses and encodes the large lists off the main thread.
        BackgroundQueue* background = nullptr;
        // None: the blocker has nothing to compile with and publishes no lists.
        ContentRuleStore* store = nullptr;
        // Where the filter host setting is read.
        UserDefaults* defaults = nullptr;
        // The shipped list's text; none when missing. By default the program's resource.
        std::function<std::optional<std::string>()> builtInList;
        // The saved list's file; empty: none is read or written.
        std::filesystem::path savedListFile;
        // By default the shared size-limited transfer.
        Fetch fetch;
    };

    // Without services: starting publishes nothing and finishes at once.
    ContentBlocker();
    explicit ContentBlocker(Services services);
    ~ContentBlocker();
    ContentBlocker(const ContentBlocker&) = delete;
    ContentBlocker& operator=(const ContentBlocker&) = delete;

    sigc::signal<void()> objectWillChange;
    // The compiled lists of the active domain list, one per chunk, in chunk order.
    Published<std::vector<ContentRuleListRef>> ruleLists{objectWillChange, {}};
    // The number of domains in the active list.
    Published<std::size_t> domainCount{objectWillChange, 0};
    // The text of the last failed start or update; none after a successful update.
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<bool> updating{objectWillChange, false};
    // Fires after a start or an update published new lists, so live pages can take them.
    sigc::signal<void()> listsPublished;

    // Runs its argument when the missing chunks may start compiling.
    using CompileGate = std::function<void(std::function<void()>)>;

    // Loads the active domain list and publishes its rule lists. `ready` runs once lists are
    // published (by this start, or by an update that finished first) or the start failed: right
    // after the lookups when every chunk was found, otherwise once the missing chunks compiled.
    // Those begin when `mayCompile` lets them (at once when none is given), so that a first start
    // can put its heavy compile behind something more urgent. Never fails towards the caller: a
    // failure sets `error`.
    void start(std::function<void()> ready, CompileGate mayCompile = {});
    // Downloads and parses the filter list, compiles it and on success makes it the active list
    // and saves it; `done` runs when it ended either way. Does nothing (but call `done`) while
    // an update runs.
    void update(std::function<void()> done = {});

    // The rule lists of `domains`, chunk by chunk: each looked up by identifier, then the
    // missing ones compiled. `lookedUp` runs (when given) once every chunk was looked up, with
    // whether any needs compiling; `done` gets the lists in chunk order, or the first failure.
    void compileRuleLists(std::vector<std::string> domains,
                          std::function<void(std::vector<ContentRuleListRef>, std::exception_ptr)> done,
                          std::function<void(bool compiling)> lookedUp = {});

    // The address the filter list is downloaded from, with the host from the settings.
    Url filterListURL() const;

private:
    struct Compilation;
    struct Compiled {
        std::vector<ContentRuleListRef> lists;
        std::vector<std::string> identifiers;
        // The domains compiled, handed back for counting and saving.
        std::vector<std::string> domains;
    };
    struct Active {
        std::vector<std::string> domains;
        // The identifiers of the domains' chunks, hashed with the reading.
        std::vector<std::string> identifiers;
        std::exception_ptr failure;
    };
    // Which request a result belongs to: start and update count in one sequence, and a result
    // older than the last one published is dropped.
    using Generation = std::uint64_t;

    static Active loadActiveList(const std::function<std::optional<std::string>()>& builtInList,
                                 const std::filesystem::path& savedListFile);
    void compileChunks(std::vector<std::string> domains,
                       std::function<void(Compiled, std::exception_ptr)> done,
                       std::function<void(bool compiling)> lookedUp, CompileGate mayCompile = {},
                       std::vector<std::string> identifiers = {});
    // Runs what waits for the start to have lists (or to have failed).
    void startSettled();
    void finishUpdate(Generation generation, std::exception_ptr failure);
    bool publish(Generation generation, Compiled compiled, std::size_t count);
    // Removes the blocker's stored lists that are not in use.
    void collect();
    // Writes the list off the main thread; `saved` runs on it afterwards, whether or not the
    // write worked.
    void saveList(std::vector<std::string> domains, std::function<void()> saved);

    Services services_;
    Generation lastRequest_ = 0;
    Generation lastPublished_ = 0;
    // The identifiers of the published lists.
    std::vector<std::string> activeIdentifiers_;
    std::shared_ptr<AssetTransfer> download_;
    std::vector<std::function<void()>> startWaiters_;
    Lifetime<ContentBlocker> lifetime_{this};
};

// The saved domain list in `file`: none when there is none, it can't be read or it holds 1000
// domains or fewer. A file that isn't a JSON array of texts is set aside.
std::optional<std::vector<std::string>> readSavedBlockerDomains(const std::filesystem::path& file);
// Writes the list atomically, readable by the user alone; throws when it can't.
void writeSavedBlockerDomains(const std::filesystem::path& file, const std::vector<std::string>& domains);

}  // namespace mirl
