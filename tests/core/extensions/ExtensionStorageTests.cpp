#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionStorage.h"
#include "core/extensions/PackageError.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
    struct stat info;
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(ExtensionStorage, StoresPrivateCopiesAndThePackage) {
    TempDir root;
    auto folder = root / "chosen";
    writeTestFile(folder / "manifest.json", R"({"name": "x"})");
    writeTestFile(folder / "js/.hidden/a.js", "a");
    fs::permissions(folder / "js/.hidden/a.js", fs::perms::all);
    ExtensionStorage storage{root / "data"};
    Uuid profile = Uuid::make(), record = Uuid::make();
    auto recordFolder = storage.recordFolder(profile, record);
    EXPECT_EQ(recordFolder, root / "data/Extensions" / profile.toString() / record.toString());
    storeExtensionCopies(recordFolder, folder, std::string("Cr24 package"));
    for (const char* copy : {"original", "runtime"}) {
        EXPECT_EQ(fileContents(recordFolder / copy / "js/.hidden/a.js"), "a");
        EXPECT_EQ(modeOf(recordFolder / copy), 0700u);
        EXPECT_EQ(modeOf(recordFolder / copy / "js/.hidden"), 0700u);
        EXPECT_EQ(modeOf(recordFolder / copy / "js/.hidden/a.js"), 0600u);
    }
    EXPECT_EQ(modeOf(recordFolder), 0700u);
    EXPECT_EQ(fileContents(recordFolder / "original.crx"), "Cr24 package");
    EXPECT_EQ(modeOf(recordFolder / "original.crx"), 0600u);
    EXPECT_FALSE(fs::exists(storage.recordFolder(profile, Uuid::make()) / "original.crx"));
}

TEST(ExtensionStorage, StopsWhenTheCheckedTreeHasChanged) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        const char* text;
    };
    const Case cases[] = {
        {"a link", [](const fs::path& folder) { fs::create_symlink("/etc/passwd", folder / "js/passwd"); },
         "The link “js/passwd” in the extension folder leads outside it, to /etc/passwd; only files and "
         "folders inside the folder or under /usr/share are followed."},
        {"a link to a folder outside",
         [](const fs::path& folder) { fs::create_directory_symlink("/etc", folder / "js/etc"); },
         "The link “js/etc” in the extension folder leads outside it, to /etc; only files and folders inside "
         "the folder or under /usr/share are followed."},
        {"a link back to a folder holding it",
         [](const fs::path& folder) { fs::create_directory_symlink(folder, folder / "js/up"); },
         "The link “js/up” in the extension folder leads back to a folder holding it."},
        {"a special file", [](const fs::path& folder) { ::mkfifo((folder / "pipe").c_str(), 0600); },
         "This extension exceeds mirl's 1 GB extracted size limit."},
        {"too many files",
         [](const fs::path& folder) {
             for (int i = 0; i < 20'001; ++i) std::ofstream(folder / "js" / std::to_string(i));
         },
         "Too many extension files."},
    };
    for (const auto& c : cases) {
        TempDir root;
        auto folder = root / "chosen";
        writeTestFile(folder / "manifest.json");
        writeTestFile(folder / "js/a.js", "a");
        c.change(folder);
        auto recordFolder = root / "Extensions/P/R";
        EXPECT_EQ(failureText([&] { storeExtensionCopies(recordFolder, folder, std::nullopt); }), c.text)
            << c.name;
        EXPECT_FALSE(fs::exists(recordFolder)) << c.name;
        EXPECT_TRUE(fs::is_empty(root / "Extensions/P")) << c.name;
    }
    TempDir root;
    writeTestFile(root / "chosen/manifest.json");
    fs::create_directory_symlink(root / "chosen", root / "linked");
    EXPECT_EQ(failureText([&] { copyExtensionFolder(root / "linked", root / "copy"); }),
              "The file “linked” couldn’t be opened because you don’t have permission to view it.");
    EXPECT_FALSE(fs::exists(root / "copy"));
}

// A link the check let through is copied as the file or the folder it leads to, so the copies hold
// no links.
TEST(ExtensionStorage, CopiesFollowedLinksAsFilesAndFolders) {
    TempDir root;
    auto folder = root / "chosen";
    writeTestFile(folder / "manifest.json");
    writeTestFile(folder / "js/a.js", "a");
    fs::create_symlink(folder / "js/a.js", folder / "js/b.js");
    // A file of the system's shared files, as Debian's packages link their fonts.
    auto shared = fs::path("/usr/share/common-licenses/GPL-3");
    ASSERT_TRUE(fs::is_regular_file(shared));
    fs::create_symlink(shared, folder / "LICENSE");
    // A folder inside the extension, and one of the shared files (holding links of its own), as
    // Debian's packages link their options pages and icon fonts.
    fs::create_directory_symlink(folder / "js", folder / "scripts");
    auto sharedFolder = fs::path("/usr/share/common-licenses");
    fs::create_directory_symlink(sharedFolder, folder / "licenses");
    auto recordFolder = root / "Extensions/P/R";
    storeExtensionCopies(recordFolder, folder, std::nullopt);
    for (const char* copy : {"original", "runtime"}) {
        auto b = recordFolder / copy / "js/b.js";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(b))) << copy;
        EXPECT_EQ(fileContents(b), "a");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(recordFolder / copy / "LICENSE"))) << copy;
        EXPECT_EQ(fileContents(recordFolder / copy / "LICENSE"), fileContents(shared));
        auto scripts = recordFolder / copy / "scripts";
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(scripts))) << copy;
        EXPECT_EQ(fileContents(scripts / "a.js"), "a");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scripts / "b.js"))) << copy;
        auto licenses = recordFolder / copy / "licenses";
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(licenses))) << copy;
        EXPECT_EQ(fileContents(licenses / "GPL-3"), fileContents(shared));
        for (const auto& entry : fs::recursive_directory_iterator(recordFolder / copy))
            EXPECT_FALSE(fs::is_symlink(entry.symlink_status())) << entry.path();
    }
}

TEST(ExtensionStorage, MakesTheNewRecordFromTheManifest) {
    auto manifest = parseExtensionManifest(R"({"manifest_version": 3, "name": "Reader", "version": "2.0",
        "permissions": ["tabs", "storage", "https://a.test/*"], "host_permissions": ["<all_urls>"]})",
                                           {});
    auto record = newInstalledRecord(manifest, std::string(32, 'b'), false);
    EXPECT_EQ(record.name, "Reader");
    EXPECT_FALSE(record.enabled);
    EXPECT_EQ(record.permissions, (std::vector<std::string>{"storage", "tabs"}));
    EXPECT_EQ(record.hosts, (std::vector<std::string>{"<all_urls>", "https://a.test/*"}));
    EXPECT_EQ(record.version, "2.0");
    EXPECT_EQ(record.storeID, std::string(32, 'b'));
    EXPECT_EQ(record.diagnostics, std::vector<std::string>{});
    EXPECT_EQ(record.status, "installed · compatibility pending");
    EXPECT_TRUE(newInstalledRecord(manifest, std::nullopt, true).hosts.empty());

    EXPECT_EQ(newInstalledRecord(parseExtensionManifest(R"({"version": "1"})", {}), {}, false).name,
              "extension");
    for (const char* bad : {R"({"name": "", "version": "1"})", R"({"name": "x"})",
                            R"({"name": "x", "version": 1})", R"({"name": "x", "version": ""})"}) {
        EXPECT_EQ(failureText([&] { newInstalledRecord(parseExtensionManifest(bad, {}), {}, false); }),
                  "The extension manifest needs a name and version.")
            << bad;
    }
}

}  // namespace
}  // namespace mirl
