#include <gtkmm/application.h>

#include <string>
#include <vector>

#include "gui/windows/MirlBrowserWindow.h"

namespace {

bool isWebAddress(const std::string& uri) { return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0; }

}  // namespace

int main(int argc, char* argv[]) {
    auto app = Gtk::Application::create("app.quorvel.mirl", Gio::Application::Flags::HANDLES_OPEN);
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

    return app->run(argc, argv);
}
