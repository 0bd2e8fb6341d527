/*
 * Runs real extensions in a browser application and checks what chrome.management tells them and
 * which removals it lets through. An extension's background script reports by setting its action's
 * title, and the tests run the main loop until that title reads as expected. Requests to confirm a
 * removal go into a list instead of a dialog, so a test decides when and how each is answered.
 * Removed folders land in a temporary Trash that can be inspected.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/Text.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/windows/BrowserWindowState.h"
#include "platform/GLibMainQueue.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"
#include "support/WebApplication.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

void writeManagementFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Static, so the queue handed to each test's extension runtime outlives the fixture that made it.
GLibMainQueue& extensionQueue() {
    static GLibMainQueue queue;
    return queue;
}

// Stands in for the desktop's Trash. An item keeps its own last path component, which is how a
// test finds it again afterwards.
class FolderTrash final : public Trash {
public:
    explicit FolderTrash(fs::path folder) : folder_(std::move(folder)) {}
    void trash(const fs::path& item) override {
        fs::create_directories(folder_);
        // A rename doesn't copy between file systems, so the item and the Trash must share one; a
        // non-empty folder of the same name already there makes it throw.
        fs::rename(item, folder_ / item.filename());
    }

private:
    fs::path folder_;
};

// One confirmation the browser asked for, with its callback kept so the removal stays undecided
// until the test calls it.
struct Asked {
    InstallConfirmation question;
    std::function<void(bool)> answer;
};

class ManagementWebTest : public ::testing::Test {
protected:
    // Unlike gtk_init, gtk_init_check returns false when there is no display, so the suite fails
    // with a message instead of ending the process.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()) << "no display"; }

    // Static because it runs while the fixture's members are still being initialised. The options
    // keep a pointer to the trash and a reference to the list, so both must outlive the
    // application.
    static BrowserApplication::Options options(FolderTrash& trash, std::vector<Asked>& asked) {
        BrowserApplication::Options made;
        made.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore> dataStore) {
            return std::make_unique<WebKitExtensionRuntime>(std::move(dataStore), extensionQueue());
        };
        made.trash = &trash;
        made.confirmExtensionInstall = [&asked](BrowserWindowState&, const InstallConfirmation& question,
                                                std::function<void(bool)> answer) {
            asked.push_back({question, std::move(answer)});
            return true;
        };
        return made;
    }

    void SetUp() override { window = web.app.openWindow(web.profileID, std::nullopt, false); }
    void TearDown() override { window->windowWillClose(); }

    ExtensionManager& manager() { return web.app.runtime(web.profileID)->extensions(); }
    const Profile& profile() { return *web.app.profile(web.profileID); }

    // An empty `done` means no answer yet, a null pointer in it success, and any other pointer a
    // failure. The result is a copy of the profile's last extension, taken as the one just added;
    // later changes to the profile don't show in it.
    InstalledExtension install(const fs::path& folder) {
        std::optional<std::exception_ptr> done;
        manager().installFolder(folder, std::nullopt, std::nullopt, false,
                                [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
        EXPECT_FALSE(done.value_or(nullptr));
        return profile().extensions.back();
    }
    // An extension without a loaded context gives a placeholder, so waiting for a title also
    // covers the time before it loads.
    std::string title(const Uuid& id) {
        auto found = manager().contexts->find(id);
        return found == manager().contexts->end() ? std::string("(not loaded)")
                                                  : found->second.action.title();
    }
    // Reports the title actually reached when the wait runs out, and returns the outcome so a test
    // can stop there.
    bool titled(const Uuid& id, const std::string& expected) {
        bool reached = test::runMainLoopUntil([&] { return title(id) == expected; });
        EXPECT_TRUE(reached) << "title: " << title(id) << "\nexpected: " << expected;
        return reached;
    }

    // The order matters: members are built downwards and destroyed upwards, so the Trash path
    // needs `temp`, and `web` goes before the trash and list it points to.
    test::TempDir temp;
    FolderTrash trash{temp / "Trash"};
    std::vector<Asked> asked;
    test::WebApplication<> web{options(trash, asked)};
    std::shared_ptr<BrowserWindowState> window;
};

}  // namespace

// An extension's own page learns of itself and, holding "management", of the profile's other
// extensions and their changes; it removes itself through the browser, which asks the user as
// the extensions page does and moves its folder to the Trash.
TEST_F(ManagementWebTest, AnExtensionPageDescribesItselfAndTheOthersAndRemovesItself) {
    auto otherFolder = temp / "other";
    writeManagementFile(otherFolder / "manifest.json",
                        R"({"manifest_version": 3, "name": "Other", "version": "3"})");
    // Installed before Keeper, whose script lists the extensions as soon as it starts.
    auto other = install(otherFolder);

    auto folder = temp / "keeper";
    writeManagementFile(folder / "manifest.json",
                        R"({"manifest_version": 3, "name": "Keeper", "version": "1.5",
        "action": {}, "permissions": ["management"], "background": {"service_worker": "bg.js"}})");
    writeManagementFile(folder / "bg.js", R"(
const show = (text) => chrome.action.setTitle({title: text});
(async () => {
  const self = await chrome.management.getSelf();
  const all = await chrome.management.getAll();
  const names = all.map((info) => info.name + ' ' + info.version + ' ' + info.installType).sort();
  show([self.id === chrome.runtime.id, self.name, self.enabled].join(' ') + ' | ' + names.join(', '));
})();
chrome.management.onDisabled.addListener((info) => show('disabled ' + info.name + ' ' + info.enabled));
// Turned on again, the other one makes this one go, after the user's word.
chrome.management.onEnabled.addListener(async (info) => {
  try {
    await chrome.management.uninstallSelf({showConfirmDialog: true});
  } catch (error) {
    show('kept: ' + error.message);
  }
});
)");
    auto keeper = install(folder);
    // The names are sorted, so getAll's order doesn't matter. The script runs on to its end at its
    // first await, so once this title shows both listeners are in place and toggling the other
    // extension can't be missed.
    ASSERT_TRUE(titled(keeper.id, "true Keeper true | Keeper 1.5 development, Other 3 development"));

    manager().setEnabled(other, false);
    ASSERT_TRUE(titled(keeper.id, "disabled Other false"));

    // The user keeps it once, then lets it go.
    manager().setEnabled(other, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0].question.message, "remove Keeper?");
    EXPECT_TRUE(asked[0].question.destructive);
    // A refusal rejects uninstallSelf's promise, and the script's catch turns the error's message
    // into the title.
    asked[0].answer(false);
    ASSERT_TRUE(titled(keeper.id, "kept: The user cancelled the removal."));

    // Going off and on again raises a second onEnabled event, and so a second question.
    manager().setEnabled(other, false);
    ASSERT_TRUE(titled(keeper.id, "disabled Other false"));
    manager().setEnabled(other, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return asked.size() == 2; }));
    asked[1].answer(true);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return profile().extensions.size() == 1; }));
    EXPECT_EQ(profile().extensions[0].id, other.id);
    EXPECT_FALSE(manager().contexts->count(keeper.id));
    // The trashed folder is named after the extension's id, not after the "keeper" folder it was
    // installed from.
    EXPECT_TRUE(fs::exists(temp / "Trash" / keeper.id.toString()));
}

// A page of an extension with "management" reaches management.uninstall for another extension,
// which without the user's use of the page is refused and leaves the other one installed: an
// event the browser hands the page is no such use. One without the permission has no such call.
TEST_F(ManagementWebTest, RemovingAnotherExtensionNeedsTheUsersActionFirst) {
    auto otherFolder = temp / "other";
    writeManagementFile(otherFolder / "manifest.json",
                        R"({"manifest_version": 3, "name": "Other", "version": "3", "action": {},
        "background": {"service_worker": "bg.js"}})");
    writeManagementFile(otherFolder / "bg.js",
                        "chrome.action.setTitle({title: typeof chrome.management.uninstall});");
    auto other = install(otherFolder);
    // The title appears only if chrome.management itself exists: were it missing, reading
    // `uninstall` from it would throw before setTitle ran.
    ASSERT_TRUE(titled(other.id, "undefined"));

    auto folder = temp / "remover";
    writeManagementFile(folder / "manifest.json",
                        R"({"manifest_version": 3, "name": "Remover", "version": "1",
        "action": {}, "permissions": ["management"], "background": {"service_worker": "bg.js"}})");
    writeManagementFile(folder / "bg.js", R"(
// What the browser tells it is no action of the user's.
chrome.runtime.onInstalled.addListener(async () => {
  const others = (await chrome.management.getAll()).filter((info) => info.name === 'Other');
  try {
    await chrome.management.uninstall(others[0].id, {showConfirmDialog: true});
    chrome.action.setTitle({title: 'removed'});
  } catch (error) {
    chrome.action.setTitle({title: 'refused: ' + error.message});
  }
});
)");
    auto remover = install(folder);
    ASSERT_TRUE(titled(remover.id, "refused: management.uninstall can only be called in response to a user action."));
    // The script asked for a confirm dialog, so an empty list shows the call was refused before
    // the user was asked anything.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(profile().extensions.size(), 2u);
    EXPECT_TRUE(manager().contexts->count(other.id));
}
