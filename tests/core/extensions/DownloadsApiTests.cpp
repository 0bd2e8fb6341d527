/*
 * Runs the downloads namespace of the extension API through JSON calls sent to an
 * ExtensionApiTable, with a real download manager behind it. A fake page records the starts it is
 * asked for, and scripted transfers play the network. A download goes through a fixed order: the
 * call, handing a transfer to the page's newest start, asking for the destination, receiving,
 * finishing, and settle before files and records are read. Each fixture collects the events sent
 * to extensions, and tests clear that collection when they want only what a later step causes. The
 * second fixture covers the naming of downloads by listening extensions.
 */
#include <gtest/gtest.h>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/DownloadsApi.h"
#include "core/model/InstalledExtension.h"
#include "support/DownloadFixture.h"

using namespace mirl;
using namespace mirl::test;

namespace {

// The profile's downloads namespace over a real download manager, its window's tab a fake page
// the test hands transfers through; what the extensions hear is kept with who heard it.
struct DownloadsApiTest : DownloadFixture {
    std::shared_ptr<FakeWebPage> page = std::make_shared<FakeWebPage>();
    ExtensionApiTable table;
    // The reader may use the namespace, the opener may also open files, and the other has a
    // permission that gives it no part in downloads.
    InstalledExtension reader, opener, other;
    // Who was told, the name of the event and its arguments, in the order they were sent.
    std::vector<std::tuple<Uuid, std::string, JsonValue>> heard;

    void SetUp() override {
        // Comes first, since the lines after it use the window, manager and profile of the base
        // fixture.
        DownloadFixture::SetUp();
        window->page = page;
        reader.permissions = {"downloads"};
        opener.permissions = {"downloads", "downloads.open"};
        other.permissions = {"tabs"};
        // The window and the folder are passed as functions, so the namespace asks for them when
        // it needs them rather than keeping what was there at setup.
        table.add(makeDownloadsApi(
            {*manager, profile, [this] { return std::shared_ptr<DownloadWindow>(window); }, [this] { return saved; }},
            clock, [this](const std::string& name, const auto& arguments) {
                // The arguments are computed for each extension, and an empty result means that
                // this one is not to hear the event. The opener isn't offered any, so each event
                // is recorded once, for the reader.
                for (const auto* record : {&reader, &other})
                    if (auto given = arguments(*record)) heard.emplace_back(record->id, name, *given);
            }));
    }

    // Sends one call and returns its answer. The args are a JSON array of the call's arguments,
    // and a null caller means the reader. The answer has to arrive before dispatch returns;
    // otherwise the result is a rejection saying "no answer".
    ExtensionApiAnswer perform(const std::string& api, const std::string& args,
                               const InstalledExtension* caller = nullptr, bool gesture = false) {
        if (!caller) caller = &reader;
        ExtensionCall call{api, parseJson(args)};
        ExtensionCallSource source;
        source.userGesture = gesture;
        std::optional<ExtensionApiAnswer> answer;
        EXPECT_TRUE(table.dispatch({caller->id, *caller, call, source}, [&](ExtensionApiAnswer a) { answer = a; }));
        return answer.value_or(ExtensionApiAnswer::reject("no answer"));
    }
    // The query is a single object, wrapped here into the array of arguments.
    JsonValue found(const std::string& query) {
        auto answer = perform("downloads.search", "[" + query + "]");
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.value;
    }
    // What the extensions heard of `event`, as the reader heard it.
    std::vector<JsonValue> events(const std::string& event) const {
        std::vector<JsonValue> of;
        for (const auto& [who, name, arguments] : heard) {
            // Checks each entry heard so far, whatever its event, so any use of this method also
            // proves that the extension without the permission heard nothing.
            EXPECT_EQ(who, reader.id) << "only the holders of \"downloads\" hear " << name;
            if (name == event) of.push_back(arguments[0]);
        }
        return of;
    }
    // Starts a download of `url` as the reader's call `options` asks and hands it its transfer.
    std::pair<std::int64_t, std::shared_ptr<ScriptedTransfer>> download(const std::string& options,
                                                                        const std::string& url) {
        auto answer = perform("downloads.download", "[" + options + "]");
        EXPECT_TRUE(answer.ok) << answer.error;
        EXPECT_FALSE(page->downloadStarts.empty());
        auto transfer = std::make_shared<ScriptedTransfer>(url);
        // Starts stay in the page's list, so the newest one belongs to the call just made. Until a
        // transfer is handed over here, the download has nothing to receive from.
        page->downloadStarts.back().started(transfer);
        return {answer.value.asInteger(), transfer};
    }
};

// The address may differ from the one requested, as after a redirect; the first test uses that to
// tell finalUrl from url. The length is what the item reports as totalBytes.
DownloadResponse answerOf(std::int64_t length, const std::string& address, const std::string& mime) {
    DownloadResponse response;
    response.address = address;
    response.expectedLength = length;
    response.mimeType = mime;
    return response;
}

}  // namespace

// A download goes into the downloads folder under the name the extension gives, without the
// site's question or the save dialog, and its holders hear it come, change and end.
TEST_F(DownloadsApiTest, ADownloadGoesUnderItsNameAndIsHeardToItsEnd) {
    // Turns the site's question on, so the empty list of permission dialogs further down shows
    // that the extension's download skipped it.
    host.asks = true;
    auto [id, transfer] = download(R"({"url": "https://files.test/notes.txt", "filename": "sub/notes.txt"})",
                                   "https://files.test/notes.txt");
    EXPECT_EQ(id, 1);
    EXPECT_EQ(page->downloadStarts[0].address, "https://files.test/notes.txt");
    // The creation is heard as soon as the transfer is handed over, before a destination is known.
    auto created = events("downloads.onCreated");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["id"].asInteger(), 1);
    EXPECT_EQ(created[0]["state"].asString(), "in_progress");
    EXPECT_EQ(created[0]["url"].asString(), "https://files.test/notes.txt");

    // The server proposes another name and another address. The name gives way to the one in the
    // call, while the address appears as finalUrl.
    transfer->askDestination("server-name.txt", answerOf(5, "https://cdn.files.test/notes.txt", "text/plain"));
    EXPECT_TRUE(host.dialogs.permissions.empty());
    EXPECT_TRUE(host.dialogs.destinations.empty());
    ASSERT_TRUE(transfer->destination);
    // Five bytes, the length announced above, so bytesReceived, totalBytes and fileSize can all be
    // checked against 5.
    transfer->receive("hello");
    transfer->finish();
    settle();
    EXPECT_EQ(fileText(saved / "sub" / "notes.txt"), "hello");

    const JsonValue items = found(R"({"id": 1})");
    ASSERT_EQ(items.size(), 1u);
    // Refers into items, which therefore has to stay alive as long as item is used.
    const JsonValue& item = items[0];
    EXPECT_EQ(item["filename"].asString(), (saved / "sub" / "notes.txt").string());
    EXPECT_EQ(item["finalUrl"].asString(), "https://cdn.files.test/notes.txt");
    EXPECT_EQ(item["mime"].asString(), "text/plain");
    EXPECT_EQ(item["state"].asString(), "complete");
    EXPECT_FALSE(item["paused"].asBool());
    EXPECT_FALSE(item["canResume"].asBool());
    // A download that ended well has no error key at all, not an empty one.
    EXPECT_FALSE(item.contains("error"));
    EXPECT_EQ(item["bytesReceived"].asInteger(), 5);
    EXPECT_EQ(item["totalBytes"].asInteger(), 5);
    EXPECT_EQ(item["fileSize"].asInteger(), 5);
    EXPECT_TRUE(item["exists"].asBool());
    EXPECT_FALSE(item["incognito"].asBool());
    EXPECT_EQ(item["danger"].asString(), "safe");
    // The manual clock starts at 800000000 seconds after 2001.
    EXPECT_EQ(item["startTime"].asString(), "2026-05-09T06:13:20.000Z");
    EXPECT_TRUE(item["endTime"].isString());

    // The deltas carry what changed, each with its value before and after.
    bool named = false, completed = false;
    for (const auto& delta : events("downloads.onChanged")) {
        EXPECT_EQ(delta["id"].asInteger(), 1);
        if (delta.contains("filename") && delta["filename"]["current"] == item["filename"]) named = true;
        // The state may change only once, from in_progress to complete, and the delta that says so
        // must also report that the file now exists.
        if (delta.contains("state")) {
            EXPECT_EQ(delta["state"]["previous"].asString(), "in_progress");
            EXPECT_EQ(delta["state"]["current"].asString(), "complete");
            EXPECT_EQ(delta["exists"]["current"].asBool(), true);
            completed = true;
        }
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(completed);

    // The same name again takes the next free one, unless the extension overwrites.
    struct Case {
        const char* conflict;
        const char* name;
    };
    // Starts with "hello" in notes.txt. "uniquify" leaves that file alone and saves as "notes
    // (1).txt"; "overwrite" then replaces notes.txt itself. The order matters only for the names
    // expected here.
    for (const Case& c : {Case{"uniquify", "notes (1).txt"}, Case{"overwrite", "notes.txt"}}) {
        auto [next, again] = download(std::string(R"({"url": "https://files.test/notes.txt", "filename": "sub/notes.txt",
            "conflictAction": ")") + c.conflict + "\"}",
                                      "https://files.test/notes.txt");
        again->askDestination("notes.txt", answerOf(3, "https://files.test/notes.txt", "text/plain"));
        again->receive("new");
        again->finish();
        settle();
        EXPECT_EQ(fileText(saved / "sub" / c.name), "new") << c.conflict;
        EXPECT_EQ(found("{\"id\": " + std::to_string(next) + "}")[0]["filename"].asString(),
                  (saved / "sub" / c.name).string())
            << c.conflict;
    }
    EXPECT_EQ(fileText(saved / "sub" / "notes (1).txt"), "new");
    // Overwriting a file doesn't remove the record of the download that wrote it first, so there
    // are three.
    EXPECT_EQ(found("{}").size(), 3u);

    // Asked for the save dialog, the download asks as a page's does.
    perform("downloads.download", R"([{"url": "https://files.test/a.txt", "saveAs": true}])");
    auto asking = std::make_shared<ScriptedTransfer>("https://files.test/a.txt");
    page->downloadStarts.back().started(asking);
    // With the site's question off, the transfer goes to the save dialog, which proposes the
    // server's name because the call gave none.
    host.asks = false;
    asking->askDestination("a.txt", answerOf(1, "https://files.test/a.txt", "text/plain"));
    // The one dialog is for saveAs; the three downloads before it added none, even when their name
    // was taken.
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);
    EXPECT_EQ(host.dialogs.destinations[0].name, "a.txt");
}

// The calls refuse what they can't do with the texts extensions know.
TEST_F(DownloadsApiTest, RefusalsAreTheDocumentedOnes) {
    // The first record gets id 1. The table below names it by that number as the finished
    // download, and the running one as 2.
    addDownload(*manager, profile, [&](DownloadItem& item) {
        item.finished = true;
        item.destination = saved / "done.txt";
        item.sourceURL = "https://files.test/done.txt";
    });
    writeText(saved / "done.txt", "done");
    // The link sits inside the downloads folder but leads out of it, so a name that looks harmless
    // as text would still leave the folder.
    std::filesystem::create_directory_symlink(folder / "mirl", saved / "out");
    auto running = download(R"({"url": "https://files.test/run.bin"})", "https://files.test/run.bin");
    // The table's literal ids depend on this, so the test stops here if the numbering differs.
    ASSERT_EQ(running.first, 2);
    struct Case {
        const char* api;
        const char* args;
        const char* error;
        // Null, as in rows that leave it out, makes the call as the reader.
        const InstalledExtension* caller;
    };
    // Some rows also fix the order of the checks. The reader's open call fails for want of the
    // permission, and the opener's, which has it, gets as far as the missing gesture. The unknown
    // id 99 is refused by pause as an invalid id, not as a wrong state.
    const Case cases[] = {
        {"downloads.download", R"([{"url": "https://a.test/", "filename": "../up.txt"}])", "Invalid filename"},
        {"downloads.download", R"([{"url": "https://a.test/", "filename": "/etc/passwd"}])", "Invalid filename"},
        {"downloads.download", R"([{"url": "https://a.test/", "filename": "a/../../b"}])", "Invalid filename"},
        {"downloads.download", R"([{"url": "https://a.test/", "filename": "a//b"}])", "Invalid filename"},
        {"downloads.download", R"([{"url": "https://a.test/", "filename": ""}])", "Invalid filename"},
        // A folder of the downloads that links elsewhere is no way out either.
        {"downloads.download", R"([{"url": "https://a.test/", "filename": "out/records.json"}])",
         "Invalid filename"},
        {"downloads.download", R"([{"url": "not an address"}])", "Invalid URL"},
        {"downloads.download", R"([{"url": "file:///etc/passwd"}])", "Invalid URL"},
        {"downloads.download", R"([{}])", "Wrong arguments for downloads.download."},
        {"downloads.download", R"([{"url": "https://a.test/", "conflictAction": "keep"}])",
         "Invalid enumeration value \"keep\" for conflictAction."},
        {"downloads.download", R"([{"url": "https://a.test/", "method": "POST", "body": "x"}])",
         "mirl downloads only with GET."},
        {"downloads.download", R"([{"url": "https://a.test/", "headers": [{"name": "X-A", "value": "1"}]}])",
         "mirl sends no extra headers with a download."},
        {"downloads.pause", "[99]", "Invalid downloadId"},
        {"downloads.pause", "[1]", "Download must be in progress"},
        {"downloads.resume", "[1]", "DownloadItem.canResume must be true"},
        {"downloads.removeFile", "[2]", "Download must be complete"},
        {"downloads.show", "[2]", "Download must be complete"},
        {"downloads.open", "[1]", "The \"downloads.open\" permission is required"},
        {"downloads.open", "[1]", "User gesture required", &opener},
        {"downloads.getFileIcon", "[1, null]", "Icon not found"},
        {"downloads.acceptDanger", "[1]", "Download must be dangerous"},
        {"downloads.search", R"([{"limit": -1}])", "Invalid query limit"},
        {"downloads.search", R"([{"orderBy": ["size"]}])", "Invalid orderBy field"},
        {"downloads.search", R"([{"filenameRegex": "("}])", "Invalid filenameRegex"},
        {"downloads.search", R"([{"state": "paused"}])", "Invalid state"},
        {"downloads.search", R"([{"id": 1}])", "The extension has no “downloads” permission.", &other},
    };
    for (const auto& c : cases) {
        auto answer = perform(c.api, c.args, c.caller);
        EXPECT_FALSE(answer.ok) << c.api << " " << c.args;
        EXPECT_EQ(answer.error, c.error) << c.api << " " << c.args;
    }
    // None of them started a download.
    EXPECT_EQ(page->downloadStarts.size(), 1u);
    // The refused calls left no records either: only the finished download and the running one are
    // there.
    EXPECT_EQ(found("{}").size(), 2u);
    // Cancelling a download that ended, or one that isn't there, is no failure.
    EXPECT_TRUE(perform("downloads.cancel", "[1]").ok);
    EXPECT_TRUE(perform("downloads.cancel", "[99]").ok);
    // With the permission and a gesture, the desktop opens and shows the saved file.
    EXPECT_TRUE(perform("downloads.open", "[1]", &opener, true).ok);
    // Showing a file takes neither the extra permission nor a gesture, so the reader may do it.
    EXPECT_TRUE(perform("downloads.show", "[1]").ok);
    // Exactly one path, so the refused open calls of the table never reached the desktop.
    EXPECT_EQ(host.opened, std::vector<std::filesystem::path>{saved / "done.txt"});
    EXPECT_EQ(host.shown, std::vector<std::filesystem::path>{saved / "done.txt"});
}

// Searches filter and order the profile's downloads; pausing, resuming, cancelling, deleting the
// file and erasing change them as the user's controls do, and the holders hear each change.
TEST_F(DownloadsApiTest, SearchesFindAndTheControlsChangeTheDownloads) {
    // A download of another profile is added first. It must stay out of each result below,
    // although it lives in the same manager.
    const Uuid elsewhere = Uuid::make();
    addDownload(*manager, elsewhere, [&](DownloadItem& item) { item.sourceURL = "https://files.test/theirs.txt"; });
    for (const char* name : {"alpha.txt", "beta.zip", "gamma.txt"}) {
        addDownload(*manager, profile, [&](DownloadItem& item) {
            item.finished = true;
            item.destination = saved / name;
            item.sourceURL = std::string("https://files.test/") + name;
        });
        // The files are really written, because "exists" and removeFile depend on what is on the
        // disk.
        writeText(saved / name, name);
    }
    // An error and no finish make this an interrupted download. The manager's word "cancelled"
    // reads as USER_CANCELED to extensions.
    auto cut = addDownload(*manager, profile, [&](DownloadItem& item) {
        item.error = "cancelled";
        item.sourceURL = "https://other.test/cut.bin";
    });
    // Joins the addresses in the order given, so one comparison checks both which items were found
    // and how they are sorted.
    auto urls = [](const JsonValue& items) {
        std::string text;
        for (const auto& item : items.asArray()) text += (text.empty() ? "" : " ") + item["url"].asString();
        return text;
    };
    struct Case {
        const char* query;
        const char* urls;
    };
    // Without orderBy the items come in the order they were added. Query words ignore case, and a
    // leading "-" excludes. In orderBy the "-" means descending, and the limit cuts after sorting:
    // of gamma, beta and alpha, a limit of 2 keeps the first two. A limit of 0 means no limit.
    const Case cases[] = {
        {"{}",
         "https://files.test/alpha.txt https://files.test/beta.zip https://files.test/gamma.txt "
         "https://other.test/cut.bin"},
        {R"({"query": ["TXT"]})", "https://files.test/alpha.txt https://files.test/gamma.txt"},
        {R"({"query": ["files", "-alpha"]})", "https://files.test/beta.zip https://files.test/gamma.txt"},
        {R"({"filenameRegex": "\\.zip$"})", "https://files.test/beta.zip"},
        {R"({"urlRegex": "^https://other"})", "https://other.test/cut.bin"},
        {R"({"state": "interrupted"})", "https://other.test/cut.bin"},
        {R"({"error": "USER_CANCELED"})", "https://other.test/cut.bin"},
        {R"({"exists": true, "orderBy": ["-filename"], "limit": 2})",
         "https://files.test/gamma.txt https://files.test/beta.zip"},
        {R"({"url": "https://files.test/beta.zip"})", "https://files.test/beta.zip"},
        {R"({"orderBy": ["-url"], "limit": 0})",
         "https://other.test/cut.bin https://files.test/gamma.txt https://files.test/beta.zip "
         "https://files.test/alpha.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(urls(found(c.query)), c.urls) << c.query;
    // Kept by value until the end of the test, where its id is compared again after the erasing.
    const JsonValue interrupted = found(R"({"state": "interrupted"})")[0];
    EXPECT_EQ(interrupted["error"].asString(), "USER_CANCELED");
    EXPECT_FALSE(interrupted["canResume"].asBool());

    // Pausing keeps what resumes it; resuming goes on from the tab's page.
    auto [id, transfer] = download(R"({"url": "https://files.test/big.bin"})", "https://files.test/big.bin");
    transfer->askDestination("big.bin", answerOf(10, "https://files.test/big.bin", "application/octet-stream"));
    // Half of the ten bytes announced, so the pause falls in the middle of the transfer.
    transfer->receive("12345");
    // Drops the events of starting, so that the deltas read below come from the pause.
    heard.clear();
    const std::string number = "[" + std::to_string(id) + "]";
    EXPECT_TRUE(perform("downloads.pause", number).ok);
    settle();
    const JsonValue paused = found("{\"id\": " + std::to_string(id) + "}")[0];
    EXPECT_EQ(paused["state"].asString(), "in_progress");
    EXPECT_TRUE(paused["paused"].asBool());
    EXPECT_TRUE(paused["canResume"].asBool());
    bool heardPause = false;
    for (const auto& delta : events("downloads.onChanged"))
        if (delta.contains("paused"))
            heardPause = delta["paused"]["previous"].asBool() == false && delta["paused"]["current"].asBool();
    EXPECT_TRUE(heardPause);
    // Resuming asks the page for a new start, so the count before it is kept to show that exactly
    // one was added.
    const std::size_t starts = page->downloadStarts.size();
    EXPECT_TRUE(perform("downloads.resume", number).ok);
    ASSERT_EQ(page->downloadStarts.size(), starts + 1);
    // The resume data marks this start as a continuation and not a fresh download of the same
    // address.
    EXPECT_TRUE(page->downloadStarts.back().resumeData);
    auto resumed = std::make_shared<ScriptedTransfer>("https://files.test/big.bin");
    page->downloadStarts.back().started(resumed);
    // The item counts as running again once the page has handed over the new transfer.
    EXPECT_FALSE(found("{\"id\": " + std::to_string(id) + "}")[0]["paused"].asBool());
    EXPECT_TRUE(perform("downloads.cancel", number).ok);
    settle();
    EXPECT_EQ(found("{\"id\": " + std::to_string(id) + "}")[0]["error"].asString(), "USER_CANCELED");

    // The saved file goes, and the item says so.
    const std::int64_t beta = found(R"({"filenameRegex": "beta"})")[0]["id"].asInteger();
    EXPECT_TRUE(perform("downloads.removeFile", "[" + std::to_string(beta) + "]").ok);
    EXPECT_FALSE(std::filesystem::exists(saved / "beta.zip"));
    // Removing the file leaves the record in place, with "exists" now false.
    EXPECT_FALSE(found("{\"id\": " + std::to_string(beta) + "}")[0]["exists"].asBool());
    // The id is still known, so the second attempt is refused because of the missing file and not
    // because of the id.
    EXPECT_EQ(perform("downloads.removeFile", "[" + std::to_string(beta) + "]").error, "Download file already deleted");

    // Erasing forgets the records, never the files, and answers the ids that went.
    heard.clear();
    auto erased = perform("downloads.erase", R"([{"query": ["txt"]}])");
    ASSERT_TRUE(erased.ok);
    ASSERT_EQ(erased.value.size(), 2u);
    auto gone = events("downloads.onErased");
    ASSERT_EQ(gone.size(), 2u);
    // The event carries the bare id and not an object. Sums are compared so that the order of the
    // two events doesn't matter.
    EXPECT_EQ(gone[0].asInteger() + gone[1].asInteger(), erased.value[0].asInteger() + erased.value[1].asInteger());
    EXPECT_TRUE(std::filesystem::exists(saved / "alpha.txt"));
    // Only alpha and gamma match "txt". The cancelled big.bin comes last as the newest.
    EXPECT_EQ(urls(found("{}")), "https://files.test/beta.zip https://other.test/cut.bin https://files.test/big.bin");
    // The other profile's download was never seen, and is still there.
    EXPECT_EQ(manager->items().back()->profileID, elsewhere);
    // Ids stay with their downloads.
    EXPECT_EQ(found(R"({"url": "https://other.test/cut.bin"})")[0]["id"].asInteger(), interrupted["id"].asInteger());
    // The manager's record keeps its own word; USER_CANCELED exists only in what extensions are
    // told.
    EXPECT_EQ(cut->error, "cancelled");
}

// A private profile's downloads read as incognito.
TEST_F(DownloadsApiTest, APrivateProfilesDownloadsAreIncognito) {
    // Set before the download starts, because the creation event already reports incognito.
    host.profiles[profile] = true;
    auto [id, transfer] = download(R"({"url": "https://files.test/p.txt"})", "https://files.test/p.txt");
    EXPECT_TRUE(found("{\"id\": " + std::to_string(id) + "}")[0]["incognito"].asBool());
    // at() throws when no event was heard, which fails the test instead of reading past the end.
    EXPECT_TRUE(events("downloads.onCreated").at(0)["incognito"].asBool());
}

namespace {

// Two extensions that hold "downloads", installed in this order, whose pages may listen for the
// names of new downloads; the namespace waits on the fixture's manual queue.
struct DownloadNamesTest : DownloadFixture {
    std::shared_ptr<FakeWebPage> page = std::make_shared<FakeWebPage>();
    ExtensionApiTable table;
    InstalledExtension earlier, later;
    // Who was asked for a name and with which arguments, in the order of asking.
    std::vector<std::pair<Uuid, JsonValue>> asked;

    void SetUp() override {
        DownloadFixture::SetUp();
        window->page = page;
        earlier.permissions = {"downloads"};
        later.permissions = {"downloads"};
        DownloadsApiServices services{*manager, profile, [this] { return std::shared_ptr<DownloadWindow>(window); },
                                      [this] { return saved; }};
        // The order of installation, oldest first, by which the namespace picks between two
        // suggested names.
        services.installOrder = [this] { return std::vector<Uuid>{earlier.id, later.id}; };
        // The wait for names runs on this queue, so time passes only when a test advances it.
        services.queue = &queue;
        table.add(makeDownloadsApi(std::move(services), clock,
                                   [this](const std::string& name, const auto& arguments) {
                                       // Other download events also arrive here and are dropped,
                                       // so the size of asked is the number of extensions asked
                                       // for a name.
                                       if (name != "downloads.onDeterminingFilename") return;
                                       // Offers the event in the reverse of the install order. The
                                       // later extension is asked first and yet wins, so the order
                                       // of asking can't be what decides.
                                       for (const auto* record : {&later, &earlier})
                                           if (auto given = arguments(*record)) asked.emplace_back(record->id, *given);
                                   }));
    }

    ExtensionApiAnswer perform(const InstalledExtension& caller, const std::string& api, const std::string& args) {
        ExtensionCall call{api, parseJson(args)};
        ExtensionCallSource source;
        // Each call of an extension comes from the same page, so followFilenames with true and
        // later with false speak for one listener.
        source.url = "webkit-extension://" + caller.id.toString() + "/background.html";
        std::optional<ExtensionApiAnswer> answer;
        EXPECT_TRUE(table.dispatch({caller.id, caller, call, source}, [&](ExtensionApiAnswer a) { answer = a; }));
        return answer.value_or(ExtensionApiAnswer::reject("no answer"));
    }
    void listen(const InstalledExtension& record, bool listens) {
        EXPECT_TRUE(perform(record, "downloads.followFilenames", listens ? "[true]" : "[false]").ok);
    }
    // An extension's download of notes.txt, under `filename` when given, asking for its place.
    std::pair<std::int64_t, std::shared_ptr<ScriptedTransfer>> download(const std::string& options) {
        // The options come without an address, which is filled in here, so a case has to state
        // only what it is about.
        JsonValue given = parseJson(options);
        given["url"] = "https://files.test/notes.txt";
        auto answer = perform(earlier, "downloads.download", "[" + writeJson(given) + "]");
        EXPECT_TRUE(answer.ok) << answer.error;
        auto transfer = std::make_shared<ScriptedTransfer>("https://files.test/notes.txt");
        page->downloadStarts.back().started(transfer);
        DownloadResponse response;
        response.address = "https://files.test/notes.txt";
        response.expectedLength = 3;
        // The place is asked for before the helper returns. With listeners the download is then
        // waiting for their names; without any it already has its destination.
        transfer->askDestination("notes.txt", response);
        return {answer.value.asInteger(), transfer};
    }
    // Finishes the transfer and gives the saved path relative to the downloads folder, such as
    // "b/late.txt". A download still waiting gives "(no place)", which then shows up in the failed
    // comparison.
    std::string save(ScriptedTransfer& transfer) {
        if (!transfer.destination) return "(no place)";
        transfer.receive("new");
        transfer.finish();
        settle();
        std::string name = front().destination ? front().destination->lexically_relative(saved).string() : "";
        return name;
    }
};

}  // namespace

// A new download waits for the names the listening extensions suggest, at once or later: the
// last installed of those that name it wins, inside the downloads folder, with the conflict
// rule it asks for; a name out of the folder is refused and left out.
TEST_F(DownloadNamesTest, ANewDownloadTakesTheNameTheListenersSuggest) {
    // Both listen, so each download below has to wait for two answers.
    listen(earlier, true);
    listen(later, true);
    writeText(saved / "taken.txt", "old");
    struct Case {
        const char* name;
        const char* options;
        const char* fromEarlier;
        const char* fromLater;
        const char* savedAs;
        // The error expected for the later extension's answer, or null when it is accepted.
        const char* refusal;
    };
    // The cases run in order on one folder. "taken.txt" is there from the start, so the first case
    // to suggest it gets "taken (1).txt", and the next one overwrites the original. The cases with
    // refused names each use a different own name, so no conflict between them changes the result.
    const Case cases[] = {
        {"both name it", "{}", R"({"filename": "a/early.txt"})", R"({"filename": "b/late.txt"})", "b/late.txt",
         nullptr},
        {"the earlier alone", "{}", R"({"filename": "a/early.txt"})", "null", "a/early.txt", nullptr},
        {"neither", R"({"filename": "own.txt"})", "null", "null", "own.txt", nullptr},
        {"a taken name made free", "{}", "null", R"({"filename": "taken.txt"})", "taken (1).txt", nullptr},
        {"a taken name written over", "{}", "null", R"({"filename": "taken.txt", "conflictAction": "overwrite"})",
         "taken.txt", nullptr},
        {"a name out of the folder", R"({"filename": "own2.txt"})", "null", R"({"filename": "../out.txt"})",
         "own2.txt", "Invalid filename"},
        {"an absolute name", R"({"filename": "own3.txt"})", "null", R"({"filename": "/tmp/out.txt"})", "own3.txt",
         "Invalid filename"},
        {"an unknown conflict rule", R"({"filename": "own4.txt"})", "null",
         R"({"filename": "x.txt", "conflictAction": "keep"})", "own4.txt",
         "Invalid enumeration value \"keep\" for conflictAction."},
    };
    for (const auto& c : cases) {
        asked.clear();
        auto [number, transfer] = download(c.options);
        // Asserted because the checks after it read the first entry.
        ASSERT_EQ(asked.size(), 2u) << c.name;
        EXPECT_EQ(asked[0].second[0]["id"].asInteger(), number) << c.name;
        EXPECT_EQ(asked[0].second[0]["state"].asString(), "in_progress") << c.name;
        // The name it would take, as a suggestion names it.
        const JsonValue options = parseJson(c.options);
        // Without a filename in the call, the name proposed to the listeners is the server's.
        EXPECT_EQ(asked[0].second[0]["filename"].asString(),
                  options.contains("filename") ? options["filename"].asString() : "notes.txt")
            << c.name;
        // It waits for both.
        auto first = perform(earlier, "downloads.determineFilename",
                             "[" + std::to_string(number) + ", " + c.fromEarlier + "]");
        EXPECT_TRUE(first.ok) << c.name << ": " << first.error;
        // One answer isn't enough, whether it names a file or is null; the other listener is still
        // awaited.
        EXPECT_FALSE(transfer->destination) << c.name;
        auto second = perform(later, "downloads.determineFilename",
                              "[" + std::to_string(number) + ", " + c.fromLater + "]");
        EXPECT_EQ(second.ok ? std::string() : second.error, c.refusal ? c.refusal : "") << c.name;
        // A refused suggestion still counts as that extension's answer. The download goes on at
        // once under its own name instead of waiting for a better one.
        EXPECT_EQ(save(*transfer), c.savedAs) << c.name;
        // A second answer finds the download gone on.
        EXPECT_TRUE(perform(later, "downloads.determineFilename", "[" + std::to_string(number) + R"(, {"filename": "z"}])").ok);
    }
    EXPECT_EQ(fileText(saved / "taken.txt"), "new");
    // Written by the case that made the name free; the overwriting case after it touched only
    // "taken.txt".
    EXPECT_EQ(fileText(saved / "taken (1).txt"), "new");

    // "prompt" asks where, proposing the suggested name.
    host.asks = false;
    auto [number, transfer] = download("{}");
    // A null answer suggests nothing but still ends the wait for this extension.
    perform(earlier, "downloads.determineFilename", "[" + std::to_string(number) + ", null]");
    perform(later, "downloads.determineFilename",
            "[" + std::to_string(number) + R"(, {"filename": "sub/asked.txt", "conflictAction": "prompt"}])");
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);
    // Only the last part of "sub/asked.txt" is proposed as the name in the dialog.
    EXPECT_EQ(host.dialogs.destinations[0].name, "asked.txt");
}

// A page's own download proposes the suggested name in the save dialog; a listener that never
// answers holds a download only for the bounded wait; without listeners nothing waits.
TEST_F(DownloadNamesTest, APageDownloadIsNamedAndNoListenerHoldsADownloadForever) {
    listen(later, true);
    host.asks = false;
    // A transfer begun by the page itself, without any extension call. It hides the fixture's fake
    // page of the same name in this test.
    auto page = start();
    DownloadResponse response;
    response.address = "https://files.test/notes.txt";
    page->askDestination("notes.txt", response);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, later.id);
    EXPECT_EQ(asked[0].second[0]["filename"].asString(), "notes.txt");
    // The dialog must not open before the name is decided, or it would propose the old one.
    EXPECT_TRUE(host.dialogs.destinations.empty());
    perform(later, "downloads.determineFilename",
            "[" + std::to_string(asked[0].second[0]["id"].asInteger()) + R"(, {"filename": "renamed.txt"}])");
    ASSERT_EQ(host.dialogs.destinations.size(), 1u);
    EXPECT_EQ(host.dialogs.destinations[0].name, "renamed.txt");

    // Silence: the download goes on under its own name once the wait is over, not before.
    asked.clear();
    auto [number, transfer] = download(R"({"filename": "quiet.txt"})");
    ASSERT_EQ(asked.size(), 1u);
    // Stops one second short of the wait, so the destination must still be missing after the queue
    // has run.
    queue.advance(downloadNameWait - std::chrono::seconds(1));
    queue.runUntilIdle();
    EXPECT_FALSE(transfer->destination);
    // The last second brings the total to exactly downloadNameWait, and that is enough to let the
    // download go on.
    queue.advance(std::chrono::seconds(1));
    queue.runUntilIdle();
    EXPECT_EQ(save(*transfer), "quiet.txt");
    // An answer after the wait is accepted as a call but changes nothing, since the file is
    // already saved as quiet.txt.
    EXPECT_TRUE(perform(later, "downloads.determineFilename", "[" + std::to_string(number) + R"(, {"filename": "late.txt"}])").ok);

    // Its page stopped listening: the next download waits for no one.
    listen(later, false);
    asked.clear();
    auto [next, direct] = download(R"({"filename": "direct.txt"})");
    EXPECT_TRUE(asked.empty());
    // The queue isn't advanced here, so the destination was given at once.
    EXPECT_EQ(save(*direct), "direct.txt");
}
