#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/MenuTitles.h"
#include "core/base/GLibHandle.h"
#include "core/ui/MenuSearch.h"

namespace Gtk {
class Entry;
}

namespace mirl {

// Whether the action an item names ("group.name") can run now.
using MenuActionEnabled = std::function<bool(const std::string& action)>;

// Whether the items' actions ("group.name") are enabled in `actions`, the group that runs them
// whatever its prefix; a name it doesn't hold counts as disabled.
MenuActionEnabled actionsEnabledIn(GActionGroup* actions);

// What opened a menu, read from the event that asked for it; a menu asked for without an
// event came from the keyboard.
MenuTrigger menuTriggerOf(GdkEvent* event);

// Gives a popover menu and its submenus the plain look: titles lower-cased by the menu bar's
// rules, the 13-point font, no icons and no marked-up titles. The items keep their actions.
void applyPlainMenuStyle(GtkPopoverMenu* popover);

// One showing of a menu with a search row on top: typing hides the items that don't hold every
// word, the arrows move a highlight over the actions left, Return runs the highlighted (or
// first) one, Escape clears the text and then closes the menu. When the menu closes it gets its
// own items back.
class MenuSearchSession {
public:
    struct SourceItem;
    // Takes the menu's items as read from its model; `items` is their plain copy.
    MenuSearchSession(GtkPopoverMenu* popover, std::vector<SourceItem>* sources, std::vector<MenuSearchItem> items,
                      MenuActionEnabled actionEnabled);
    ~MenuSearchSession();
    MenuSearchSession(const MenuSearchSession&) = delete;
    MenuSearchSession& operator=(const MenuSearchSession&) = delete;

    enum class Command { escape, enter, down, up };
    // What the field's keys do; false when the command isn't the search's.
    bool handleCommand(Command command);
    void setQuery(const std::string& text);

    Gtk::Entry& field() { return *field_; }
    // Whether typing goes into the field now.
    bool fieldFocused() const;
    const MenuVisibility& visibility() const { return visibility_; }
    const std::vector<MenuSearchItem>& items() const { return items_; }
    // The title of the action the arrows highlight, if any.
    std::optional<std::string> highlightedTitle() const;
    // The row that shows the highlight, if the toolkit has made it.
    GtkWidget* highlightedRow() const { return highlightedRow_; }
    // Puts the menu's own items back (when it closed).
    void restore();

private:
    void refresh();
    void focusField();
    void runItem(const MenuItemPath& path);

    GtkPopoverMenu* popover_;
    MenuActionEnabled actionEnabled_;
    GObjectRef<GMenuModel> original_;
    GObjectRef<GMenu> working_;
    std::vector<SourceItem>* sources_ = nullptr;
    std::vector<MenuSearchItem> items_;
    MenuVisibility visibility_;
    std::vector<std::string> words_;
    std::optional<MenuItemPath> highlight_;
    // The toolkit's row that shows the highlight; rows are made anew by every filtering.
    GtkWidget* highlightedRow_ = nullptr;
    Gtk::Entry* field_ = nullptr;
    gulong closedHandler_ = 0;
    bool restored_ = false;
};

// Starts a search on a popover menu that shows (or is about to) for this pop-up, when the
// trigger and the menu qualify and searching is on; returns the session, owned by the popover
// until the menu closes, or none. A second call while a session is open returns that session.
MenuSearchSession* attachMenuSearch(GtkPopoverMenu* popover, MenuTrigger trigger, bool enabled,
                                    MenuActionEnabled actionEnabled = {}, bool positioned = false);

// The open session of a popover menu, if any.
MenuSearchSession* menuSearchSessionOf(GtkPopoverMenu* popover);

}  // namespace mirl
