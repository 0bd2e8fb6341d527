/*
 * Sets up a demonstration session in a folder of its own and dresses the live windows once the
 * application is ready. Before the application is built, a prepared snapshot is written as
 * session.json unless one is there. Afterwards VardelStaging looks for the song tab a limited
 * number of times, then stages weather, the media page, extensions and icons in that order. Setup
 * and extension failures go to the model's error property and do not stop the start. In other
 * builds the application is made plainly and prepareVardelSession gives no staging object.
 */
#include "core/app/VardelWorkspace.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/app/Appearance.h"
#include "core/app/BrowserApplication.h"
#include "core/base/AppPaths.h"
#include "core/base/AtomicFile.h"
#include "core/base/Edition.h"
#include "core/base/Resources.h"
#include "core/base/UserDefaults.h"
#include "core/extensions/CRXVerifier.h"
#include "core/extensions/ExtensionManager.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sites/FaviconService.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/AboutLinks.h"
#include "core/weather/WeatherService.h"
#include "core/windows/BrowserWindowState.h"

namespace mirl {

namespace {

// The optional is dereferenced unchecked, so the text must parse as an id; meant for constants.
Uuid fixedID(std::string_view text) { return *Uuid::fromString(text); }

// The song page's artwork on the music service's image server, and the song it plays.
constexpr const char* artworkAddress = "https://is1-ssl.mzstatic.com/image/thumb/Music/Vardel/someday/256x256bb.jpg";
constexpr const char* songAddress = "https://music.apple.com/Vardel/someday";

Personalization fixturePersonalization() {
    Personalization look;
    look.privateUsesProfileColor = std::nullopt;
    ProfileColor tint;
    tint.hue = 0.11;
    tint.richness = 0.5;
    tint.red = 0.98;
    tint.green = 0.965;
    tint.blue = 0.925;
    look.customTint = tint;
    look.sidebarWeather = true;
    look.compactSidebarWeather = std::nullopt;
    look.tintStrength = 0.16;
    look.windowTransparency = 0.06;
    look.background = "profile";
    look.pinStyle = "tiles";
    look.widgets = {"search", "clock", "weather", "pins", "downloads", "battery", "recent", "worldClock"};
    look.hiddenWidgets.clear();
    std::map<std::string, StartWidgetSize> sizes;
    // Square is the base for each widget. The two lines after the loop overwrite search and pins,
    // so they must follow it.
    for (const auto& widget : look.widgets) sizes[widget] = StartWidgetSize::square;
    sizes["search"] = StartWidgetSize::banner;
    sizes["pins"] = StartWidgetSize::small;
    look.widgetSizes = std::move(sizes);
    look.widgetOptions = std::nullopt;
    // Keyed by the same eight names as the widget list but not derived from it: a widget added
    // there gets a size from the loop above, yet no position until it is named here.
    look.widgetPositions = std::map<std::string, StartWidgetPosition>{
        {"search", {0, 0, 0}}, {"clock", {0, 2, 0}},   {"weather", {1, 2, 0}}, {"pins", {2, 2, 0}},
        {"downloads", {0, 3, 0}}, {"battery", {1, 3, 0}}, {"recent", {2, 3, 0}}, {"worldClock", {3, 3, 0}}};
    look.notes = "Collect good things.\nLeave room for a little wandering.";
    look.checklistItems = std::nullopt;
    return look;
}

BrowserPreferences fixturePreferences() {
    BrowserPreferences preferences;
    preferences.weatherCity = "Minneapolis";
    preferences.sidebarWidth = 256;
    preferences.remoteSites = false;
    // The demonstration's weather comes from the program's own provider.
    preferences.weatherProvider = "open-meteo";
    preferences.restoreSession = true;
    preferences.sidebarOnlyChrome = true;
    preferences.insetCollapsedPage = true;
    return preferences;
}

}  // namespace

std::unique_ptr<BrowserApplication> makeBrowserApplication(BrowserEnvironment environment,
                                                           BrowserApplication::Options options,
                                                           const std::optional<FrameRect>& screen) {
    if (!isVardelBuild()) return std::make_unique<BrowserApplication>(std::move(environment), std::move(options));
    // The folder and the defaults are used before environment is moved into the application below.
    const auto folder = vardelFolder(environment.paths);
    auto failure = prepareVardelWorkspace(folder, environment.defaults, vardelWindowFrame(screen));
    options.directory = folder;
    auto model = std::make_unique<BrowserApplication>(std::move(environment), std::move(options));
    // The text has to wait until the model exists. After a failed setup the application still
    // opens on the folder, as it is.
    if (failure) model->error.set(*failure);
    return model;
}

std::filesystem::path vardelFolder(const AppPaths& paths) { return paths.dataHome() / "mirl" / "Vardel"; }

// Takes 120 by 100 off the screen, holds the result within 800 to 1360 by 540 to 880 and centres
// it. The 1440 by 900 fallback gives 1320 by 800 at x 720 - 660 = 60 and y 450 - 400 = 50. On a
// small screen the lower bounds win: a width of 700 still gives 800.
FrameRect vardelWindowFrame(const std::optional<FrameRect>& visible) {
    const FrameRect screen = visible.value_or(FrameRect{0, 0, 1440, 900});
    const double width = std::min(std::max(screen.width - 120, 800.0), 1360.0);
    const double height = std::min(std::max(screen.height - 100, 540.0), 880.0);
    return FrameRect{screen.x + screen.width / 2 - width / 2, screen.y + screen.height / 2 - height / 2, width,
                     height};
}

// The id is not set here, so it is the one SavedTab gives itself; makeVardelSnapshot reads it back
// for the sidebar order and the selection.
SavedTab makeVardelTab(const std::string& title, const std::optional<std::string>& address,
                       const std::optional<Uuid>& groupID) {
    SavedTab tab;
    tab.title = title;
    tab.address = address;
    tab.pinned = false;
    tab.page = BrowserPage::web;
    tab.customTitle = title;
    tab.groupID = groupID;
    return tab;
}

// A pin carries its title and address twice, as the current ones and as the pinned ones, which
// start out equal.
SavedTab makeVardelShortcut(const std::string& title, const std::string& address) {
    SavedTab pin;
    pin.title = title;
    pin.address = address;
    pin.pinned = true;
    pin.page = BrowserPage::web;
    pin.pinnedTitle = title;
    pin.pinnedAddress = address;
    return pin;
}

// Builds the session from the inside out: profile, groups and tabs, the workspace that orders
// them, the window that holds it, then the snapshot. Profile and window ids are fixed, while the
// favorites' ids are made on each call.
BrowserSnapshot makeVardelSnapshot(const FrameRect& frame) {
    Profile profile;
    profile.id = fixedID(vardelProfileID);
    profile.name = "mirl";
    profile.emoji = "\u263A";
    profile.tint = 0;
    profile.pinShortcuts = std::vector<SavedTab>{
        makeVardelShortcut("Are.na", "https://www.are.na/"),
        makeVardelShortcut("Sketch", "https://www.sketch.com/"),
        makeVardelShortcut("Cosmos", "https://www.cosmos.so/"),
        makeVardelShortcut("Framer", "https://www.framer.com/"),
    };
    profile.blockerEnabled = true;
    profile.privateMode = false;
    profile.personalization = fixturePersonalization();

    // The groups come before the tabs because the tabs refer to them by id.
    TabGroup fonts;
    fonts.name = "fonts";
    fonts.icon = "\U0001F4D6";
    fonts.color = 5;
    TabGroup design;
    design.name = "design stuff";
    design.icon = "\u2728";
    design.color = 4;

    // The order matters, as code below picks tabs by index. 0 to 4 stand outside the groups, 5 to
    // 7 belong to fonts and 8 to 11 to design, so a tab inserted early shifts the favorites and
    // the sidebar order.
    const std::vector<SavedTab> tabs{
        makeVardelTab("start page", std::nullopt, std::nullopt),
        makeVardelTab(std::string(aboutDesignerName) + " — portfolio", "https://quorvel.app/", std::nullopt),
        makeVardelTab("fernDock", "https://ferndock.quorvel.app/", std::nullopt),
        makeVardelTab("mirl - a native browser for Linux", "https://mirl.quorvel.app/", std::nullopt),
        makeVardelTab("Someday - Single - Album by Valley",
                      "https://" + std::string(vardelSongHost) + "/us/song/someday/6789365001", std::nullopt),
        makeVardelTab("Cassette - Displaay Type Foundry", "https://displaay.net/typeface/cassette", fonts.id),
        makeVardelTab("NaN Future", "https://www.nan.xyz/fonts/nan-future/", fonts.id),
        makeVardelTab("Areal — Dinamo Typefaces", "https://abcdinamo.com/typefaces/areal", fonts.id),
        makeVardelTab("WWDC26: What’s new in WebKit", "https://www.youtube.com/@AppleDeveloper", design.id),
        makeVardelTab("Awwwards - Website Awards", "https://www.awwwards.com/", design.id),
        makeVardelTab("Human Interface Guidelines", "https://developer.apple.com/design/human-interface-guidelines/",
                      design.id),
        makeVardelTab("now - teenage engineering", "https://teenage.engineering/now", design.id),
    };
    // The address is dereferenced unchecked, so index 0, the start page without an address, can't
    // be listed here.
    for (std::size_t index : {1u, 2u, 3u, 11u})
        profile.favorites.push_back(Favorite{Uuid::make(), tabs[index].title, *tabs[index].address, std::nullopt,
                                             std::nullopt});

    WindowWorkspace workspace;
    std::vector<Uuid> order;
    // The five loose tabs come first, then the two group ids. Grouped tabs are not listed
    // themselves; their groupID ties them to a group.
    for (std::size_t index = 0; index < 5; ++index) order.push_back(tabs[index].id);
    order.push_back(fonts.id);
    order.push_back(design.id);
    workspace.sidebarOrder = std::move(order);
    workspace.groups = std::vector<TabGroup>{fonts, design};
    workspace.tabs = tabs;
    workspace.selectedTab = tabs[0].id;

    SavedWindow window;
    window.id = fixedID(vardelWindowID);
    window.selectedProfile = profile.id;
    // profile.id is needed here and for the snapshot's selection, so the profile is moved into the
    // snapshot after both.
    window.workspaces.emplace(profile.id, std::move(workspace));
    window.frame = frameText(frame);
    window.sidebarVisible = true;

    BrowserSnapshot snapshot;
    snapshot.version = 2;
    snapshot.selectedProfile = profile.id;
    snapshot.profiles.push_back(std::move(profile));
    snapshot.preferences = fixturePreferences();
    snapshot.windows = std::vector<SavedWindow>{std::move(window)};
    return snapshot;
}

// Parsing throws on malformed text and dumping on invalid UTF-8; prepareVardelWorkspace turns
// either into its failure text.
std::string encodeVardelSnapshot(const BrowserSnapshot& snapshot) {
    // nlohmann's plain object keeps its keys sorted at every level.
    return nlohmann::json::parse(encodeSnapshot(snapshot)).dump(2);
}

// Gives nothing on success and a text to show on failure. A session already in the folder is left
// alone, so changes from an earlier run are kept.
std::optional<std::string> prepareVardelWorkspace(const std::filesystem::path& folder, UserDefaults& defaults,
                                                  const FrameRect& frame) {
    try {
        // On the main thread only at start: the session is read from it next.
        makeDirectory(folder, 0700);
        // With an error code, exists gives false instead of throwing, so a failed check counts as
        // no session and the write below is tried.
        std::error_code ignored;
        if (std::filesystem::exists(folder / "session.json", ignored)) return std::nullopt;
        // Set just when the session is first made, so a later choice of appearance is not
        // overwritten at the next start.
        defaults.set(appearanceChoiceKey, JsonValue("light"));
        // Written private to the user, like every session file.
        writeFileAtomically(folder / "session.json", encodeVardelSnapshot(makeVardelSnapshot(frame)), 0600);
        return std::nullopt;
    } catch (const std::exception& failure) {
        return std::string(vardelWorkspaceFailureText) + failure.what();
    }
}

// Sets the service's published values directly, with no request made here. The build is tested
// here as well, since a VardelStaging can be made without prepareVardelSession.
void loadVardelWeatherFixture(WeatherService& weather) {
    if (!isVardelBuild()) return;
    weather.city.set("Minneapolis");
    weather.temperature.set(64);
    weather.condition.set("clear skies");
    weather.icon.set(MirlIcon::sun);
    weather.updated.set(fixtureMoment());
    weather.attribution.set("Open-Meteo");
    weather.attributionURL.set("https://open-meteo.com/");
    // A picture missing from the resources gives nullopt, and the other weather values stay in
    // place.
    auto mark = [](const char* path) -> std::optional<Bytes> {
        if (auto bytes = resourceBytes(path)) return Bytes{std::move(*bytes)};
        return std::nullopt;
    };
    weather.attributionMarkLight.set(mark("VardelFixtures/apple-weather-light.png"));
    weather.attributionMarkDark.set(mark("VardelFixtures/apple-weather-dark.png"));
}

// The meta tag and the audio element's id are what vardelMediaScript looks for, so they must
// change in both places. The audio element has no source; its playing state comes from the script.
std::string vardelMediaDocument() {
    return std::string("<!doctype html>"
                       "<meta name=\"viewport\" content=\"width=device-width\">"
                       "<meta name=\"mirl-Vardel-media\" content=\"silent-preview\">"
                       "<title>Someday - Single - Album by Valley</title>"
                       "<style>body{font:16px -apple-system;background:#faf7f0;color:#6d5936;padding:64px}"
                       "img{width:256px;border-radius:12px}p{opacity:.65}</style>"
                       "<img src=\"") +
           artworkAddress +
           "\" alt=\"Someday by Valley\">"
           "<h1>Someday</h1><h2>Valley</h2><p>mirl Vardel · silent media preview</p>"
           "<audio id=\"Vardel-track\"></audio>";
}

// Makes the silent audio element look like a playing track. The first checks leave documents
// without the meta tag or the element alone. Properties defined on the element hide those of its
// prototype, so a reader sees 66 of 221 seconds, or 1:06 of 3:41. The empty setter lets a write to
// currentTime pass without effect. The play event comes last, so its listeners read the values set
// before it.
std::string vardelMediaScript() {
    return std::string("(() => {\n"
                       "  if (!document.querySelector('meta[name=\"mirl-Vardel-media\"]')) return;\n"
                       "  const track = document.getElementById('Vardel-track');\n"
                       "  if (!track) return;\n"
                       "  Object.defineProperty(track, 'currentSrc', {get: () => '") +
           songAddress +
           "'});\n"
           "  Object.defineProperty(track, 'currentTime', {get: () => 66, set: () => {}});\n"
           "  Object.defineProperty(track, 'duration', {get: () => 221});\n"
           "  Object.defineProperty(track, 'paused', {get: () => false});\n"
           "  if (navigator.mediaSession && window.MediaMetadata)\n"
           "    navigator.mediaSession.metadata = new MediaMetadata({title: 'Someday', artist: 'Valley',\n"
           "      album: 'Someday - Single', artwork: [{src: '" +
           artworkAddress +
           "', sizes: '256x256', type: 'image/jpeg'}]});\n"
           "  track.dispatchEvent(new Event('play'));\n"
           "})();\n";
}

// Lists the fixtures whose package is among the resources, so a package left out of a build is no
// error.
std::vector<VardelExtensionFixture> shippedVardelExtensions() {
    static const VardelExtensionFixture all[] = {
        {"ublock-lite", "ddkjiahejlhfcafbddmgiahcphecmpfh"},
        {"dark-reader", "eimadpbcbfnmbkopoojfekhnkhdbieeh"},
        {"sponsorblock", "mnjggcdmjocbbbhaepdhchncahnbgone"},
    };
    std::vector<VardelExtensionFixture> shipped;
    for (const auto& fixture : all)
        if (resourceBytes("VardelExtensions/" + fixture.fileName + ".crx")) shipped.push_back(fixture);
    return shipped;
}

const std::vector<VardelFaviconOverride>& vardelFaviconOverrides() {
    static const std::vector<VardelFaviconOverride> table{
        {"read.cv", "https://read.cv/images/favicon.png"},
        {"www.figma.com", "https://www.figma.com/favicon-32x32.png"},
        {"dribbble.com", "https://dribbble.com/assets/theme/favicon-96x96.png"},
        {"quorvel.app", "https://avatars.githubusercontent.com/quorvel?s=96"},
        {"www.cosmos.so", "https://www.cosmos.so/apple-icon.png?v=2"},
    };
    return table;
}

namespace {

// The first live tab of the window's shown workspace that shows the song page.
std::shared_ptr<BrowserTab> songTab(const BrowserWindowState& window) {
    for (const auto& tab : window.tabs()) {
        const auto& address = tab->url.get();
        // A tab without an address or host is passed over, so a tab found here has an address,
        // which installMediaPages relies on when it dereferences it.
        if (address && address->host() && *address->host() == vardelSongHost) return tab;
    }
    return nullptr;
}

}  // namespace

VardelStaging::VardelStaging(BrowserApplication& model) : VardelStaging(model, Options{}) {}

VardelStaging::VardelStaging(BrowserApplication& model, Options options) : model_(model), options_(std::move(options)) {
    // A reader given in the options is kept; otherwise packages come from the program's resources.
    // An empty result means the package could not be read.
    if (!options_.readPackage)
        options_.readPackage = [](const std::string& fileName) {
            return resourceBytes("VardelExtensions/" + fileName + ".crx");
        };
}

// The ready observer holds a plain this, so it must be disconnected before the object goes, and a
// waiting look is cancelled too. The model must outlive this object, as its queue is used here.
VardelStaging::~VardelStaging() {
    readyObserver_.disconnect();
    if (look_) model_.environment().mainQueue.cancel(*look_);
}

// A second call does nothing; otherwise two searches would share look_ and stage twice.
void VardelStaging::start() {
    if (started_) return;
    started_ = true;
    waitForReady();
}

void VardelStaging::waitForReady() {
    // If the model is ready already, there may be no further change to wait for, so the search
    // starts at once.
    if (model_.ready.get()) return lookForSong(songLooks);
    readyObserver_ = model_.ready.changed().connect([this] {
        if (!model_.ready.get()) return;
        // One readiness is enough: left connected, a later change back to ready would start a
        // second search.
        readyObserver_.disconnect();
        // Out of the change's own delivery, so the windows finish reacting to it first.
        look_ = model_.environment().mainQueue.post(lifetime_.guard([](VardelStaging& self) {
            // The task is running now, so its handle is dropped and the destructor has nothing
            // stale to cancel.
            self.look_.reset();
            self.lookForSong(songLooks);
        }));
    });
}

// Stages as soon as a window shows the song tab, and without it once the looks are used up. With 2
// left it looks, waits, looks, waits and stages; with 0 it looks once and stages directly.
void VardelStaging::lookForSong(int looksLeft) {
    for (const auto& window : model_.windows.get())
        if (songTab(*window)) return stage();
    if (looksLeft <= 0) return stage();
    // After the last look, one more wait and the staging goes on without looking again.
    look_ = model_.environment().mainQueue.postAfter(lookInterval, lifetime_.guard([looksLeft](VardelStaging& self) {
        self.look_.reset();
        if (looksLeft == 1) return self.stage();
        self.lookForSong(looksLeft - 1);
    }));
}

// Weather and media pages are handled at once, while extensions can finish later, so the icons
// wait in the callback. Each way out of the installation calls done, failures included, so
// finished_ does not depend on the extensions having gone in.
void VardelStaging::stage() {
    loadVardelWeatherFixture(model_.weather());
    installMediaPages();
    installExtensions(lifetime_.guard([](VardelStaging& self) {
        self.stageFavicons();
        self.finished_ = true;
    }));
}

void VardelStaging::installMediaPages() {
    if (!isVardelBuild()) return;
    for (const auto& window : model_.windows.get()) {
        auto tab = songTab(*window);
        if (!tab) continue;
        WebPage* page = tab->webView();
        if (!page) continue;
        UserScript script;
        script.source = vardelMediaScript();
        // Beside the media script, which must see the redefined element.
        script.world = ScriptWorld::client;
        script.injectionTime = ScriptInjectionTime::documentEnd;
        script.mainFrameOnly = true;
        // Added before the HTML is loaded, so the script is in place when that document ends.
        page->addUserScript(script);
        page->loadHTML(vardelMediaDocument(), tab->url.get()->absoluteString());
    }
}

// The marker file stands for a completed installation, so an extension removed later is not
// brought back at the next start. Without a window or a runtime no marker is written, and the next
// start tries again.
void VardelStaging::installExtensions(std::function<void()> done) {
    const auto marker = model_.directory() / std::string(vardelExtensionsMarker);
    std::error_code ignored;
    if (std::filesystem::exists(marker, ignored) || model_.windows.get().empty()) return done();
    auto* runtime = model_.runtime(model_.windows.get().front()->selectedProfileID.get());
    if (!runtime) return done();
    runtime->afterExtensionRestoration(lifetime_.guard([done](VardelStaging& self) { self.installNext(0, done); }));
}

// Handles one extension, then goes on with next + 1: from the callback after an install, or
// directly when it is there already. Windows, profile and runtime are looked up afresh each time,
// since they may change between callbacks. The first failure ends the chain without a marker, so
// the next start takes up those still not installed.
void VardelStaging::installNext(std::size_t next, std::function<void()> done) {
    const auto& windows = model_.windows.get();
    if (windows.empty()) return done();
    const Uuid profileID = windows.front()->selectedProfileID.get();
    if (next == options_.extensions.size()) {
        // On the main thread only at start, where the workspace is set up, like the installs it marks.
        try {
            // The file's existence is what counts, so it is empty. If the write fails, that is
            // reported and the extensions stay; the next start skips the ones it finds installed
            // and tries the marker again.
            writeFileAtomically(model_.directory() / std::string(vardelExtensionsMarker), "", 0600);
        } catch (const std::exception& failure) {
            extensionsFailed(failure.what());
        }
        return done();
    }
    const auto& fixture = options_.extensions[next];
    // Matching by store id keeps a start after an interrupted run from installing the same
    // extension twice.
    if (const Profile* profile = model_.profile(profileID))
        for (const auto& installed : profile->extensions)
            if (installed.storeID == fixture.storeID) return installNext(next + 1, std::move(done));
    auto* runtime = model_.runtime(profileID);
    if (!runtime) return done();
    try {
        auto package = options_.readPackage(fixture.fileName);
        // Thrown so that a missing package takes the same way out as other failures: reported
        // below, then done.
        if (!package) throw FileError("The package “" + fixture.fileName + ".crx” couldn’t be read.", ENOENT);
        // Must come before installPackage, which is handed the package's bytes by move.
        auto verified = CRXVerifier::verify(*package, fixture.storeID, true,
                                            CRXVerifier::publisherKeyHash(&model_.environment().defaults));
        runtime->extensions().installPackage(
            std::move(*package), std::move(verified), false,
            lifetime_.guard([next, done](VardelStaging& self, std::exception_ptr failure) {
                if (failure) {
                    // An exception_ptr can't be read directly; rethrowing gets at its text, and
                    // the catch-all covers what does not derive from std::exception.
                    try {
                        std::rethrow_exception(failure);
                    } catch (const std::exception& error) {
                        self.extensionsFailed(error.what());
                    } catch (...) {
                        self.extensionsFailed("unknown error");
                    }
                    return done();
                }
                self.installNext(next + 1, done);
            }));
    } catch (const std::exception& failure) {
        extensionsFailed(failure.what());
        done();
    }
}

void VardelStaging::extensionsFailed(const std::string& description) {
    model_.error.set(std::string(vardelExtensionsFailureText) + description);
}

void VardelStaging::stageFavicons() {
    for (const auto& window : model_.windows.get()) {
        auto tabs = window->tabs();
        auto pinned = window->pinnedTabs();
        // tabs is a copy, so adding the pinned ones leaves the window's own list alone.
        tabs.insert(tabs.end(), pinned.begin(), pinned.end());
        for (const auto& tab : tabs) {
            const auto& address = tab->url.get();
            if (!address) continue;
            IconLookup lookup;
            // An override that does not parse is left out. A host without an override still gets a
            // lookup, with no declared icon.
            for (const auto& entry : vardelFaviconOverrides())
                if (entry.host == address->host().value_or(""))
                    if (auto icon = Url::parse(entry.icon)) lookup.declared.push_back(*icon);
            lookup.discoverPage = true;
            // The answer may come after the tab has closed, so the callback holds the tab weakly
            // and keeps the address it asked for to compare later.
            std::weak_ptr<BrowserTab> weak = tab;
            const Url page = *address;
            model_.favicons().icon(page, std::nullopt, lookup, [weak, page](IconImageRef icon) {
                auto tab = weak.lock();
                TabFavicons* icons = tab ? TabFavicons::of(*tab) : nullptr;
                // The icon is dropped when the tab has gone, shows another address by now or
                // already has an icon, so a late answer can't replace what is there.
                if (!icons || !icon || tab->isDisposed.get() || !tab->url.get() || !(*tab->url.get() == page) ||
                    icons->icon.get())
                    return;
                icons->icon.set(std::move(icon));
            });
        }
    }
}

// The caller must keep the returned object for as long as staging runs, since destroying it ends
// the wait for readiness and cancels a waiting look.
std::unique_ptr<VardelStaging> prepareVardelSession(BrowserApplication& model) {
    if (!isVardelBuild()) return nullptr;
    auto staging = std::make_unique<VardelStaging>(model);
    staging->start();
    return staging;
}

}  // namespace mirl
