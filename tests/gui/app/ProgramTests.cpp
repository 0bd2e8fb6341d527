/*
 * Runs the built program as a separate process inside a temporary home and judges it from outside,
 * by its exit status, the files it leaves, the requests that reach a local web server and its
 * answers on the session bus. A typical test starts a Program, turns the main loop until
 * session.json or a request counter shows the awaited state, quits the program, and only then
 * reads the session for the exact checks. Quitting comes first because the program writes the
 * session again on its way out. Several tests start the program twice over one home, so the second
 * run begins from what the first one saved.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/GLibHandle.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/FrameText.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

using test::FolderWatch;
using test::Program;
using test::readSession;
using test::windowAddresses;

// Looks through the history of every profile, since the caller doesn't know which profile a page
// was opened in. The comparison is exact, so the address has to be spelled as the program saved
// it.
bool visited(const BrowserSnapshot& session, const std::string& address) {
    for (const auto& profile : session.profiles)
        for (const auto& visit : profile.history)
            if (visit.address == address) return true;
    return false;
}

}  // namespace

// Two runs over the same home: the first gets two addresses on its command line, the second gets
// none and has to bring the window back from session.json alone.
TEST(Program, OpensAddressesAsTabsOfOneWindowAndRestoresThemAfterQuitting) {
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    // Atomic because the server's handlers run on its own threads while the test reads the count
    // on the main one.
    std::atomic<int> requests{0};
    test::LoopbackServer server;
    for (const char* name : {"one", "two"}) {
        std::string title = name;
        // The title is captured by copy, as the loop's string is gone by the time a request
        // arrives; the counter is captured by reference and outlives the server, being declared
        // before it.
        server.server.Get("/" + title, [title, &requests](const httplib::Request&, httplib::Response& res) {
            ++requests;
            // A main loop asleep in its poll would not notice the new count, so the handler wakes
            // it and the waiting condition is looked at again.
            g_main_context_wakeup(nullptr);
            res.set_content(
                "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>",
                "text/html");
        });
    }
    server.start();
    const std::string one = server.url("/one"), two = server.url("/two");
    const auto sessionFile = home / "data" / "mirl" / "session.json";
    FolderWatch watch(home / "data" / "mirl");

    {
        Program mirl(home, {one, two});
        bool loaded = test::runMainLoopUntil(
            [&] {
                auto session = readSession(sessionFile);
                // The pages reach the history only after they were opened, so waiting for both
                // visits as well as the single window keeps the test from quitting the program
                // halfway through loading.
                return session && windowAddresses(*session).size() == 1 && visited(*session, one) &&
                       visited(*session, two);
            },
            120);
        ASSERT_TRUE(loaded) << "the two pages were not opened and saved";
        ASSERT_TRUE(mirl.quit()) << "mirl did not quit cleanly on SIGTERM";
    }
    auto first = readSession(sessionFile);
    ASSERT_TRUE(first);
    // Kept as text because the second run overwrites the file, and the last check prints both
    // versions when they differ.
    const std::string firstText = readFile(sessionFile);
    auto addresses = windowAddresses(*first);
    ASSERT_EQ(addresses.size(), 1u);
    // A count of exactly one catches a lost tab and a doubled one alike.
    EXPECT_EQ(std::count(addresses[0].begin(), addresses[0].end(), one), 1);
    EXPECT_EQ(std::count(addresses[0].begin(), addresses[0].end(), two), 1);
    // Only what was asked for: no start page beside the two pages.
    std::size_t tabs = 0;
    // A window holds one workspace for each profile id, so the tabs are summed over all of them; a
    // stray tab in another profile's workspace would show up here too.
    for (const auto& [profileID, workspace] : (*first->windows)[0].workspaces) tabs += workspace.tabs.size();
    EXPECT_EQ(tabs, 2u) << firstText;

    // The next start restores the window: its selected tab loads again, and quitting saves
    // the same tabs.
    int before = requests.load();
    {
        // With no address given, a request that reaches the server now can only come from a
        // restored tab.
        Program mirl(home, {});
        // The wait also ends when the program exits, so an early crash does not use up the whole
        // two minutes.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return requests.load() > before || !mirl.running(); }, 120))
            << "the restored window loaded nothing";
        ASSERT_TRUE(mirl.quit());
    }
    auto second = readSession(sessionFile);
    ASSERT_TRUE(second);
    // Both are optionals that the checks below dereference.
    ASSERT_TRUE(second->windows && first->windows);
    ASSERT_EQ(second->windows->size(), 1u);
    // The same id shows that the saved window came back, rather than a new one holding the same
    // pages.
    EXPECT_EQ((*second->windows)[0].id, (*first->windows)[0].id);
    // Titles may differ: the selected tab was loading again when the program quit.
    auto layout = [](const SavedWindow& window) {
        // Turns a window into comparable lines: one "id address" for each tab, then one "selected
        // id" for the workspace. A workspace with two tabs gives three lines. Since vectors
        // compare in order, swapped tabs or a changed selection fail as well.
        std::vector<std::string> out;
        for (const auto& [profileID, workspace] : window.workspaces) {
            for (const auto& tab : workspace.tabs)
                out.push_back(tab.id.toString() + " " + tab.address.value_or(""));
            out.push_back("selected " + (workspace.selectedTab ? workspace.selectedTab->toString() : ""));
        }
        return out;
    };
    EXPECT_EQ(layout((*second->windows)[0]), layout((*first->windows)[0])) << "first:\n"
                                                                           << firstText << "\nthen:\n"
                                                                           << readFile(sessionFile);
}

TEST(Program, HelpNeedsNoDisplayAndMakesNoFolders) {
    test::TempDir home;
    // Without the display and bus variables a start that needs either would fail. The three XDG
    // folders point into the temporary home, where a folder made by mistake can be seen.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME='" +
                          (home / "data").string() + "' XDG_CONFIG_HOME='" + (home / "config").string() +
                          "' XDG_CACHE_HOME='" + (home / "cache").string() + "' '" MIRL_PROGRAM "' --help";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // pclose returns a wait status, from which the exit code has to be extracted.
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("Usage: mirl [ADDRESS…]"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "--help made folders";
}

// Installing the launcher entry must work without a display or a bus, and may write below the data
// folder but not create the configuration folder.
TEST(Program, TheBuildsLauncherEntryStartsThisProgramWithItsIcon) {
    test::TempDir home;
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME='" +
                          (home / "data").string() + "' XDG_CONFIG_HOME='" + (home / "config").string() +
                          "' '" MIRL_PROGRAM "' --install-desktop-file";
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
    const auto entry = readFile(home / "data" / "applications" / "app.quorvel.mirl.desktop");
    // The entry is expected to name the program by its absolute path with symbolic links resolved,
    // whatever form the build's macro has.
    const std::string program = std::filesystem::canonical(MIRL_PROGRAM).string();
    // The newlines on both sides make this match a whole line. The private window's line below is
    // matched only from its start, so further arguments may follow there.
    EXPECT_NE(entry.find("\nExec=" + program + " %U\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=" + program + " --new-private-window"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=app.quorvel.mirl\n"), std::string::npos) << entry;
    const auto icon =
        readFile(home / "data" / "icons" / "hicolor" / "scalable" / "apps" / "app.quorvel.mirl.svg");
    EXPECT_NE(icon.find("<svg"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home / "config"))
        << "installing the entry made the program's folders";
}

TEST(Program, ASecondStartHandsItsAddressesToTheRunningOne) {
    test::ProgramHome site;
    auto& home = site.home;
    auto& server = site.server;
    auto& pages = site.pages;
    const auto sessionFile = site.sessionFile;
    Program first(home, {});
    // The first session file is the sign that the first program is up; a second start before that
    // could become the running one itself.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return readSession(sessionFile).has_value(); }, 120));

    // Typed as a user would: no scheme, with a port.
    std::string typed = "127.0.0.1:" + std::to_string(server.port()) + "/page";
    {
        // This process should only pass the address on and end by itself, so the test waits for it
        // to stop instead of telling it to quit.
        Program second(home, {typed});
        ASSERT_TRUE(test::runMainLoopUntil([&] { return pages.load() > 0; }, 120))
            << "the running mirl did not open the address";
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !second.running(); }, 60))
            << "the second start stayed";
    }
    ASSERT_TRUE(first.quit());
    auto session = readSession(sessionFile);
    ASSERT_TRUE(session);
    auto addresses = windowAddresses(*session);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(std::count(addresses[0].begin(), addresses[0].end(), "http://" + typed), 1);
}

// Another program opens an address over the session bus: the tab opens in the running window
// and the session keeps it; JavaScript stays refused until the user allows it.
TEST(Program, OtherProgramsOpenAddressesOverTheBus) {
    test::ProgramHome site;
    auto& home = site.home;
    auto& server = site.server;
    auto& pages = site.pages;
    const auto sessionFile = site.sessionFile;
    Program mirl(home, {});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return readSession(sessionFile).has_value(); }, 120));

    test::ProgramBus programBus;
    auto call = [&](const char* method, GVariant* parameters, std::string* error) {
        return GVariantHandle(programBus.callApplication(method, parameters, error));
    };
    // g_variant_new takes over the builder's contents for the a{sv} part, so a builder serves one
    // call only; openPage further down sets up a fresh one for each try.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "direct", g_variant_new_string(server.url("/page").c_str()));
    std::string error;
    auto opened = call("BrowserCommand", g_variant_new("(sa{sv})", "open location", &arguments), &error);
    ASSERT_TRUE(opened) << error;
    const char* tab = nullptr;
    // The & borrows the string from the reply, which has to stay alive while tab is used.
    g_variant_get(opened.get(), "(&o)", &tab);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(std::string(tab).rfind("/app/quorvel/mirl/scripting/window/", 0), 0u) << tab;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pages.load() > 0; }, 120)) << "the tab loaded nothing";

    EXPECT_FALSE(call("DoJavaScript", g_variant_new("(so)", "document.title", "/"), &error));
    EXPECT_EQ(error, "enable JavaScript from D-Bus scripts in advanced settings");

    // The program must be gone before its session file is edited below, or its own save could
    // replace the edit.
    ASSERT_TRUE(mirl.quit());
    auto session = readSession(sessionFile);
    ASSERT_TRUE(session);
    auto addresses = windowAddresses(*session);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(std::count(addresses[0].begin(), addresses[0].end(), server.url("/page")), 1);

    // Once the user allows it, a script gets the page's answer.
    session->preferences.allowsScriptJavaScript = true;
    writeFileAtomically(sessionFile, encodeSnapshot(*session));
    Program allowed(home, {});
    // The first run loaded the page once, so a count above one means the restored tab has asked
    // for it again. Only then is the count taken that the newly opened tab has to exceed.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pages.load() > 1; }, 120))
        << "the restored tab loaded nothing";
    int before = pages.load();
    auto openPage = [&] {
        GVariantBuilder direct;
        g_variant_builder_init(&direct, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&direct, "{sv}", "direct", g_variant_new_string(server.url("/page").c_str()));
        return call("BrowserCommand", g_variant_new("(sa{sv})", "open location", &direct), &error);
    };
    GVariantHandle reopened;
    // The bus name is the program's once it has started; until then the call finds no one.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            reopened = openPage();
            return reopened.get() != nullptr;
        },
        60))
        << error;
    const char* opened2 = nullptr;
    g_variant_get(reopened.get(), "(&o)", &opened2);
    const std::string tabPath = opened2;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pages.load() > before; }, 120));
    std::string title;
    // Asked repeatedly, because the server counts a request before the page has been parsed: an
    // early script may fail or see another title.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto answer =
                call("DoJavaScript", g_variant_new("(so)", "document.title", tabPath.c_str()), &error);
            if (!answer) return false;
            GVariant* value = nullptr;
            g_variant_get(answer.get(), "(v)", &value);
            // Reading "(v)" hands out a new reference to the inner value, and the handle releases
            // it.
            GVariantHandle held(value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                title = g_variant_get_string(value, nullptr);
            return title == "page";
        },
        60))
        << error;
    ASSERT_TRUE(allowed.quit());
}

TEST(Program, TheDemonstrationEditionStartsInItsOwnFoldersFromItsFixture) {
    test::TempDir home;
    test::acceptShippedTerms(home / "data", vardelBundleIdentifier);
    const auto folder = home / "data" / "mirl" / "Vardel";
    FolderWatch watch(folder);
    {
        // The third argument picks the demonstration program in place of the ordinary one.
        Program vardel(home, {}, MIRL_VARDEL_PROGRAM);
        // The staging ends with the extensions' marker; the program ships no packages, so it
        // comes once the launch has looked for the song tab.
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                return std::filesystem::exists(folder / "Vardel-extensions-prepared") || !vardel.running();
            },
            120))
            << vardel.errorOutput();
        ASSERT_TRUE(vardel.quit());
    }
    auto session = readSession(folder / "session.json");
    ASSERT_TRUE(session);
    ASSERT_EQ(session->profiles.size(), 1u);
    EXPECT_EQ(session->profiles[0].name, "mirl");
    ASSERT_TRUE(session->windows);
    ASSERT_EQ(session->windows->size(), 1u);
    EXPECT_EQ((*session->windows)[0].id.toString(), "025545D0-8C87-486A-A0B1-2BE5E5B7BFA0");
    // There is one profile, so the first workspace is the one that holds the fixture's tabs.
    EXPECT_EQ((*session->windows)[0].workspaces.begin()->second.tabs.size(), 12u);
    // Its window was sized for the test display's screen (1280 by 900, all of it free); where it
    // stood the toolkit can't tell on X11, so only the size is saved as it was.
    ASSERT_TRUE((*session->windows)[0].frame);
    auto frame = frameRectFromText(*(*session->windows)[0].frame);
    EXPECT_EQ(frame.width, 1160) << *(*session->windows)[0].frame;
    EXPECT_EQ(frame.height, 800) << *(*session->windows)[0].frame;
    EXPECT_EQ(session->preferences.weatherCity, "Minneapolis");
    // Its settings are its own; the ordinary edition's folders stay untouched.
    EXPECT_NE(readFile(home / "config" / "mirl" / "Vardel" / "defaults.json").find("\"light\""),
              std::string::npos);
    // The ordinary edition would keep its files one level higher, directly in the mirl folders.
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "mirl" / "session.json"));
    EXPECT_FALSE(std::filesystem::exists(home / "config" / "mirl" / "defaults.json"));
    // The engine's data too, salts and caches: nothing beside the program's folder, and the
    // pages' caches in the edition's own.
    for (const auto* top : {"data", "config"})
        for (const auto& entry : std::filesystem::directory_iterator(home / top))
            EXPECT_EQ(entry.path().filename(), "mirl") << entry.path();
    // Mesa writes its shader cache directly below the cache folder, outside the program's control,
    // so that name is allowed beside the program's own.
    for (const auto& entry : std::filesystem::directory_iterator(home / "cache"))
        EXPECT_TRUE(entry.path().filename() == "mirl" || entry.path().filename() == "mesa_shader_cache")
            << entry.path();
    EXPECT_FALSE(std::filesystem::exists(home / "cache" / "mirl" / "WebsiteData"));
    ASSERT_EQ(session->profiles.size(), 1u);
    const auto profile = session->profiles[0].id.toString();
    // Website data is kept by profile id, with the caches below the cache folder and the media
    // keys below the data folder.
    EXPECT_TRUE(std::filesystem::exists(home / "cache" / "mirl" / "Vardel" / "WebsiteData" / profile));
    EXPECT_TRUE(std::filesystem::exists(folder / "WebsiteData" / profile / "mediakeys"));
}
