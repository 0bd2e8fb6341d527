#include <gtest/gtest.h>

#include <cstdlib>

#include "core/import/ImportFixtures.h"
#include "platform/DesktopBrowserApplications.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

// The desktop's application index is read once per process from XDG_DATA_HOME and
// XDG_DATA_DIRS, so this suite (a process of its own) points them at its fixture first.
TEST(DesktopBrowserApplications, ListsTheFixturesBrowsersFromTheirDesktopFiles) {
    static test::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);
    auto entry = [](const std::string& name, const std::string& types, const std::string& categories) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %u\nIcon=" + name +
               "\nMimeType=" + types + "\nCategories=" + categories + "\n";
    };
    test::writeBytes(
        data / "applications" / "chromium.desktop",
        entry("Chromium", "text/html;x-scheme-handler/http;x-scheme-handler/https;", "Network;WebBrowser;"));
    test::writeBytes(
        data / "applications" / "app.quorvel.mirl.desktop",
        entry("mirl", "text/html;x-scheme-handler/http;x-scheme-handler/https;", "Network;WebBrowser;"));
    test::writeBytes(data / "applications" / "editor.desktop", entry("Editor", "text/plain;", "Utility;"));
    test::writeBytes(data / "applications" / "tiny.desktop", entry("Tiny", "", "Network;WebBrowser;"));

    auto browsers = importBrowsers(desktopBrowserApplications(), importHomeFolders());
    std::vector<std::string> ids;
    for (const auto& browser : browsers) ids.push_back(browser.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"chromium", "tiny"}));
    EXPECT_EQ(browsers[0].name, "Chromium");
    EXPECT_EQ(browsers[0].icon, "Chromium");
    EXPECT_EQ(browsers[0].safeStorageService, "Chromium Safe Storage");
    // The roots start from the test session's home, never the user's.
    for (const auto& root : browsers[0].roots)
        EXPECT_TRUE(root.string().starts_with(std::string(std::getenv("HOME")))) << root;
}

}  // namespace
}  // namespace mirl
