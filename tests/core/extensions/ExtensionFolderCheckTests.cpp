#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionFolderCheck.h"
#include "core/extensions/PackageError.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::string checkFailure(const fs::path& folder) {
    try {
        validateExtensionFolder(folder);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(ExtensionFolderCheck, RefusesWhatIsNoPlainExtensionFolder) {
    TempDir root;
    writeTestFile(root / "ok/manifest.json");
    writeTestFile(root / "ok/js/a.js", "a");
    writeTestFile(root / "Tool.APP/manifest.json");
    writeTestFile(root / "x.safariextz/manifest.json");
    writeTestFile(root / "file.crx");
    fs::create_directory(root / "empty");
    fs::create_directory_symlink(root / "ok", root / "linked");
    writeTestFile(root / "manifest-link/real.json");
    fs::create_symlink(root / "manifest-link/real.json", root / "manifest-link/manifest.json");
    fs::create_directories(root / "manifest-folder/manifest.json");
    writeTestFile(root / "big/manifest.json", std::string(1'000'001, ' '));
    writeTestFile(root / "limit/manifest.json", std::string(1'000'000, ' '));
    writeTestFile(root / "inner-link/manifest.json");
    fs::create_symlink("/etc/passwd", root / "inner-link/passwd");
    fs::create_directories(root / "deep-link/a/b");
    writeTestFile(root / "deep-link/manifest.json");
    fs::create_symlink("/etc", root / "deep-link/a/b/etc");
    writeTestFile(root / "fifo/manifest.json");
    ::mkfifo((root / "fifo/pipe").c_str(), 0600);
    writeTestFile(root / "huge/manifest.json");
    std::ofstream(root / "huge/blob");
    fs::resize_file(root / "huge/blob", 1'000'000'001);

    struct Case {
        const char* folder;
        const char* text;
    };
    const Case cases[] = {
        {"ok", "(no error)"},
        {"limit", "(no error)"},
        {"file.crx", "Choose an unpacked extension folder or a CRX3 package."},
        {"linked", "Choose an unpacked extension folder or a CRX3 package."},
        {"Tool.APP",
         "Safari extension apps can't be loaded directly. Install the Chrome Web Store version instead."},
        {"x.safariextz",
         "Safari extension apps can't be loaded directly. Install the Chrome Web Store version instead."},
        {"empty", "Choose the extension folder containing manifest.json, or a CRX3 package."},
        {"manifest-link", "The extension manifest is invalid or exceeds 1 MB."},
        {"manifest-folder", "The extension manifest is invalid or exceeds 1 MB."},
        {"big", "The extension manifest is invalid or exceeds 1 MB."},
        {"inner-link", "The file “passwd” couldn’t be opened because you don’t have permission to view it."},
        {"deep-link", "The file “etc” couldn’t be opened because you don’t have permission to view it."},
        {"fifo", "This extension exceeds mirl's 1 GB extracted size limit."},
        {"huge", "This extension exceeds mirl's 1 GB extracted size limit."},
        {"missing", "The file “missing” couldn’t be opened because there is no such file."},
    };
    for (const auto& c : cases) EXPECT_EQ(checkFailure(root / c.folder), c.text) << c.folder;
}

TEST(ExtensionFolderCheck, CountsFoldersAndFilesUpToTwentyThousand) {
    TempDir root;
    auto folder = root / "many";
    writeTestFile(folder / "manifest.json");
    fs::create_directory(folder / "sub");
    for (int i = 0; i < 19'998; ++i) std::ofstream(folder / "sub" / std::to_string(i));
    EXPECT_EQ(checkFailure(folder), "(no error)");
    std::ofstream(folder / "one-more");
    EXPECT_EQ(checkFailure(folder), "Too many extension files.");
}

}  // namespace
}  // namespace mirl
