/*
 * Decides how each menu command's item looks and whether it may run, and turns a chosen command
 * into one or two calls on the MenuCommandModel. Validation works on a MenuState alone and changes
 * nothing; the run functions fetch that state from the model, validate again, check that the
 * window or tab they need exists, and only then act. The items for bookmarks, profiles and user
 * agents carry text instead of a command, so their functions parse it first and do nothing when
 * the first-run flow shows.
 */
#include "core/app/MenuCommands.h"

#include <algorithm>
#include <array>

namespace mirl {

namespace {

// Indexed by the enum's value, so names and enumerators have to stay in the same order. A new
// command needs its name at the matching place and a larger count: too many names don't compile,
// while too few leave null pointers at the end, which the comparison in menuCommandFromString
// can't take.
constexpr std::array<const char*, 49> commandNames = {
    "about", "updates", "settings", "defaultBrowser", "newWindow", "newTab", "newPrivateWindow", "closeTab",
    "save", "printPage", "find", "location", "copyURL", "wonderbarCommands", "sidebar", "sideChat", "summarize",
    "reload", "reloadFromOrigin", "reader", "zoomIn", "zoomOut", "actualSize", "back", "forward", "history",
    "reopenTab", "reopenWindow", "bookmark", "favorites", "nextTab", "previousTab", "pin", "duplicate",
    "downloads", "previousProfile", "nextProfile", "editProfile", "addProfile", "gameMode", "powerSaver",
    "extensions", "tray", "inspector", "inlineInspector", "detachedInspector", "source", "report", "help"};

// What has to exist before runMenuCommand calls the model. The switch there dereferences `tab` and
// its address without another test, so a command that reads them has to be listed under Tab or
// TabWithAddress.
enum class Needs { Nothing, Window, Tab, TabWithAddress };

Needs needs(MenuCommand command) {
    using C = MenuCommand;
    switch (command) {
    case C::about: case C::updates: case C::defaultBrowser: case C::newWindow: case C::newPrivateWindow:
    case C::reopenWindow: case C::gameMode: case C::powerSaver: case C::report: case C::help: case C::closeTab:
        return Needs::Nothing;
    case C::save: case C::printPage: case C::reload: case C::reloadFromOrigin: case C::zoomIn:
    case C::zoomOut: case C::back: case C::forward: case C::bookmark: case C::pin: case C::inspector:
    case C::inlineInspector: case C::detachedInspector: case C::source:
        return Needs::Tab;
    case C::duplicate:
        return Needs::TabWithAddress;
    // A command not named above, a newly added one included, asks for a window but not for a tab.
    default:
        return Needs::Window;
    }
}

}  // namespace

// No range check: the value has to be one of the declared enumerators.
const char* toString(MenuCommand command) { return commandNames[static_cast<std::size_t>(command)]; }

std::optional<MenuCommand> menuCommandFromString(std::string_view rawValue) {
    for (std::size_t i = 0; i < commandNames.size(); ++i)
        if (rawValue == commandNames[i]) return static_cast<MenuCommand>(i);
    return std::nullopt;
}

const std::vector<MenuCommand>& allMenuCommands() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<MenuCommand> all = [] {
        std::vector<MenuCommand> out;
        for (std::size_t i = 0; i < commandNames.size(); ++i) out.push_back(static_cast<MenuCommand>(i));
        return out;
    }();
    return all;
}

// Looks at the first-run flow only; the callers that need a window test for it themselves.
bool validateDynamicMenuItem(const MenuState& state) { return !state.onboardingVisible; }

// The order matters: first the look of an item, then the two commands that work during the
// first-run flow, then the stop for that flow, and last the rule of each command. Moving the stop
// up would lose check marks and hidden items while the flow shows.
MenuItemState validateMenuCommand(MenuCommand command, const MenuState& state) {
    using C = MenuCommand;
    MenuItemState item;
    const bool gameMode = state.preferences.effectiveGameMode();
    const bool aiOn = state.preferences.effectiveAiFeaturesEnabled();
    // The look of three items follows the state, whatever the onboarding does.
    if (command == C::gameMode) item.checked = gameMode;
    if (command == C::sideChat || command == C::summarize) item.visible = aiOn;
    // Game mode wins over the automatic trigger: with both on, the item keeps its plain title and
    // the game mode tooltip.
    const bool automatic = state.batterySaverTriggered && !gameMode;
    if (command == C::powerSaver) {
        item.visible = state.hasInternalBattery;
        item.checked = !gameMode && state.saverEnabled;
        item.title = automatic ? "power saver (automatic)" : "power saver";
        if (gameMode)
            item.tooltip = "off while game mode is on.";
        else if (automatic)
            item.tooltip = "controlled by the desktop’s power saver mode or your battery threshold.";
    }

    if (command == C::about) return item;
    if (command == C::updates) {
        item.enabled = state.canCheckForUpdates;
        return item;
    }
    if (state.onboardingVisible) {
        item.enabled = false;
        return item;
    }
    const auto& window = state.window;
    // Points into `state`, and is null both without a window and for a window without a tab.
    const MenuTabState* tab = window && window->tab ? &*window->tab : nullptr;
    switch (command) {
    case C::defaultBrowser: case C::newWindow: case C::newTab: case C::newPrivateWindow: case C::closeTab:
    case C::location: case C::wonderbarCommands: case C::report: case C::help: case C::gameMode:
        item.enabled = true;
        break;
    case C::reload: case C::reloadFromOrigin:
        item.enabled = tab && tab->liveWebPage;
        break;
    // Tests that an address is present, not what it contains.
    case C::copyURL: case C::duplicate: case C::bookmark:
        item.enabled = tab && tab->url;
        break;
    case C::reader:
        // The tab is looked for when the command runs.
        item.enabled = window.has_value();
        break;
    case C::save:
        item.enabled = tab && tab->url && !tab->loading;
        break;
    case C::back:
        item.enabled = tab && tab->canGoBack;
        break;
    case C::forward:
        item.enabled = tab && tab->canGoForward;
        break;
    case C::sideChat:
        item.enabled = window && window->sideChatAvailable;
        break;
    case C::summarize:
        item.enabled = window && window->canSummarizePage;
        break;
    case C::reopenWindow:
        item.enabled = state.canReopenClosedWindow;
        break;
    case C::previousProfile:
        // Off only at the first profile of the list, as nextProfile is at the last. With profiles
        // A, B, C and A selected, previous is off and next is on; with a single selected profile
        // both are off. An empty list leaves both on.
        item.enabled = window && (window->profileIDs.empty() || window->profileIDs.front() != window->selectedProfileID);
        break;
    case C::nextProfile:
        item.enabled = window && (window->profileIDs.empty() || window->profileIDs.back() != window->selectedProfileID);
        break;
    case C::addProfile:
        // With 7 profiles the item is on, with 8 it is off.
        item.enabled = state.profileCount < menuProfileLimit;
        break;
    case C::powerSaver:
        // While the saver is switched on automatically or game mode holds it off, a click couldn't
        // decide anything, so the item is disabled.
        item.enabled = state.hasInternalBattery && !gameMode && !automatic;
        break;
    default:
        // Tab commands such as printPage, zoomIn and pin land here too: a window alone enables
        // them, and runMenuCommand refuses them when it has no tab.
        item.enabled = window.has_value();
        break;
    }
    return item;
}

bool runMenuCommand(MenuCommand command, MenuCommandModel& model, const ProductLinks& links) {
    using C = MenuCommand;
    // A copy taken once: `tab` points into it and stays valid while the calls below change the
    // model. It also means that `state` doesn't show those changes.
    const MenuState state = model.menuState();
    if (!validateMenuCommand(command, state).enabled) return false;
    const auto& window = state.window;
    const MenuTabState* tab = window && window->tab ? &*window->tab : nullptr;
    // Validation can pass without a window, for example for newTab or addProfile; this second
    // check then returns false before any call is made.
    switch (needs(command)) {
    case Needs::Window:
        if (!window) return false;
        break;
    case Needs::Tab:
        if (!tab) return false;
        break;
    case Needs::TabWithAddress:
        if (!tab || !tab->url) return false;
        break;
    case Needs::Nothing:
        break;
    }
    switch (command) {
    case C::about: model.showAbout(); break;
    case C::updates: model.checkForUpdates(); break;
    case C::settings: model.showSettings(); break;
    case C::defaultBrowser: model.makeDefaultBrowser(); break;
    case C::newWindow: model.newWindow(std::nullopt); break;
    case C::newTab: model.openNewTab(); break;
    case C::newPrivateWindow: model.newPrivateWindow(); break;
    case C::closeTab: model.closeTabOrWindow(); break;
    case C::save: model.savePage(); break;
    case C::printPage: model.printPage(); break;
    case C::find: model.showFind(); break;
    case C::location: model.showOmnibar(std::nullopt); break;
    case C::copyURL: model.copyAddress(); break;
    case C::wonderbarCommands: model.showOmnibar("> "); break;
    case C::sidebar: model.toggleSidebar(); break;
    case C::sideChat: model.toggleSideChat(); break;
    case C::summarize: model.summarizePage(); break;
    case C::reload: model.reload(); break;
    case C::reloadFromOrigin: model.reloadFromOrigin(); break;
    case C::reader: model.showReader(); break;
    // From a zoom of 1.0 the two commands ask for 1.1 and 0.9. No limit is applied here.
    case C::zoomIn: model.setZoom(tab->pageZoom + 0.1); break;
    case C::zoomOut: model.setZoom(tab->pageZoom - 0.1); break;
    case C::actualSize: model.resetZoom(); break;
    case C::back: model.goBack(); break;
    case C::forward: model.goForward(); break;
    case C::history: model.openPage(BrowserPage::history); break;
    case C::reopenTab: model.reopenLastClosedTab(); break;
    case C::reopenWindow: model.reopenLastClosedWindow(); break;
    case C::bookmark: model.bookmarkCurrentPage(); break;
    case C::favorites: model.openPage(BrowserPage::favorites); break;
    // The sign gives the direction; what happens at either end of the tabs is up to the model.
    case C::nextTab: model.selectTab(+1); break;
    case C::previousTab: model.selectTab(-1); break;
    case C::pin:
        if (tab->pinned)
            model.unpinTab();
        else
            model.pinTab();
        break;
    // The address is present here, because needs() gives TabWithAddress for this command.
    case C::duplicate: model.openTab(*tab->url); break;
    case C::downloads: model.openPage(BrowserPage::downloads); break;
    case C::previousProfile: model.switchProfile(-1); break;
    case C::nextProfile: model.switchProfile(+1); break;
    case C::editProfile: model.editSelectedProfile(); break;
    case C::addProfile:
        // `state` was copied before the profile was made, so the window is looked up afresh from
        // the model afterwards.
        model.createProfile("untitled", "🌱");
        // The editor opens on the new profile, when the window is still there.
        if (model.menuState().window) model.editSelectedProfile();
        break;
    case C::gameMode: {
        // setPreferences takes the whole record, so one field is changed in a copy. The new value
        // is the opposite of the effective one, which is what the check mark shows, not of the
        // stored field.
        auto preferences = state.preferences;
        preferences.gameMode = !preferences.effectiveGameMode();
        model.setPreferences(preferences);
        break;
    }
    case C::powerSaver: {
        // Reached only with game mode off and no automatic saving, as validation disables the item
        // otherwise.
        auto preferences = state.preferences;
        preferences.powerSaver = !preferences.effectivePowerSaver();
        model.setPreferences(preferences);
        break;
    }
    case C::extensions: model.toggleExtensions(); break;
    case C::tray: model.toggleTray(); break;
    case C::inspector: model.showWebInspector(std::nullopt); break;
    case C::inlineInspector: model.showWebInspector(InspectorMode::inline_); break;
    case C::detachedInspector: model.showWebInspector(InspectorMode::detached); break;
    case C::source: model.viewPageSource(); break;
    case C::report: model.openLink(links.report()); break;
    case C::help: model.openLink(links.website); break;
    }
    // Says that the command was passed on, not that the operation succeeded.
    return true;
}

bool runLauncherCommand(MenuCommand command, MenuCommandModel& model) {
    // Both commands work without a window, so no check with needs() follows.
    if (command != MenuCommand::newWindow && command != MenuCommand::newPrivateWindow) return false;
    const MenuState state = model.menuState();
    if (!validateMenuCommand(command, state).enabled) return false;
    if (command == MenuCommand::newPrivateWindow) {
        model.newPrivateWindow();
        return true;
    }
    // A new window from the launcher never starts private because a private window was in front.
    std::optional<Uuid> profileID;
    // Without a window in front the id stays empty, as it is for the menu's newWindow. With a
    // private one in front it is the first regular profile, which may be absent too.
    if (state.window)
        profileID = state.window->selectedProfilePrivate ? state.firstRegularProfileID
                                                         : std::optional(state.window->selectedProfileID);
    model.newWindow(profileID);
    return true;
}

// The address comes last because decode takes everything after the second newline as the address.
std::string BookmarkTarget::encode() const {
    return profileID.toString() + "\n" + bookmarkID.toString() + "\n" + address;
}

// Text without two newlines, or with an id that doesn't parse, gives none; openMenuFavorite relies
// on that to tell a plain address from a bookmark.
std::optional<BookmarkTarget> BookmarkTarget::decode(std::string_view text) {
    auto first = text.find('\n');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = text.find('\n', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto profile = Uuid::fromString(text.substr(0, first));
    // With newlines at 36 and 73, the middle piece starts at 37 and is 73 - 36 - 1 = 36 characters
    // long.
    auto bookmark = Uuid::fromString(text.substr(first + 1, second - first - 1));
    if (!profile || !bookmark) return std::nullopt;
    return BookmarkTarget{*profile, *bookmark, std::string(text.substr(second + 1))};
}

// Takes two kinds of text: an encoded bookmark, opened by its id, or any other text, opened as an
// address.
void openMenuFavorite(const std::string& target, MenuCommandModel& model) {
    auto state = model.menuState();
    if (!validateDynamicMenuItem(state) || !state.window) return;
    if (auto bookmark = BookmarkTarget::decode(target)) {
        // A bookmark item made for another profile does nothing.
        if (bookmark->profileID == state.window->selectedProfileID) model.openFavorite(bookmark->bookmarkID);
        return;
    }
    model.openAddress(target);
}

void switchMenuProfile(const std::string& profileID, MenuCommandModel& model) {
    auto state = model.menuState();
    auto id = Uuid::fromString(profileID);
    // Text that is no valid id is ignored without a message.
    if (!id || !validateDynamicMenuItem(state) || !state.window) return;
    model.selectProfile(*id);
}

void openMenuProfileWindow(const std::string& profileID, MenuCommandModel& model) {
    auto id = Uuid::fromString(profileID);
    // Unlike switchMenuProfile, this needs no active window, since it makes a new one.
    if (!id || !validateDynamicMenuItem(model.menuState())) return;
    model.newWindow(*id);
}

void changeMenuUserAgent(const std::string& mode, MenuCommandModel& model) {
    auto state = model.menuState();
    auto parsed = userAgentModeFromString(mode);
    if (!parsed || !validateDynamicMenuItem(state) || !state.window) return;
    // The custom mode needs a text from the user, so it opens the prompt instead of setting the
    // mode directly.
    if (*parsed == UserAgentMode::custom)
        model.promptForCustomUserAgent();
    else
        model.setUserAgentMode(*parsed);
}

}  // namespace mirl
