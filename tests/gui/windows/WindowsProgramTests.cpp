/*
 * Starts the real program on a throwaway home folder, drives it by activating its actions over the
 * bus, and judges it by what it leaves outside itself: the terms receipt, the saved session, the
 * requests its pages make, the stacking of its windows and the pixels they draw. Each test lays
 * out the home folder before constructing the program, because the launch is what is under test.
 * Nearly all waits for a start also end when the program stops running, so a crash fails quickly.
 * Saved results of a whole run are read only after quitting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/base/Resources.h"
#include "core/model/FrameText.h"
#include "core/onboarding/LegalDocument.h"
#include "support/LoopbackServer.h"
#include "support/RunningProgram.h"
#include "XStacking.h"

using namespace mirl;
using test::FolderWatch;
using test::Program;
using test::ProgramBus;
using test::readSession;
using test::StackedWindow;
using test::stackedWindows;
using test::windowPixelRow;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The window path that offers the terms' actions; empty when none does.
std::string termsWindow(const ProgramBus& bus) {
    // Recognises the window by the action it offers, not by its title. A window that isn't up yet
    // gives the same empty answer as none at all, so callers poll this.
    for (const auto& path : bus.windowPaths())
        if (contains(bus.actions(path), "agree")) return path;
    return "";
}

// Only works out the path and creates nothing, so tests can use it to check that no receipt
// exists. The application id here has to be the one later given to the record's match.
std::filesystem::path receipt(const test::TempDir& home) { return legalReceiptPath(home / "data", "app.quorvel.mirl"); }

// Pages on loopback, counting their requests.
struct Pages {
    // Atomic because the server's handler raises it on another thread while a test's wait
    // condition reads it.
    std::atomic<int> requests{0};
    // Declared after the counter, so it is destroyed first: the handler holds `this` and must not
    // outlive the number it raises.
    test::LoopbackServer server;
    Pages() {
        // The pattern has to match the whole path: "/one" is counted and answered with "one" as
        // title and text, while "/favicon.ico" has a dot, doesn't match and leaves the count
        // alone.
        server.server.Get(R"(/(\w+))", [this](const httplib::Request& request, httplib::Response& res) {
            ++requests;
            // Wakes a test sleeping in the default main context so that it checks its condition
            // again. The count goes up first, or the woken test could still see the old number.
            g_main_context_wakeup(nullptr);
            std::string name = request.matches[1];
            res.set_content("<title>" + name + "</title>" + name, "text/html");
        });
        // Started only once the route is in place; from here on url() can be used to write
        // addresses into a session.
        server.start();
    }
};

// A session of two regular profiles and two windows, each on its own profile with one page and
// its own size.
struct TwoWindows {
    // The profiles' ids, then the windows' ids. They are kept as members so a test can tell a
    // window that came back from one that was made anew.
    Uuid home = Uuid::make(), work = Uuid::make();
    Uuid first = Uuid::make(), second = Uuid::make();
    // The two sizes differ, so windows that swapped frames would not compare equal. They are kept
    // as text because that is the form the session stores.
    std::string firstFrame = frameText(FrameRect{0, 0, 900, 700});
    std::string secondFrame = frameText(FrameRect{0, 0, 1000, 640});

    // Takes the page addresses as arguments because they come from the running server. The windows
    // are written in the order first, second, and tests index the saved list by that order.
    std::string session(const std::string& firstPage, const std::string& secondPage) const {
        auto profile = [](const Uuid& id, const std::string& name) {
            return R"({"id":")" + id.toString() + R"(","name":")" + name +
                   R"(","emoji":"x","tint":0,"tabs":[],"history":[],"favorites":[],"extensions":[],"blockerEnabled":true,"allowedSites":[],"privateMode":false})";
        };
        // "workspaces" is a flat list in which a profile's id is followed by its workspace, not an
        // object keyed by id. The tab's id is made here and not kept, so tests recognise a tab by
        // its address.
        auto window = [](const Uuid& id, const Uuid& profileID, const std::string& page, const std::string& frame) {
            return R"({"id":")" + id.toString() + R"(","selectedProfile":")" + profileID.toString() +
                   R"(","workspaces":[")" + profileID.toString() + R"(",{"tabs":[{"id":")" + Uuid::make().toString() +
                   R"(","title":"page","address":")" + page + R"(","pinned":false,"page":"web"}]}],"frame":")" + frame +
                   R"(","sidebarVisible":true})";
        };
        return R"({"version":2,"profiles":[)" + profile(home, "home") + "," + profile(work, "work") +
               R"(],"selectedProfile":")" + home.toString() +
               R"(","preferences":{"googleSuggestions":false,"savePasswords":true,"weatherCity":"","fahrenheit":true,"sidebarWidth":220,"onboardingCompleted":true},"windows":[)" +
               window(first, home, firstPage, firstFrame) + "," + window(second, work, secondPage, secondFrame) + "]}";
    }
};

// What a saved window shows: its profile, its size and its pages.
struct Shown {
    // Leaves out window and tab ids, so windows are compared by what a user would see. The default
    // equality covers all three fields, including the order of the pages.
    std::string profile;
    std::string frame;
    std::vector<std::string> pages;
    bool operator==(const Shown&) const = default;
};

// Keeps the session's window order. A session without windows gives an empty list, and a missing
// frame or address becomes empty text. Pages of all a window's workspaces go into one list, so a
// stray tab in another profile's workspace would show as a difference.
std::vector<Shown> shown(const BrowserSnapshot& session) {
    std::vector<Shown> out;
    for (const auto& window : session.windows.value_or(std::vector<SavedWindow>{})) {
        Shown entry{window.selectedProfile.toString(), window.frame.value_or(""), {}};
        for (const auto& [profileID, workspace] : window.workspaces)
            for (const auto& tab : workspace.tabs) entry.pages.push_back(tab.address.value_or(""));
        out.push_back(entry);
    }
    return out;
}

// A user past the terms whose session holds the two windows, each on a page of its own.
struct TwoWindowLaunch {
    // The order of these members matters twice: `sessionFile` is built from `home`, and the tests
    // unpack all five by position, so adding or moving one means changing those bindings too.
    test::TempDir home;
    Pages pages;
    TwoWindows windows;
    std::filesystem::path sessionFile = home / "data" / "mirl" / "session.json";
    std::vector<Shown> before;

    TwoWindowLaunch() {
        // Without the receipt in place the program would start with the terms window instead of
        // the saved ones.
        test::acceptShippedTerms(home / "data");
        makeDirectory(sessionFile.parent_path(), 0700);
        writeFileAtomically(sessionFile, windows.session(pages.server.url("/one"), pages.server.url("/two")));
        // Read back through the same reader used for the result, so both sides of a later
        // comparison have gone through the same parsing.
        before = shown(*readSession(sessionFile));
    }
};

}  // namespace

TEST(WindowsProgram, TheFirstStartShowsTheTermsAndOpensTheWindowOnceTheyAreAccepted) {
    test::TempDir home;
    FolderWatch watch(home / "data" / "mirl");
    ProgramBus bus;
    {
        // The inner block ends this run before the second start uses the same home folder.
        Program mirl(home, {});
        std::string terms;
        // The condition also stores the path it finds. It ends early if the program dies, which is
        // why the next assertion still has to check that a path was found.
        ASSERT_TRUE(ProgramBus::waitFor([&] { return !(terms = termsWindow(bus)).empty() || !mirl.running(); }))
            << "no terms window";
        ASSERT_FALSE(terms.empty());
        // Nothing else waits on screen, and nothing is accepted yet.
        EXPECT_EQ(bus.windowPaths(), std::vector<std::string>{terms});
        EXPECT_FALSE(std::filesystem::exists(receipt(home)));

        ASSERT_TRUE(bus.activate(terms, "agree"));
        // Waits for exactly one window with a path other than the terms' one, so the terms window
        // must have gone as well as the browser window come.
        ASSERT_TRUE(ProgramBus::waitFor([&] {
            auto paths = bus.windowPaths();
            return paths.size() == 1 && paths[0] != terms;
        })) << "the browser window did not open after agreeing";
        auto record = LegalAgreementRecord::read(receipt(home));
        ASSERT_TRUE(record);
        // The expected documents are loaded from the built-in resources, so a new edition of the
        // terms needs no change here.
        auto shipped = loadLegalDocuments([](std::string_view path) { return resourceBytes(path); });
        EXPECT_TRUE(record->matches(requiredLegalDocuments(shipped), "app.quorvel.mirl"));
        ASSERT_TRUE(mirl.quit());
    }
    // The next start asks nothing.
    Program again(home, {});
    ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !again.running(); }));
    EXPECT_TRUE(termsWindow(bus).empty());
    ASSERT_TRUE(again.quit());
}

TEST(WindowsProgram, QuittingFromTheTermsWindowEndsTheProgramAndAcceptsNothing) {
    test::TempDir home;
    ProgramBus bus;
    Program mirl(home, {});
    std::string terms;
    ASSERT_TRUE(ProgramBus::waitFor([&] { return !(terms = termsWindow(bus)).empty() || !mirl.running(); }));
    ASSERT_FALSE(terms.empty());
    // The action is sent to the terms window's own path. Nothing calls quit() on the program here,
    // so its ending has to come from that action.
    ASSERT_TRUE(bus.activate(terms, "quit"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !mirl.running(); }, 60));
    EXPECT_EQ(mirl.exitStatus(), 0);
    // Checked after the exit, so a receipt written on the way out would be caught too.
    EXPECT_FALSE(std::filesystem::exists(receipt(home)));
}

TEST(WindowsProgram, TwoWindowsComeBackWithTheirSizesProfilesAndTabs) {
    TwoWindowLaunch launch;
    const auto& [home, pages, windows, sessionFile, before] = launch;
    ASSERT_EQ(before.size(), 2u);

    ProgramBus bus;
    {
        Program mirl(home, {});
        // Windows on the bus alone are not enough: the two requests show that the restored tabs
        // were really loading before the program is told to quit.
        ASSERT_TRUE(ProgramBus::waitFor([&] { return (bus.windowPaths().size() == 2 && pages.requests >= 2) || !mirl.running(); }))
            << "the two windows did not come back";
        ASSERT_TRUE(mirl.quit());
    }
    auto after = readSession(sessionFile);
    ASSERT_TRUE(after);
    EXPECT_EQ(shown(*after), before) << readFile(sessionFile);
    ASSERT_TRUE(after->windows);
    // Restoring keeps the windows' ids and order, unlike reopening a closed window, which makes a
    // new id.
    EXPECT_EQ((*after->windows)[0].id, windows.first);
    EXPECT_EQ((*after->windows)[1].id, windows.second);
}

TEST(WindowsProgram, AClosedWindowReopensWithItsTabs) {
    TwoWindowLaunch launch;
    const auto& [home, pages, windows, sessionFile, before] = launch;
    FolderWatch watch(sessionFile.parent_path());

    ProgramBus bus;
    Program mirl(home, {});
    ASSERT_TRUE(ProgramBus::waitFor([&] { return (bus.windowPaths().size() == 2 && pages.requests >= 2) || !mirl.running(); }));
    // Closes the focused window, whichever of the two it is.
    ASSERT_TRUE(bus.activate("close-window"));
    // Waits on the saved file, not just the bus, because the comparisons below read that file. A
    // session that can't be read at this moment counts as not yet.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto session = readSession(sessionFile);
        return session && shown(*session).size() == 1;
    })) << "the close was not saved";
    auto left = shown(*readSession(sessionFile));
    // Focus decides which window closed, so the one left may be either. If it equals before[0],
    // the closed one was before[1], and the other way round.
    ASSERT_TRUE(left[0] == before[0] || left[0] == before[1]);
    const Shown closed = left[0] == before[0] ? before[1] : before[0];
    EXPECT_EQ(bus.windowPaths().size(), 1u);

    ASSERT_TRUE(bus.activate("reopen-closed-window"));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto session = readSession(sessionFile);
        return session && shown(*session).size() == 2;
    })) << "the window did not come back";
    auto session = *readSession(sessionFile);
    // The reopened window is expected last in the saved list, after the one that stayed open. Its
    // profile and pages are compared, its frame is not.
    auto reopened = shown(session).back();
    EXPECT_EQ(reopened.profile, closed.profile);
    EXPECT_EQ(reopened.pages, closed.pages);
    auto reopenedID = session.windows->back().id;
    EXPECT_TRUE(reopenedID != windows.first && reopenedID != windows.second) << "a reopened window gets a new id";
    EXPECT_EQ(bus.windowPaths().size(), 2u);
    ASSERT_TRUE(mirl.quit());
}

namespace {

// "home mirl" passes; a bare "mirl" is exactly four characters and is refused, as is the About
// window, whose name also ends in "mirl".
bool isBrowserWindow(const StackedWindow& window) {
    return window.name.size() > 4 && window.name.ends_with("mirl") && window.name != "about mirl";
}

// Saves the screen and one window's own contents for a person to look at, when MIRL_SCREENSHOTS
// names a folder.
void saveScreen(const std::string& name, unsigned long window) {
    const char* folder = std::getenv("MIRL_SCREENSHOTS");
    if (!folder) return;
    const std::string to = std::string(folder) + "/" + name;
    // The result of the command is ignored: a machine without these tools gets no usable picture,
    // but the test's outcome stays the same.
    std::system(("xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + to + "-screen.png'").c_str());
    std::system(("xwd -id " + std::to_string(window) + " -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + to +
                 "-window.png'").c_str());
}

}  // namespace

TEST(WindowsProgram, TheAboutWindowComesInFrontOfTheBrowserWindowsEachTimeItIsAskedFor) {
    test::TempDir home;
    test::pastFirstRun(home / "data");
    ProgramBus bus;
    Program mirl(home, {});
    // The stack is listed from bottom to top, so the last entry is in front. An empty stack gives
    // an empty name, which matches neither kind of window and keeps the waits going.
    auto topmost = [] {
        auto stack = stackedWindows();
        return stack.empty() ? StackedWindow{0, ""} : stack.back();
    };
    ASSERT_TRUE(ProgramBus::waitFor(
        [&] { return (!bus.windowPaths().empty() && isBrowserWindow(topmost())) || !mirl.running(); }))
        << "no browser window";

    ASSERT_TRUE(bus.activate("about"));
    ASSERT_TRUE(ProgramBus::waitFor([&] { return topmost().name == "about mirl"; }, 60))
        << "the About window is not the top window: " << topmost().name;
    auto stack = stackedWindows();
    ASSERT_GE(stack.size(), 2u);
    // Directly beneath the top, so the About window has to lie right over a browser window. The
    // size check above keeps this index in range.
    EXPECT_TRUE(isBrowserWindow(stack[stack.size() - 2])) << stack[stack.size() - 2].name;
    const auto about = topmost().id;
    saveScreen("about-window", about);

    // A new browser window goes over it; asking again brings the same About window back on top.
    ASSERT_TRUE(bus.activate("new-window"));
    // The About window must first be seen to lose the top place; otherwise the wait after asking
    // again could succeed at once on the old order.
    ASSERT_TRUE(ProgramBus::waitFor([&] { return isBrowserWindow(topmost()); }, 60));
    ASSERT_TRUE(bus.activate("about"));
    ASSERT_TRUE(ProgramBus::waitFor([&] { return topmost().name == "about mirl"; }, 60))
        << "the About window did not come back to the top: " << topmost().name;
    // The same id means the existing window was raised, not a second one opened.
    EXPECT_EQ(topmost().id, about);
    ASSERT_TRUE(mirl.quit());
}

namespace {

// Pages in one flat colour each, counting their requests.
struct ColouredPages {
    // Guards the map, which the server's thread changes while the test reads it through count().
    std::mutex mutex;
    std::map<std::string, int> requests;
    test::LoopbackServer server;
    ColouredPages() {
        server.server.Get(R"(/(left|right|other))", [this](const httplib::Request& request,
                                                           httplib::Response& res) {
            const std::string name = request.matches[1];
            {
                // Held only for the increment, so the lock is free again before the test is woken
                // to read the count.
                std::lock_guard lock(mutex);
                ++requests[name];
            }
            g_main_context_wakeup(nullptr);
            // These are the colours the test looks for in the drawn window: red for left, blue for
            // right. Green belongs to the tab that should stay unloaded.
            const std::string colour = name == "left" ? "#ff0000" : name == "right" ? "#0000ff" : "#00ff00";
            res.set_content("<title>" + name + "</title><body style='margin:0;background:" + colour + "'>",
                            "text/html");
        });
        server.start();
    }
    int count(const std::string& name) {
        std::lock_guard lock(mutex);
        // A page never asked for gets an entry of 0 here, which is why this method isn't const.
        return requests[name];
    }
};

// Whether a row of pixels shows a run of `colour` at least `length` long; where it starts.
std::optional<std::size_t> runOf(const std::vector<std::uint32_t>& row, std::uint32_t colour,
                                 std::size_t length) {
    // Counts matching pixels in a row and starts over at any other colour. For a length of 3 in
    // red, red, blue, blue, blue, the run of blue reaches 3 at x = 4 and the answer is 4 + 1 - 3 =
    // 2. The length must be at least 1.
    std::size_t run = 0;
    for (std::size_t x = 0; x < row.size(); ++x) {
        run = row[x] == colour ? run + 1 : 0;
        if (run == length) return x + 1 - length;
    }
    return std::nullopt;
}

}  // namespace

// A window saved showing a split comes back showing it, on each start: both of its pages are
// asked for and drawn side by side, the left one on the left, while a tab out of sight stays
// unloaded. The first start draws with the tests' renderer (cairo), the second with GTK's
// default one (GL), each on the file the start before it wrote.
TEST(WindowsProgram, ASplitComesBackWithBothPagesLoadedAndDrawn) {
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    ColouredPages pages;
    const Uuid profile = Uuid::make(), windowID = Uuid::make();
    const Uuid other = Uuid::make(), left = Uuid::make(), right = Uuid::make();
    auto tab = [&](const Uuid& id, const std::string& name) {
        return R"({"id":")" + id.toString() + R"(","title":")" + name + R"(","address":")" +
               pages.server.url("/" + name) + R"(","pinned":false,"page":"web"})";
    };
    // "other" comes first among the tabs but is neither selected nor part of the split, so loading
    // simply the first tab would be noticed. The ids are fixed beforehand because the split refers
    // to its tabs by id.
    const std::string session =
        R"({"version":2,"profiles":[{"id":")" + profile.toString() +
        R"(","name":"home","emoji":"x","tint":0,"tabs":[],"history":[],"favorites":[],"extensions":[],"blockerEnabled":true,"allowedSites":[],"privateMode":false}],"selectedProfile":")" +
        profile.toString() +
        R"(","preferences":{"googleSuggestions":false,"savePasswords":true,"weatherCity":"","fahrenheit":true,"sidebarWidth":220,"onboardingCompleted":true},"windows":[{"id":")" +
        windowID.toString() + R"(","selectedProfile":")" + profile.toString() + R"(","workspaces":[")" +
        profile.toString() + R"(",{"tabs":[)" + tab(other, "other") + "," + tab(left, "left") + "," +
        tab(right, "right") + R"(],"selectedTab":")" + left.toString() + R"("}],"frame":")" +
        frameText(FrameRect{0, 0, 1100, 700}) + R"(","sidebarVisible":true,"split":{"left":")" +
        left.toString() + R"(","right":")" + right.toString() + R"(","fraction":0.5}}]})";
    const auto sessionFile = home / "data" / "mirl" / "session.json";
    makeDirectory(sessionFile.parent_path(), 0700);
    writeFileAtomically(sessionFile, session);

    // Copied into a string because the variable is removed during the second round; empty stands
    // for not set.
    const std::string renderer = g_getenv("GSK_RENDERER") ? g_getenv("GSK_RENDERER") : "";
    for (const bool defaultRenderer : {false, true}) {
        SCOPED_TRACE(defaultRenderer ? "GTK's default renderer" : "the tests' renderer");
        // Done before the program is constructed, so that it starts without the variable.
        if (defaultRenderer) g_unsetenv("GSK_RENDERER");
        // The counts run on through both starts, so each round compares with its own beginning: if
        // the first start asked for "left" once, the second has to bring it to 2.
        const int leftBefore = pages.count("left"), rightBefore = pages.count("right");
        ProgramBus bus;
        {
            Program mirl(home, {});
            ASSERT_TRUE(ProgramBus::waitFor([&] {
                return (pages.count("left") > leftBefore && pages.count("right") > rightBefore) ||
                       !mirl.running();
            })) << "the split's pages were not both asked for";
            ASSERT_TRUE(mirl.running());
            unsigned long shown = 0;
            std::vector<std::uint32_t> row;
            const bool drawn = ProgramBus::waitFor(
                [&] {
                    // Goes through the whole stack, so the frontmost browser window is the one
                    // kept. Until there is one, the id stays 0 and the wait goes on.
                    for (const auto& window : stackedWindows())
                        if (isBrowserWindow(window)) shown = window.id;
                    if (!shown) return false;
                    row = windowPixelRow(shown, 0.6);
                    // A run of 100 pixels is too long for text or an icon, yet well within either
                    // half: 1100 wide less a 220 sidebar leaves about 880, or some 440 a page.
                    auto red = runOf(row, 0xff0000, 100), blue = runOf(row, 0x0000ff, 100);
                    return red && blue && *red < *blue;
                },
                120);
            // Taken before the check, so a picture is also there when the drawing failed.
            if (shown) saveScreen(defaultRenderer ? "split-relaunch-default" : "split-relaunch", shown);
            EXPECT_TRUE(drawn) << "the two pages are not both drawn, left then right";
            // Compared with zero, not with a count from the start of the round, so it covers both
            // starts.
            EXPECT_EQ(pages.count("other"), 0) << "a tab out of sight was loaded";
            ASSERT_TRUE(mirl.quit());
        }
        auto saved = readSession(sessionFile);
        ASSERT_TRUE(saved && saved->windows && saved->windows->size() == 1u);
        ASSERT_TRUE((*saved->windows)[0].split) << readFile(sessionFile);
        // Besides checking this round, this makes sure that the next start gets a file that still
        // holds the split.
        EXPECT_EQ(*(*saved->windows)[0].split, (SavedSplit{left, right, 0.5}));
    }
    // Puts the tests' renderer back for whatever runs later in this process.
    if (!renderer.empty()) g_setenv("GSK_RENDERER", renderer.c_str(), TRUE);
}
