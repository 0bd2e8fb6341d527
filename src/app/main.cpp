#include <glib-unix.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/ai/WebSearchTools.h"
#include "core/app/ApplicationDownloads.h"
#include "core/app/BrowserApplication.h"
#include "core/app/CommandLine.h"
#include "core/app/ErrorPrinting.h"
#include "core/app/Scripting.h"
#include "core/app/VardelWorkspace.h"
#include "core/base/Desktop.h"
#include "core/base/Edition.h"
#include "core/base/ProgramFolders.h"
#include "core/base/Resources.h"
#include "core/downloads/DownloadManager.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/network/PublicPageFetch.h"
#include "core/network/TopLevelDomains.h"
#include "core/onboarding/LegalAcceptance.h"
#include "core/sites/PublicSuffix.h"
#include "core/tabs/BrowserTab.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/updates/UpdateInstallationState.h"
#include "core/windows/WindowContext.h"
#include "gui/app/AppIcon.h"
#include "gui/app/ApplicationShell.h"
#include "gui/app/FirstWindowFrame.h"
#include "gui/app/MenuTextMeasure.h"
#include "gui/app/MirlGtkApplication.h"
#include "gui/app/ScriptingBus.h"
#include "gui/app/WindowRenderer.h"
#include "gui/downloads/GtkDownloadDialogs.h"
#include "gui/omnibar/ExternalAppLinkDialog.h"
#include "gui/onboarding/LegalAcceptanceWindow.h"
#include "gui/tabs/PageSheets.h"
#include "gui/updates/ProgramUpdates.h"
#include "gui/windows/ExtensionInstallDialog.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/ScreenWorkArea.h"
#include "platform/DefaultBrowser.h"
#include "platform/DesktopFiles.h"
#include "platform/FileUserDefaults.h"
#include "platform/FreedMemory.h"
#include "platform/GLibHandle.h"
#include "platform/GLibMainQueue.h"
#include "platform/GeoClueLocationSource.h"
#include "platform/GioExternalApplications.h"
#include "platform/GioTrash.h"
#include "platform/LibraryFileCache.h"
#include "platform/PolkitOwnerAuthentication.h"
#include "platform/SecretKeychain.h"
#include "platform/SecretLoginKeyring.h"
#include "platform/SystemClock.h"
#include "platform/ThreadBackgroundQueue.h"
#include "platform/TimerChime.h"
#include "platform/UPowerSource.h"
#include "platform/UnityLauncherEntry.h"
#include "web/WebContextSetup.h"
#include "web/WebKitContentRuleStore.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitOfflinePageReader.h"
#include "web/WebKitPage.h"
#include "web/WebKitWebSearch.h"
#include "web/extensions/WebKitExtensionRuntime.h"

// The edition this program is: the ordinary one unless the build names another.
#ifndef MIRL_APPLICATION_ID
#define MIRL_APPLICATION_ID "app.quorvel.mirl"
#endif

namespace {

// How long after the first window's first frame the memory the start freed is returned.
constexpr unsigned freedMemorySeconds = 2;

bool asksForHelp(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

bool namesLocalFile(const std::string& argument, const std::string& folder) {
    std::error_code error;
    std::filesystem::path path(argument);
    if (path.is_relative() && !folder.empty()) path = std::filesystem::path(folder) / path;
    return std::filesystem::exists(path, error);
}

// The launcher entry (with its new-window actions and link handlers) and the icon, for this
// user, starting the program that runs now.
void installLauncherFiles() {
    auto text = mirl::resourceBytes(MIRL_APPLICATION_ID ".desktop");
    auto icon = mirl::resourceBytes("icons/scalable/apps/app.quorvel.mirl.svg");
    if (!text || !icon) return;
    mirl::GCharHandle program(g_file_read_link("/proc/self/exe", nullptr));
    const std::string path = program ? program.get() : "mirl";
    mirl::installDesktopFile(g_get_user_data_dir(), mirl::desktopFileFor(*text, path));
    mirl::installAppIcon(g_get_user_data_dir(), *icon);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Help needs no display, no bus and no folders.
    if (asksForHelp(argc, argv)) {
        std::cout << mirl::commandLineUsage();
        return 0;
    }
    // The build runs this once, so the launcher can start the program it just made.
    if (argc == 2 && std::strcmp(argv[1], "--install-desktop-file") == 0) {
        try {
            installLauncherFiles();
        } catch (const std::exception& failure) {
            std::cerr << "mirl: the launcher entry couldn’t be installed: " << failure.what() << "\n";
        }
        return 0;
    }

    // Where this copy's own parts lie, read while its executable is still where it started (an
    // installed update takes that folder's place).
    mirl::runningProgramFolders();
    // Every part that differs by edition asks this.
    mirl::setMainBundleIdentifier(MIRL_APPLICATION_ID);
    // Arguments reach the running instance as typed, with the folder they were typed in.
    auto app =
        mirl::MirlGtkApplication::create(MIRL_APPLICATION_ID, Gio::Application::Flags::HANDLES_COMMAND_LINE |
                                                                  Gio::Application::Flags::HANDLES_OPEN);
    // Once the display is open, before any window: the renderer the windows draw with.
    app->signal_startup().connect([] {
        if (auto* display = gdk_display_get_default()) mirl::chooseWindowRenderer(display);
        // The icon theme learns of the program's icon before the first window asks it for any.
        mirl::useAppIcon();
    });

    // The platform services of the model, alive for the whole run.
    // The demonstration edition keeps its data, settings and caches apart.
    auto paths = mirl::AppPaths::fromEnvironment(mirl::isVardelBuild() ? "Vardel" : "");
    if (auto failure = mirl::prepareFolders(paths)) {
        mirl::printError(std::cerr, *failure);
        return 1;
    }
    mirl::GLibMainQueue mainQueue;
    mirl::SystemClock clock;
    mirl::ThreadBackgroundQueue background;
    // The first history page or menu reads the calendar's data, which a cold start would read
    // from disk then: read into the system's cache now, but touched only when first used.
    background.run([] { mirl::readAheadCalendarLibraries(); });
    // The window's address shows its registrable domain apart: the list of public suffixes is
    // read while the display opens, not while the first window is built.
    background.run([] { mirl::publicSuffixRules(); });
    mirl::SecretKeychain keychain;
    mirl::SecretLoginKeyring logins;
    mirl::PolkitOwnerAuthentication owner;
    mirl::FileUserDefaults defaults(paths.configDirectory() / "defaults.json");
    if (defaults.loadError()) mirl::printError(std::cerr, *defaults.loadError());
    mirl::WebKitDataStores dataStores(paths.dataDirectory(), paths.programCacheDirectory());
    mirl::WebKitPageFactory pages(background, mainQueue);
    mirl::TopLevelDomains topLevelDomains;
    mirl::Desktop desktop;
    // The computer's location for the weather, when the user lets it follow.
    mirl::GeoClueLocationSource location(defaults, mainQueue);
    // Start-up waits until the shipped terms are accepted.
    mirl::LegalAcceptance terms(mirl::legalAcceptanceOptions(app, paths.dataHome()));

    // Compiled content rule lists are kept across runs; a start with the same list only looks
    // them up, and a first start copies the shipped list's, compiled when the program was built.
    mirl::WebKitContentRuleStore contentRules(
        paths.programCacheDirectory() / "ContentRules",
        {mirl::shippedContentRulesDirectory(), &background, &mainQueue});

    // The battery and the desktop's power-saver mode, heard from the system bus.
    mirl::UPowerSource power;

    // The AI's web tools: search results and public pages read off-screen, sharing nothing with
    // the user's browsing. The engine is the one the intelligence settings choose at each search.
    mirl::WebKitOfflinePageReader offlineReader(mainQueue, contentRules);
    mirl::PublicPageFetch pageFetch(mainQueue, background, offlineReader);
    mirl::WebKitWebSearch webSearch(mainQueue);
    const mirl::BrowserApplication* application = nullptr;
    mirl::WebSearchTools webTools(webSearch, pageFetch, [&application] {
        auto engine = application ? application->preferences().aiSearchEngine : std::nullopt;
        return engine.value_or(mirl::SearchEngine::google);
    });

    mirl::BrowserApplication::Options options;
    options.terms = &terms;
    options.powerSource = &power;
    options.contentRuleStore = &contentRules;
    // A first start compiles the blocker's lists once the window is on screen.
    options.afterFirstFrame = [app](std::function<void()> next) {
        mirl::afterFirstWindowFrame(app, std::move(next));
    };
    // Each profile's extensions run on the engine in the profile's own session; removed ones go
    // to the Trash.
    mirl::GioTrash trash;
    options.extensionRuntime = [&](const mirl::Uuid&, std::shared_ptr<mirl::WebsiteDataStore> dataStore) {
        return std::make_unique<mirl::WebKitExtensionRuntime>(std::move(dataStore), mainQueue, &clock);
    };
    options.trash = &trash;
    // Installing asks first, as a sheet of the window; the coordinator exists once the model does.
    mirl::GtkWindowCoordinator* sheets = nullptr;
    options.confirmExtensionInstall = [&sheets](mirl::BrowserWindowState& window,
                                                const mirl::InstallConfirmation& question,
                                                std::function<void(bool)> answer) {
        if (!sheets) return false;
        mirl::enqueueExtensionInstallDialog(*sheets, mirl::WindowContext::of(window), question,
                                            std::move(answer));
        return true;
    };
    // The launch goes on while a large session is read; its windows wait for it.
    options.readsSessionInBackground = true;
    // The demonstration edition lays its fixture window out for the screen before the toolkit's
    // own start, so it opens the display now.
    std::optional<mirl::FrameRect> screen;
    if (mirl::isVardelBuild() && gtk_init_check()) screen = mirl::primaryWorkArea(gdk_display_get_default());
    auto model = mirl::makeBrowserApplication(
        mirl::BrowserEnvironment{mainQueue, clock, background, keychain, logins, owner, defaults, dataStores,
                                 pages, topLevelDomains, desktop, paths, &location},
        std::move(options), screen);
    application = model.get();
    model->webTools = &webTools;
    mirl::TimerChime chime(G_APPLICATION(app->gobj()));
    auto chiming =
        model->startTimerFinished.connect([&](const mirl::Uuid&) { chime.ring(desktop.applicationActive); });
    auto coordinator = std::make_unique<mirl::GtkWindowCoordinator>(app, *model);
    sheets = coordinator.get();
    // Other programs drive the windows over the session bus, once the launch lets them.
    mirl::Scripting scripting;
    mirl::ScriptingBus scriptingBus(scripting, *model);
    app->exportObjects = [&](GDBusConnection* connection, const std::string& objectPath, GError** error) {
        return scriptingBus.exportOn(connection, objectPath, error);
    };
    app->unexportObjects = [&] { scriptingBus.unexport(); };
    // What pages ask of the user shows as modal dialogs of the asking tab's window.
    // They wait in the window's one sheet queue, behind the window's other sheets.
    auto windowState = [&](const mirl::Uuid& windowID) -> mirl::BrowserWindowState* {
        for (const auto& window : model->windows.get())
            if (mirl::WindowContext::of(*window).id == windowID) return window.get();
        return nullptr;
    };
    mirl::GtkPageSheets pageSheets(
        [&](const mirl::Uuid& windowID) -> Gtk::Window* {
            auto* state = windowState(windowID);
            return state ? coordinator->windowFor(*state) : nullptr;
        },
        [&](const mirl::Uuid& windowID, mirl::SheetQueue::Start start, std::function<void()> cancel) {
            if (auto* state = windowState(windowID))
                coordinator->enqueueSheet(*state, std::move(start), std::move(cancel));
            else if (cancel)
                cancel();
        });
    model->pageSheets = &pageSheets;
    // Downloads ask on their window, show their progress on the launcher and open what they saved
    // with the desktop.
    mirl::GtkDownloadDialogs downloadDialogs([&](const mirl::Uuid& windowID) -> Gtk::Window* {
        auto* state = windowState(windowID);
        return state ? coordinator->windowFor(*state) : nullptr;
    });
    mirl::UnityLauncherEntry launcherEntry;
    auto& downloadHost = model->downloadHost();
    downloadHost.dialogs = &downloadDialogs;
    downloadHost.openWithDesktop = [](const std::filesystem::path& file) {
        mirl::openWithDefaultApplication(file);
    };
    downloadHost.showWithDesktop = [](const std::filesystem::path& file) { mirl::showInFileManager(file); };
    downloadHost.contentType = [](const std::filesystem::path& file) { return mirl::fileContentType(file); };
    model->downloads().launcher = &launcherEntry;
    // Links in schemes the browser does not show go to the desktop's application for them,
    // after the question on the tab's window where the choices say so.
    mirl::GioExternalApplications externalApplications;
    model->externalApplications = &externalApplications;
    model->presentExternalAppLinkAlert =
        [&](mirl::BrowserWindowState& window, const mirl::ExternalAppLinkAlert& alert,
            std::function<bool()> stillCurrent, std::function<void(bool, bool)> answer) {
            mirl::enqueueExternalAppLinkDialog(*coordinator, mirl::WindowContext::of(window), alert,
                                               std::move(stillCurrent), std::move(answer));
        };

    // Until the window notices exist, what went wrong loading or saving goes to standard error.
    auto errors = mirl::printErrors(*model, std::cerr);

    mirl::ApplicationShell::Options shellOptions;
    shellOptions.measure = [](const std::string& text) {
        static auto measure = mirl::pangoTextMeasure(mirl::menuFontFamily());
        return measure(text);
    };
    // The launch waits for the terms, showing their window until they are accepted.
    shellOptions.termsGate = mirl::termsGate(terms);
    shellOptions.showTermsWindow = [&] { terms.showWindow([] {}); };
    shellOptions.enableScripting = [&] { scripting.setCoordinator(*coordinator); };
    // Quitting asks nothing while an update installs or relaunches the program.
    shellOptions.updateInstalling = [] { return mirl::UpdateInstallationState::shared().value(); };
    std::unique_ptr<mirl::ApplicationShell> shell;
    mirl::ProgramUpdates updates(app, mainQueue, defaults, paths, terms, [&] { shell->requestQuit(); });
    shell = std::make_unique<mirl::ApplicationShell>(app, *model, *coordinator, std::move(shellOptions));
    shell->menuModel().hooks.checkForUpdates = [&] { updates.manager().checkForUpdates(); };
    shell->menuModel().hooks.canCheckForUpdates = [&] { return updates.manager().canCheckForUpdates.get(); };
    // The menu item follows whether the updater can check now.
    auto updateMenuRefresh =
        updates.manager().canCheckForUpdates.changed().connect([&] { shell->menus().scheduleMenuRefresh(); });
    shell->menuModel().hooks.makeDefaultBrowser = [&] {
        installLauncherFiles();
        mirl::makeDefaultBrowser(MIRL_APPLICATION_ID ".desktop");
    };

    bool launched = false;
    auto launchOnce = [&] {
        if (launched) return;
        launched = true;
        shell->didFinishLaunching();
        updates.manager().start();
        // What the start read and freed again (the blocker's list, the session, the first
        // window's build) is returned once the first page had time to load, on a worker: the
        // allocator's walk through its arenas keeps no event waiting.
        mirl::afterFirstWindowFrame(app, [&background] {
            Glib::signal_timeout().connect_seconds_once(
                [&background] { background.run([] { mirl::returnFreedMemory(); }); }, freedMemorySeconds);
        });
    };

    app->signal_command_line().connect(
        [&](const Glib::RefPtr<Gio::ApplicationCommandLine>& command) {
            int count = 0;
            char** arguments = command->get_arguments(count);
            std::string folder = command->get_cwd();
            int status = 0;
            std::vector<mirl::Url> addresses;
            std::vector<mirl::MenuCommand> launcherCommands;
            for (int i = 1; i < count; ++i) {
                std::string argument = arguments[i];
                if (auto launcher = mirl::launcherCommand(argument)) {
                    launcherCommands.push_back(*launcher);
                    continue;
                }
                auto request = mirl::commandLineRequest(argument, namesLocalFile(argument, folder),
                                                        model->preferences(), topLevelDomains);
                if (request.url) {
                    addresses.push_back(*request.url);
                } else {
                    command->printerr(*request.refusal + "\n");
                    status = 1;
                }
            }
            g_strfreev(arguments);
            const bool first = !launched;
            // Addresses that come with the first launch wait for the windows like any other.
            if (first) shell->openOrQueue(addresses);
            launchOnce();
            if (!first) {
                if (!addresses.empty())
                    shell->openOrQueue(addresses);
                else if (launcherCommands.empty())
                    shell->reopen();
            }
            for (auto launcher : launcherCommands) shell->runLauncherAction(launcher);
            return status;
        },
        false);
    // Addresses the desktop activates without a command line.
    app->signal_open().connect([&](const std::vector<Glib::RefPtr<Gio::File>>& files, const Glib::ustring&) {
        std::vector<mirl::Url> addresses;
        for (const auto& file : files)
            if (auto url = mirl::Url::parse(file->get_uri())) addresses.push_back(*url);
        launchOnce();
        shell->openOrQueue(addresses);
    });
    app->signal_activate().connect([&] {
        if (!launched)
            launchOnce();
        else
            shell->reopen();
    });

    // Quitting writes the session, browsing time and download records, once the terms were
    // accepted; a logout or an interrupt quits the same way. The writing runs on the writer's
    // thread, and the program waits for it once the main loop has ended.
    app->signal_shutdown().connect([&] {
        if (shell->savesOnQuit()) model->saveAllInBackground();
    });
    // A signal quits without asking, after the same pause pass as "pause and quit"; the session
    // and the records are written on the way out. A second signal ends the program at once,
    // after writing the records.
    struct SignalQuit {
        Gtk::Application* app;
        mirl::BrowserApplication* model;
        int seen = 0;
    } signalQuit{app.get(), model.get()};
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                auto* quit = static_cast<SignalQuit*>(data);
                if (++quit->seen > 1) {
                    quit->model->downloads().saveNow();
                    _exit(0);
                }
                quit->model->downloads().prepareToQuit([app = quit->app] { app->quit(); });
                return G_SOURCE_CONTINUE;
            },
            &signalQuit);

    int status = app->run(argc, argv);
    // No call reaches the windows once they go; the application may unregister later.
    app->exportObjects = nullptr;
    app->unexportObjects = nullptr;
    scriptingBus.unexport();
    scripting.clearCoordinator();
    // A failure of the last writes still reaches standard error.
    model->waitForSaves();
    errors.disconnect();
    chiming.disconnect();
    updateMenuRefresh.disconnect();
    model->pageSheets = nullptr;
    model->downloads().launcher = nullptr;
    downloadHost.dialogs = nullptr;
    model->externalApplications = nullptr;
    model->presentExternalAppLinkAlert = nullptr;
    shell.reset();
    sheets = nullptr;
    coordinator.reset();
    model.reset();
    // An installed update takes this process's place with the same arguments.
    updates.relaunchIfInstalled(argv);
    return status;
}
