/*
 * Follows an import from installed applications to profile previews: applications become browsers,
 * browsers get the folders where their data may lie, a scan finds the profiles in those folders,
 * and reading them gives previews or a failure. The first steps work on plain values and made-up
 * paths, the later ones on files written to a temporary folder. What the scan noted, such as
 * denied access or links, is kept because the failure's text depends on it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ImportFixtures.h"
#include "core/import/BrowserDiscovery.h"
#include "support/TempDir.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

// The full set for an application that handles web pages; with it, even an unknown name is taken
// for a browser.
const std::vector<std::string> webTypes = {"text/html", "x-scheme-handler/http", "x-scheme-handler/https"};

}  // namespace

TEST(BrowserDiscovery, ListsKnownAndWebHandlingApplicationsOnce) {
    ImportHomeFolders folders{"/h", "/h/conf"};
    // The second google-chrome entry repeats an id, mirl is the importing browser itself, Viewer
    // opens web addresses but not HTML, and "../evil" would lead out of a folder: these four are
    // left out. Firefox and Brave Beta are known by id without any types, and Tiny gets in by its
    // WebBrowser category.
    const std::vector<DesktopApplication> applications = {
        {"google-chrome.desktop", "Google Chrome", "google-chrome", {"x-scheme-handler/https"}, {}},
        {"app.quorvel.mirl.desktop", "mirl", "", webTypes, {"WebBrowser"}},
        {"org.mozilla.firefox.desktop", "Firefox", "org.mozilla.firefox", {}, {}},
        {"google-chrome.desktop", "Chrome again", "", webTypes, {}},
        {"viewer.desktop", "Viewer", "", {"x-scheme-handler/http", "x-scheme-handler/https"}, {}},
        {"tiny.desktop", "Tiny Browser", "", {}, {"Network", "WebBrowser"}},
        {"handler.desktop", "Handler", "", webTypes, {}},
        {"../evil.desktop", "Evil", "", webTypes, {}},
        {"brave-browser-beta.desktop", "Brave Beta", "", {}, {}},
    };
    auto browsers = importBrowsers(applications, folders);
    std::vector<std::string> ids;
    for (const auto& browser : browsers) ids.push_back(browser.id);
    // Sorted by name and not by id: Firefox comes before Google Chrome although its id starts with
    // "org". The ".desktop" ending is gone.
    EXPECT_EQ(ids, (std::vector<std::string>{"brave-browser-beta", "org.mozilla.firefox", "google-chrome",
                                             "handler", "tiny"}));
    EXPECT_EQ(browsers[0].safeStorageService, "Brave Beta Safe Storage");
    // The stable Chrome's service says "Chrome", not the application's full name, while Brave
    // Beta's keeps the "Beta".
    EXPECT_EQ(browsers[2].safeStorageService, "Chrome Safe Storage");
    // The first of the two Chrome entries won: the second has no icon.
    EXPECT_EQ(browsers[2].icon, "google-chrome");
    EXPECT_EQ(browsers[1].roots, std::vector<fs::path>{"/h/.var/app/org.mozilla.firefox/.mozilla/firefox"});
    // For an unknown browser the roots are guesses in the configuration folder, first by its name
    // and then by its id.
    EXPECT_EQ(browsers[3].roots, (std::vector<fs::path>{"/h/conf/Handler", "/h/conf/handler"}));
}

TEST(BrowserDiscovery, RootsOfNativeFlatpakAndSnapInstalls) {
    ImportHomeFolders folders{"/h", "/xdg"};
    struct Case {
        const char* id;
        const char* name;
        std::vector<fs::path> roots;
    };
    // Native installs get a root below the home folder and one below the configured folder. An id
    // with dots is looked up among the Flatpak folders, and one of the form package_application
    // among the Snap ones. For "odd" the name holds a path, so only its id makes a root.
    const Case cases[] = {
        {"chromium", "Chromium", {"/h/.config/chromium", "/xdg/chromium"}},
        {"brave-browser",
         "Brave",
         {"/h/.config/BraveSoftware/Brave-Browser", "/xdg/BraveSoftware/Brave-Browser"}},
        {"firefox-esr", "Firefox ESR", {"/h/.mozilla/firefox", "/xdg/mozilla/firefox"}},
        {"com.google.Chrome", "Chrome", {"/h/.var/app/com.google.Chrome/config/google-chrome"}},
        {"chromium_chromium", "Chromium", {"/h/snap/chromium/common/chromium"}},
        {"firefox_firefox", "Firefox", {"/h/snap/firefox/common/.mozilla/firefox"}},
        {"odd", "../Up", {"/xdg/odd"}},
    };
    for (const auto& c : cases) EXPECT_EQ(importBrowserRoots(c.id, c.name, folders), c.roots) << c.id;
    // Here both places are the same folder, which must be listed once, or its profiles would be
    // looked for twice.
    ImportHomeFolders same{"/h", "/h/.config"};
    EXPECT_EQ(importBrowserRoots("chromium", "Chromium", same), std::vector<fs::path>{"/h/.config/chromium"});
}

TEST(BrowserDiscovery, FindsProfileFoldersAndTheirAccess) {
    test::TempDir home;
    auto data = home / "chromium";
    test::writeBytes(data / "Default" / "History", "h");
    test::writeBytes(data / "Profile 1" / "Network" / "Cookies", "c");
    // Lies inside a profile already found, so its History doesn't make another one.
    test::writeBytes(data / "Profile 1" / "Extensions" / "x" / "History", "not a profile");
    test::writeBytes(data / "Cache" / "p" / "History", "never entered");
    test::writeBytes(data / "Arc" / "StorableSidebar.json", "{}");
    // Six folders below the root is one too many; the Bookmarks file at five is still found, which
    // pins the depth on both sides.
    test::writeBytes(data / "a/b/c/d/e/f" / "History", "too deep");
    test::writeBytes(data / "a/b/c/d/e" / "Bookmarks", "deep enough");
    fs::create_directories(data / "Linked");
    // A History that is only a link doesn't make its folder a profile.
    fs::create_symlink(data / "Default" / "History", data / "Linked" / "History");
    // The missing second root must not spoil what the first one gives.
    ImportBrowser browser{"chromium", "Chromium", "", {data, home / "missing"}, std::nullopt};

    auto scan = scanProfiles(browser, false);
    EXPECT_EQ(scan.profiles, (std::set<fs::path>{data / "Default", data / "Profile 1", data / "a/b/c/d/e"}));
    // The same folders give readable access when the second argument is true. With false the scan
    // lists the profiles without saying that they can be read.
    EXPECT_FALSE(scan.readable);
    EXPECT_EQ(dataAccessOf(scanProfiles(browser, true)), DataAccess::readable);

    ImportBrowser nothing{"x", "X", "", {home / "missing"}, std::nullopt};
    EXPECT_EQ(dataAccessOf(scanProfiles(nothing, true)), DataAccess::noData);

    // Root reads folders whatever their mode, so the refusal can't be produced there. The folder
    // gets its mode back at the end so that its contents can be reached and removed again.
    if (::geteuid() != 0) {
        auto locked = home / "locked";
        // Written before the folder is closed, since afterwards the test couldn't write there
        // either.
        test::writeBytes(locked / "Default" / "History", "h");
        ::chmod(locked.c_str(), 0);
        ImportBrowser refused{"x", "X", "", {locked}, std::nullopt};
        EXPECT_EQ(dataAccessOf(scanProfiles(refused, true)), DataAccess::denied);
        // One refused root beside a readable one makes the access partial, no longer denied.
        refused.roots.push_back(data);
        EXPECT_EQ(dataAccessOf(scanProfiles(refused, true)), DataAccess::partial);
        ::chmod(locked.c_str(), 0700);
    }
}

TEST(BrowserDiscovery, FollowsProfilesIni) {
    test::TempDir home;
    auto firefox = home / ".mozilla/firefox";
    auto elsewhere = home / "elsewhere" / "work";
    // One relative path inside Firefox's folder and one absolute path outside it: the second is
    // found only by way of this file, as no root covers it.
    test::writeBytes(firefox / "profiles.ini",
                     "[Profile0]\nPath=abc.default\nIsRelative=1\n[Profile1]\nPath=" + elsewhere.string() +
                         "\nIsRelative=0\n");
    test::writeBytes(firefox / "abc.default" / "places.sqlite", "p");
    test::writeBytes(elsewhere / "places.sqlite", "p");
    ImportBrowser browser{"firefox", "Firefox", "", {firefox}, std::nullopt};
    EXPECT_EQ(scanProfiles(browser, false).profiles,
              (std::set<fs::path>{firefox / "abc.default", elsewhere}));
}

TEST(BrowserProfiles, NamesEachProfileAndKeepsFailuresAsWarnings) {
    test::TempDir home;
    auto data = home / "chromium";
    test::writeBytes(data / "Default" / "Bookmarks",
                     R"({"roots":{"bar":{"children":[{"url":"https://default.test/"}]}}})");
    test::writeBytes(data / "Profile 1" / "Bookmarks",
                     R"({"roots":{"bar":{"children":[{"url":"https://w.test/"}]}}})");
    test::writeBytes(data / "Profile 1" / "Preferences", R"({"profile":{"name":"Work"}})");
    // Broken JSON: this profile gives no preview, and its error must not cost the other two
    // theirs.
    test::writeBytes(data / "Profile 2" / "Bookmarks", "{");
    ImportBrowser browser{"chromium", "Chromium", "", {data}, std::nullopt};
    auto previews = readImportProfiles(browser, std::nullopt);
    ASSERT_EQ(previews.size(), 2u);
    // Default has no Preferences to take a name from, so it goes by the browser's name.
    EXPECT_EQ(previews[0].name, "Chromium");
    EXPECT_EQ(previews[1].name, "Work");
    // The warning about Profile 2 is carried by the first preview, since Profile 2 has none of its
    // own.
    ASSERT_EQ(previews[0].warnings.size(), 1u);
    EXPECT_TRUE(previews[0].warnings[0].starts_with("bookmarks: ")) << previews[0].warnings[0];

    // Leaves only the damaged profile, so the text that was a warning before now becomes the
    // failure.
    fs::remove_all(data / "Default");
    fs::remove_all(data / "Profile 1");
    try {
        readImportProfiles(browser, std::nullopt);
        // Returns from the test when nothing was thrown; it throws nothing itself that the catch
        // below could take.
        FAIL();
    } catch (const ProfileImport::Failure& failure) {
        EXPECT_TRUE(std::string(failure.what()).starts_with("Chromium’s data couldn’t be read. bookmarks: "))
            << failure.what();
    }
    // A root that doesn't exist reads the same to the user as a folder without profiles.
    ImportBrowser absent{"chromium", "Chromium", "", {home / "none"}, std::nullopt};
    try {
        readImportProfiles(absent, std::nullopt);
        FAIL();
    } catch (const ProfileImport::Failure& failure) {
        EXPECT_STREQ(failure.what(),
                     "No readable profiles found in Chromium. Its data folder holds no profile. Choose its "
                     "profile folder, or import a bookmarks export.");
    }
}

// Returns the failure's text so that whole messages can be compared. Another kind of exception
// passes through, and a successful read shows as "no failure" in the comparison.
std::string failureOf(const ImportBrowser& browser) {
    try {
        readImportProfiles(browser, std::nullopt);
    } catch (const ProfileImport::Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

// Each failure says what was found and what can be done about it.
TEST(BrowserProfiles, AFailureSaysWhatItFound) {
    test::TempDir home;
    auto data = home / "chromium";
    ImportBrowser browser{"chromium", "Chromium Web Browser", "", {data}, std::nullopt};

    // A profile folder that is a link to the real one, which the walk never follows.
    test::writeBytes(home / "elsewhere" / "Default" / "Bookmarks",
                     R"({"roots":{"bar":{"children":[{"url":"https://default.test/"}]}}})");
    // The link below needs its parent folder to exist.
    fs::create_directories(data);
    fs::create_directory_symlink(home / "elsewhere" / "Default", data / "Default");
    EXPECT_EQ(
        failureOf(browser),
        "No readable profiles found in Chromium Web Browser. Its profile folder is a symbolic link, which "
        "the import doesn’t follow. Choose the folder the link points to.");
    // Chromium's own links beside its profiles (its lock, socket and cookie) point at no folder.
    fs::remove(data / "Default");
    // The target doesn't exist, as with Chromium's own lock. Were any link enough, the user would
    // be told to choose the folder it points to.
    fs::create_symlink("host-1234", data / "SingletonLock");
    EXPECT_EQ(failureOf(browser),
              "No readable profiles found in Chromium Web Browser. Its data folder holds no profile. Choose "
              "its profile folder, or import a bookmarks export.");

    // A profile that holds nothing yet.
    test::writeBytes(data / "Default" / "Bookmarks", R"({"roots":{"bookmark_bar":{"children":[]}}})");
    // The Bookmarks file is valid and so makes Default a profile, but its list is empty: the
    // message speaks of profiles without content and no longer of missing ones.
    EXPECT_EQ(failureOf(browser),
              "Chromium Web Browser’s profiles hold no history, bookmarks, cookies or saved tabs yet. Choose "
              "another profile folder, or import a bookmarks export.");

    // A damaged history database.
    test::writeBytes(data / "Default" / "History", std::string(8192, 'x'));
    EXPECT_EQ(
        failureOf(browser),
        "Chromium Web Browser’s data couldn’t be read. history: This database is damaged. Open the source "
        "browser once so that it repairs it, then try again, or import a bookmarks export.");
}

TEST(BrowserProfiles, NoProfileTellsARefusalFromALinkAndFromNothing) {
    struct Case {
        // Filled in by hand, so each combination is tried without links or folder modes on disk.
        ProfileScan probe;
        const char* reason;
    };
    // A refusal goes before a link when both are set. A scan marked merely unreadable gets the
    // same advice as one that found nothing.
    const Case cases[] = {
        {{.denied = true},
         "The system denied your user permission to read its data folder. Give your user read access to that "
         "folder, then try again."},
        {{.denied = true, .links = true},
         "The system denied your user permission to read its data folder. Give your user read access to that "
         "folder, then try again."},
        {{.links = true},
         "Its profile folder is a symbolic link, which the import doesn’t follow. Choose the folder the link "
         "points to."},
        {{.unreadable = true},
         "Its data folder holds no profile. Choose its profile folder, or import a bookmarks export."},
        {{}, "Its data folder holds no profile. Choose its profile folder, or import a bookmarks export."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(noProfilesText("Firefox ESR", c.probe),
                  std::string("No readable profiles found in Firefox ESR. ") + c.reason);
}
