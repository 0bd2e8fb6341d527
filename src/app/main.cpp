#include <glib-unix.h>
#include <gtkmm/application.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/app/ErrorPrinting.h"
#include "core/base/Desktop.h"
#include "core/onboarding/LegalAcceptance.h"
#include "core/search/TopLevelDomains.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "platform/FileUserDefaults.h"
#include "platform/GLibMainQueue.h"
#include "platform/SecretKeychain.h"
#include "platform/SystemClock.h"
#include "platform/ThreadBackgroundQueue.h"
#include "web/WebKitDataStore.h"
#include "web/WebKitPage.h"

namespace {

bool isWebAddress(const std::string& uri) {
    return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    auto app = Gtk::Application::create("app.quorvel.mirl", Gio::Application::Flags::HANDLES_OPEN);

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
    // The terms documents and their window come with the onboarding; until then there is
    // nothing to accept.
    mirl::LegalAcceptance terms(true);

    mirl::BrowserApplication::Options options;
    options.terms = &terms;
    auto model = std::make_unique<mirl::BrowserApplication>(
        mirl::BrowserEnvironment{mainQueue, clock, background, keychain, defaults, dataStores, pages,
                                 topLevelDomains, desktop, paths},
        std::move(options));
    auto errors = mirl::printErrors(*model, std::cerr);

    std::vector<std::unique_ptr<mirl::MirlBrowserWindow>> windows;
    auto newWindow = [&]() -> mirl::MirlBrowserWindow& {
        auto& window = *windows.emplace_back(std::make_unique<mirl::MirlBrowserWindow>());
        app->add_window(window);
        return window;
    };

    app->signal_activate().connect([&] {
        if (!windows.empty()) {
            windows.back()->present();
            return;
        }
        newWindow().present();
    });

    // Addresses from the desktop: only web addresses open; the first into a new window when there is none.
    app->signal_open().connect([&](const Gio::Application::type_vec_files& files, const Glib::ustring&) {
        for (const auto& file : files) {
            std::string uri = file->get_uri();
            if (!isWebAddress(uri)) continue;
            auto& window = windows.empty() ? newWindow() : *windows.back();
            window.load(uri);
            window.present();
        }
    });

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
    windows.clear();
    errors.disconnect();
    model.reset();
    return status;
}
