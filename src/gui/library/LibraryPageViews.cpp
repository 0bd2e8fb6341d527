#include "gui/library/LibraryPageViews.h"

#include "gui/library/AboutPage.h"
#include "gui/library/FavoritesView.h"
#include "gui/library/HistoryView.h"
#include "core/windows/WindowContext.h"
#include "gui/settings/SettingsView.h"

namespace mirl {

std::unique_ptr<Gtk::Widget> makeLibraryPageView(BrowserPage page, WindowContext& state, UserDefaults* defaults) {
    // A tab restored on a settings page shows the settings at its section.
    if (const auto section = settingsSection(page)) return std::make_unique<SettingsView>(state, *section);
    switch (page) {
        case BrowserPage::history: return std::make_unique<HistoryView>(state.state(), defaults);
        case BrowserPage::favorites: return std::make_unique<FavoritesView>(state, defaults);
        case BrowserPage::cookies: return std::make_unique<CookiePage>(state.state(), defaults);
        case BrowserPage::about: return std::make_unique<AboutPage>(state.state(), defaults);
        default: return nullptr;
    }
}

}  // namespace mirl
