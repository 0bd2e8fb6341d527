/*
 * Checks the demonstration edition from its identifier through to a staged session with tabs,
 * weather and extensions. The identifier is state of the whole process, so AsVardel has to be made
 * before the model, which picks its folder by it. prepareVardelWorkspace writes the session file
 * that a start then reads. VardelStaging works on the running model: it sets the weather, looks
 * for the song tab at intervals on the main queue, and installs packages unless a marker file
 * shows that this was done. Staged sets up such a model, and the tests move the queue by hand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CoordinatedFixture.h"
#include "core/app/Appearance.h"
#include "core/app/VardelWorkspace.h"
#include "core/base/AtomicFile.h"
#include "core/base/Edition.h"
#include "core/extensions/CRXVerifier.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/monitor/MonitorWidgets.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/tabs/BrowserTab.h"
#include "core/weather/WeatherService.h"
#include "support/CrxPackages.h"
#include "support/FakeExtensionRuntime.h"
#include "support/ZipWriter.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

namespace fs = std::filesystem;

// Runs the test as the demonstration edition, and as the ordinary one again afterwards.
struct AsVardel {
    explicit AsVardel(std::string identifier = std::string(vardelBundleIdentifier)) {
        setMainBundleIdentifier(std::move(identifier));
    }
    // Sets a fixed identifier and not the one found before, so two of these must not overlap in a
    // test.
    ~AsVardel() { setMainBundleIdentifier(""); }
};

mode_t modeOf(const fs::path& path) {
    // Zeroed, so a path that cannot be read gives mode 0, which fails against the expected 0700
    // and 0600.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Has to match the address of the fixture's fifth tab exactly; the staging tests open it as the
// tab to be found.
const std::string songAddress = "https://music.apple.com/us/song/someday/6789365001";

}  // namespace

TEST(VardelEdition, OnlyTheExactIdentifierIsTheDemonstration) {
    struct Case {
        const char* identifier;
        bool vardel;
    };
    for (const Case& c : {Case{"app.quorvel.mirl.Vardel", true}, Case{"app.quorvel.mirl", false},
                          Case{"app.quorvel.mirl.vardel", false}, Case{"APP.QUORVEL.MIRL.VARDEL", false},
                          Case{"", false}}) {
        // Made inside the loop, so the identifier is reset before the next row sets its own.
        AsVardel edition(c.identifier);
        EXPECT_EQ(isVardelBuild(), c.vardel) << c.identifier;
        const Date now = Date::fromUnixSeconds(2'000'000'000);
        EXPECT_EQ(shownMoment(now), c.vardel ? fixtureMoment() : now) << c.identifier;
    }
    // Read after the loop, in the ordinary edition: the fixture's moment does not depend on the
    // identifier.
    EXPECT_EQ(fixtureMoment().unixSeconds(), 1'791'590'940);
}

TEST(VardelWorkspace, TheWindowIsCentredOnTheScreenWithinItsBounds) {
    struct Case {
        const char* name;
        std::optional<FrameRect> screen;
        FrameRect frame;
    };
    // The expected frames fit one sum: width less 120, kept within 800 and 1360, height less 100,
    // kept within 540 and 880, then centred. In the second row 1440 gives 1320 and 875 gives 775,
    // at x = 120 / 2 = 60 and y = 25 + 100 / 2 = 75. On the small screen the lower bounds win, so
    // the window is wider than the screen and starts at (640 - 800) / 2 = -80.
    const Case cases[] = {
        {"no screen", std::nullopt, {60, 50, 1320, 800}},
        {"below the menu bar", FrameRect{0, 25, 1440, 875}, {60, 75, 1320, 775}},
        {"small: the lower bounds still hold", FrameRect{0, 0, 640, 480}, {-80, -30, 800, 540}},
        {"large: the upper bounds", FrameRect{0, 0, 3000, 2000}, {820, 560, 1360, 880}},
    };
    for (const auto& c : cases) EXPECT_EQ(vardelWindowFrame(c.screen), c.frame) << c.name;
}

TEST(VardelWorkspace, TheFirstStartWritesTheFixtureAndALightAppearance) {
    test::TempDir home;
    test::MemoryUserDefaults defaults;
    const auto folder = home / "data" / "mirl" / "Vardel";
    // An empty result means success. The frame goes in ready-made, so the screen is known here and
    // can be checked again in the saved text.
    ASSERT_EQ(prepareVardelWorkspace(folder, defaults, vardelWindowFrame(FrameRect{0, 25, 1440, 875})), std::nullopt);

    // Only the owner may open the folder or read the file.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "session.json"), 0600u);
    EXPECT_EQ(defaults.string(appearanceChoiceKey), "light");
    const std::string text = readFile(folder / "session.json");
    // Pretty printed, its keys sorted.
    EXPECT_NE(text.find("\n  \"preferences\""), std::string::npos);
    EXPECT_LT(text.find("\"preferences\""), text.find("\"profiles\""));
    EXPECT_LT(text.find("\"selectedProfile\""), text.find("\"version\""));

    const auto session = decodeSnapshot(text);
    EXPECT_EQ(session.version, 2);
    ASSERT_EQ(session.profiles.size(), 1u);
    const auto& profile = session.profiles[0];
    EXPECT_EQ(profile.id.toString(), vardelProfileID);
    EXPECT_EQ(profile.name, "mirl");
    EXPECT_EQ(profile.emoji, "\u263A");
    EXPECT_EQ(session.selectedProfile, profile.id);
    ASSERT_TRUE(profile.pinShortcuts);
    std::vector<std::string> pins;
    for (const auto& pin : *profile.pinShortcuts) {
        EXPECT_TRUE(pin.pinned);
        EXPECT_EQ(pin.pinnedAddress, pin.address);
        pins.push_back(pin.title);
    }
    EXPECT_EQ(pins, (std::vector<std::string>{"Are.na", "Sketch", "Cosmos", "Framer"}));
    ASSERT_EQ(profile.favorites.size(), 4u);
    EXPECT_EQ(profile.favorites[3].title, "now - teenage engineering");
    ASSERT_TRUE(profile.personalization);
    EXPECT_EQ(profile.personalization->notes, "Collect good things.\nLeave room for a little wandering.");
    EXPECT_EQ(profile.personalization->widgetSizes->at("search"), StartWidgetSize::banner);
    EXPECT_EQ(profile.personalization->widgetPositions->at("worldClock"), (StartWidgetPosition{3, 3, 0}));

    ASSERT_TRUE(session.windows);
    ASSERT_EQ(session.windows->size(), 1u);
    const auto& window = (*session.windows)[0];
    EXPECT_EQ(window.id.toString(), vardelWindowID);
    // Origin, then size, as text: the frame worked out above for a screen of 1440 by 875 that
    // starts at y = 25.
    EXPECT_EQ(window.frame, "{{60, 75}, {1320, 775}}");
    const auto& workspace = window.workspaces.at(profile.id);
    ASSERT_EQ(workspace.tabs.size(), 12u);
    std::vector<std::string> titles;
    for (const auto& tab : workspace.tabs) titles.push_back(tab.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"start page", "quorvel — portfolio", "fernDock",
                                                "mirl - a native browser for Linux",
                                                "Someday - Single - Album by Valley",
                                                "Cassette - Displaay Type Foundry", "NaN Future",
                                                "Areal — Dinamo Typefaces", "WWDC26: What’s new in WebKit",
                                                "Awwwards - Website Awards", "Human Interface Guidelines",
                                                "now - teenage engineering"}));
    EXPECT_EQ(workspace.tabs[0].address, std::nullopt);
    EXPECT_EQ(workspace.tabs[4].address, songAddress);
    ASSERT_TRUE(workspace.groups);
    ASSERT_EQ(workspace.groups->size(), 2u);
    const auto& fonts = (*workspace.groups)[0];
    const auto& design = (*workspace.groups)[1];
    EXPECT_EQ(fonts.name, "fonts");
    EXPECT_EQ(design.name, "design stuff");
    EXPECT_EQ(workspace.tabs[5].groupID, fonts.id);
    EXPECT_EQ(workspace.tabs[11].groupID, design.id);
    // Seven entries for twelve tabs: the five tabs outside groups and then the two groups. Tabs
    // inside a group are not listed themselves.
    std::vector<Uuid> order;
    for (std::size_t i = 0; i < 5; ++i) order.push_back(workspace.tabs[i].id);
    order.push_back(fonts.id);
    order.push_back(design.id);
    EXPECT_EQ(workspace.sidebarOrder, order);
    EXPECT_EQ(workspace.selectedTab, workspace.tabs[0].id);

    // Seven preferences differ from the defaults, and only those.
    BrowserPreferences expected;
    expected.weatherCity = "Minneapolis";
    expected.sidebarWidth = 256;
    expected.remoteSites = false;
    expected.weatherProvider = "open-meteo";
    expected.restoreSession = true;
    expected.sidebarOnlyChrome = true;
    expected.insetCollapsedPage = true;
    // Comparing the whole struct also catches a preference that the fixture sets but this list
    // leaves out.
    EXPECT_EQ(session.preferences, expected);
}

TEST(VardelWorkspace, ALaterStartKeepsWhatTheUserChanged) {
    test::TempDir home;
    test::MemoryUserDefaults defaults;
    const auto folder = home / "Vardel";
    ASSERT_EQ(prepareVardelWorkspace(folder, defaults, vardelWindowFrame(std::nullopt)), std::nullopt);
    auto session = decodeSnapshot(readFile(folder / "session.json"));
    auto& tabs = (*session.windows)[0].workspaces.begin()->second.tabs;
    // Keeps the start page alone, a change that a second writing of the fixture with its twelve
    // tabs would undo.
    tabs.erase(tabs.begin() + 1, tabs.end());
    writeFileAtomically(folder / "session.json", encodeSnapshot(session));
    defaults.setString(appearanceChoiceKey, "dark");
    // Taken after the edit and compared as text, so even a rewrite with the same meaning but other
    // bytes would fail.
    const std::string changed = readFile(folder / "session.json");

    ASSERT_EQ(prepareVardelWorkspace(folder, defaults, vardelWindowFrame(std::nullopt)), std::nullopt);
    EXPECT_EQ(readFile(folder / "session.json"), changed);
    EXPECT_EQ(defaults.string(appearanceChoiceKey), "dark");
}

TEST(VardelWorkspace, AFolderThatCannotBeMadeIsTheModelsErrorAndTheModelIsMadeAllTheSame) {
    AsVardel edition;
    test::TestEnvironment env;
    // A file where the program's folder should be.
    fs::create_directories(env.home / "data");
    // No folder can be made below a plain file, so preparing the workspace has to fail.
    writeFileAtomically(env.home / "data" / "mirl", "not a folder");
    auto model = makeBrowserApplication(env.environment(), {});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->directory(), env.home / "data" / "mirl" / "Vardel");
    ASSERT_TRUE(model->error.get());
    EXPECT_TRUE(model->error.get()->starts_with(vardelWorkspaceFailureText)) << *model->error.get();
}

TEST(VardelWorkspace, TheModelOfEachEditionReadsItsOwnFolder) {
    {
        // The ordinary edition comes first, in a block of its own, so its model and home are gone
        // before the identifier changes.
        test::TestEnvironment env;
        auto model = makeBrowserApplication(env.environment(), {});
        EXPECT_EQ(model->directory(), env.home / "data" / "mirl");
        EXPECT_FALSE(fs::exists(env.home / "data" / "mirl" / "Vardel"));
        EXPECT_EQ(env.defaults.string(appearanceChoiceKey), std::nullopt);
    }
    // Declared before the environment and the model and so destroyed after them: the identifier
    // holds for the model's whole life.
    AsVardel edition;
    test::TestEnvironment env;
    auto model = makeBrowserApplication(env.environment(), {});
    env.settle();
    EXPECT_EQ(model->directory(), env.home / "data" / "mirl" / "Vardel");
    EXPECT_EQ(model->error.get(), std::nullopt);
    ASSERT_EQ(model->profiles.get().size(), 1u);
    EXPECT_EQ(model->profiles.get()[0].name, "mirl");
    EXPECT_EQ(model->preferences().weatherCity, "Minneapolis");
}

TEST(VardelWorkspace, EveryWeatherRefreshShowsTheFixture) {
    AsVardel edition;
    test::TestEnvironment env;
    auto model = makeBrowserApplication(env.environment(), {});
    auto& weather = model->weather();
    bool done = false;
    weather.refresh("Oslo", false, "automatic", [&] { done = true; });
    // Nothing is settled in between, so the callback has to run inside refresh itself.
    EXPECT_TRUE(done);
    // The city asked for is ignored, and so are the coordinates below.
    EXPECT_EQ(weather.city.get(), "Minneapolis");
    EXPECT_EQ(weather.temperature.get(), 64);
    EXPECT_EQ(weather.condition.get(), "clear skies");
    EXPECT_EQ(weather.updated.get(), fixtureMoment());
    EXPECT_FALSE(weather.loading.get());
    weather.refresh(10.0, 20.0, true, "automatic");
    EXPECT_EQ(weather.city.get(), "Minneapolis");
}

TEST(VardelWorkspace, OutsideTheDemonstrationNothingIsFixed) {
    test::TestEnvironment env;
    auto model = makeBrowserApplication(env.environment(), {});
    // Called directly, yet the city stays unset: the function looks at the edition itself.
    loadVardelWeatherFixture(model->weather());
    EXPECT_EQ(model->weather().city.get(), "");
    EXPECT_EQ(prepareVardelSession(*model), nullptr);
}

TEST(VardelWorkspace, TheBatteryCardShowsAFullBatteryOnBattery) {
    test::TempDir folder;
    BrowserPreferences preferences;
    // The monitor gets the preferences through a callback that refers to the local above, which
    // therefore has to outlive it. It is made before the edition is set, so the reading must
    // consult the identifier when asked.
    ResourceMonitor monitor(folder / "browsing-time.json",
                            [&]() -> const BrowserPreferences& { return preferences; });
    AsVardel edition;
    EXPECT_EQ(batteryReading(monitor), (BatteryReading{100, false, false}));
    EXPECT_EQ(batteryStatusText(batteryReading(monitor)), "on battery");
    EXPECT_EQ(batteryIcon(batteryReading(monitor)), MirlIcon::batteryFull);
}

namespace {

class NoTrash final : public Trash {
public:
    // Takes the request and does nothing, so the tests leave the real trash alone.
    void trash(const fs::path&) override {}
};

// A ready demonstration model with extensions and a coordinator over windows without a screen.
struct Staged {
    // First, so that the identifier is set before the model starts and reset after everything else
    // is gone.
    AsVardel edition;
    Launch launch;
    NoTrash trash;
    std::unique_ptr<BrowserApplication> app;
    test::FakeWindowHost host;
    std::unique_ptr<BrowserWindowCoordinator> coordinator;
    int packageReads = 0;

    Staged() {
        BrowserApplication::Options options;
        options.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore>) {
            auto runtime = std::make_unique<test::FakeExtensionRuntime>();
            runtime->answersAtOnce = true;
            return runtime;
        };
        // The model gets a pointer, so trash is declared before app and outlives it.
        options.trash = &trash;
        app = launch.start(std::move(options));
        app->onboardingVisible = false;
        launch.env.settle();
        coordinator = std::make_unique<BrowserWindowCoordinator>(*app, host);
    }
    ~Staged() {
        // The coordinator was built over both the application and the host and so goes first. The
        // host is destroyed before the application, being declared after it, so the windows drop
        // their native windows while it still exists.
        coordinator.reset();
        for (const auto& window : app->windows.get()) window->setNativeWindow(nullptr);
    }
    BrowserWindowState& windowWithPages(const std::vector<std::string>& addresses) {
        auto& state = *coordinator->newWindow(std::nullopt, std::nullopt, false);
        state.dismissOmnibar();
        for (const auto& address : addresses) state.openTab(*Url::parse(address));
        launch.env.settle();
        return state;
    }
    // Compares the whole address text; tabs without one are passed over, and no match gives null.
    std::shared_ptr<BrowserTab> tabShowing(const BrowserWindowState& state, const std::string& address) {
        for (const auto& tab : state.tabs())
            if (tab->url.get() && tab->url.get()->absoluteString() == address) return tab;
        return nullptr;
    }
    // Every read returns the same bytes, whichever package is asked for. The callback holds a
    // pointer to this object, so the options must not be used after it is gone.
    VardelStaging::Options packages(std::vector<VardelExtensionFixture> fixtures, std::optional<std::string> bytes) {
        VardelStaging::Options options;
        options.extensions = std::move(fixtures);
        options.readPackage = [this, bytes](const std::string&) {
            ++packageReads;
            return bytes;
        };
        return options;
    }
    fs::path marker() const { return app->directory() / std::string(vardelExtensionsMarker); }
    void advance(std::chrono::milliseconds by) {
        launch.env.mainQueue.advance(by);
        launch.env.settle();
    }
    // Past the wait for a song tab, which these windows do not have.
    void runToEnd(VardelStaging& staging) {
        // The first look comes with the start, then at most songLooks waits follow, which is when
        // staging gives up on a song tab. The loop ends early if staging is done, and the caller
        // has to check finished().
        staging.start();
        launch.env.settle();
        for (int step = 0; step < VardelStaging::songLooks && !staging.finished(); ++step)
            advance(VardelStaging::lookInterval);
    }
};

// A store package signed by its developer and the publisher whose key the setting names.
struct SignedPackage {
    std::string storeID;
    std::string bytes;

    explicit SignedPackage(test::MemoryUserDefaults& defaults) {
        const auto& developer = test::rsaTestKey();
        const auto& publisher = test::ecTestKey(3);
        // The id is derived from the developer's key, so it agrees with the first signature; the
        // publisher's is the second one.
        storeID = CRXVerifier::extensionID(test::crxIdentity(developer));
        bytes = test::crxPackage(
            test::zipOfFiles({{"manifest.json", R"({"manifest_version": 3, "name": "Dark", "version": "4"})"}}),
            {{&developer}, {&publisher}});
        std::string hash;
        // Lower-case hex, high half first: the byte 175 gives 175 >> 4 = 10 and 175 & 15 = 15,
        // hence "af". The unsigned type keeps bytes from 128 up from becoming negative indexes.
        for (unsigned char c : test::sha256Bytes(publisher.publicKey)) {
            hash += "0123456789abcdef"[c >> 4];
            hash += "0123456789abcdef"[c & 15];
        }
        // Changes the defaults passed in, so the object has to be made before an installation
        // checks the publisher.
        defaults.setString("mirl.extensions.publisherKeyHash", hash);
    }
};

}  // namespace

TEST(VardelStaging, GivesTheSongTabItsSilentPageAndSetsTheWeather) {
    Staged staged;
    auto& window = staged.windowWithPages({"https://a.example/", songAddress});
    VardelStaging staging(*staged.app, staged.packages({}, std::nullopt));
    staging.start();
    // No time passes: the tab is already open and the first look finds it.
    staged.launch.env.settle();
    ASSERT_TRUE(staging.finished());

    EXPECT_EQ(staged.app->weather().city.get(), "Minneapolis");
    EXPECT_EQ(staged.app->weather().temperature.get(), 64);
    auto song = staged.tabShowing(window, songAddress);
    ASSERT_TRUE(song);
    auto* page = dynamic_cast<test::FakeWebPage*>(song->webView());
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->userScripts.empty());
    const auto& script = page->userScripts.back();
    EXPECT_EQ(script.source, vardelMediaScript());
    EXPECT_EQ(script.world, ScriptWorld::client);
    EXPECT_EQ(script.injectionTime, ScriptInjectionTime::documentEnd);
    EXPECT_TRUE(script.mainFrameOnly);
    ASSERT_EQ(page->htmlLoads.size(), 1u);
    EXPECT_EQ(page->htmlLoads[0].first, vardelMediaDocument());
    EXPECT_EQ(page->htmlLoads[0].second, songAddress);
    auto other = staged.tabShowing(window, "https://a.example/");
    ASSERT_TRUE(other);
    // Asks for the page without requiring one: if this tab has none, nothing can have been loaded
    // into it.
    if (auto* otherPage = dynamic_cast<test::FakeWebPage*>(other->existingWebView().get())) {
        EXPECT_TRUE(otherPage->htmlLoads.empty());
    }
    // No packages to install: the marker is written at once.
    EXPECT_TRUE(fs::exists(staged.marker()));
    EXPECT_EQ(staged.packageReads, 0);
}

TEST(VardelStaging, WaitsAboutFiveSecondsForASongTabThenGoesOn) {
    Staged staged;
    staged.windowWithPages({"https://a.example/"});
    VardelStaging staging(*staged.app, staged.packages({}, std::nullopt));
    staging.start();
    staged.launch.env.settle();
    // Stops one wait short of the limit. With songLooks at N, staging must still be waiting after
    // N - 1 waits and end with the one that follows.
    for (int step = 1; step < VardelStaging::songLooks; ++step) {
        staged.advance(VardelStaging::lookInterval);
        ASSERT_FALSE(staging.finished()) << "after " << step << " waits";
    }
    staged.advance(VardelStaging::lookInterval);
    EXPECT_TRUE(staging.finished());
    EXPECT_EQ(staged.app->weather().city.get(), "Minneapolis");
}

TEST(VardelStaging, ASongTabThatOpensWhileWaitingIsFoundAtTheNextLook) {
    Staged staged;
    auto& window = staged.windowWithPages({"https://a.example/"});
    VardelStaging staging(*staged.app, staged.packages({}, std::nullopt));
    staging.start();
    // Three waits pass without a song tab. The tab opened afterwards is noticed by the next timed
    // look, so one more interval is enough.
    staged.advance(VardelStaging::lookInterval * 3);
    ASSERT_FALSE(staging.finished());
    window.openTab(*Url::parse(songAddress));
    staged.advance(VardelStaging::lookInterval);
    ASSERT_TRUE(staging.finished());
    auto* page = dynamic_cast<test::FakeWebPage*>(staged.tabShowing(window, songAddress)->webView());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->htmlLoads.size(), 1u);
}

TEST(VardelStaging, InstallsASignedFixtureOnceAndWritesTheMarker) {
    Staged staged;
    SignedPackage package(staged.launch.env.defaults);
    // The extension is expected in the profile selected in this window, so a window has to be open
    // before staging starts.
    staged.windowWithPages({});
    {
        VardelStaging staging(*staged.app, staged.packages({{"dark-reader", package.storeID}}, package.bytes));
        staged.runToEnd(staging);
        ASSERT_TRUE(staging.finished());
    }
    EXPECT_EQ(staged.app->error.get(), std::nullopt);
    const auto& profile = *staged.app->profile(staged.app->windows.get().front()->selectedProfileID.get());
    ASSERT_EQ(profile.extensions.size(), 1u);
    EXPECT_EQ(profile.extensions[0].storeID, package.storeID);
    EXPECT_TRUE(fs::exists(staged.marker()));
    EXPECT_EQ(staged.packageReads, 1);

    // With the marker, no package is read again.
    VardelStaging again(*staged.app, staged.packages({{"dark-reader", package.storeID}}, package.bytes));
    staged.runToEnd(again);
    EXPECT_TRUE(again.finished());
    EXPECT_EQ(staged.packageReads, 1);
}

TEST(VardelStaging, SkipsAnExtensionTheProfileHasAndStopsAtTheFirstFailure) {
    Staged staged;
    SignedPackage package(staged.launch.env.defaults);
    auto& window = staged.windowWithPages({});
    staged.app->profiles.modify([&](auto& all) {
        for (auto& profile : all)
            if (profile.id == window.selectedProfileID.get()) {
                // Only the store id is filled in, and that is enough for the fixture to count as
                // installed.
                InstalledExtension installed;
                installed.storeID = package.storeID;
                profile.extensions.push_back(installed);
            }
    });
    {
        VardelStaging staging(*staged.app, staged.packages({{"dark-reader", package.storeID}}, package.bytes));
        staged.runToEnd(staging);
    }
    // Skipping is no failure, so the marker is written though no package was read.
    EXPECT_EQ(staged.packageReads, 0);
    EXPECT_TRUE(fs::exists(staged.marker()));

    // With the marker in place the next run would not try any package.
    fs::remove(staged.marker());
    // An id other than the one the package is signed for, so the bytes are read and then refused.
    const std::string otherID(32, 'a');
    VardelStaging failing(*staged.app,
                          staged.packages({{"ublock-lite", otherID}, {"sponsorblock", std::string(32, 'b')}},
                                          package.bytes));
    staged.runToEnd(failing);
    ASSERT_TRUE(staged.app->error.get());
    EXPECT_TRUE(staged.app->error.get()->starts_with(vardelExtensionsFailureText)) << *staged.app->error.get();
    EXPECT_EQ(staged.packageReads, 1) << "the fixture after the failing one is not attempted";
    // Without the marker a later run tries the packages again.
    EXPECT_FALSE(fs::exists(staged.marker()));
}
