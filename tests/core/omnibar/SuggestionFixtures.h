/*
 * Builds a whole suggestion engine for tests and leaves the timing to the test. The engine reads
 * tabs, history and preferences from an in-memory store, and its jobs, tasks and clock run when
 * the fixture drives them. Typing hands the text and the store to the engine and drains both
 * queues. A remote fetch started on the way waits as a request until the test answers it, which
 * runs its completion and drains again.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/omnibar/SuggestionEngine.h"
#include "core/omnibar/SuggestionStore.h"
#include "core/omnibar/WonderbarChoices.h"
#include "core/network/TopLevelDomains.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl::test {

// A window as the engine sees it: plain records the test changes at will.
class FakeSuggestionStore final : public SuggestionStore {
public:
    FakeSuggestionStore() {
        Profile regular;
        regular.name = "personal";
        selected = regular.id;
        profiles.emplace(regular.id, regular);
        preferences_.googleSuggestions = true;
    }

    Uuid windowID() const override { return window; }
    Uuid selectedProfileID() const override { return selected; }
    const Profile* profile(const Uuid& id) const override {
        auto found = profiles.find(id);
        return found == profiles.end() ? nullptr : &found->second;
    }
    const BrowserPreferences& preferences() const override { return preferences_; }
    std::vector<SuggestionOpenTab> openTabs(const Uuid& profileID) const override {
        auto found = tabs.find(profileID);
        return found == tabs.end() ? std::vector<SuggestionOpenTab>{} : found->second;
    }
    std::vector<SuggestionClosedTab> recentlyClosedTabs() const override { return closed; }
    std::optional<Url> omnibarOriginalURL() const override { return originalURL; }
    std::vector<Suggestion> paletteCommands() const override { return commands; }
    const std::vector<PopularSite>& popularSites() const override { return sites; }

    // Throws std::out_of_range if a test sets selected to an id that has no entry in profiles.
    Profile& current() { return profiles.at(selected); }
    // Files the tab under the selected profile even when inWindow names another window. The
    // reference points into a vector, so adding another tab to the same profile can leave it
    // dangling.
    SuggestionOpenTab& addTab(const std::string& title, const std::string& address,
                              std::optional<Uuid> inWindow = {}) {
        SuggestionOpenTab tab;
        tab.id = Uuid::make();
        tab.windowID = inWindow.value_or(window);
        tab.displayTitle = title;
        tab.url = Url::parse(address);
        auto& list = tabs[selected];
        list.push_back(tab);
        return list.back();
    }
    Visit& addVisit(const std::string& title, const std::string& address, Date date) {
        Visit visit;
        visit.title = title;
        visit.address = address;
        visit.date = date;
        current().history.push_back(visit);
        return current().history.edit().back();
    }

    Uuid window = Uuid::make();
    Uuid selected;
    std::map<Uuid, Profile> profiles;
    std::map<Uuid, std::vector<SuggestionOpenTab>> tabs;
    std::vector<SuggestionClosedTab> closed;
    std::optional<Url> originalURL;
    std::vector<Suggestion> commands;
    std::vector<PopularSite> sites;
    BrowserPreferences preferences_;
};

// An engine on hand-driven queues, with a fetch that records requests and answers when told.
struct EngineFixture {
    struct Request {
        Url url;
        AssetTransfer::Completion completion;
    };

    // The fetch callback captures this, so the fixture must stay where it was built; a copied
    // engine would still push into the old object's requests.
    EngineFixture()
        : mainQueue(clock),
          choices(temp.path() / "WonderbarChoices.json", mainQueue, background, clock),
          engine(mainQueue, background, clock, domains, choices,
                 [this](const Url& url, AssetTransfer::Completion completion) {
                     requests.push_back({url, std::move(completion)});
                 }) {}

    // Runs background jobs and main-queue tasks until both are idle.
    void settle() {
        // A job on one queue can post to the other, so one pass may not be enough; the loop ends
        // at the first round that ran nothing. After 100 rounds it returns even if work remains,
        // so endlessly reposting tasks cannot hang it.
        for (int round = 0; round < 100; ++round) {
            std::size_t ran = background.runAll();
            ran += mainQueue.runUntilIdle();
            if (ran == 0) return;
        }
    }
    // Types `text` and lets every background step finish, the remote wait included.
    void type(const std::string& text) {
        // Work that is ready, including any that posts a delayed task, runs before the clock moves
        // 35 ms; the second settle then runs what follows from it.
        engine.update(text, store);
        settle();
        mainQueue.advance(std::chrono::milliseconds(35));
        settle();
    }
    // Answers the oldest open request.
    void answer(const std::string& body) {
        // Needs an open request, as front() on an empty vector is undefined. The request is taken
        // out before its completion runs, because that may lead to a new fetch, which appends to
        // this same vector.
        auto request = std::move(requests.front());
        requests.erase(requests.begin());
        request.completion(AssetResult::success(body));
        settle();
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& row : engine.suggestions.get()) out.push_back(row.id);
        return out;
    }
    // Null when no row has the id. The pointer is not to a copy, so read it before typing or
    // answering again.
    const Suggestion* row(const std::string& id) const {
        for (const auto& row : engine.suggestions.get()) {
            if (row.id == id) return &row;
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse: the clock must precede the queue
    // built on it, and the engine comes last so that what it was given outlives it.
    TempDir temp;
    ManualClock clock;
    ManualMainQueue mainQueue;
    ManualBackgroundQueue background;
    TopLevelDomains domains;
    WonderbarChoices choices;
    std::vector<Request> requests;
    FakeSuggestionStore store;
    SuggestionEngine engine;
};

inline Suggestion makeRow(const std::string& id, SuggestionKind kind, const std::string& destination,
                          const std::string& title = "") {
    Suggestion row;
    row.id = id;
    row.kind = kind;
    row.destination = destination;
    row.title = title;
    return row;
}

}  // namespace mirl::test
