/*
 * Builds a tab's context menu and shows it in a popover. The menu items from the model become a
 * GIO menu plus a group of actions, joined by generated names, and the popover gets both before it
 * is parented to the anchor and popped up. The command that edits text goes through a hook, which
 * opens the text editor only if tab and window still exist. Once closed, the popover removes
 * itself from its anchor.
 */
#include "gui/tabs/TabMenu.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "core/tabs/BrowserTab.h"
#include "core/tabs/window/TabMenuModel.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/page/SearchableMenu.h"
#include "gui/tabs/TabTextEditor.h"
#include "gui/ui/WidgetLifetime.h"

namespace mirl {

namespace {

// The menu entries name their actions with this prefix and the popover installs the group under
// it; the two must match, or the items find no action.
constexpr const char* actionPrefix = "tabmenu";

// Fills `menu` with the items, one action per command; dividers start a new section.
void fill(const Glib::RefPtr<Gio::Menu>& menu, const std::vector<TabMenuItem>& items,
          const Glib::RefPtr<Gio::SimpleActionGroup>& actions, int& next) {
    auto section = Gio::Menu::create();
    // Empty sections are skipped, so leading, trailing or doubled dividers add nothing to the
    // menu.
    auto flush = [&] {
        if (section->get_n_items() > 0) menu->append_section(section);
        section = Gio::Menu::create();
    };
    for (const auto& item : items) {
        switch (item.kind) {
        case TabMenuItem::Kind::divider:
            flush();
            break;
        case TabMenuItem::Kind::command: {
            // The counter is shared with the recursive calls, so names stay unique in the one
            // action group: a command, a submenu holding one command, then another command become
            // item0, item1 and item2.
            const std::string name = "item" + std::to_string(next++);
            auto action = actions->add_action(name, item.action);
            action->set_enabled(item.enabled);
            section->append(item.title, std::string(actionPrefix) + "." + name);
            break;
        }
        case TabMenuItem::Kind::submenu: {
            auto sub = Gio::Menu::create();
            fill(sub, item.items, actions, next);
            auto entry = Gio::MenuItem::create(item.title, sub);
            // A disabled submenu shows greyed and can't be opened.
            if (!item.enabled) {
                const std::string name = "item" + std::to_string(next++);
                actions->add_action(name)->set_enabled(false);
                entry = Gio::MenuItem::create(item.title, std::string(actionPrefix) + "." + name);
            }
            section->append_item(entry);
            break;
        }
        }
    }
    flush();
}

}  // namespace

Gtk::PopoverMenu* showTabMenu(WindowContext& window, BrowserTab& tab, Gtk::Widget& anchor,
                              std::optional<Gdk::Rectangle> point, MenuTrigger trigger) {
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>();
    popover->add_css_class("mirl-tab-menu");
    TabMenuHooks hooks;
    // The hook can run after the tab or its window is gone, so it holds weak handles and looks
    // them up when it runs; if one is missing, nothing is edited.
    auto held = tab.weakHandle();
    auto alive = window.weakHandle();
    // The window the editor belongs to, followed while it lives.
    std::weak_ptr<Gtk::Window*> rootAlive;
    if (auto* root = dynamic_cast<Gtk::Window*>(anchor.get_root())) rootAlive = widgetLifetime(*root);
    hooks.editText = [held, alive, rootAlive](bool pinnedPage, TabHoverController& hover) {
        auto* state = WindowContext::of(alive);
        auto edited = held.lock();
        auto* root = Lifetime<Gtk::Window>::get(rootAlive);
        if (!state || !edited || !root) return;
        promptTabText(*state, hover, *edited, pinnedPage, *root);
    };
    auto menu = Gio::Menu::create();
    auto actions = Gio::SimpleActionGroup::create();
    int next = 0;
    fill(menu, tabMenuItems(window.state(), tab, hooks), actions, next);
    popover->set_menu_model(menu);
    popover->insert_action_group(actionPrefix, actions);
    popover->set_has_arrow(false);
    popover->set_halign(Gtk::Align::START);
    // A popover needs a parent before popup(); the unparent() in the closed handler is the
    // counterpart of this call.
    popover->set_parent(anchor);
    if (point) popover->set_pointing_to(*point);
    attachMenuSearch(popover->gobj(), trigger, window.application.preferences().effectiveSearchableContextMenus(),
                     actionsEnabledIn(G_ACTION_GROUP(actions->gobj())));
    popover->signal_closed().connect([popover] {
        // An item's action runs after the popover closes: it leaves in a later turn, unless its
        // anchor (a hover card's button, say) took it along before then.
        Glib::signal_idle().connect_once(sigc::track_obj([popover] { popover->unparent(); }, *popover));
    });
    popover->popup();
    return popover;
}

}  // namespace mirl
