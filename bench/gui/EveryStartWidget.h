#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "core/start/StartWidgetKind.h"
#include "core/windows/BrowserWindowState.h"
#include "support/WebApplication.h"

namespace mirl::bench {

// A profile whose start page holds all fourteen widgets, its window, and a shown 1000 × 800
// top-level window to put a start page in: what the start-page benches measure.
struct EveryStartWidget {
    test::WebApplication<> web;
    std::shared_ptr<BrowserWindowState> window;
    Gtk::Window toplevel;

    EveryStartWidget() {
        web.app.updateProfile(web.profileID, [](Profile& profile) {
            Personalization p;
            p.widgets.clear();
            for (auto kind : allStartWidgetKinds()) p.widgets.push_back(toString(kind));
            profile.personalization = p;
        });
        window = web.app.openWindow(web.profileID, std::nullopt, false);
        toplevel.set_default_size(1000, 800);
        toplevel.present();
    }
};

}  // namespace mirl::bench
