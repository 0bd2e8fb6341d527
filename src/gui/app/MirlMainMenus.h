#pragma once

#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <sigc++/connection.h>
#include <sigc++/trackable.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app/DynamicMenus.h"
#include "core/app/MenuCommands.h"
#include "core/app/MenuLayout.h"
#include "core/base/Lifetime.h"
#include "gui/app/ApplicationMenuModel.h"
#include "gui/ui/DemandMenuModel.h"

namespace mirl {

class BrowserApplication;

// The menu bar and the actions behind it: one application action per command of the menus
// ("app.newWindow"...), one per text or window action, and the dynamic items' actions. The
// bar is a GMenu that windows show on request; every key works whether it shows or not.
// Enabled and check states follow the model, recomputed at most once per main-loop turn after
// it announces a change; the dynamic menus are rebuilt then when what they list changed, the
// History menu's entries only once a shown bar reads them.
class MirlMainMenus : public sigc::trackable {
public:
    struct Actions {
        // Asks to quit, through the quit checks.
        std::function<void()> quit = [] {};
    };

    MirlMainMenus(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application,
                  ApplicationMenuModel& model, TextMeasure measure, Actions actions);
    ~MirlMainMenus();
    MirlMainMenus(const MirlMainMenus&) = delete;
    MirlMainMenus& operator=(const MirlMainMenus&) = delete;

    // Adds the actions and their keys and installs the bar as the application's menu bar. A
    // second call only refreshes.
    void buildMainMenu();
    Glib::RefPtr<Gio::Menu> menuBar() const { return bar_; }

    // Queues one refresh for the next turn of the main loop; more requests before it runs add
    // nothing.
    void scheduleMenuRefresh();
    bool refreshPending() const { return refreshPending_; }
    // Brings enabled states, check marks, visibility and the dynamic menus up to date now.
    void refreshNow();
    // How many refreshes ran, for telling coalesced requests apart.
    int refreshCount() const { return refreshCount_; }

private:
    void addCommandActions();
    void addResponderActions();
    void addDynamicActions();
    void setAccelerators();
    void rebuildBar();
    Glib::RefPtr<Gio::Menu> makeMenu(const MenuDefinition& definition);
    Glib::RefPtr<Gio::MenuItem> makeItem(const MenuItemDefinition& item);
    // Appends the sections of a dynamic menu ("bookmarks", "history", "profiles", "develop")
    // and fills them.
    void appendDynamicSections(const std::string& name, const Glib::RefPtr<Gio::Menu>& menu);
    // Gives a dynamic menu's sections what they list now, each only if that changed; the
    // history's only once something reads them.
    void fillDynamicSections(const std::string& name);
    void fillDynamicSectionsNow(const std::string& name);
    // What a dynamic menu's sections list now, one menu per section.
    std::vector<Glib::RefPtr<Gio::Menu>> dynamicContents(const std::string& name);
    // The menu models of the bar's menus open now in any window.
    std::set<GMenuModel*> openMenus() const;
    void appendPageItems(const Glib::RefPtr<Gio::Menu>& menu, const std::vector<PageMenuItem>& items);
    // Runs an action of the focused text widget or web view.
    void editAction(const char* widgetAction, const char* webCommand);
    std::string label(const std::string& written) const;

    Glib::RefPtr<Gtk::Application> gtkApplication_;
    BrowserApplication& application_;
    ApplicationMenuModel& model_;
    TextMeasure measure_;
    // The titles' widths, remembered from one making of the menu to the next.
    RememberedTextMeasure bookmarkWidths_, historyWidths_;
    Actions actions_;
    Glib::RefPtr<Gio::Menu> bar_;
    std::map<MenuCommand, Glib::RefPtr<Gio::SimpleAction>> commandActions_;
    Glib::RefPtr<Gio::SimpleAction> switchProfile_, changeUserAgent_;
    std::optional<DynamicMenuData> builtFrom_;
    std::optional<MenuItemState> builtPowerSaver_;
    std::vector<std::string> profileAccelActions_;
    // A dynamic menu's sections in the bar, and a description of what each lists.
    struct DynamicSection {
        Glib::RefPtr<Gio::Menu> menu;
        std::string shown;
        // The history's sections are filled when read, `menu` being what they show.
        std::unique_ptr<DemandMenuModel> demand;
    };
    std::map<std::string, std::vector<DynamicSection>> dynamicSections_;
    // Each dynamic menu by its name, and the names whose sections wait for their menu to close.
    std::map<std::string, Glib::RefPtr<Gio::Menu>> dynamicMenus_;
    std::set<std::string> staleSections_;
    bool built_ = false;
    bool refreshPending_ = false;
    int refreshCount_ = 0;
    std::vector<sigc::connection> connections_;
    Lifetime<MirlMainMenus> lifetime_{this};
};

}  // namespace mirl
