#include <gtest/gtest.h>

#include <algorithm>

#include "SuggestionFixtures.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using test::EngineFixture;
using test::makeRow;
using K = SuggestionKind;

class Engine : public ::testing::Test, public EngineFixture {
protected:
    bool has(const std::string& id) const { return row(id) != nullptr; }
    std::size_t count(const std::string& prefix) const {
        auto list = ids();
        return std::count_if(list.begin(), list.end(),
                             [&](const std::string& id) { return id.starts_with(prefix); });
    }
};

TEST_F(Engine, EmptyTextOrdersEverySourceByItsFixedScore) {
    SavedTab pin;
    pin.title = "mail";
    pin.pinnedAddress = "https://mail.example.net/";
    store.current().pinShortcuts = std::vector<SavedTab>{pin};
    auto& tab = store.addTab("News", "https://news.example.org/");
    Favorite favorite;
    favorite.title = "Docs";
    favorite.address = "https://docs.example.com/";
    store.current().favorites.push_back(favorite);

    type("");
    // The history page fills both early page places (once from the page rows, once from the
    // collector), so downloads takes its turn by score.
    EXPECT_EQ(ids(), (std::vector<std::string>{"favorite-" + favorite.id.toString(), "page-history",
                                               "pin-" + pin.id.toString(), "tab-" + tab.id.toString(),
                                               "page-downloads"}));
    EXPECT_FALSE(has("input"));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(*engine.selectedID.get(), "favorite-" + favorite.id.toString());
}

TEST_F(Engine, TypedDomainOfAnOpenTabSwitchesToIt) {
    auto& tab = store.addTab("Example", "https://example.com/");
    type("example.com");
    ASSERT_FALSE(engine.suggestions->empty());
    const auto& first = engine.suggestions->front();
    EXPECT_EQ(first.id, "tab-" + tab.id.toString());
    EXPECT_EQ(first.detail, "switch to tab");
    EXPECT_EQ(first.tabID, tab.id);
    EXPECT_FALSE(has("input"));
    EXPECT_TRUE(requests.empty());  // an address asks for no remote suggestions
}

TEST_F(Engine, OtherWindowsTabsAndPinsReplaceRowsOfTheirAddress) {
    Uuid otherWindow = Uuid::make();
    auto& tab = store.addTab("Rust", "https://www.rust-lang.org/", otherWindow);
    SavedTab pin;
    pin.title = "docs";
    pin.pinnedAddress = "https://docs.example.com/";
    store.current().pinShortcuts = std::vector<SavedTab>{pin};
    Favorite favorite;
    favorite.title = "Example documentation";
    favorite.address = "https://docs.example.com";
    store.current().favorites.push_back(favorite);
    store.addVisit("The Rust language", "https://www.rust-lang.org/", Date{799'999'000});

    type("rust");
    const Suggestion* rust = row("tab-" + tab.id.toString());
    ASSERT_NE(rust, nullptr);
    EXPECT_EQ(rust->detail, "switch to tab – other window");
    EXPECT_FALSE(has("history-https://www.rust-lang.org/"));

    type("documentation");
    const Suggestion* pinned = row("pin-" + pin.id.toString());
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pinned->detail, "open pinned page in new tab");
    EXPECT_FALSE(has("favorite-" + favorite.id.toString()));
}

TEST_F(Engine, InternalPageAddressOffersThePage) {
    type("mirl://history");
    EXPECT_FALSE(has("input"));
    ASSERT_FALSE(engine.suggestions->empty());
    EXPECT_EQ(engine.suggestions->front().id, "page-history");
}

TEST_F(Engine, TypedSearchAndSearchInstead) {
    type("hello world");
    const Suggestion* input = row("input");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->kind, K::search);
    EXPECT_EQ(input->detail, "Google search");
    EXPECT_EQ(engine.suggestions->front().id, "input");

    type("example.org/path");
    input = row("input");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->kind, K::site);
    EXPECT_EQ(input->detail, "go to site");
    EXPECT_EQ(input->destination, "https://example.org/path");
    const Suggestion* instead = row("search-input");
    ASSERT_NE(instead, nullptr);
    EXPECT_EQ(instead->detail, "search instead");
}

// An address typed with its scheme opens as typed, whatever its host; without the scheme an
// unknown top-level label still reads as words to search for.
TEST_F(Engine, AnAddressTypedWithItsSchemeGoesToTheSiteWhateverItsHost) {
    struct Case {
        const char* typed;
        const char* destination;  // none: a search
    };
    const Case cases[] = {
        {"http://intranet.lan/a.html", "http://intranet.lan/a.html"},
        {"http://site.test/x", "http://site.test/x"},
        {"  https://build.internal:8443/  ", "https://build.internal:8443/"},
        {"http://printer/status", "http://printer/status"},
        {"HTTP://wiki.corp/", "HTTP://wiki.corp/"},
        {"intranet.lan/a.html", nullptr},
    };
    for (const auto& c : cases) {
        type(c.typed);
        ASSERT_FALSE(engine.suggestions->empty()) << c.typed;
        const Suggestion& first = engine.suggestions->front();
        EXPECT_EQ(first.id, "input") << c.typed;
        if (c.destination) {
            EXPECT_EQ(first.kind, K::site) << c.typed;
            EXPECT_EQ(first.detail, "go to site") << c.typed;
            EXPECT_EQ(first.destination, c.destination) << c.typed;
            EXPECT_TRUE(has("search-input")) << c.typed;
        } else {
            EXPECT_EQ(first.kind, K::search) << c.typed;
        }
    }
}

TEST_F(Engine, FrequentSitesNeedThreeVisits) {
    store.sites = {{"Example", "https://example.com/"}, {"Wiki", "https://www.wikipedia.org/"}};
    type("exa");
    EXPECT_TRUE(has("site-https://example.com/"));  // the catalogue row: 120 − 12
    EXPECT_FALSE(has("frequent-site-https://example.com/"));

    for (int i = 0; i < 2; ++i) store.addVisit("x", "https://wikipedia.org/" + std::to_string(i), Date{1});
    type("wikipedia.org");
    EXPECT_FALSE(has("frequent-site-https://www.wikipedia.org/"));
    store.addVisit("x", "https://wikipedia.org/2", Date{1});
    type("wikipedia.org");
    EXPECT_TRUE(has("frequent-site-https://www.wikipedia.org/"));
    EXPECT_EQ(engine.hostVisits().at("wikipedia.org"), 3);
    type("wiki pedia");
    EXPECT_FALSE(has("frequent-site-https://www.wikipedia.org/"));
}

TEST_F(Engine, HistoryRowsArriveFromTheBackground) {
    store.addVisit("Rust book", "https://doc.rust-lang.org/book/", clock.now());
    engine.update("rust", store);
    EXPECT_FALSE(has("history-https://doc.rust-lang.org/book/"));
    settle();
    const Suggestion* history = row("history-https://doc.rust-lang.org/book/");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->detail, "doc.rust-lang.org/book/");
    EXPECT_EQ(history->icon, MirlIcon::history);
}

TEST_F(Engine, HistoryIsPreparedOnlyWhenItChanges) {
    store.addVisit("a", "https://a.org/", Date{1});
    store.addVisit("b", "https://b.org/", Date{2});
    type("a");
    type("ab");
    EXPECT_EQ(engine.historyPreparations(), 1);
    EXPECT_EQ(engine.historyRowsPrepared(), 2);
    store.addVisit("c", "https://c.org/", Date{3});
    type("abc");
    EXPECT_EQ(engine.historyPreparations(), 2);
    EXPECT_EQ(engine.historyRowsPrepared(), 3);  // the earlier rows were reused
    EXPECT_EQ(engine.addressVisits().find("https://c.org/"), 1);

    // Another profile: the tables empty at once, before its preparation arrives.
    Profile other;
    store.profiles.emplace(other.id, other);
    store.selected = other.id;
    engine.update("a", store);
    EXPECT_TRUE(engine.preparedHistory().empty());
    EXPECT_TRUE(engine.addressVisits().empty());
}

TEST_F(Engine, PrivateProfilesKeepNothing) {
    store.current().privateMode = true;
    store.addVisit("Rust", "https://rust-lang.org/", clock.now());
    store.preferences_.remoteSites = true;
    type("rust");
    EXPECT_FALSE(has("history-https://rust-lang.org/"));
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(engine.historySignature()->count, 0);
    engine.recordChoice(makeRow("history-x", K::history, "https://rust-lang.org/"), "rust", store);
    EXPECT_TRUE(choices.choices().empty());
    store.addTab("Rust", "https://rust-lang.org/");
    type("rust");
    EXPECT_FALSE(engine.preparedOpenTabs().empty());
    engine.suspend();
    EXPECT_TRUE(engine.preparedOpenTabs().empty());
}

TEST_F(Engine, LaterKeystrokesWin) {
    store.addVisit("alpha", "https://alpha.org/", clock.now());
    store.addVisit("beta", "https://beta.org/", clock.now());
    type("");
    std::vector<std::vector<Suggestion>> published;
    engine.suggestions.changed().connect([&] { published.push_back(engine.suggestions.get()); });
    engine.update("alpha", store);
    engine.update("beta", store);
    settle();
    for (const auto& list : published) {
        for (const auto& row : list) EXPECT_NE(row.id, "history-https://alpha.org/");
    }
    EXPECT_TRUE(has("history-https://beta.org/"));
}

TEST_F(Engine, ProfileSwitchDuringMatchingPublishesNothing) {
    store.addVisit("alpha", "https://alpha.org/", clock.now());
    type("");
    engine.update("alpha", store);
    background.runAll();  // the matching finished; its delivery waits on the main queue
    Profile other;
    store.profiles.emplace(other.id, other);
    store.selected = other.id;
    mainQueue.runUntilIdle();
    EXPECT_FALSE(has("history-https://alpha.org/"));
}

TEST_F(Engine, RemoteSuggestionsAreFetchedCachedAndReused) {
    const std::string body = R"(["wea",["weather","weather radar"],[],[],{}])";
    type("wea");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.absoluteString(),
              suggestionURL(SuggestionProvider::google, "wea").absoluteString());
    EXPECT_TRUE(engine.remoteLoading.get());
    answer(body);
    EXPECT_FALSE(engine.remoteLoading.get());
    ASSERT_TRUE(has("search-weather"));
    EXPECT_EQ(row("search-weather")->detail, "Google search");

    // Within 15 seconds: shown at once from the cache, no request.
    type("we");
    requests.clear();
    clock.advance(5s);
    engine.update("wea", store);
    settle();
    EXPECT_TRUE(has("search-weather"));
    mainQueue.advance(35ms);
    EXPECT_TRUE(requests.empty());

    // After 20 seconds: shown at once, then fetched again.
    clock.advance(20s);
    type("wea");
    EXPECT_TRUE(has("search-weather"));
    ASSERT_EQ(requests.size(), 1u);
    answer(R"(["wea",["wealth"],[],[],{}])");
    EXPECT_TRUE(has("search-wealth"));
    EXPECT_FALSE(has("search-weather"));

    // After five minutes: nothing from the cache.
    clock.advance(301s);
    type("wea");
    EXPECT_FALSE(has("search-wealth"));
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(Engine, RemoteDetailNamesTheCurrentSearchEngine) {
    store.preferences_.searchEngine = SearchEngine::duckduckgo;
    store.preferences_.suggestionProvider = SuggestionProvider::wikipedia;
    type("rust");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.host(), "en.wikipedia.org");
    answer(R"(["rust",["Rust language"],[],["https://example.org/"]])");
    ASSERT_TRUE(has("search-Rust language"));
    EXPECT_EQ(row("search-Rust language")->detail, "DuckDuckGo search");
}

TEST_F(Engine, RemoteFailureDropsCachedRows) {
    type("wea");
    answer(R"(["wea",["weather"],[],[],{}])");
    clock.advance(20s);
    type("wea");
    EXPECT_TRUE(has("search-weather"));
    auto request = std::move(requests.front());
    requests.clear();
    request.completion(
        AssetResult::failure(std::make_exception_ptr(URLError(URLError::Code::timedOut, "timed out"))));
    settle();
    EXPECT_FALSE(has("search-weather"));
    EXPECT_FALSE(engine.remoteLoading.get());
}

TEST_F(Engine, TypingWithinTheWaitSendsNoRequest) {
    engine.update("wea", store);
    settle();
    mainQueue.advance(20ms);
    engine.update("weat", store);
    settle();
    mainQueue.advance(35ms);
    settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.absoluteString(),
              suggestionURL(SuggestionProvider::google, "weat").absoluteString());
}

TEST_F(Engine, RemoteRequestLimits) {
    for (const char* text : {"w", "a.b", "what/ever", "x:y", "me@x"}) {
        type(text);
        EXPECT_TRUE(requests.empty()) << text;
    }
    type(std::string(201, 'w'));
    EXPECT_TRUE(requests.empty());
    type(std::string(200, 'w'));
    EXPECT_EQ(requests.size(), 1u);
    requests.clear();
    store.preferences_.googleSuggestions = false;
    type("weather");
    EXPECT_TRUE(requests.empty());
}

TEST_F(Engine, AnswerForAnotherProfileIsDropped) {
    type("wea");
    Profile other;
    store.profiles.emplace(other.id, other);
    store.selected = other.id;
    answer(R"(["wea",["weather"],[],[],{}])");
    EXPECT_FALSE(has("search-weather"));
    EXPECT_TRUE(engine.cache().empty());
}

TEST_F(Engine, CacheKeepsAHundredEntries) {
    for (int i = 0; i < 101; ++i) {
        type("query" + std::to_string(i));
        answer(R"(["q",[],[],[],{}])");
        clock.advance(1s);
    }
    EXPECT_EQ(engine.cache().size(), 100u);
    EXPECT_FALSE(std::any_of(engine.cache().begin(), engine.cache().end(),
                             [](const auto& entry) { return entry.first.query == "query0"; }));
}

TEST_F(Engine, TopLevelDomainChangesRerunOnlyWhileOpen) {
    type("wea");
    answer(R"(["wea",["weather"],[],[],{}])");
    engine.suspend();
    domains.changes().emit();
    EXPECT_EQ(engine.cache().size(), 1u);
    engine.update("wea", store);
    settle();
    auto generation = engine.generation();
    domains.changes().emit();
    EXPECT_TRUE(engine.cache().empty());
    EXPECT_NE(engine.generation(), generation);
}

TEST_F(Engine, LearnedChoicesRaiseTheirRow) {
    Favorite low;
    low.title = "my rust blog";
    low.address = "https://blog.example.com/";
    Favorite high;
    high.title = "rust book";
    high.address = "https://book.example.com/";
    store.current().favorites = {high, low};
    store.preferences_.googleSuggestions = false;
    type("rust b");
    EXPECT_EQ(ids().front(), "favorite-" + high.id.toString());  // 100 + 35 against 85 + 35
    for (int i = 0; i < 3; ++i)
        engine.recordChoice(*row("favorite-" + low.id.toString()), "  Rust B ", store);
    type("rust b");
    EXPECT_EQ(ids().front(), "favorite-" + low.id.toString());

    const struct {
        Suggestion row;
        const char* text;
    } ignored[] = {
        {makeRow("input", K::site, "https://x.org/"), "xo"},
        {makeRow("search-input", K::search, "x"), "xo"},
        {makeRow("history-a", K::history, "https://x.org/"), "a"},
        {makeRow("history-a", K::history, "https://x.org/"), "> xo"},
        {makeRow("history-a", K::history, "https://x.org/"), "@tabs xo"},
        {makeRow("history-a", K::history, "https://x.org/"), "me@x"},
        {makeRow("history-a", K::history, "https://x.org/"), "http://x"},
    };
    std::size_t before = choices.choices().size();
    for (const auto& c : ignored) engine.recordChoice(c.row, c.text, store);
    engine.recordChoice(makeRow("history-a", K::history, "https://x.org/"), std::string(81, 'x'), store);
    auto closed = makeRow("closed-a", K::closed, "https://x.org/");
    closed.closedTabID = Uuid::make();
    engine.recordChoice(closed, "xo", store);
    EXPECT_EQ(choices.choices().size(), before);
}

TEST_F(Engine, PublishingKeepsThePickedRow) {
    auto rows = [](std::initializer_list<const char*> names) {
        std::vector<Suggestion> out;
        for (const char* name : names)
            out.push_back(makeRow(name, K::history, std::string("https://") + name + ".org/"));
        return out;
    };
    auto selected = [&] { return engine.selectedID.get().value_or("(none)"); };

    engine.publish(rows({"A", "B", "C"}), false);
    EXPECT_EQ(selected(), "A");
    engine.moveSelection(1);
    EXPECT_TRUE(engine.keyboardSelection.get());
    engine.publish(rows({"C", "B", "D"}), false);
    EXPECT_EQ(ids(), (std::vector<std::string>{"C", "B", "D"}));
    EXPECT_EQ(selected(), "B");

    engine.publish(rows({"E", "F"}), false);
    EXPECT_EQ(selected(), "E");
    EXPECT_FALSE(engine.keyboardSelection.get());
    EXPECT_FALSE(engine.explicitSelection());

    engine.publish(rows({"A", "B", "C"}), false);
    engine.moveSelection(1);
    engine.publish(rows({"D", "C", "B", "A"}), true);
    EXPECT_EQ(ids(), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(selected(), "B");

    engine.publish(rows({"A", "B", "C"}), false);
    engine.select(1);
    engine.publish(rows({"D", "C", "B", "A"}), false);
    EXPECT_EQ(ids(), (std::vector<std::string>{"D", "C", "B", "A"}));
    EXPECT_EQ(selected(), "B");

    int notices = 0;
    engine.objectWillChange.connect([&] { ++notices; });
    engine.publish(rows({"D", "C", "B", "A"}), false);
    EXPECT_EQ(notices, 0);

    engine.select(4);
    EXPECT_EQ(engine.selectedID.get(), std::nullopt);
    EXPECT_TRUE(engine.explicitSelection());
    engine.publish(rows({"D"}), false);
    EXPECT_FALSE(engine.explicitSelection());
    EXPECT_EQ(selected(), "D");

    engine.publish({}, false);
    EXPECT_EQ(engine.selectedID.get(), std::nullopt);
}

TEST_F(Engine, SelectionMovesAroundAndSubmits) {
    store.preferences_.googleSuggestions = false;
    type("hello");
    std::vector<Suggestion> rows = {makeRow("a", K::history, "https://a.org/"),
                                    makeRow("b", K::history, "https://b.org/"),
                                    makeRow("c", K::history, "https://c.org/")};
    engine.publish(rows, false);
    engine.moveSelection(-1);
    EXPECT_EQ(*engine.selectedID.get(), "c");
    engine.moveSelection(1);
    EXPECT_EQ(*engine.selectedID.get(), "a");
    EXPECT_EQ(engine.submission("hello", store.selected)->id, "a");
    EXPECT_EQ(engine.submission("hello!", store.selected), std::nullopt);
    EXPECT_EQ(engine.submission("hello", store.selected, rows[2])->id, "c");
    EXPECT_EQ(engine.submission("hello", store.selected, makeRow("gone", K::history, "x")), std::nullopt);
    engine.select(5);
    EXPECT_EQ(engine.submission("hello", store.selected)->id, "a");  // an unlisted selection is the first row
}

TEST_F(Engine, SuspendStopsWorkAndKeepsTheRows) {
    type("wea");
    answer(R"(["wea",["weather"],[],[],{}])");
    auto shown = engine.suggestions.get();
    engine.update("weat", store);
    engine.suspend();
    auto generation = engine.generation();
    engine.suspend();
    EXPECT_NE(engine.generation(), generation);
    EXPECT_EQ(engine.currentStore(), nullptr);
    settle();
    mainQueue.advance(35ms);
    EXPECT_EQ(requests.size(), 0u);
    EXPECT_FALSE(engine.remoteLoading.get());
    EXPECT_FALSE(engine.localSearching.get());
}

TEST_F(Engine, InlineCompletion) {
    store.preferences_.googleSuggestions = false;
    auto completeWith = [&](const std::string& typed, Suggestion row, bool explicitly = false) {
        engine.update(typed, store);
        engine.publish({row, makeRow("search-weather today", K::search, "weather today", "weather today")},
                       false);
        if (explicitly) engine.select(0);
        return engine.inlineCompletion(typed);
    };
    auto docs = makeRow("history-x", K::history, "https://example.com/docs");
    EXPECT_EQ(completeWith("exa", docs), "example.com/docs");
    EXPECT_EQ(completeWith("Exa", docs), "Example.com/docs");
    EXPECT_EQ(
        completeWith("https://www.exa", makeRow("history-x", K::history, "https://www.example.com/docs")),
        "https://www.example.com/docs");
    // The typed host is cut from the display address, whatever stands before it.
    EXPECT_EQ(completeWith("http://example.co", docs), "http://example.com/docs");
    EXPECT_EQ(completeWith("exa mple", docs), std::nullopt);
    EXPECT_EQ(completeWith("example.com/docs", docs), std::nullopt);
    auto input = makeRow("input", K::search, "weather", "weather");
    EXPECT_EQ(completeWith("weather", input), "weather today");
    EXPECT_EQ(completeWith("weather", input, true), std::nullopt);
    auto split = docs;
    split.savedSplitID = Uuid::make();
    EXPECT_EQ(completeWith("exa", split), std::nullopt);
    EXPECT_EQ(completeWith("his", makeRow("page-history", K::page, "mirl://history")), std::nullopt);
    EXPECT_EQ(completeWith("mirl://h", makeRow("page-history", K::page, "mirl://history")), "mirl://history");
    EXPECT_EQ(completeWith("> exa", docs), std::nullopt);
}

TEST_F(Engine, FieldText) {
    store.preferences_.googleSuggestions = false;
    engine.update("exa", store);
    engine.publish({makeRow("history-x", K::history, "https://example.com/docs", "Example docs"),
                    makeRow("input", K::site, "https://exa/")},
                   false);
    EXPECT_EQ(engine.fieldText("exa"), "Example docs");
    engine.select(1);
    EXPECT_EQ(engine.fieldText("exa"), "exa");
}

TEST_F(Engine, Palette) {
    for (const char* title : {"new tab", "duplicate tab", "close tab", "pin tab", "mute tab", "copy address",
                              "bookmark tab", "settings"}) {
        Suggestion command = makeRow(std::string("command-") + title, K::command, "", title);
        command.command = WonderbarCommand{title, ""};
        store.commands.push_back(command);
    }
    type(">");
    EXPECT_EQ(ids().size(), 6u);
    EXPECT_EQ(ids().front(), "command-new tab");
    type("> tab dup");
    EXPECT_EQ(ids(), (std::vector<std::string>{"command-duplicate tab"}));
    type("> zz");
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(engine.emptyStateText("> zz", store), "no matching commands");

    type("@");
    EXPECT_EQ(ids().size(), 4u);
    EXPECT_EQ(engine.suggestions->front().title, "search open tabs");
    EXPECT_EQ(engine.suggestions->front().detail, "@tabs");
    type("@h");
    ASSERT_EQ(ids().size(), 1u);
    EXPECT_EQ(engine.suggestions->front().command->scopeValue(), WonderbarScope::history);

    for (int i = 0; i < 8; ++i) {
        SuggestionClosedTab closed;
        closed.id = Uuid::make();
        closed.saved.title = "closed " + std::to_string(i);
        closed.saved.address = "https://closed" + std::to_string(i) + ".org/";
        store.closed.push_back(closed);
    }
    type("@closed");
    EXPECT_EQ(ids().size(), 6u);
    EXPECT_EQ(engine.suggestions->front().detail, "reopen closed tab");
    EXPECT_EQ(engine.suggestions->front().closedTabID, store.closed[0].id);

    store.addTab("Tab one", "https://one.org/");
    SuggestionOpenTab blank;
    blank.windowID = store.window;
    blank.displayTitle = "start page";
    store.tabs[store.selected].push_back(blank);
    type("@tabs");
    ASSERT_EQ(ids().size(), 2u);
    EXPECT_EQ(engine.suggestions.get()[1].destination, "mirl://new-tab");
}

TEST_F(Engine, HistoryScope) {
    store.addVisit("Rust book", "https://doc.rust-lang.org/book/", clock.now());
    engine.update("@history rust", store);
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(engine.emptyStateText("@history rust", store), "loading history…");
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"history-https://doc.rust-lang.org/book/"}));
    type("@history zebra");
    EXPECT_EQ(engine.emptyStateText("@history zebra", store), "no matching visits");
    store.current().privateMode = true;
    type("@history zebra");
    EXPECT_EQ(engine.emptyStateText("@history zebra", store), "private sessions don’t save history");
}

TEST_F(Engine, BookmarkScope) {
    for (int i = 0; i < 128; ++i) {
        Favorite favorite;
        favorite.title = "bookmark " + std::to_string(i);
        favorite.address = "https://b" + std::to_string(i) + ".org/";
        store.current().favorites.push_back(favorite);
    }
    Favorite& split = store.current().favorites[5];
    split.split = SavedBookmarkSplit{"https://second.org/", 0.5};
    engine.update("@bookmarks second", store);
    ASSERT_EQ(ids().size(), 1u);
    EXPECT_EQ(engine.suggestions->front().detail, "open saved split view");
    EXPECT_EQ(engine.suggestions->front().savedSplitID, split.id);

    Favorite extra;
    extra.title = "bookmark extra";
    extra.address = "https://extra.org/";
    store.current().favorites.push_back(extra);
    engine.update("@bookmarks extra", store);
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(engine.localSearching.get());
    EXPECT_EQ(engine.emptyStateText("@bookmarks extra", store), "searching bookmarks…");
    settle();
    EXPECT_FALSE(engine.localSearching.get());
    EXPECT_EQ(ids(), (std::vector<std::string>{"favorite-" + extra.id.toString()}));
}

}  // namespace
}  // namespace mirl
