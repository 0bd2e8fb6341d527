/*
 * Builds extension folders on disk and checks which ones validateExtensionFolder accepts and what
 * message it throws for the others. The tests go through the kinds of folder, then where links may
 * lead, then how many entries a folder may hold. Each works in a TempDir of its own, and the
 * shared folder can be passed in, so the link rules are tried without writing to /usr/share.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionFolderCheck.h"
#include "core/extensions/PackageError.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Catches std::exception, so the text is compared whatever type is thrown. The shared folder is
// left at its default, which the messages give as /usr/share.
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
    // This folder and the next have a manifest and are still refused for their ending, which
    // counts in capitals too.
    writeTestFile(root / "Tool.APP/manifest.json");
    writeTestFile(root / "x.safariextz/manifest.json");
    writeTestFile(root / "file.crx");
    fs::create_directory(root / "empty");
    fs::create_directory_symlink(root / "ok", root / "linked");
    writeTestFile(root / "manifest-link/real.json");
    // The manifest must itself be a regular file: this link leads to one in the same folder and is
    // refused, though other links of that kind are followed.
    fs::create_symlink(root / "manifest-link/real.json", root / "manifest-link/manifest.json");
    fs::create_directories(root / "manifest-folder/manifest.json");
    // One byte over the limit, with the next folder exactly at it. A manifest of nothing but
    // spaces passes there, so the check goes by size and doesn't ask for valid JSON.
    writeTestFile(root / "big/manifest.json", std::string(1'000'001, ' '));
    writeTestFile(root / "limit/manifest.json", std::string(1'000'000, ' '));
    writeTestFile(root / "inner-link/manifest.json");
    fs::create_symlink("/etc/passwd", root / "inner-link/passwd");
    // Puts the link below two folders, to show that the message names it by its path from the
    // chosen folder, a/b/etc.
    fs::create_directories(root / "deep-link/a/b");
    writeTestFile(root / "deep-link/manifest.json");
    fs::create_symlink("/etc", root / "deep-link/a/b/etc");
    // The pipe added here is neither file, folder nor link, and it is refused with the same text
    // as a folder that is too big.
    writeTestFile(root / "fifo/manifest.json");
    ::mkfifo((root / "fifo/pipe").c_str(), 0600);
    writeTestFile(root / "huge/manifest.json");
    std::ofstream(root / "huge/blob");
    // Sets the length without writing a gigabyte of data; one byte over 1,000,000,000 is already
    // too much.
    fs::resize_file(root / "huge/blob", 1'000'000'001);

    struct Case {
        const char* folder;
        const char* text;
    };
    const Case cases[] = {
        {"ok", "(no error)"},
        {"limit", "(no error)"},
        {"file.crx", "Choose an unpacked extension folder or a CRX3 package."},
        // A chosen link is the folder it leads to.
        {"linked", "(no error)"},
        {"Tool.APP",
         "Safari extension apps can't be loaded directly. Install the Chrome Web Store version instead."},
        {"x.safariextz",
         "Safari extension apps can't be loaded directly. Install the Chrome Web Store version instead."},
        {"empty", "Choose the extension folder containing manifest.json, or a CRX3 package."},
        {"manifest-link", "The extension manifest is invalid or exceeds 1 MB."},
        {"manifest-folder", "The extension manifest is invalid or exceeds 1 MB."},
        {"big", "The extension manifest is invalid or exceeds 1 MB."},
        {"inner-link",
         "The link “passwd” in the extension folder leads outside it, to /etc/passwd; only files and folders "
         "inside the folder or under /usr/share are followed."},
        {"deep-link",
         "The link “a/b/etc” in the extension folder leads outside it, to /etc; only files and folders "
         "inside "
         "the folder or under /usr/share are followed."},
        {"fifo", "This extension exceeds mirl's 1 GB extracted size limit."},
        {"huge", "This extension exceeds mirl's 1 GB extracted size limit."},
        {"missing", "The file “missing” couldn’t be opened because there is no such file."},
    };
    for (const auto& c : cases) EXPECT_EQ(checkFailure(root / c.folder), c.text) << c.folder;
}

// Links inside the folder are followed to regular files and folders inside it or among the system's
// shared files, as Debian's packaged extensions have them; any other link is refused, naming it.
TEST(ExtensionFolderCheck, FollowsLinksOnlyToFilesAndFoldersInsideOrShared) {
    TempDir root;
    // Passed as the second argument below, in the place of /usr/share.
    auto shared = root / "usr-share";
    writeTestFile(shared / "fonts/font.woff", "font");
    writeTestFile(root / "outside.txt", "outside");
    writeTestFile(root / "outside-folder/x.txt", "outside");
    // A shared folder is searched too once a link leads into it: leaky holds a link to a file
    // outside, and looping one back to itself.
    fs::create_directories(shared / "leaky");
    fs::create_symlink(root / "outside.txt", shared / "leaky/escape");
    fs::create_directories(shared / "looping");
    fs::create_directory_symlink(shared / "looping", shared / "looping/up");
    ::mkfifo((shared / "pipe").c_str(), 0600);
    auto packaged = root / "packaged";
    writeTestFile(packaged / "manifest.json");
    writeTestFile(packaged / "js/real.js", "real");
    // One link is absolute, the other relative to the folder holding it; both end inside the
    // package.
    fs::create_symlink(packaged / "js/real.js", packaged / "js/inside.js");
    fs::create_symlink("js/real.js", packaged / "relative.js");
    fs::create_symlink(shared / "fonts/font.woff", packaged / "font.woff");
    // The chosen folder is itself a link, as under /usr/share/chromium/extensions.
    fs::create_directory_symlink(packaged, root / "chosen");
    // The answer is the real folder, not the link that was chosen. This also shows that the
    // package passes before a bad link is added to it.
    EXPECT_EQ(validateExtensionFolder(root / "chosen", shared), fs::canonical(packaged));

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> link;
        std::string text;
    };
    // Where a link ends decides, not how it is written. A link found within a shared folder is
    // named from there, as escape and not bad/escape. Loops have to be noticed, since following
    // one would lead through the same folders again and again.
    const Case cases[] = {
        {"outside", [&](const fs::path& at) { fs::create_symlink(root / "outside.txt", at); },
         "The link “bad” in the extension folder leads outside it, to " + (root / "outside.txt").string() +
             "; only files and folders inside the folder or under " + shared.string() + " are followed."},
        {"dangling", [&](const fs::path& at) { fs::create_symlink(root / "nothing", at); },
         "The link “bad” in the extension folder leads to nothing that can be read."},
        {"a shared folder", [&](const fs::path& at) { fs::create_directory_symlink(shared / "fonts", at); },
         "(no error)"},
        {"a folder inside", [&](const fs::path& at) { fs::create_directory_symlink(packaged / "js", at); },
         "(no error)"},
        {"a folder outside",
         [&](const fs::path& at) { fs::create_directory_symlink(root / "outside-folder", at); },
         "The link “bad” in the extension folder leads outside it, to " + (root / "outside-folder").string() +
             "; only files and folders inside the folder or under " + shared.string() + " are followed."},
        {"a shared folder with a link outside",
         [&](const fs::path& at) { fs::create_directory_symlink(shared / "leaky", at); },
         "The link “escape” in the extension folder leads outside it, to " + (root / "outside.txt").string() +
             "; only files and folders inside the folder or under " + shared.string() + " are followed."},
        {"a loop", [&](const fs::path& at) { fs::create_directory_symlink(at.parent_path(), at); },
         "The link “bad” in the extension folder leads back to a folder holding it."},
        {"a loop through a shared folder",
         [&](const fs::path& at) { fs::create_directory_symlink(shared / "looping", at); },
         "The link “up” in the extension folder leads back to a folder holding it."},
        {"a special file", [&](const fs::path& at) { fs::create_symlink(shared / "pipe", at); },
         "The link “bad” in the extension folder leads to no regular file; only links to files and folders "
         "are followed."},
        {"itself", [&](const fs::path& at) { fs::create_symlink(at, at); },
         "The link “bad” in the extension folder leads to nothing that can be read."},
        {"shared, through a link outside",
         [&](const fs::path& at) {
             // bad leads to hop, which lies outside both folders, but hop leads to a shared font:
             // the final target counts, not the stops on the way.
             fs::create_symlink(shared / "fonts/font.woff", root / "hop");
             fs::create_symlink(root / "hop", at);
         },
         "(no error)"},
    };
    for (const auto& c : cases) {
        // Takes away the last case's links, not what they lead to; where there is none, remove
        // just returns false. Without this, making the next link at the same path would throw.
        fs::remove(packaged / "bad");
        fs::remove(root / "hop");
        c.link(packaged / "bad");
        std::string got = "(no error)";
        try {
            validateExtensionFolder(root / "chosen", shared);
        } catch (const std::exception& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.text) << c.name;
    }
}

TEST(ExtensionFolderCheck, CountsFoldersAndFilesUpToTwentyThousand) {
    TempDir root;
    auto folder = root / "many";
    writeTestFile(folder / "manifest.json");
    fs::create_directory(folder / "sub");
    // The manifest, the folder sub and these 19,998 files make 20,000 entries; the chosen folder
    // itself isn't counted. Each temporary stream closes at the end of its statement, so the files
    // aren't all held open at once.
    for (int i = 0; i < 19'998; ++i) std::ofstream(folder / "sub" / std::to_string(i));
    EXPECT_EQ(checkFailure(folder), "(no error)");
    // Entry 20,001, put beside sub and not in it: the count runs over the whole tree, not folder
    // by folder.
    std::ofstream(folder / "one-more");
    EXPECT_EQ(checkFailure(folder), "Too many extension files.");
}

}  // namespace
}  // namespace mirl
