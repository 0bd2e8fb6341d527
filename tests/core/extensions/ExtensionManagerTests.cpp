#include <gtest/gtest.h>

#include "ExtensionTestFiles.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/extensions/CRXVerifier.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/ExtensionStatus.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/extensions/PackageError.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/profiles/ProfileRuntimes.h"
#include "support/CrxPackages.h"
#include "support/FakeExtensionRuntime.h"
#include "support/FakeWebsiteDataStores.h"
#include "support/LoopbackServer.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"
#include "support/WaitingMainQueue.h"
#include "support/ZipWriter.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Moves items into a folder of its own, as the desktop's Trash would.
class FolderTrash final : public Trash {
public:
    explicit FolderTrash(fs::path folder) : folder_(std::move(folder)) {}
    void trash(const fs::path& item) override {
        if (!fs::exists(item))
            throw std::runtime_error("The file “" + item.filename().string() + "” doesn’t exist.");
        fs::create_directories(folder_);
        fs::rename(item, folder_ / item.filename());
    }

private:
    fs::path folder_;
};

struct ManagerFixture : ::testing::Test {
    ManagerFixture() {
        profile.name = "Work";
        ExtensionManagerServices services;
        services.storage = {data.path()};
        services.runtime = &runtime;
        services.trash = &trash;
        services.showError = [this](const std::optional<std::string>& error, const std::string&) {
            if (error) shownErrors.push_back(*error);
        };
        services.profile = [this]() -> std::optional<Profile> {
            if (profileGone) return std::nullopt;
            return profile;
        };
        services.updateProfile = [this](const std::function<void(Profile&)>& change) {
            change(profile);
            ++saves;
        };
        services.confirm = [this](const InstallConfirmation& question, std::function<void(bool)> answer) {
            if (!windowOpen) return false;
            questions.push_back(question);
            answers.push_back(std::move(answer));
            return true;
        };
        manager.attach(std::move(services));
    }

    fs::path extensionFolder(const std::string& manifest) {
        auto folder = source / ("extension-" + std::to_string(++folders));
        writeTestFile(folder / "manifest.json", manifest);
        writeTestFile(folder / "background.js", "chrome.runtime.id;");
        return folder;
    }

    // Installs and answers the confirmation with `accept`; the install's outcome.
    std::optional<std::string> install(const fs::path& folder, bool accept = true,
                                       std::optional<std::string> storeID = std::nullopt) {
        std::optional<std::string> outcome;
        manager.installFolder(folder, std::nullopt, storeID, true, [&](std::exception_ptr failure) {
            outcome = failure ? failureText([&] { std::rethrow_exception(failure); }) : "installed";
        });
        if (!answers.empty()) {
            auto answer = std::move(answers.back());
            answers.clear();
            answer(accept);
        }
        if (!runtime.loads.empty()) runtime.answer();
        return outcome;
    }

    fs::path profileFolder() const { return data / "Extensions" / profile.id.toString(); }

    TempDir data, source;
    Profile profile;
    FakeExtensionRuntime runtime;
    FolderTrash trash{data / "Trash"};
    std::vector<std::string> shownErrors;
    ExtensionManager manager{profile.id, nullptr};
    std::vector<InstallConfirmation> questions;
    std::vector<std::function<void(bool)>> answers;
    bool windowOpen = true;
    bool profileGone = false;
    int saves = 0;
    int folders = 0;
};

const char* const reader =
    R"({"manifest_version": 3, "name": "Reader", "version": "1.0", "permissions": ["tabs"],
    "host_permissions": ["https://*.example.com/*"], "background": {"service_worker": "background.js"}})";

TEST_F(ManagerFixture, InstallsAFolderAfterTheConfirmation) {
    EXPECT_EQ(install(extensionFolder(reader)), "installed");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "install Reader in Work?");
    EXPECT_TRUE(
        questions[0].detail.starts_with("requested permissions: read open tab titles and "
                                        "addresses\n\nwebsite access:\nread and change data on "
                                        "*.example.com\n\n"));
    ASSERT_EQ(profile.extensions.size(), 1u);
    const auto& record = profile.extensions[0];
    EXPECT_TRUE(record.enabled);
    EXPECT_EQ(record.status, "installed · works");
    EXPECT_EQ(record.permissions, std::vector<std::string>{"tabs"});
    EXPECT_EQ(record.hosts, std::vector<std::string>{"https://*.example.com/*"});
    auto runtimeFolder = profileFolder() / record.id.toString() / "runtime";
    auto manifest = parseJson(fileContents(runtimeFolder / "manifest.json"));
    EXPECT_EQ(manifest["background"]["service_worker"].asString(), "_mirl_background.js");
    EXPECT_EQ(manifest["permissions"][1].asString(), "nativeMessaging");
    EXPECT_TRUE(fs::exists(profileFolder() / record.id.toString() / "original/manifest.json"));
    EXPECT_EQ(manager.contexts->at(record.id).baseURL,
              "webkit-extension://" + asciiLowercased(record.id.toString()) + "/");
}

// Laid out as Debian packages some extensions: their options page a link to a folder of the
// package, their icon font a link to a folder of the system's shared files. Both install, copied.
TEST_F(ManagerFixture, InstallsAFolderWithLinksToFoldersInsideItAndAmongTheSharedFiles) {
    auto package = source / "package";
    writeTestFile(package / "options" / "options.html", "<!DOCTYPE html><title>options</title>");
    auto folder = extensionFolder(
        R"({"manifest_version": 3, "name": "Pass", "version": "1", "options_ui": {"page": "options/options.html"}})");
    fs::rename(package, folder / "shipped");
    fs::create_directory_symlink(folder / "shipped" / "options", folder / "options");
    fs::create_directory_symlink("/usr/share/common-licenses", folder / "fonts");
    EXPECT_EQ(install(folder), "installed");
    ASSERT_EQ(profile.extensions.size(), 1u);
    for (const char* copy : {"original", "runtime"}) {
        auto copied = profileFolder() / profile.extensions[0].id.toString() / copy;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(copied / "options"))) << copy;
        // The runtime copy's pages load the bridge first.
        EXPECT_NE(fileContents(copied / "options" / "options.html").find("<title>options</title>"),
                  std::string::npos)
            << copy;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(copied / "fonts"))) << copy;
        EXPECT_EQ(fileContents(copied / "fonts" / "GPL-3"), fileContents("/usr/share/common-licenses/GPL-3"));
    }
    // Any other link to a folder still stops the install, naming it.
    auto other = extensionFolder(reader);
    fs::create_directory_symlink(source.path(), other / "up");
    EXPECT_EQ(install(other),
              "The link “up” in the extension folder leads outside it, to " +
                  fs::canonical(source.path()).string() +
                  "; only files and folders inside the folder or under /usr/share are followed.");
    EXPECT_EQ(profile.extensions.size(), 1u);
}

TEST_F(ManagerFixture, CancelWritesNothing) {
    EXPECT_EQ(install(extensionFolder(reader), false), "installed");
    EXPECT_TRUE(profile.extensions.empty());
    EXPECT_FALSE(fs::exists(profileFolder()));
    EXPECT_TRUE(runtime.loads.empty());

    windowOpen = false;
    EXPECT_EQ(install(extensionFolder(reader)), "No browser window is available for installation.");
    profile.privateMode = true;
    EXPECT_EQ(install(extensionFolder(reader)), "Extensions cannot be installed in a private profile.");
    EXPECT_FALSE(fs::exists(profileFolder()));
}

TEST_F(ManagerFixture, RefusesASecondCopyOfAStoreExtensionAfterTheConfirmation) {
    std::string id(32, 'c');
    EXPECT_EQ(install(extensionFolder(reader), true, id), "installed");
    EXPECT_EQ(install(extensionFolder(reader), true, id),
              "This extension is already installed in this profile.");
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(profile.extensions.size(), 1u);
    EXPECT_EQ(manager.contexts->begin()->second.baseURL, "webkit-extension://" + id + "/");
    EXPECT_EQ(install(extensionFolder(reader)), "installed")
        << "a folder without an identifier is never a duplicate";
}

TEST_F(ManagerFixture, AThemeInstallsAndBecomesActive) {
    auto theme = extensionFolder(R"({"manifest_version": 3, "name": "Ocean", "version": "2",
        "theme": {"colors": {"frame": [10, 40, 90]}, "images": {"theme_frame": "f.png"}}})");
    EXPECT_EQ(install(theme), "installed");
    ASSERT_EQ(profile.extensions.size(), 1u);
    const auto& record = profile.extensions[0];
    EXPECT_TRUE(questions[0].detail.starts_with("applies this theme's solid colors"));
    EXPECT_EQ(record.status, "installed · color theme");
    EXPECT_EQ(record.diagnostics, std::vector<std::string>{themeDiagnostic});
    EXPECT_TRUE(record.hosts.empty());
    EXPECT_EQ(profile.activeThemeID, record.id);
    EXPECT_TRUE(manager.contexts->empty());
    EXPECT_TRUE(runtime.loads.empty());

    EXPECT_EQ(install(extensionFolder(
                  R"({"name": "Bad", "version": "1", "theme": {"colors": {"ntp_text": "#fff"}}})")),
              "This theme has no supported interface colors. mirl supports solid theme colors; theme images "
              "and image "
              "tints are not supported.");
}

TEST_F(ManagerFixture, ListsAnExtensionTheRewritingRefusesAsDisabled) {
    auto folder = extensionFolder(R"({"manifest_version": 3, "name": "Odd", "version": "1",
        "background": {"service_worker": "../outside.js"}})");
    EXPECT_EQ(install(folder), "installed");
    ASSERT_EQ(profile.extensions.size(), 1u);
    EXPECT_FALSE(profile.extensions[0].enabled);
    EXPECT_EQ(profile.extensions[0].status, "installed · incompatible · disabled");
    EXPECT_EQ(profile.extensions[0].diagnostics->back(), "Unsafe service worker path.");
    EXPECT_TRUE(runtime.loads.empty());
}

TEST_F(ManagerFixture, AFailedFirstLoadKeepsTheRecordDisabled) {
    manager.installFolder(extensionFolder(reader), std::nullopt, std::nullopt, false,
                          [](std::exception_ptr) {});
    runtime.answer(std::make_exception_ptr(std::runtime_error("The manifest is not valid.")));
    ASSERT_EQ(profile.extensions.size(), 1u);
    EXPECT_FALSE(profile.extensions[0].enabled);
    EXPECT_EQ(profile.extensions[0].status, "installed · incompatible · disabled");
    EXPECT_EQ(profile.extensions[0].diagnostics->back(), "The manifest is not valid.");
}

TEST_F(ManagerFixture, AFolderThatGainsALinkWhileTheUserDecidesIsNotCopied) {
    auto folder = extensionFolder(reader);
    std::optional<std::string> outcome;
    manager.installFolder(folder, std::nullopt, std::nullopt, true, [&](std::exception_ptr failure) {
        outcome = failureText([&] { std::rethrow_exception(failure); });
    });
    fs::create_symlink("/etc/shadow", folder / "shadow");
    answers.back()(true);
    EXPECT_EQ(
        outcome,
        "The link “shadow” in the extension folder leads outside it, to /etc/shadow; only files and folders "
        "inside the folder or under /usr/share are followed.");
    EXPECT_TRUE(profile.extensions.empty());
    EXPECT_TRUE(!fs::exists(profileFolder()) || fs::is_empty(profileFolder()));
}

TEST_F(ManagerFixture, ADisposedManagerStopsAnInstallWaitingForTheUser) {
    std::optional<std::string> outcome;
    manager.installFolder(
        extensionFolder(reader), std::nullopt, std::nullopt, true,
        [&](std::exception_ptr failure) { outcome = failureText([&] { std::rethrow_exception(failure); }); });
    manager.dispose();
    answers.back()(true);
    EXPECT_EQ(outcome, "The operation was cancelled.");
    EXPECT_TRUE(profile.extensions.empty());
    EXPECT_FALSE(fs::exists(profileFolder()));
}

TEST_F(ManagerFixture, RestoresRecordsFromTheirOriginalFolders) {
    // Records as a session file holds them, with only "original" on disk.
    auto place = [&](const std::string& name, const std::string& manifest) {
        InstalledExtension record;
        record.name = name;
        record.status = "installed · compatibility unverified";
        writeTestFile(profileFolder() / record.id.toString() / "original/manifest.json", manifest);
        writeTestFile(profileFolder() / record.id.toString() / "original/page.html", "<!doctype html><p>x");
        profile.extensions.push_back(record);
        return record.id;
    };
    auto plain = place("Plain", R"({"manifest_version": 3, "name": "Plain", "version": "1"})");
    auto theme = place("Sky", R"({"name": "Sky", "version": "1", "theme": {"colors": {"toolbar": "#8cf"}}})");
    auto linked = place("Linked", R"({"manifest_version": 3, "name": "Linked", "version": "1"})");
    fs::create_symlink("/etc/hosts", profileFolder() / linked.toString() / "original/hosts");
    InstalledExtension off;
    off.enabled = false;
    off.status = "installed · disabled";
    profile.extensions.push_back(off);

    bool restored = false;
    manager.restoreExtensions([&] { restored = true; });
    ASSERT_EQ(runtime.loads.size(), 1u);
    EXPECT_EQ(runtime.loads[0].record.id, plain);
    EXPECT_EQ(runtime.loads[0].folder, profileFolder() / plain.toString() / "runtime");
    runtime.answer();
    EXPECT_TRUE(restored);

    auto runtimeFolder = profileFolder() / plain.toString() / "runtime";
    EXPECT_EQ(fileContents(runtimeFolder / "page.html"),
              "<!doctype html><script src=\"_mirl_bridge.js\"></script><p>x");
    EXPECT_TRUE(fileContents(runtimeFolder / "manifest.json").find("\"nativeMessaging\"") !=
                std::string::npos);
    EXPECT_EQ(profile.extensions[0].status, "installed · works");
    EXPECT_TRUE(manager.contexts->count(plain));

    EXPECT_EQ(profile.activeThemeID, theme);
    EXPECT_TRUE(profile.extensions[1].isTheme.value_or(false));
    EXPECT_EQ(profile.extensions[2].status, "installed · load failed · retry on restart");
    EXPECT_EQ(
        profile.extensions[2].diagnostics->back(),
        "The link “hosts” in the extension folder leads outside it, to /etc/hosts; only files and folders "
        "inside the folder or under /usr/share are followed.");
    EXPECT_FALSE(fs::exists(profileFolder() / linked.toString() / "runtime"));
    EXPECT_EQ(profile.extensions[3].status, "installed · disabled");
}

// A runtime copy made before an adapter of its extension existed gets it at the next load,
// from the original files, with the adapter's note; one that has its marker is left alone.
TEST_F(ManagerFixture, ALoadAppliesAnAdapterTheRuntimeCopyLacks) {
    auto place = [&](bool marked) {
        InstalledExtension record;
        record.name = "SponsorBlock";
        record.storeID = "mnjggcdmjocbbbhaepdhchncahnbgone";
        record.status = "installed · compatibility unverified";
        auto folder = profileFolder() / record.id.toString();
        for (const char* copy : {"original", "runtime"}) {
            writeTestFile(folder / copy / "manifest.json",
                          R"({"manifest_version": 3, "name": "SponsorBlock", "version": "1"})");
            writeTestFile(folder / copy / "js/popup.js", "chrome.tabs.sendMessage(t[0].id,m,cb)");
        }
        if (marked) writeTestFile(folder / "runtime/_mirl_sponsorblock_frame_v1", "1");
        profile.extensions.push_back(record);
        return folder;
    };
    auto unmarked = place(false);
    auto marked = place(true);
    manager.restoreExtensions([] {});
    runtime.answer();
    runtime.answer();
    EXPECT_EQ(fileContents(unmarked / "runtime/js/popup.js"),
              "chrome.tabs.sendMessage(t[0].id,m,{frameId:0},cb)");
    EXPECT_EQ(fileContents(unmarked / "original/js/popup.js"), "chrome.tabs.sendMessage(t[0].id,m,cb)");
    EXPECT_TRUE(fs::exists(unmarked / "runtime/_mirl_sponsorblock_frame_v1"));
    ASSERT_TRUE(profile.extensions[0].diagnostics);
    EXPECT_TRUE(profile.extensions[0].diagnostics->back().starts_with("SponsorBlock popup controls"));
    EXPECT_EQ(fileContents(marked / "runtime/js/popup.js"), "chrome.tabs.sendMessage(t[0].id,m,cb)");
}

TEST_F(ManagerFixture, AnOvertakenLoadChangesNothing) {
    InstalledExtension record;
    record.name = "Late";
    writeTestFile(profileFolder() / record.id.toString() / "runtime/manifest.json",
                  R"({"manifest_version": 3, "name": "Late", "version": "1"})");
    std::optional<std::string> outcome;
    manager.load(record, [&](std::exception_ptr failure) {
        outcome = failure ? failureText([&] { std::rethrow_exception(failure); }) : "loaded";
    });
    manager.loadRevisions[record.id] = Uuid::make();  // turned off meanwhile
    runtime.answer();
    EXPECT_EQ(outcome, "The operation was cancelled.");
    EXPECT_TRUE(manager.contexts->empty());
    EXPECT_EQ(runtime.unloaded, std::vector<Uuid>{record.id});
}

TEST_F(ManagerFixture, TheLatestOfOverlappingSwitchesWins) {
    ASSERT_EQ(install(extensionFolder(reader)), "installed");
    auto record = profile.extensions[0];
    manager.setEnabled(record, false);
    EXPECT_EQ(profile.extensions[0].status, "installed · disabled");
    EXPECT_TRUE(manager.contexts->empty());

    // On, then off before the load answers: the load's completion changes nothing.
    manager.setEnabled(record, true);
    ASSERT_EQ(runtime.loads.size(), 1u);
    manager.setEnabled(record, false);
    runtime.answer();
    EXPECT_FALSE(profile.extensions[0].enabled);
    EXPECT_EQ(profile.extensions[0].status, "installed · disabled");
    EXPECT_TRUE(manager.contexts->empty());

    manager.setEnabled(record, true);
    runtime.answer(std::make_exception_ptr(std::runtime_error("WebKit refused it.")));
    EXPECT_EQ(profile.extensions[0].status, "installed · load failed · disabled");
    EXPECT_EQ(profile.extensions[0].diagnostics->back(), "WebKit refused it.");
    EXPECT_EQ(shownErrors, std::vector<std::string>{"WebKit refused it."});

    manager.setEnabled(record, true);
    runtime.answer();
    EXPECT_TRUE(profile.extensions[0].enabled);
    EXPECT_EQ(profile.extensions[0].status, "installed · works");
    runtime.refuseUnload = true;
    manager.setEnabled(record, false);
    EXPECT_EQ(profile.extensions[0].status, "installed · load failed · disabled");
    EXPECT_EQ(manager.contexts->size(), 1u);
}

TEST_F(ManagerFixture, RemovingMovesTheFolderToTheTrash) {
    ASSERT_EQ(install(extensionFolder(reader)), "installed");
    auto record = profile.extensions[0];
    // A removal while a load is pending: the load's completion changes nothing.
    manager.setEnabled(record, false);
    manager.setEnabled(record, true);
    ASSERT_EQ(runtime.loads.size(), 1u);
    manager.remove(record);
    EXPECT_TRUE(profile.extensions.empty());
    EXPECT_TRUE(fs::exists(data / "Trash" / record.id.toString() / "original/manifest.json"));
    EXPECT_FALSE(fs::exists(profileFolder() / record.id.toString()));
    runtime.answer();
    EXPECT_TRUE(profile.extensions.empty());

    ASSERT_EQ(install(extensionFolder(reader)), "installed");
    auto second = profile.extensions[0];
    fs::remove_all(profileFolder() / second.id.toString());
    runtime.refuseUnload = false;
    manager.setEnabled(second, false);
    manager.remove(second);
    EXPECT_EQ(profile.extensions.size(), 1u) << "a missing folder keeps the record";
    EXPECT_EQ(shownErrors.back(), "The file “" + second.id.toString() + "” doesn’t exist.");
}

TEST_F(ManagerFixture, AChosenFolderOrPackageInstallsWhileInstallingShows) {
    // Answers the confirmation with "install" once it is asked, then the first load.
    auto installChosen = [&](const fs::path& chosen) {
        bool finished = false;
        manager.installChosen(chosen, [&] { finished = true; });
        if (!answers.empty()) {
            EXPECT_TRUE(manager.installing.get()) << "while the user decides";
            auto answer = std::move(answers.back());
            answers.clear();
            answer(true);
        }
        if (!runtime.loads.empty()) runtime.answer();
        EXPECT_TRUE(finished) << chosen;
        EXPECT_FALSE(manager.installing.get()) << chosen;
    };
    installChosen(extensionFolder(reader));
    ASSERT_EQ(profile.extensions.size(), 1u);
    EXPECT_EQ(profile.extensions[0].name, "Reader");
    EXPECT_FALSE(profile.extensions[0].storeID);

    // A package named in capitals is read as one; its identifier is its key's.
    const auto& key = rsaTestKey(1);
    auto package = source / "Packed.CRX";
    writeTestFile(
        package,
        crxPackage(
            zipOfFiles({{"manifest.json", R"({"manifest_version": 3, "name": "Packed", "version": "2"})"}}),
            {{&key}}));
    installChosen(package);
    ASSERT_EQ(profile.extensions.size(), 2u);
    EXPECT_EQ(profile.extensions[1].name, "Packed");
    EXPECT_EQ(profile.extensions[1].storeID, CRXVerifier::extensionID(crxIdentity(key)));
    EXPECT_TRUE(fs::exists(profileFolder() / profile.extensions[1].id.toString() / "original.crx"));

    // What Chromium's own packer wrote installs like any other package.
    fs::copy_file(MIRL_TESTS_DIR "/core/extensions/fixtures/chromium-packed.crx",
                  source / "chromium-packed.crx");
    installChosen(source / "chromium-packed.crx");
    ASSERT_EQ(profile.extensions.size(), 3u);
    EXPECT_EQ(profile.extensions[2].name, "Packed by Chromium");

    // Any other file is taken for a folder, and refused as one; a broken package says why.
    struct Case {
        const char* name;
        const char* contents;
        const char* error;
    };
    const Case cases[] = {
        {"notes.txt", "hello",
         "extension installation failed: Choose an unpacked extension folder or a CRX3 package."},
        {"broken.crx", "Cr24", nullptr},
    };
    for (const auto& c : cases) {
        writeTestFile(source / c.name, c.contents);
        shownErrors.clear();
        installChosen(source / c.name);
        ASSERT_EQ(shownErrors.size(), 1u) << c.name;
        if (c.error)
            EXPECT_EQ(shownErrors[0], c.error);
        else
            EXPECT_TRUE(shownErrors[0].starts_with("extension installation failed: ")) << shownErrors[0];
    }
    EXPECT_EQ(profile.extensions.size(), 3u);

    // A private profile installs nothing and says nothing.
    profile.privateMode = true;
    shownErrors.clear();
    installChosen(extensionFolder(reader));
    EXPECT_TRUE(questions.size() == 3u && shownErrors.empty());
    EXPECT_EQ(profile.extensions.size(), 3u);
}

// The store's two services on one loopback server, reached through the program's own transfer.
struct StoreFixture : ManagerFixture {
    StoreFixture() {
        const auto& developer = rsaTestKey();
        const auto& publisher = ecTestKey(3);
        storeID = CRXVerifier::extensionID(crxIdentity(developer));
        package = crxPackage(
            zipOfFiles({{"manifest.json", R"({"manifest_version": 3, "name": "Stored", "version": "3"})"}}),
            {{&developer}, {&publisher}});
        std::string hash;
        for (unsigned char c : sha256Bytes(publisher.publicKey)) {
            hash += "0123456789abcdef"[c >> 4];
            hash += "0123456789abcdef"[c & 15];
        }
        defaults.setString("mirl.extensions.publisherKeyHash", hash);
        server.server.Get("/v1/chrome/platforms/linux/channels/stable/versions",
                          [this](const auto& request, auto& response) {
                              lastVersionQuery = request.get_param_value("pageSize");
                              response.set_content(versionsAnswer, "application/json");
                          });
        server.server.Get("/service/update2/crx", [this](const auto& request, auto& response) {
            lastUpdateQuery = request.get_param_value("x");
            lastVersion = request.get_param_value("prodversion");
            response.set_redirect("/package.crx");
        });
        server.server.Get("/package.crx", [this](const auto&, auto& response) {
            if (packageStatus != 200) {
                response.status = packageStatus;
                return;
            }
            if (oversized) {
                response.set_content_provider(
                    CRXVerifier::maximumPackageSize + 1, "application/x-chrome-extension",
                    [](std::size_t, std::size_t length, auto& sink) {
                        std::string chunk(std::min<std::size_t>(length, 65536), 'x');
                        return sink.write(chunk.data(), chunk.size());
                    });
                return;
            }
            response.set_content(package, "application/x-chrome-extension");
        });
        server.start();
        defaults.setString("mirl.extensions.versionHistoryHost", server.host());
        defaults.setString("mirl.extensions.updateServiceHost", server.host());
        ExtensionManagerServices services;
        services.storage = {data.path()};
        services.runtime = &runtime;
        services.trash = &trash;
        services.defaults = &defaults;
        services.profile = [this]() -> std::optional<Profile> { return profile; };
        services.updateProfile = [this](const std::function<void(Profile&)>& change) { change(profile); };
        services.confirm = [this](const InstallConfirmation& question, std::function<void(bool)> answer) {
            questions.push_back(question);
            answers.push_back(std::move(answer));
            return true;
        };
        services.showError = [this](const std::optional<std::string>& error, const std::string&) {
            if (error) shownErrors.push_back(*error);
        };
        // The real transfer, spoken in plain HTTP to the loopback server.
        services.fetch = [this](const std::string& url, std::int64_t limit, double timeout,
                                AssetPurpose purpose, std::function<void(AssetResult)> done) {
            fetched.push_back(url);
            std::string plain = "http://" + url.substr(std::string("https://").size());
            mirl::data(*Url::parse(plain), limit, timeout, true, queue, std::move(done), purpose);
        };
        manager.attach(std::move(services));
    }

    // Runs the store install to its end, answering the confirmation with "install".
    void installFromStore(const std::string& text) {
        bool finished = false;
        manager.installFromStore(text, [&] { finished = true; });
        while (!finished) {
            if (!answers.empty()) {
                auto answer = std::move(answers.back());
                answers.clear();
                answer(true);
            } else if (!runtime.loads.empty()) {
                runtime.answer();
            } else {
                ASSERT_TRUE(queue.runNext()) << "the install stopped";
            }
        }
    }

    std::string storeID, package;
    std::string versionsAnswer =
        R"({"versions": [{"name": "x", "version": "131.0.6778.85"}], "nextPageToken": ""})";
    int packageStatus = 200;
    bool oversized = false;
    std::string lastVersionQuery, lastUpdateQuery, lastVersion;
    std::vector<std::string> fetched;
    MemoryUserDefaults defaults;
    WaitingMainQueue queue;
    LoopbackServer server;
};

TEST_F(StoreFixture, InstallsFromTheStoreAfterLookingUpTheVersion) {
    installFromStore("  https://chromewebstore.google.com/detail/stored/" + storeID + "?hl=de\n");
    EXPECT_TRUE(shownErrors.empty()) << shownErrors.front();
    ASSERT_EQ(profile.extensions.size(), 1u);
    EXPECT_EQ(profile.extensions[0].storeID, storeID);
    EXPECT_EQ(profile.extensions[0].name, "Stored");
    EXPECT_EQ(lastVersionQuery, "1");
    EXPECT_EQ(lastVersion, "131.0.6778.85");
    EXPECT_EQ(lastUpdateQuery, "id=" + storeID + "&installsource=ondemand&uc");
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_TRUE(fetched[1].find("os=linux") != std::string::npos);
    auto recordFolder = profileFolder() / profile.extensions[0].id.toString();
    EXPECT_EQ(fileContents(recordFolder / "original.crx"), package);
    for (const auto& item : fs::directory_iterator(profileFolder()))
        EXPECT_FALSE(item.path().filename().string().starts_with("staging-")) << "the staging folder is gone";
    EXPECT_FALSE(manager.installing.get());
}

TEST_F(StoreFixture, ReportsWhatTheStoreGetsWrong) {
    struct Case {
        const char* name;
        std::function<void(StoreFixture&)> setUp;
        std::string text;
    };
    const Case cases[] = {
        {"no versions", [](StoreFixture& f) { f.versionsAnswer = R"({"versions": []})"; },
         "Couldn't determine the current extension package version."},
        {"not JSON", [](StoreFixture& f) { f.versionsAnswer = "<html>"; },
         "The data couldn’t be read because it isn’t in the correct format."},
        {"no package", [](StoreFixture& f) { f.packageStatus = 404; },
         "127.0.0.1 did not provide a compatible package (HTTP 404)."},
        {"oversized package", [](StoreFixture& f) { f.oversized = true; },
         "This extension package exceeds mirl's 256 MB limit."},
        {"no publisher proof", [](StoreFixture& f) { f.defaults.remove("mirl.extensions.publisherKeyHash"); },
         "Required developer or Chrome Web Store publisher proof is missing."},
    };
    for (const auto& c : cases) {
        versionsAnswer = R"({"versions": [{"version": "131.0.6778.85"}]})";
        packageStatus = 200;
        oversized = false;
        c.setUp(*this);
        shownErrors.clear();
        installFromStore(storeID);
        EXPECT_EQ(shownErrors, std::vector<std::string>{c.text}) << c.name;
        EXPECT_TRUE(profile.extensions.empty()) << c.name;
        EXPECT_FALSE(manager.installing.get()) << c.name;
        defaults.setString("mirl.extensions.publisherKeyHash", std::string(64, '0'));
    }
    shownErrors.clear();
    auto requests = fetched.size();
    manager.installFromStore("q" + storeID.substr(1));
    EXPECT_EQ(shownErrors,
              std::vector<std::string>{"enter a Chrome Web Store URL or a 32-character extension ID"});
    EXPECT_EQ(fetched.size(), requests) << "nothing is downloaded";
}

TEST_F(StoreFixture, RefusesAHostilePackageLeavingNothingOutsideStaging) {
    auto escaping =
        crxPackage(zipArchive({{"manifest.json", "{}"}, {"../escape.txt", "x"}}), {{&rsaTestKey()}});
    auto verified = CRXVerifier::verify(escaping, std::nullopt, false);
    std::optional<std::string> outcome;
    manager.installPackage(escaping, verified, true, [&](std::exception_ptr failure) {
        outcome = failureText([&] { std::rethrow_exception(failure); });
    });
    EXPECT_EQ(outcome, "Unsafe ZIP path, link, duplicate, or extraction limit.");
    EXPECT_TRUE(fs::is_empty(profileFolder()));
    EXPECT_FALSE(fs::exists(profileFolder().parent_path() / "escape.txt"));
}

TEST(ProfileRuntimesExtensions, ANewRuntimeRestoresItsExtensionsThroughItsServices) {
    TempDir data;
    Profile profile;
    InstalledExtension record;
    record.name = "Kept";
    writeTestFile(
        data / "Extensions" / profile.id.toString() / record.id.toString() / "original/manifest.json",
        R"({"manifest_version": 3, "name": "Kept", "version": "1"})");
    profile.extensions.push_back(record);
    FakeExtensionRuntime runtime;
    FakeWebsiteDataStores stores;
    ManualClock clock;
    ManualMainQueue queue(clock);
    ProfileRuntimes runtimes(stores, queue,
                             [&](const Uuid& id) { return id == profile.id ? &profile : nullptr; });
    runtimes.setExtensionServices([&](const Uuid&) {
        ExtensionManagerServices services;
        services.storage = {data.path()};
        services.runtime = &runtime;
        services.profile = [&]() -> std::optional<Profile> { return profile; };
        services.updateProfile = [&](const std::function<void(Profile&)>& change) { change(profile); };
        return services;
    });
    auto* profileRuntime = runtimes.runtime(profile.id);
    ASSERT_TRUE(profileRuntime);
    EXPECT_TRUE(runtime.loads.empty()) << "the extensions load after the caller has the runtime";
    queue.runUntilIdle();
    ASSERT_EQ(runtime.loads.size(), 1u);
    runtime.answer();
    EXPECT_TRUE(profileRuntime->extensions().contexts->count(record.id));
    EXPECT_EQ(profile.extensions[0].status, "installed · works");
}

}  // namespace
}  // namespace mirl
