/*
 * Checks the path of a menu command from its name to the operation it triggers, the rules that
 * enable, hide and check items, and the layout that gives commands their place and keys. A
 * recording model plays the application: it hands out a state the test can edit and logs each
 * operation with its arguments. Most tests take one common browsing state, change a detail and
 * then run or validate commands against it. The layout test needs no model and counts commands and
 * keys over all menus.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/MenuCommands.h"
#include "core/app/MenuLayout.h"

using namespace mirl;

namespace {

// Records every operation the dispatcher calls, with its arguments, in order.
struct RecordingModel : MenuCommandModel {
    // Handed out as it stands, and most operations do not update it: after pinTab is logged the
    // tab here is still unpinned. Consecutive commands therefore see the same state unless the
    // test edits it.
    MenuState state;
    std::vector<std::string> calls;

    void record(std::string call) { calls.push_back(std::move(call)); }
    MenuState menuState() const override { return state; }
    void showAbout() override { record("showAbout"); }
    void checkForUpdates() override { record("checkForUpdates"); }
    void makeDefaultBrowser() override { record("makeDefaultBrowser"); }
    // Logs "none" for an empty optional, so a window without a chosen profile differs from one
    // that names a profile.
    void newWindow(std::optional<Uuid> id) override { record("newWindow " + (id ? id->toString() : "none")); }
    void newPrivateWindow() override { record("newPrivateWindow"); }
    void reopenLastClosedWindow() override { record("reopenLastClosedWindow"); }
    void openLink(const std::string& a) override { record("openLink " + a); }
    // Logs the effective values, not the raw settings, and then stores the preferences, which
    // makes this the one operation whose result later commands can see.
    void setPreferences(BrowserPreferences p) override {
        record("setPreferences gameMode=" + std::to_string(p.effectiveGameMode()) +
               " powerSaver=" + std::to_string(p.effectivePowerSaver()));
        state.preferences = p;
    }
    void closeTabOrWindow() override { record("closeTabOrWindow"); }
    void showSettings() override { record("showSettings"); }
    void openNewTab() override { record("openNewTab"); }
    void showFind() override { record("showFind"); }
    void showOmnibar(std::optional<std::string> t) override { record("showOmnibar " + t.value_or("none")); }
    void copyAddress() override { record("copyAddress"); }
    void toggleSidebar() override { record("toggleSidebar"); }
    void toggleSideChat() override { record("toggleSideChat"); }
    void summarizePage() override { record("summarizePage"); }
    // A stream prints six significant digits and drops trailing zeros, so a sum such as 1 + 0.1
    // logs as "1.1" whatever its last binary digits are; std::to_string would give "1.100000".
    void setZoom(double z) override {
        std::ostringstream s;
        s << "setZoom " << z;
        record(s.str());
    }
    void resetZoom() override { record("resetZoom"); }
    void openPage(BrowserPage p) override { record(std::string("openPage ") + toString(p)); }
    void reopenLastClosedTab() override { record("reopenLastClosedTab"); }
    void selectTab(int o) override { record("selectTab " + std::to_string(o)); }
    void switchProfile(int s) override { record("switchProfile " + std::to_string(s)); }
    void editSelectedProfile() override { record("editSelectedProfile"); }
    void createProfile(const std::string& n, const std::string& e) override { record("createProfile " + n + " " + e); }
    void toggleExtensions() override { record("toggleExtensions"); }
    void toggleTray() override { record("toggleTray"); }
    void selectProfile(const Uuid& id) override { record("selectProfile " + id.toString()); }
    void setUserAgentMode(UserAgentMode m) override { record(std::string("setUserAgentMode ") + toString(m)); }
    void promptForCustomUserAgent() override { record("promptForCustomUserAgent"); }
    void openFavorite(const Uuid& id) override { record("openFavorite " + id.toString()); }
    void openAddress(const std::string& t) override { record("openAddress " + t); }
    void savePage() override { record("savePage"); }
    void printPage() override { record("printPage"); }
    void reload() override { record("reload"); }
    void reloadFromOrigin() override { record("reloadFromOrigin"); }
    void showReader() override { record("showReader"); }
    void goBack() override { record("goBack"); }
    void goForward() override { record("goForward"); }
    void bookmarkCurrentPage() override { record("bookmarkCurrentPage"); }
    void pinTab() override { record("pinTab"); }
    void unpinTab() override { record("unpinTab"); }
    void openTab(const std::string& a) override { record("openTab " + a); }
    void showWebInspector(std::optional<InspectorMode> m) override {
        record(std::string("showWebInspector ") + (m ? toString(*m) : "none"));
    }
    void viewPageSource() override { record("viewPageSource"); }
};

// Fixed and different IDs, so that expected log lines can be written from them and a mix-up of the
// two profiles shows.
const Uuid first = *Uuid::fromString("11111111-1111-1111-1111-111111111111");
const Uuid second = *Uuid::fromString("22222222-2222-2222-2222-222222222222");

// A window on the first of two profiles, its tab a loaded web page that can go back.
MenuState browsingState() {
    MenuState state;
    // Kept apart from the window's own profile list below: this count limits the creation of
    // profiles, while the list decides whether there is a previous or next one.
    state.profileCount = 2;
    state.firstRegularProfileID = first;
    state.canReopenClosedWindow = true;
    state.canCheckForUpdates = true;
    // Without a battery the power saver item would be hidden, and the command table expects it to
    // run.
    state.hasInternalBattery = true;
    MenuWindowState window;
    window.selectedProfileID = first;
    window.profileIDs = {first, second};
    window.sideChatAvailable = true;
    window.canSummarizePage = true;
    // Fields not named here keep their defaults, and the tests lean on that: the tab is neither
    // pinned nor loading and cannot go forward, so pin pins, save is enabled and forward does
    // nothing.
    window.tab = MenuTabState{.liveWebPage = true, .url = "https://example.com/", .canGoBack = true};
    state.window = window;
    return state;
}

}  // namespace

TEST(MenuCommands, RawValuesRoundTripAndNothingElseParses) {
    // A fixed count makes adding or removing a command fail here until the number is changed on
    // purpose.
    ASSERT_EQ(allMenuCommands().size(), 49u);
    for (auto command : allMenuCommands()) EXPECT_EQ(menuCommandFromString(toString(command)), command);
    // Parsing is exact: a capital letter, a trailing space or a lost capital ("newwindow" for
    // newWindow) is enough to be refused.
    for (auto text : {"", "Reload", "reload ", "quit", "newwindow"}) EXPECT_FALSE(menuCommandFromString(text)) << text;
}

// Runs each command once on the common state and compares the whole log, so an extra operation
// fails as surely as a missing one.
TEST(MenuCommands, EveryCommandReachesItsOperation) {
    struct Case {
        MenuCommand command;
        std::vector<std::string> calls;
    };
    using C = MenuCommand;
    // An empty list means that the command is disabled in the common state. Adding a profile is
    // the one command with two operations, and their order matters, since the editor opens for
    // whichever profile is selected after the creation. Zoom moves by 0.1 from the page's own 1,
    // giving 1.1 and 0.9, and tabs and profiles move by a signed step.
    const Case cases[] = {
        {C::about, {"showAbout"}},
        {C::updates, {"checkForUpdates"}},
        {C::settings, {"showSettings"}},
        {C::defaultBrowser, {"makeDefaultBrowser"}},
        {C::newWindow, {"newWindow none"}},
        {C::newTab, {"openNewTab"}},
        {C::newPrivateWindow, {"newPrivateWindow"}},
        {C::closeTab, {"closeTabOrWindow"}},
        {C::save, {"savePage"}},
        {C::printPage, {"printPage"}},
        {C::find, {"showFind"}},
        {C::location, {"showOmnibar none"}},
        {C::copyURL, {"copyAddress"}},
        {C::wonderbarCommands, {"showOmnibar > "}},
        {C::sidebar, {"toggleSidebar"}},
        {C::sideChat, {"toggleSideChat"}},
        {C::summarize, {"summarizePage"}},
        {C::reload, {"reload"}},
        {C::reloadFromOrigin, {"reloadFromOrigin"}},
        {C::reader, {"showReader"}},
        {C::zoomIn, {"setZoom 1.1"}},
        {C::zoomOut, {"setZoom 0.9"}},
        {C::actualSize, {"resetZoom"}},
        {C::back, {"goBack"}},
        {C::forward, {}},  // the tab cannot go forward: disabled
        {C::history, {"openPage history"}},
        {C::reopenTab, {"reopenLastClosedTab"}},
        {C::reopenWindow, {"reopenLastClosedWindow"}},
        {C::bookmark, {"bookmarkCurrentPage"}},
        {C::favorites, {"openPage favorites"}},
        {C::nextTab, {"selectTab 1"}},
        {C::previousTab, {"selectTab -1"}},
        {C::pin, {"pinTab"}},
        {C::duplicate, {"openTab https://example.com/"}},
        {C::downloads, {"openPage downloads"}},
        {C::previousProfile, {}},  // the first profile is selected
        {C::nextProfile, {"switchProfile 1"}},
        {C::editProfile, {"editSelectedProfile"}},
        {C::addProfile, {"createProfile untitled 🌱", "editSelectedProfile"}},
        {C::gameMode, {"setPreferences gameMode=1 powerSaver=0"}},
        {C::powerSaver, {"setPreferences gameMode=0 powerSaver=1"}},
        {C::extensions, {"toggleExtensions"}},
        {C::tray, {"toggleTray"}},
        {C::inspector, {"showWebInspector none"}},
        {C::inlineInspector, {"showWebInspector inline"}},
        {C::detachedInspector, {"showWebInspector detached"}},
        {C::source, {"viewPageSource"}},
        {C::report, {"openLink https://mirl.app/report"}},
        {C::help, {"openLink https://mirl.app"}},
    };
    // Ties the table to the list of commands, so a command added without a row is noticed.
    ASSERT_EQ(std::size(cases), allMenuCommands().size());
    for (const auto& c : cases) {
        // A new model for each command, because game mode and power saver write preferences back
        // and would change what the next command finds.
        RecordingModel model;
        model.state = browsingState();
        // The return value must agree with the log: true when an operation ran, false when the
        // command was disabled.
        EXPECT_EQ(runMenuCommand(c.command, model), !c.calls.empty()) << toString(c.command);
        EXPECT_EQ(model.calls, c.calls) << toString(c.command);
    }
}

// Goes through all commands with no window at all; those outside the list below must leave the log
// empty.
TEST(MenuCommands, WithoutAWindowOnlyApplicationCommandsRun) {
    for (auto command : allMenuCommands()) {
        RecordingModel model;
        model.state = browsingState();
        model.state.window.reset();
        runMenuCommand(command, model);
        // New tab is absent here although it validates as enabled without a window: being enabled
        // does not promise an operation. Close is present, so it reaches the model even with
        // nothing to close.
        const bool runs = command == MenuCommand::about || command == MenuCommand::updates ||
                          command == MenuCommand::defaultBrowser || command == MenuCommand::newWindow ||
                          command == MenuCommand::newPrivateWindow || command == MenuCommand::closeTab ||
                          command == MenuCommand::reopenWindow || command == MenuCommand::gameMode ||
                          command == MenuCommand::powerSaver || command == MenuCommand::report ||
                          command == MenuCommand::help;
        EXPECT_EQ(!model.calls.empty(), runs) << toString(command);
    }
}

TEST(MenuCommands, PinUnpinsAPinnedTabAndZoomStartsFromThePage) {
    RecordingModel model;
    model.state = browsingState();
    model.state.window->tab->pinned = true;
    model.state.window->tab->pageZoom = 2.5;
    runMenuCommand(MenuCommand::pin, model);
    runMenuCommand(MenuCommand::zoomIn, model);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"unpinTab", "setZoom 2.6"}));
}

// With a window in front, the launcher's new window names the first regular profile and not the
// selected one. Where no such profile exists, or no window is open, it passes no profile and
// leaves the choice to the model.
TEST(MenuCommands, LauncherNewWindowNeverStartsPrivate) {
    struct Case {
        const char* name;
        bool hasWindow;
        bool privateSelected;
        std::optional<Uuid> firstRegular;
        std::string call;
    };
    // The private row shows the difference: the selected profile is still the first, yet the
    // second is opened because it is the first regular one. In the last row a regular profile
    // exists and "none" is expected all the same.
    const Case cases[] = {
        {"regular window in front", true, false, first, "newWindow " + first.toString()},
        {"private window in front", true, true, second, "newWindow " + second.toString()},
        {"only private profiles", true, true, std::nullopt, "newWindow none"},
        {"no window", false, false, first, "newWindow none"},
    };
    for (const auto& c : cases) {
        RecordingModel model;
        model.state = browsingState();
        model.state.firstRegularProfileID = c.firstRegular;
        if (c.hasWindow)
            model.state.window->selectedProfilePrivate = c.privateSelected;
        else
            model.state.window.reset();
        EXPECT_TRUE(runLauncherCommand(MenuCommand::newWindow, model));
        EXPECT_EQ(model.calls, std::vector<std::string>{c.call}) << c.name;
    }
    RecordingModel model;
    model.state = browsingState();
    EXPECT_TRUE(runLauncherCommand(MenuCommand::newPrivateWindow, model));
    // Reload is enabled in this state but is not a launcher command, so it is refused and logs
    // nothing.
    EXPECT_FALSE(runLauncherCommand(MenuCommand::reload, model));
    EXPECT_EQ(model.calls, std::vector<std::string>{"newPrivateWindow"});
}

// Each case edits one detail of the common state, so the answer can be traced to that detail.
// Cases with an empty edit show that the same command is enabled when nothing is wrong.
TEST(MenuCommands, Validation) {
    using C = MenuCommand;
    struct Case {
        const char* name;
        std::function<void(MenuState&)> change;
        C command;
        bool enabled;
    };
    // Some limits are easy to misjudge. The eighth profile may be created but not a ninth: a count
    // of 7 allows it and 8 does not. The reader asks for a window and not for a tab. A single
    // listed profile disables previous and next, but an empty list leaves previous enabled. During
    // the onboarding About and the update check stay enabled while new windows do not.
    const Case cases[] = {
        {"onboarding keeps About", [](MenuState& s) { s.onboardingVisible = true; }, C::about, true},
        {"onboarding keeps the update check", [](MenuState& s) { s.onboardingVisible = true; }, C::updates, true},
        {"onboarding disables new windows", [](MenuState& s) { s.onboardingVisible = true; }, C::newWindow, false},
        {"update check follows the updater", [](MenuState& s) { s.canCheckForUpdates = false; }, C::updates, false},
        {"reload needs a web page", [](MenuState& s) { s.window->tab->liveWebPage = false; }, C::reload, false},
        {"reload on a web page", [](MenuState&) {}, C::reload, true},
        {"copy needs an address", [](MenuState& s) { s.window->tab->url.reset(); }, C::copyURL, false},
        {"save waits for the load", [](MenuState& s) { s.window->tab->loading = true; }, C::save, false},
        {"save after the load", [](MenuState&) {}, C::save, true},
        {"no tab, no back", [](MenuState& s) { s.window->tab.reset(); }, C::back, false},
        {"side chat follows the window", [](MenuState& s) { s.window->sideChatAvailable = false; }, C::sideChat, false},
        {"summary follows the window", [](MenuState& s) { s.window->canSummarizePage = false; }, C::summarize, false},
        {"reader on a tab", [](MenuState&) {}, C::reader, true},
        {"reader asks only for a window", [](MenuState& s) { s.window->tab.reset(); }, C::reader, true},
        {"no window, no reader", [](MenuState& s) { s.window.reset(); }, C::reader, false},
        {"bookmark needs an address", [](MenuState& s) { s.window->tab->url.reset(); }, C::bookmark, false},
        {"bookmark a page", [](MenuState&) {}, C::bookmark, true},
        {"reopen window follows the coordinator", [](MenuState& s) { s.canReopenClosedWindow = false; },
         C::reopenWindow, false},
        {"one profile: no previous", [](MenuState& s) { s.window->profileIDs = {first}; }, C::previousProfile, false},
        {"one profile: no next", [](MenuState& s) { s.window->profileIDs = {first}; }, C::nextProfile, false},
        {"three profiles, first selected: next", [](MenuState& s) { s.window->profileIDs = {first, second, Uuid::make()}; },
         C::nextProfile, true},
        {"no profiles listed: previous", [](MenuState& s) { s.window->profileIDs.clear(); }, C::previousProfile, true},
        {"seven profiles: new profile", [](MenuState& s) { s.profileCount = 7; }, C::addProfile, true},
        {"eight profiles: no new profile", [](MenuState& s) { s.profileCount = 8; }, C::addProfile, false},
        {"window commands need a window", [](MenuState& s) { s.window.reset(); }, C::settings, false},
        {"new tab always", [](MenuState& s) { s.window.reset(); }, C::newTab, true},
    };
    for (const auto& c : cases) {
        // A fresh copy each time, since some edits remove the window or the tab, which other edits
        // dereference.
        auto state = browsingState();
        c.change(state);
        EXPECT_EQ(validateMenuCommand(c.command, state).enabled, c.enabled) << c.name;
    }
    auto state = browsingState();
    state.onboardingVisible = true;
    // Items built at run time, such as favorites and profiles, have no command of their own and
    // share this single check, which fails during the onboarding.
    EXPECT_FALSE(validateDynamicMenuItem(state));
}

// The item state is compared whole, including title and explanation, because the same item shows
// differently depending on who turned the saver on.
TEST(MenuCommands, GameModePowerSaverAndTheAIItemsChangeHowTheyShow) {
    struct Case {
        const char* name;
        bool battery, saver, triggered, gameMode;
        // The three flags are enabled, visible and checked, in that order: the automatic row is
        // disabled yet visible and checked, so the user sees that it is on but cannot turn it off
        // here.
        MenuItemState expected;
    };
    // The rows climb in precedence. A saver turned on by hand can be switched; one triggered
    // automatically is locked and gets a new title and a reason; game mode beats both, as the last
    // row has all flags set and still shows the item unchecked under its plain title.
    const Case cases[] = {
        {"no battery: hidden", false, false, false, false, {false, false, false, "power saver", std::nullopt}},
        {"on", true, true, false, false, {true, true, true, "power saver", std::nullopt}},
        {"automatic", true, true, true, false,
         {false, true, true, "power saver (automatic)",
          "controlled by the desktop’s power saver mode or your battery threshold."}},
        {"game mode wins", true, true, true, true,
         {false, true, false, "power saver", "off while game mode is on."}},
    };
    for (const auto& c : cases) {
        auto state = browsingState();
        state.hasInternalBattery = c.battery;
        state.saverEnabled = c.saver;
        state.batterySaverTriggered = c.triggered;
        state.preferences.gameMode = c.gameMode;
        EXPECT_EQ(validateMenuCommand(MenuCommand::powerSaver, state), c.expected) << c.name;
    }
    auto state = browsingState();
    EXPECT_EQ(validateMenuCommand(MenuCommand::gameMode, state).checked, false);
    state.preferences.gameMode = true;
    EXPECT_EQ(validateMenuCommand(MenuCommand::gameMode, state).checked, true);
    state.preferences.aiFeaturesEnabled = false;
    // Turning the AI features off hides these two items instead of greying them out, even though
    // the common state says that both are available.
    EXPECT_FALSE(validateMenuCommand(MenuCommand::sideChat, state).visible);
    EXPECT_FALSE(validateMenuCommand(MenuCommand::summarize, state).visible);
}

// Nine calls leave six log entries. The three without one are the bookmark of the other profile,
// the text that is not a UUID and the unknown user agent name: each is dropped without falling
// back to something else.
TEST(MenuCommands, DynamicItemActions) {
    RecordingModel model;
    model.state = browsingState();
    const Uuid bookmark = Uuid::make();
    // The item's text carries the profile, the bookmark and the address together. It opens as a
    // favorite because its profile is the selected one; the next line differs in the profile alone
    // and opens nothing, not even the plain address.
    openMenuFavorite(BookmarkTarget{first, bookmark, "https://a.example/"}.encode(), model);
    openMenuFavorite(BookmarkTarget{second, bookmark, "https://a.example/"}.encode(), model);  // other profile
    // Text that is not an encoded bookmark is taken as an address, so history items can share this
    // entry point.
    openMenuFavorite("https://history.example/", model);
    switchMenuProfile(second.toString(), model);
    switchMenuProfile("not a uuid", model);
    openMenuProfileWindow(second.toString(), model);
    changeMenuUserAgent("chromeMac", model);
    // "custom" asks the user for a text and does not set a mode straight away.
    changeMenuUserAgent("custom", model);
    changeMenuUserAgent("netscape", model);
    const std::vector<std::string> expected{"openFavorite " + bookmark.toString(), "openAddress https://history.example/",
                                            "selectProfile " + second.toString(), "newWindow " + second.toString(),
                                            "setUserAgentMode chromeMac", "promptForCustomUserAgent"};
    EXPECT_EQ(model.calls, expected);

    // The log must be empty before the second half, or the entries from above would hide whether
    // the onboarding blocked these calls.
    model.calls.clear();
    model.state.onboardingVisible = true;
    openMenuFavorite("https://history.example/", model);
    switchMenuProfile(second.toString(), model);
    openMenuProfileWindow(second.toString(), model);
    changeMenuUserAgent("chromeMac", model);
    EXPECT_TRUE(model.calls.empty());
}

// Goes through the layout as data and counts each command and each key, so a command left out,
// listed twice or sharing a key with another is caught here.
TEST(MenuLayout, TheBarHoldsEveryCommandOnceWithItsKeys) {
    auto bar = menuBarLayout();
    std::vector<std::string> titles;
    for (const auto& menu : bar) titles.push_back(menu.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"mirl", "File", "Edit", "View", "History", "Bookmarks", "Tab",
                                                "Profiles", "Window", "Help"}));
    // The develop menu comes from its own function and is not part of the bar. It is appended
    // after the titles are compared, because its commands must be counted for the totals to come
    // out at one.
    bar.push_back(developMenuLayout());
    std::map<std::string, int> commands, accels;
    for (const auto& menu : bar)
        for (const auto& section : menu.sections)
            for (const auto& item : section) {
                // Items without a command are not counted as commands, but their keys still are,
                // as they can clash with a command's key just the same.
                if (item.command) ++commands[toString(*item.command)];
                for (const auto& accel : item.accels) ++accels[accel];
            }
    // Indexing the map creates a zero for a command that no menu holds, so a missing command fails
    // this check just as a doubled one does.
    for (auto command : allMenuCommands()) EXPECT_EQ(commands[toString(command)], 1) << toString(command);
    for (const auto& [accel, count] : accels) EXPECT_EQ(count, 1) << accel;
    // Keys the desktop keeps for itself are never used.
    for (auto kept : {"<Control><Alt>t", "<Control><Alt>Left", "<Control><Alt>Right", "<Control>space"})
        EXPECT_EQ(accels.count(kept), 0u) << kept;
    // The first key in the list is the command's own, so the order is part of the contract and
    // aliases must be added behind it.
    EXPECT_EQ(menuCommandAccels(MenuCommand::previousTab).front(), "<Control><Shift>Tab");
    // The desktop's usual keys are aliases after each command's own.
    using Keys = std::vector<std::string>;
    // Whole lists are compared, so swapping the own key and its alias fails as well as losing one.
    EXPECT_EQ(menuCommandAccels(MenuCommand::back), (Keys{"<Control>bracketleft", "<Alt>Left"}));
    EXPECT_EQ(menuCommandAccels(MenuCommand::forward), (Keys{"<Control>bracketright", "<Alt>Right"}));
    EXPECT_EQ(menuCommandAccels(MenuCommand::reload), (Keys{"<Control>r", "F5"}));
    EXPECT_EQ(menuCommandAccels(MenuCommand::reloadFromOrigin), (Keys{"<Control><Shift>r", "<Control>F5"}));
    EXPECT_EQ(menuCommandAccels(MenuCommand::location), (Keys{"<Control>l", "F6"}));
    EXPECT_EQ(menuCommandAccels(MenuCommand::nextTab), (Keys{"<Control>Tab", "<Control>Page_Down"}));
    EXPECT_EQ(menuCommandAccels(MenuCommand::previousTab), (Keys{"<Control><Shift>Tab", "<Control>Page_Up"}));
    EXPECT_EQ(menuCommandAccels(MenuCommand::source), std::vector<std::string>{"<Control><Alt>u"});
    // A command may have no key at all; the answer is then an empty list, so taking its first
    // entry without a check is not allowed.
    EXPECT_TRUE(menuCommandAccels(MenuCommand::pin).empty());
}
