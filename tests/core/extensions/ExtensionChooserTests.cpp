/*
 * Runs one table of situations through extensionChooserPath and compares the path it answers for
 * each. The pressed button, the typed text, the picked row, the shown folder and the home folder
 * all come in as plain values, so no dialog is needed. Where nothing settles a path, the expected
 * answer is nullopt.
 */
#include <gtest/gtest.h>

#include "core/extensions/ExtensionChooser.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

TEST(ExtensionChooser, TakesTheTypedPathThenThePickedRowThenTheShownFolder) {
    using B = ExtensionChooserButton;
    const fs::path home = "/home/ann";
    struct Case {
        const char* name;
        B button;
        const char* typed;
        std::optional<fs::path> picked;
        std::optional<fs::path> shown;
        std::optional<fs::path> chosen;
    };
    // With open, typed text wins even when a row is picked, and a relative one is joined to the
    // shown folder: "../b/./x.crx" in /tmp/a becomes /tmp/b/x.crx. With no folder shown it gives
    // nothing, rather than a path that would hang on the working directory. chooseThisFolder
    // ignores both the typed text and the picked row.
    const Case cases[] = {
        {"typed package", B::open, "/tmp/x.crx", std::nullopt, "/usr/share/webext", "/tmp/x.crx"},
        {"typed beside the shown folder", B::open, "x.crx", "/usr/share/webext/privacy-badger",
         "/home/ann/Downloads", "/home/ann/Downloads/x.crx"},
        {"typed from home", B::open, "~/Downloads/x.crx", std::nullopt, "/tmp", "/home/ann/Downloads/x.crx"},
        {"typed home itself", B::open, "~", std::nullopt, "/tmp", "/home/ann"},
        {"typed with spaces around", B::open, "  /tmp/x.crx \n", std::nullopt, "/tmp", "/tmp/x.crx"},
        {"typed with dots", B::open, "../b/./x.crx", std::nullopt, "/tmp/a", "/tmp/b/x.crx"},
        {"typed relative, no folder shown", B::open, "x.crx", std::nullopt, std::nullopt, std::nullopt},
        {"picked row", B::open, "", "/usr/share/webext/privacy-badger", "/usr/share/webext",
         "/usr/share/webext/privacy-badger"},
        {"nothing picked", B::open, "", std::nullopt, "/usr/share/webext/privacy-badger",
         "/usr/share/webext/privacy-badger"},
        {"nothing at all", B::open, "", std::nullopt, std::nullopt, std::nullopt},
        // The first row, a folder, is picked by itself: the shown folder is the one meant.
        {"shown folder, its first row picked", B::chooseThisFolder, "",
         "/usr/share/webext/privacy-badger/_locales", "/usr/share/webext/privacy-badger",
         "/usr/share/webext/privacy-badger"},
        {"shown folder, something typed", B::chooseThisFolder, "x.crx", std::nullopt, "/tmp/ext", "/tmp/ext"},
        {"no folder shown", B::chooseThisFolder, "", "/tmp/a", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extensionChooserPath(c.button, c.typed, c.picked, c.shown, home), c.chosen) << c.name;
}

}  // namespace
}  // namespace mirl
