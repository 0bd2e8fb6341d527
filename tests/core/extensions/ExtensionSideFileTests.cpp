/*
 * Runs the stores that keep an extension's state on disk against damaged, missing, empty and
 * unwritable files. A table gives each file a small reader that builds the real store over a
 * folder and reports whether it came up empty, so two of the tests can treat alarms, menus,
 * storage and request rules alike. The last test drives alarms and menu items directly, because it
 * needs them alive while their folder disappears. Problems reach a local list through the
 * callback, and both its length and its wording are checked.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ExtensionTestFiles.h"
#include "core/extensions/DeclarativeNetRequestRules.h"
#include "core/extensions/ExtensionAlarms.h"
#include "core/extensions/ExtensionMenus.h"
#include "core/extensions/ExtensionStorageArea.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What an extension's side file was read into: whether it holds nothing.
using ReadSideFile = std::function<bool(const fs::path& folder, const SideFileProblem& problem)>;

struct SideFileCase {
    // Also the source of the set-aside name: the damaged-file test looks for this name's stem
    // followed by "-unreadable-".
    const char* file;
    // The words the told sentence must open with, compared exactly, typographic apostrophe
    // included.
    const char* contents;
    // Builds a new store on each call, so calling it twice reads the folder twice.
    ReadSideFile readsNothing;
};

const SideFileCase sideFileCases[] = {
    {"alarms.json", "The extension’s alarms",
     [](const fs::path& folder, const SideFileProblem& problem) {
         // The clock and queue are declared before the alarms that use them, so they are destroyed
         // after them.
         ManualClock clock;
         ManualMainQueue queue(clock);
         ExtensionAlarms alarms(folder / "alarms.json", clock, queue, {}, problem);
         return alarms.alarms().empty();
     }},
    {"menus.json", "The extension’s menu items",
     [](const fs::path& folder, const SideFileProblem& problem) {
         ExtensionMenuItems items(folder / "menus.json", problem);
         return items.items().empty();
     }},
    {"storage-local.json", "The extension’s local storage",
     [](const fs::path& folder, const SideFileProblem& problem) {
         // This store takes the folder, not one file, so the sync file is absent while the local
         // one is damaged. The single message expected below therefore also shows that the absent
         // one stays silent.
         ExtensionStorageAreas areas(folder, false, problem);
         return areas.perform("storage.local.get", JsonValue(), false).result.size() == 0;
     }},
    {"storage-sync.json", "The extension’s sync storage",
     [](const fs::path& folder, const SideFileProblem& problem) {
         ExtensionStorageAreas areas(folder, false, problem);
         return areas.perform("storage.sync.get", JsonValue(), false).result.size() == 0;
     }},
    {"request-rules.json", "The extension’s request rules",
     [](const fs::path& folder, const SideFileProblem& problem) {
         // The manifest holds only a version and declares no rules of its own, leaving the side
         // file as the source of dynamic rules.
         DeclarativeNetRequestRules rules(parseJson(R"({"version": "1"})"), folder, {}, problem);
         return rules.perform("declarativeNetRequest.getDynamicRules", JsonValue()).result.size() == 0;
     }},
};

// Each file an extension's state is kept in is set aside when it can't be read, the extension
// starts without it, and the browser hears once where the damaged file was kept.
TEST(ExtensionSideFiles, ADamagedFileIsSetAsideAndToldOnce) {
    // Cut off inside a string, not JSON at all, and cut off inside an array. Five files times
    // three texts gives fifteen runs.
    const char* damaged[] = {"[{\"damaged", "not json", "{\"dynamicRules\": ["};
    for (const auto& c : sideFileCases)
        for (const char* text : damaged) {
            // A new folder for each run keeps an earlier backup from being counted in this one.
            TempDir folder;
            writeTestFile(folder / c.file, text);
            std::vector<std::string> told;
            EXPECT_TRUE(
                c.readsNothing(folder.path(), [&](const std::string& problem) { told.push_back(problem); }))
                << c.file << ": " << text;
            // The damaged file must be moved, not copied: its own name has to be free again.
            EXPECT_FALSE(fs::exists(folder / c.file)) << c.file;
            std::vector<fs::path> kept;
            for (const auto& entry : fs::directory_iterator(folder.path()))
                if (entry.path().filename().string().starts_with(fs::path(c.file).stem().string() +
                                                                 "-unreadable-"))
                    kept.push_back(entry.path());
            // Fatal on purpose, since kept[0] is read next and would not exist in an empty list.
            ASSERT_EQ(kept.size(), 1u) << c.file << ": " << text;
            EXPECT_EQ(fileContents(kept[0]), text);
            EXPECT_EQ(kept[0].extension(), ".json");
            ASSERT_EQ(told.size(), 1u) << c.file << ": " << text;
            EXPECT_TRUE(told[0].starts_with(std::string(c.contents) +
                                            " couldn’t be read. A backup was retained: " + kept[0].string() +
                                            ". "))
                << told[0];
        }
}

// A file that reads well, or none at all, tells nothing.
TEST(ExtensionSideFiles, AReadableOrMissingFileTellsNothing) {
    for (const auto& c : sideFileCases) {
        TempDir folder;
        std::vector<std::string> told;
        auto hear = [&](const std::string& problem) { told.push_back(problem); };
        // Must come before the write below: this first read covers the missing file, the second
        // one the empty but valid file.
        EXPECT_TRUE(c.readsNothing(folder.path(), hear)) << c.file;
        writeTestFile(folder / c.file,
                      std::string(c.file).starts_with("storage") || std::string(c.file).starts_with("request")
                          ? "{}"
                          : "[]");
        EXPECT_TRUE(c.readsNothing(folder.path(), hear)) << c.file;
        EXPECT_TRUE(fs::exists(folder / c.file)) << c.file;
        // The streamed told.front() is evaluated only when the check fails, so it is not called on
        // an empty list.
        EXPECT_TRUE(told.empty()) << c.file << ": " << told.front();
    }
}

// An alarm that fires, or a menu item the user clicks, changes what is kept with no call to
// refuse: a write that fails is told to the browser instead, and the change still holds.
TEST(ExtensionSideFiles, AWriteNoCallHearsIsTold) {
    TempDir root;
    // A subfolder, so it can be deleted mid-test while the temporary root remains.
    auto folder = root / "record";
    std::vector<std::string> told;
    auto hear = [&](const std::string& problem) { told.push_back(problem); };

    fs::create_directories(folder);
    ManualClock clock;
    ManualMainQueue queue(clock);
    std::vector<std::string> fired;
    ExtensionAlarms alarms(
        folder / "alarms.json", clock, queue,
        [&](const JsonValue& alarm) { fired.push_back(writeJson(alarm)); }, hear);
    alarms.start();
    // A delay with no period makes a one-time alarm, so one minute later it fires once and leaves
    // the list empty.
    alarms.perform("alarms.create", parseJson(R"(["once", {"delayInMinutes": 1}])"));

    ExtensionMenuItems items(folder / "menus.json", hear);
    items.perform("contextMenus.create",
                  JsonValue::array({parseJson(R"({"id": "box", "type": "checkbox", "title": "Box"})")}));
    ASSERT_TRUE(told.empty()) << told.front();

    // Both setup writes have succeeded by now. Without the folder the next ones fail, while the
    // two stores still hold their state in memory.
    fs::remove_all(folder);
    queue.advance(1min);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_TRUE(alarms.alarms().empty());
    // The box was created without a checked state, so one click must turn it on.
    items.clicked(JsonValue("box"));
    EXPECT_TRUE(items.find(JsonValue("box"))->checked);

    // The order follows the steps above: the alarm's failed write first, then the menu's. Only the
    // openings are compared, leaving the reason after the colon free.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].starts_with("The alarms couldn’t be kept: ")) << told[0];
    EXPECT_TRUE(told[1].starts_with("The menu items couldn’t be kept: ")) << told[1];
}

}  // namespace
}  // namespace mirl
