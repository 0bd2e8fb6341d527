#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/FrameText.h"

namespace mirl {

class AppPaths;
class UserDefaults;
class WeatherService;

// The demonstration edition's workspace: a folder of its own, filled at its first start with a
// fixed session (one profile, one window of twelve tabs in two groups, four pins, four
// favourites, a start-page layout and seven preferences), and at every launch the things a
// session file cannot hold: the weather, a silent song page, the fixture extensions and site
// icons.

// The fixed ids of the fixture's profile and window.
inline constexpr std::string_view vardelProfileID = "639DA9B1-E79E-4981-ACB0-35E834FA5F66";
inline constexpr std::string_view vardelWindowID = "025545D0-8C87-486A-A0B1-2BE5E5B7BFA0";
// The host of the song tab, which the silent page stands in for.
inline constexpr std::string_view vardelSongHost = "music.apple.com";
// The marker written once the fixture extensions are installed.
inline constexpr std::string_view vardelExtensionsMarker = "Vardel-extensions-prepared";
inline constexpr std::string_view vardelWorkspaceFailureText = "The Vardel workspace couldn’t be prepared: ";
inline constexpr std::string_view vardelExtensionsFailureText = "Vardel extensions couldn’t be prepared: ";

// The one place the application model is made, for both editions. The demonstration edition's
// model keeps its data in the Vardel folder, prepared first (a failure is the model's error
// text; the model is made all the same).
std::unique_ptr<BrowserApplication> makeBrowserApplication(BrowserEnvironment environment,
                                                           BrowserApplication::Options options,
                                                           const std::optional<FrameRect>& screen = std::nullopt);

// "<data>/mirl/Vardel"; nothing is created.
std::filesystem::path vardelFolder(const AppPaths& paths);

// The fixture window's frame on a screen whose visible area is `visible` (none: no screen
// known, taken as 1440 by 900 at the origin): 120 narrower and 100 lower than the screen,
// within 800...1360 by 540...880, centred on it.
FrameRect vardelWindowFrame(const std::optional<FrameRect>& visible);

// One fixture tab, or one pinned shortcut to a service's home page.
SavedTab makeVardelTab(const std::string& title, const std::optional<std::string>& address,
                       const std::optional<Uuid>& groupID);
SavedTab makeVardelShortcut(const std::string& title, const std::string& address);
// The whole fixture session; its tabs, groups, favourites and pins get new ids at each call.
BrowserSnapshot makeVardelSnapshot(const FrameRect& frame);
// The fixture as it is written: pretty printed, keys sorted.
std::string encodeVardelSnapshot(const BrowserSnapshot& snapshot);

// The first start's preparation, before the model is made: the folder (mode 0700) and, when
// it holds no "session.json" yet, the appearance "light" and the fixture session (written
// 0600). The error text for the model when any of it failed, else none.
std::optional<std::string> prepareVardelWorkspace(const std::filesystem::path& folder, UserDefaults& defaults,
                                                  const FrameRect& frame);

// Sets the fixture weather (Minneapolis, 64°, clear skies at the fixed moment); does nothing
// outside the demonstration edition.
void loadVardelWeatherFixture(WeatherService& weather);

// The song tab's silent stand-in: a document and the script that makes its empty audio
// element look like a song playing at 1:06 of 3:41.
std::string vardelMediaDocument();
std::string vardelMediaScript();

// A fixture extension: its package's file name (without ".crx") and the store identifier it
// must carry.
struct VardelExtensionFixture {
    std::string fileName;
    std::string storeID;
};
// The fixture extensions whose packages the program ships ("VardelExtensions/<name>.crx").
std::vector<VardelExtensionFixture> shippedVardelExtensions();

// A page host and the icon address its pages use in the demonstration.
struct VardelFaviconOverride {
    std::string host;
    std::string icon;
};
const std::vector<VardelFaviconOverride>& vardelFaviconOverrides();

// The launch's staging in the demonstration edition, once the model is ready: waits up to
// about five seconds for a tab of the song page, then sets the weather, gives that tab the
// silent page, installs the fixture extensions and asks for the fixture site icons. Main
// thread; it ends by itself, or when it goes.
class VardelStaging {
public:
    struct Options {
        // The packages to install, in order; by default those the program ships.
        std::vector<VardelExtensionFixture> extensions = shippedVardelExtensions();
        // A package's bytes by file name (none when it cannot be read); by default the
        // program's resource.
        std::function<std::optional<std::string>(const std::string&)> readPackage;
    };

    static constexpr int songLooks = 100;
    static constexpr std::chrono::milliseconds lookInterval{50};

    explicit VardelStaging(BrowserApplication& model);
    VardelStaging(BrowserApplication& model, Options options);
    ~VardelStaging();
    VardelStaging(const VardelStaging&) = delete;
    VardelStaging& operator=(const VardelStaging&) = delete;

    void start();
    bool finished() const { return finished_; }

private:
    void waitForReady();
    void lookForSong(int looksLeft);
    void stage();
    void installMediaPages();
    void installExtensions(std::function<void()> done);
    void installNext(std::size_t next, std::function<void()> done);
    void extensionsFailed(const std::string& description);
    void stageFavicons();

    BrowserApplication& model_;
    Options options_;
    sigc::connection readyObserver_;
    std::optional<MainQueue::TaskID> look_;
    bool started_ = false;
    bool finished_ = false;
    Lifetime<VardelStaging> lifetime_{this};
};

// The staging for the model outside the demonstration edition: none.
std::unique_ptr<VardelStaging> prepareVardelSession(BrowserApplication& model);

}  // namespace mirl
