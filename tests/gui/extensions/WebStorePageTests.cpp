/*
 * Plays a whole extension store on a loopback HTTPS server and checks how its listing page
 * installs and removes an extension through the browser. The fixture signs a package, serves it
 * beside the listing and the version service, and points the application's settings at that
 * server. Install questions go to a hook that records each one with its answer callback, so a test
 * decides when and how to answer. The tests read the page's button through scripts and compare it
 * with the profile's extension records.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <fstream>

#include "core/extensions/CRXVerifier.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/extensions/WebStoreBridge.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "platform/GLibMainQueue.h"
#include "support/CrxPackages.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackTlsPages.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"
#include "support/TempDir.h"
#include "support/WebApplication.h"
#include "support/ZipWriter.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

// Shared by the runtimes of all tests here and alive until the process ends, so it outlasts each
// fixture.
GLibMainQueue& storeExtensionQueue() {
    static GLibMainQueue queue;
    return queue;
}

// Moves items into a folder of its own, as the desktop's Trash would.
class FolderTrash final : public Trash {
public:
    explicit FolderTrash(fs::path folder) : folder_(std::move(folder)) {}
    void trash(const fs::path& item) override {
        // The folder appears with the first item. The rename moves a file or a whole folder under
        // its old name, and works only within one file system.
        fs::create_directories(folder_);
        fs::rename(item, folder_ / item.filename());
    }

private:
    fs::path folder_;
};

// A store on a loopback HTTPS server, standing in for the real one at the address its setting
// names: a listing page with the store's install button, and the version and package services.
class WebStorePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    // The members, the application among them, are already built when this body runs. The settings
    // still come early enough because no window opens before openListing.
    WebStorePageTest() {
        const auto& developer = test::rsaTestKey();
        const auto& publisher = test::ecTestKey(3);
        // The id comes from the developer's key, which also signs the package, so the listing's
        // address and the downloaded package name the same extension. The publisher's key adds a
        // second signature.
        id = CRXVerifier::extensionID(test::crxIdentity(developer));
        package = test::crxPackage(
            test::zipOfFiles(
                {{"manifest.json", R"({"manifest_version": 3, "name": "Stored", "version": "3"})"}}),
            {{&developer}, {&publisher}});
        // Writes the hash of the publisher's key as lower-case hex, high half first: the byte 0xA7
        // gives "a" and then "7".
        std::string hash;
        for (unsigned char c : test::sha256Bytes(publisher.publicKey)) {
            hash += "0123456789abcdef"[c >> 4];
            hash += "0123456789abcdef"[c & 15];
        }
        server.server.Get("/detail/stored/" + id, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                "<!DOCTYPE html><title>store</title><main><h1>Stored</h1><button>Add to Chrome</button>"
                "</main><div><span>Switch to Chrome to install extensions and themes</span></div>",
                "text/html");
        });
        server.server.Get("/v1/chrome/platforms/linux/channels/stable/versions", [](const httplib::Request&,
                                                                                    httplib::Response& res) {
            res.set_content(R"({"versions": [{"version": "140.0.7339.80"}]})", "application/json");
        });
        // The service answers with a redirect, so the install has to follow it to reach the
        // package.
        server.server.Get("/service/update2/crx", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/package.crx");
        });
        server.server.Get("/package.crx", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(package, "application/x-chrome-extension");
        });
        server.start();
        // The origin setting carries the scheme, while the two service settings take the host
        // alone. The server must be started before its host is asked for.
        web.defaults.setString(webStoreOriginKey, "https://" + server.host());
        web.defaults.setString("mirl.extensions.versionHistoryHost", server.host());
        web.defaults.setString("mirl.extensions.updateServiceHost", server.host());
        web.defaults.setString("mirl.extensions.publisherKeyHash", hash);
    }

    // Runs while the fixture is still being built, as the initialiser of web, so it may touch only
    // members declared before that one: it takes the address of trash, and the hook uses questions
    // and answers later.
    static BrowserApplication::Options options(WebStorePageTest& test) {
        BrowserApplication::Options made;
        made.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore> dataStore) {
            return std::make_unique<WebKitExtensionRuntime>(std::move(dataStore), storeExtensionQueue());
        };
        made.trash = &test.trash;
        // The window's install sheet, answered by the test.
        made.confirmExtensionInstall = [&test](BrowserWindowState&, const InstallConfirmation& question,
                                               std::function<void(bool)> answer) {
            // Question and answer are stored together, so the same index fits both lists. Nothing
            // is decided until a test calls the stored answer.
            test.questions.push_back(question);
            test.answers.push_back(std::move(answer));
            return true;
        };
        return made;
    }

    // Both pointers stay null when a test ends before openListing, hence the checks. The window
    // goes before the state it refers to.
    void TearDown() override {
        if (shown) shown->destroy();
        shown.reset();
        if (state) state->windowWillClose();
    }

    // Called by each test and not by a SetUp, so that a test can change the settings before the
    // page loads.
    void openListing() {
        SavedTab saved;
        saved.address = server.url("/detail/stored/" + id);
        state = web.app.openWindow(web.profileID, std::nullopt, false);
        state->tabStrip.workspaces[web.profileID].tabs = {saved};
        state->tabStrip.workspaces[web.profileID].selectedTab = saved.id;
        state->restoreProfileTabs(web.profileID);
        shown = std::make_unique<MirlBrowserWindow>(*state);
        shown->present();
    }

    // Runs a script in the listing's page, in its own world or the browser's.
    std::string run(const std::string& script, ScriptWorld world = ScriptWorld::page) {
        // Empty means that the script has not answered. A result that is not a string becomes
        // "none", and a timeout returns an empty string beside the recorded failure.
        std::optional<std::string> answer;
        state->selectedTab()->existingWebView()->callAsyncScript(
            script, JsonValue::object(), world, [&](const ScriptResult& result) {
                answer =
                    result.value && result.value->isString() ? result.value->asString() : std::string("none");
            });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return answer.has_value(); }));
        return answer.value_or("");
    }
    // Polls until the marked button bears the label. A page without that button yields an empty
    // string, so the wait goes on and ends in false.
    bool labelled(const std::string& label) {
        return test::runMainLoopUntil([&] {
            return run("const b = document.querySelector('[data-mirl-install]'); return b ? b.textContent : "
                       "'';") == label;
        });
    }
    // What the page's button posts when the user presses it.
    void press() {
        // Posts from the browser's own script world, since a click made by a script is not taken
        // as the user's. The message says "install" in either state; for an extension already
        // installed it leads to the question about removing it.
        run("mirl.postMessage('mirlStore', {action: 'install', id: '" + id + "'}); return 'sent';",
            ScriptWorld::client);
    }
    // The pointer leads into the profile's own list, so it is fetched afresh for each check and
    // not kept while the list can change.
    const InstalledExtension* installed() {
        for (const auto& record : web.app.profile(web.profileID)->extensions)
            if (record.storeID == id) return &record;
        return nullptr;
    }

    test::TempDir temp;
    FolderTrash trash{temp / "Trash"};
    std::vector<InstallConfirmation> questions;
    std::vector<std::function<void(bool)>> answers;
    test::HttpsLoopbackServer server;
    // The order of the members matters: options(*this) uses the trash and the two lists, which
    // therefore stand above this one.
    test::WebApplication<test::ManualBackgroundQueue, SystemClock, GLibMainQueue,
                         test::LoopbackTlsPageFactory>
        web{options(*this)};
    std::string id;
    std::string package;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> shown;
};

}  // namespace

// The store's listing offers "add to mirl" in place of its own button and hides its banner; the
// press installs the listed extension after the install question, and the page then offers to
// remove it, which asks first and does nothing when cancelled.
TEST_F(WebStorePageTest, AListingInstallsIntoMirlAndOffersToRemoveIt) {
    openListing();
    ASSERT_TRUE(labelled("add to mirl"));
    // One button means that the store's own was replaced and not joined by a second. The span's
    // parent is the banner, which must be both hidden and marked.
    EXPECT_EQ(run("return String(document.querySelectorAll('button').length) + ' ' + "
                  "getComputedStyle(document.querySelector('span').parentElement).display + ' ' + "
                  "(document.querySelector('[data-mirl-chrome-promo]') ? 'marked' : 'unmarked');"),
              "1 none marked");
    test::captureScreen(*shown, "web-store-listing");
    // A click that no user made posts nothing.
    EXPECT_EQ(run("document.querySelector('[data-mirl-install]').click();"
                  " return document.querySelector('[data-mirl-install]').textContent;"),
              "add to mirl");

    press();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return questions.size() == 1; }, 60));
    EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"install", "cancel"}));
    // The record is awaited only after this yes, as the install goes no further without it.
    answers[0](true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return installed() != nullptr; }, 60));
    EXPECT_EQ(installed()->name, "Stored");
    EXPECT_TRUE(labelled("remove from mirl"));
    // No install may still be marked as running once the page offers removal.
    EXPECT_FALSE(web.app.runtime(web.profileID)->extensions().installing.get());

    // The same press now asks about removal, which is flagged destructive where the install
    // question was not.
    press();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return questions.size() == 2; }));
    EXPECT_EQ(questions[1].message, "remove Stored?");
    EXPECT_EQ(questions[1].buttons, (std::vector<std::string>{"remove", "cancel"}));
    EXPECT_TRUE(questions[1].destructive);
    EXPECT_FALSE(questions[0].destructive);
    // After a no, both the label and the record must stay as they were.
    answers[1](false);
    EXPECT_TRUE(labelled("remove from mirl"));
    EXPECT_TRUE(installed());

    press();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return questions.size() == 3; }));
    // The yes to the third question removes the record, and the page goes back to its first offer.
    answers[2](true);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return installed() == nullptr; }));
    EXPECT_TRUE(labelled("add to mirl"));
}

// A page that only looks like the store (another port of the same host) gets no button of
// mirl's, and its messages install nothing.
TEST_F(WebStorePageTest, APageBesideTheStoreInstallsNothing) {
    // Replaces the constructor's value before the page opens. The host is still the loopback
    // address, so only the port tells the listing's origin from the store's.
    web.defaults.setString(webStoreOriginKey, "https://127.0.0.1:1");
    openListing();
    // The wait is on the title, because the marked button that labelled looks for is not expected
    // here.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab()->title.get() == "store"; }));
    EXPECT_EQ(run("return document.querySelector('button').textContent;"), "Add to Chrome");
    // The message is posted directly and needs no button, so this tests the refusal of the message
    // itself.
    press();
    // The message and a later script of the page are handled in order: nothing was asked.
    run("return 'after';", ScriptWorld::client);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(web.app.runtime(web.profileID)->extensions().installing.get());
}
