#include <glib-unix.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/app/CommandLine.h"
#include "core/app/ErrorPrinting.h"
#include "core/base/Desktop.h"
#include "core/onboarding/LegalAcceptance.h"
#include "core/search/TopLevelDomains.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/onboarding/LegalAcceptanceWindow.h"
#include "gui/tabs/PageSheets.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "platform/FileUserDefaults.h"
#include "platform/GLibMainQueue.h"
#include "platform/SecretKeychain.h"
#include "platform/SystemClock.h"
#include "platform/ThreadBackgroundQueue.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

namespace {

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

}  // namespace

int main(int argc, char* argv[]) {
    // Help needs no display, no bus and no folders.
    if (asksForHelp(argc, argv)) {
        std::cout << mirl::commandLineUsage();
        return 0;
    }

    // Arguments reach the running instance as typed, with the folder they were typed in.
    auto app = Gtk::Application::create("app.quorvel.mirl", Gio::Application::Flags::HANDLES_COMMAND_LINE);

    // The platform services of the model, alive for the whole run.
    auto paths = mirl::AppPaths::fromEnvironment();
    if (auto failure = mirl::prepareFolders(paths)) {
        mirl::printError(std::cerr, *failure);
        return 1;
    }
    mirl::GLibMainQueue mainQueue;
    mirl::SystemClock clock;
    mirl::ThreadBackgroundQueue background;
    mirl::SecretKeychain keychain;
    mirl::FileUserDefaults defaults(paths.configDirectory() / "defaults.json");
    if (defaults.loadError()) mirl::printError(std::cerr, *defaults.loadError());
    mirl::WebKitDataStores dataStores(paths.dataDirectory(), paths.cachesDirectory());
    mirl::WebKitPageFactory pages;
    mirl::TopLevelDomains topLevelDomains;
    mirl::Desktop desktop;
    // Start-up waits until the shipped terms are accepted.
    mirl::LegalAcceptance terms(mirl::legalAcceptanceOptions(app, paths.dataHome()));

    mirl::BrowserApplication::Options options;
    options.terms = &terms;
    auto model = std::make_unique<mirl::BrowserApplication>(
        mirl::BrowserEnvironment{mainQueue, clock, background, keychain, defaults, dataStores, pages,
                                 topLevelDomains, desktop, paths},
        std::move(options));
    auto coordinator = std::make_unique<mirl::GtkWindowCoordinator>(app, *model);
    // What pages ask of the user shows as modal dialogs of the asking tab's window.
    mirl::GtkPageSheets pageSheets([&](const mirl::Uuid& windowID) -> Gtk::Window* {
        for (const auto& window : model->windows.get())
            if (window->id == windowID) return coordinator->windowFor(*window);
        return nullptr;
    });
    model->pageSheets = &pageSheets;

    // Until the window notices exist, what went wrong loading or saving goes to standard error.
    auto errors = mirl::printErrors(*model, std::cerr);

    // Addresses wait until the windows' tabs are restored, then open as tabs of the active window.
    std::vector<mirl::Url> pending;
    auto openPending = [&] {
        if (!model->ready.get() || pending.empty()) return;
        auto addresses = std::move(pending);
        pending.clear();
        coordinator->open(addresses);
    };
    // After the start-up has restored the windows' tabs, which happens right after `ready` is set.
    model->ready.changed().connect([&] { Glib::signal_idle().connect_once(openPending); });

    app->signal_command_line().connect(
        [&](const Glib::RefPtr<Gio::ApplicationCommandLine>& command) {
            int count = 0;
            char** arguments = command->get_arguments(count);
            std::string folder = command->get_cwd();
            int status = 0;
            for (int i = 1; i < count; ++i) {
                std::string argument = arguments[i];
                auto request = mirl::commandLineRequest(argument, namesLocalFile(argument, folder),
                                                        model->preferences(), topLevelDomains);
                if (request.url) {
                    pending.push_back(*request.url);
                } else {
                    command->printerr(*request.refusal + "\n");
                    status = 1;
                }
            }
            g_strfreev(arguments);
            mirl::termsGate(terms)([&] {
                if (!coordinator->hasWindows()) coordinator->presentInitialWindows();
                else if (auto* window = coordinator->focused()) coordinator->showWindow(*window);
                openPending();
            });
            return status;
        },
        false);

    // Quitting writes the session, browsing time and download records synchronously; a logout
    // or an interrupt quits the same way.
    app->signal_shutdown().connect([&] { model->saveAllNow(); });
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                static_cast<Gtk::Application*>(data)->quit();
                return G_SOURCE_CONTINUE;
            },
            app.get());

    int status = app->run(argc, argv);
    errors.disconnect();
    model->pageSheets = nullptr;
    coordinator.reset();
    model.reset();
    return status;
}
