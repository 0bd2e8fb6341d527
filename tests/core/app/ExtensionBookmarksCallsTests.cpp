/*
 * Runs the bookmark calls and events of extensions against a started application with a fake
 * extension engine. Calls enter through the dispatch table found in the engine's calls, and events
 * are read back from the engine's list. User changes go through a window made by the coordinator,
 * so both sides work on the same profile. The list grows as a test proceeds and is read by
 * position, so adding, removing or moving a step shifts the counts and indexes after it.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "CoordinatedFixture.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/import/ImportCommit.h"
#include "core/library/BookmarkEdits.h"
#include "support/FakeExtensionRuntime.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// Makes one call as the given extension and returns its answer; args is the text of a JSON array,
// one element per argument. The callback writes to a local variable, so the call must be answered
// before dispatch returns. One that isn't comes back as the refusal "no answer".
ExtensionApiAnswer perform(const ExtensionApiTable& table, const InstalledExtension& caller,
                           const std::string& api, const std::string& args) {
    ExtensionCall call{api, parseJson(args)};
    ExtensionCallSource source;
    std::optional<ExtensionApiAnswer> answer;
    EXPECT_TRUE(
        table.dispatch({caller.id, caller, call, source}, [&](ExtensionApiAnswer given) { answer = given; }));
    return answer.value_or(ExtensionApiAnswer::reject("no answer"));
}

// What the fake engine handed its extensions of the bookmarks, in order.
std::vector<std::tuple<Uuid, std::string, JsonValue>> bookmarkEvents(const test::FakeExtensionRuntime& engine) {
    std::vector<std::tuple<Uuid, std::string, JsonValue>> told;
    // The prefix keeps events of other namespaces out, so the counts in the tests are of bookmark
    // events alone.
    for (const auto& event : engine.events)
        if (std::get<1>(event).starts_with("bookmarks.")) told.push_back(event);
    return told;
}

// One run of the application with what is needed to drive it. The engine is owned by the
// application and only pointed to here, so it must not be used after app is gone. The tests unpack
// the members by position, so a new or moved member changes what their names refer to.
struct Started {
    std::unique_ptr<BrowserApplication> app;
    test::FakeExtensionRuntime* engine = nullptr;
    Uuid profileID;
    test::FakeWindowHost host;
    std::unique_ptr<BrowserWindowCoordinator> coordinator;

    // The coordinator is built over app and host and so goes before them. The windows then let go
    // of their native windows while host still exists; app is null if start was not run.
    ~Started() {
        coordinator.reset();
        if (app)
            for (const auto& window : app->windows.get()) window->setNativeWindow(nullptr);
    }
};

void start(Launch& launch, Started& started) {
    BrowserApplication::Options options;
    // Keeps a plain pointer to the engine before ownership passes to the application. Each runtime
    // made overwrites it, so it points to the latest one. The reference to started is held by this
    // function, so started has to stay in place while the application runs.
    options.extensionRuntime = [&started](const Uuid&, std::shared_ptr<WebsiteDataStore>) {
        auto made = std::make_unique<test::FakeExtensionRuntime>();
        made->answersAtOnce = true;
        started.engine = made.get();
        return made;
    };
    started.app = launch.start(std::move(options));
    launch.env.settle();
    started.profileID = started.app->profiles.get().front().id;
    // Makes sure that the profile's runtime, and with it the engine, exists; the settling after it
    // runs the work this has queued.
    EXPECT_TRUE(started.app->runtime(started.profileID));
    launch.env.settle();
}

// The browser serves the bookmark calls of a profile's extensions over the profile it keeps:
// what the user changes is heard, and what an extension changes is kept, ids and dates too.
TEST(ExtensionBookmarksCalls, UserChangesAreHeardAndExtensionChangesAreKept) {
    Launch launch;
    // Held outside the block below, because the ID and date of the last bookmark made are compared
    // after the relaunch.
    std::string madeID;
    double added = 0;
    {
        // The first run lasts as long as this block: its application is gone before the second one
        // starts on the same data.
        Started started;
        start(launch, started);
        auto& [app, engine, profileID, host, coordinator] = started;
        ASSERT_TRUE(engine && engine->calls.namespaces);
        const ExtensionApiTable& table = *engine->calls.namespaces;
        InstalledExtension reader, other;
        reader.permissions = {"bookmarks"};
        other.permissions = {"history"};
        // Both are set as listening, so it is the missing permission that keeps events from the
        // second extension.
        engine->listening = {reader, other};

        // The user saves a page in a window, as the bookmark editor does.
        coordinator = std::make_unique<BrowserWindowCoordinator>(*app, host);
        ASSERT_TRUE(coordinator->newWindow(profileID, std::nullopt, false));
        BrowserWindowState& window = *app->windows.get().front();
        ASSERT_EQ(window.selectedProfileID.get(), profileID);
        ASSERT_TRUE(window.library.saveBookmark("Alpha", "a.example", std::nullopt, profileID, std::nullopt, 0.5));
        auto events = bookmarkEvents(*engine);
        ASSERT_EQ(events.size(), 1u);
        auto [heard, name, arguments] = events[0];
        EXPECT_EQ(heard, reader.id);
        EXPECT_EQ(name, "bookmarks.onCreated");
        const std::string alphaID = app->profile(profileID)->favorites.front().id.toString();
        EXPECT_EQ(arguments[0].asString(), alphaID);
        // The page was saved as the bare host "a.example"; extensions are given the full URL with
        // scheme and slash.
        EXPECT_EQ(arguments[1]["url"].asString(), "https://a.example/");
        // A bookmark outside the user's folders is told with the parent ID "1"; the move below
        // reports the same value as its old parent.
        EXPECT_EQ(arguments[1]["parentId"].asString(), "1");
        // Extensions are given milliseconds and the clock counts seconds, hence the factor of
        // 1000. The exact comparison needs a clock that hasn't moved since the save.
        EXPECT_EQ(arguments[1]["dateAdded"].asDouble(), launch.env.clock.now().unixSeconds() * 1000);

        // The user's folder and the move into it.
        window.library.saveBookmarkFolder(std::nullopt, "reading");
        const Uuid folder = app->profile(profileID)->bookmarkFolders->front().id;
        window.library.moveBookmark(*Uuid::fromString(alphaID), folder);
        // The bookmark, the folder and the move make three events. The list is fetched again
        // inside the assertion because the helper returns a copy.
        ASSERT_EQ((events = bookmarkEvents(*engine)).size(), 3u);
        EXPECT_EQ(std::get<1>(events[1]), "bookmarks.onCreated");
        EXPECT_EQ(std::get<1>(events[2]), "bookmarks.onMoved");
        EXPECT_EQ(std::get<2>(events[2])[1]["parentId"].asString(), folder.toString());
        EXPECT_EQ(std::get<2>(events[2])[1]["oldParentId"].asString(), "1");

        // The extension's own bookmark is heard the same way, once.
        auto made = perform(table, reader, "bookmarks.create",
                            R"([{"parentId": "1", "title": "Beta", "url": "https://b.example/"}])");
        ASSERT_TRUE(made.ok) << made.error;
        madeID = made.value["id"].asString();
        // ID and date are read from the answer to the call, so the later checks compare what the
        // extension was told with what was kept.
        added = made.value["dateAdded"].asDouble();
        ASSERT_EQ((events = bookmarkEvents(*engine)).size(), 4u);
        EXPECT_EQ(std::get<1>(events[3]), "bookmarks.onCreated");
        EXPECT_EQ(std::get<2>(events[3])[0].asString(), madeID);

        // A refusal changes nothing and tells nothing; a caller without the permission is refused.
        EXPECT_EQ(perform(table, reader, "bookmarks.remove", R"([")" + folder.toString() + R"("])").error,
                  "Can't remove non-empty folder (use recursive to force).");
        EXPECT_EQ(perform(table, other, "bookmarks.getTree", "[]").error,
                  "The extension has no “bookmarks” permission.");
        // Still four, so neither refused call left an event. The removal was refused because Alpha
        // had been moved into that folder.
        EXPECT_EQ((events = bookmarkEvents(*engine)).size(), 4u);

        // The user's removal of the extension's bookmark, from the bookmarks page.
        window.library.removeFavorite(*Uuid::fromString(madeID));
        ASSERT_EQ((events = bookmarkEvents(*engine)).size(), 5u);
        EXPECT_EQ(std::get<1>(events[4]), "bookmarks.onRemoved");
        // The event carries the removed bookmark itself, since by then its ID can no longer be
        // looked up in the profile.
        EXPECT_EQ(std::get<2>(events[4])[1]["node"]["title"].asString(), "Beta");

        ASSERT_TRUE(perform(table, reader, "bookmarks.update",
                            R"([")" + alphaID + R"(", {"title": "Alpha, kept"}])")
                        .ok);
        // Beta is gone, so this bookmark takes its place for the relaunch. It names no parent and
        // gives a bare host, and must be found under the top folder with a full URL.
        made = perform(table, reader, "bookmarks.create", R"([{"title": "Gamma", "url": "c.example"}])");
        ASSERT_TRUE(made.ok);
        madeID = made.value["id"].asString();
        added = made.value["dateAdded"].asDouble();
        // Saves at once: the application is destroyed at the end of this block, before a delayed
        // save would be due.
        app->saveSessionNow();
    }
    // Relaunched, the profile holds what the extension made, under the same ids and dates.
    Started started;
    // The launch is the same one, so this start reads the session that was just saved.
    start(launch, started);
    auto& [app, engine, profileID, host, coordinator] = started;
    ASSERT_TRUE(engine && engine->calls.namespaces);
    // A new record is enough here, because dispatch is handed the caller with its permissions and
    // the extension is not looked up in the profile.
    InstalledExtension reader;
    reader.permissions = {"bookmarks"};
    auto tree = perform(*engine->calls.namespaces, reader, "bookmarks.getTree", "[]");
    ASSERT_TRUE(tree.ok);
    const JsonValue& top = tree.value[0]["children"][0];
    // The folder and Gamma are the two children. Alpha is counted inside the folder, and Beta was
    // removed before the save.
    ASSERT_EQ(top["children"].size(), 2u);
    EXPECT_EQ(top["children"][0]["title"].asString(), "reading");
    EXPECT_EQ(top["children"][0]["children"][0]["title"].asString(), "Alpha, kept");
    EXPECT_EQ(top["children"][1]["id"].asString(), madeID);
    EXPECT_EQ(top["children"][1]["url"].asString(), "https://c.example/");
    EXPECT_EQ(top["children"][1]["dateAdded"].asDouble(), added);
}

// Bookmarks imported into a profile arrive between the import's beginning and its end, each
// still told as made; an import that brings no bookmark tells neither.
TEST(ExtensionBookmarksCalls, AnImportIsHeardToBeginAndEndAroundItsBookmarks) {
    Launch launch;
    Started started;
    start(launch, started);
    auto& [app, engine, profileID, host, coordinator] = started;
    ASSERT_TRUE(engine);
    InstalledExtension reader, other;
    reader.permissions = {"bookmarks"};
    other.permissions = {"history"};
    engine->listening = {reader, other};
    coordinator = std::make_unique<BrowserWindowCoordinator>(*app, host);
    ASSERT_TRUE(coordinator->newWindow(profileID, std::nullopt, false));
    BrowserWindowState& window = *app->windows.get().front();

    // Imports the addresses as bookmarks into the running profile and returns the names of the
    // events heard, in order. Events of earlier steps are cleared first, so each result stands for
    // one import.
    auto import = [&](const std::vector<std::string>& addresses) {
        ProfileImportPreview preview;
        preview.name = "Chromium";
        for (const auto& address : addresses) {
            Favorite favorite;
            favorite.title = address;
            favorite.address = address;
            preview.bookmarks.push_back(favorite);
        }
        ImportRequest request;
        request.previews = {preview};
        request.names = {"ignored"};
        request.history = false;
        // With a destination the bookmarks join the existing profile, whose engine is the one
        // being watched.
        request.destination = profileID;
        bool finished = false;
        engine->events.clear();
        window.importPreviews(request, [&](std::vector<Uuid>, std::exception_ptr failure) {
            finished = true;
            EXPECT_FALSE(failure);
        });
        // Runs the import's queued work to its end. The flag is checked afterwards, because the
        // assertion inside the callback would go unnoticed if the callback were not called.
        launch.env.settle();
        EXPECT_TRUE(finished);
        std::vector<std::string> names;
        for (const auto& [heard, name, arguments] : bookmarkEvents(*engine)) {
            EXPECT_EQ(heard, reader.id) << name;
            names.push_back(name);
            if (name == "bookmarks.onImportBegan" || name == "bookmarks.onImportEnded") EXPECT_EQ(arguments.size(), 0u);
        }
        return names;
    };
    // Two new addresses give two creations between one beginning and one end. The comparison of
    // whole lists pins the order as well as the number.
    EXPECT_EQ(import({"https://one.example/", "https://two.example/"}),
              (std::vector<std::string>{"bookmarks.onImportBegan", "bookmarks.onCreated", "bookmarks.onCreated",
                                        "bookmarks.onImportEnded"}));
    EXPECT_EQ(app->profile(profileID)->favorites.size(), 2u);
    // The same bookmarks again are already there.
    EXPECT_TRUE(import({"https://one.example/"}).empty());
}

}  // namespace
