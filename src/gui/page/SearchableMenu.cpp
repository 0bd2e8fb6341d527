/*
 * Adds a search row to a popover menu by swapping its model for a filtered one, and swaps it back
 * after the menu closes. attachMenuSearch reads the model into two parallel trees, SourceItem for
 * rebuilding the menu and MenuSearchItem for matching, and ties the session to the popover as
 * object data. A change of the field's text runs setQuery and then refresh, which filters the
 * items and rebuilds the sections below the search row. Closing schedules restore() and the
 * session's deletion. applyPlainMenuStyle is separate and replaces the model for good, so it
 * belongs before attachMenuSearch.
 */
#include "gui/page/SearchableMenu.h"

#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <glibmm/main.h>
#include <sigc++/sigc++.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

#include "core/base/Text.h"
#include "gui/page/MenuIconRows.h"
#include "gui/ui/KitStyles.h"
#include "gui/ui/ViewUpdate.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {

constexpr const char* sessionKey = "mirl-menu-search";
constexpr const char* searchRowID = "mirl-menu-search";

using VariantRef = std::shared_ptr<GVariant>;

VariantRef keep(GVariant* value) {
    return value ? VariantRef(g_variant_ref_sink(value), g_variant_unref) : nullptr;
}

// A label as shown: marked-up text reads as its plain text, a mnemonic's underscore goes.
std::string shownLabel(const std::string& label, bool markup) {
    std::string text = label;
    if (markup) {
        char* parsed = nullptr;
        // Pango hands back the text without its tags; a label that isn't valid markup fails to
        // parse and keeps its raw text.
        const bool read = pango_parse_markup(label.c_str(), -1, 0, nullptr, &parsed, nullptr, nullptr);
        GCharHandle plain(parsed);
        if (read && plain) text = plain.get();
    }
    std::string out;
    // A single underscore marks a mnemonic and is dropped, a double one stands for a literal
    // underscore: "_Copy" gives "Copy" and "Save__As" gives "Save_As". Going byte by byte is fine
    // in UTF-8, where no multi-byte character contains an underscore's byte.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            if (i + 1 < text.size() && text[i + 1] == '_') out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string stringAttribute(GMenuItem* item, const char* name) {
    GVariantHandle value(g_menu_item_get_attribute_value(item, name, G_VARIANT_TYPE_STRING));
    if (!value) return {};
    return g_variant_get_string(value.get(), nullptr);
}

bool boolAttribute(GMenuItem* item, const char* name) {
    GVariantHandle value(g_menu_item_get_attribute_value(item, name, G_VARIANT_TYPE_BOOLEAN));
    return value && g_variant_get_boolean(value.get());
}

// A copy of a menu, sections and submenus included, each item passed through `adjust`.
GObjectRef<GMenu> copyMenu(GMenuModel* model, const std::function<void(GMenuItem*)>& adjust) {
    auto out = GObjectRef<GMenu>::adopt(g_menu_new());
    const int count = g_menu_model_get_n_items(model);
    for (int i = 0; i < count; ++i) {
        // The new item starts with the model item's attributes and links, so its section and
        // submenu links lead to the source menus until copies replace them below.
        auto item = GObjectRef<GMenuItem>::adopt(g_menu_item_new_from_model(model, i));
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            auto linked = GObjectRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, link));
            if (!linked) continue;
            auto copy = copyMenu(linked.get(), adjust);
            g_menu_item_set_link(item.get(), link, G_MENU_MODEL(copy.get()));
        }
        adjust(item.get());
        g_menu_append_item(out.get(), item.get());
    }
    return out;
}

}  // namespace

// One item of the menu as it was, kept to build the filtered menu from.
struct MenuSearchSession::SourceItem {
    // The attributes in model order, label, action and target among them. buildSections puts them
    // back on the item and renames only the custom slots.
    std::vector<std::pair<std::string, VariantRef>> attributes;
    bool separator = false;
    std::string action;
    VariantRef target;
    std::optional<std::vector<SourceItem>> submenu;
};

namespace {

using SourceItem = MenuSearchSession::SourceItem;

SourceItem separatorItem() {
    SourceItem item;
    item.separator = true;
    return item;
}

// Reads a menu model into its items, its sections turned into separators.
void readMenu(GMenuModel* model, const MenuActionEnabled& actionEnabled, std::vector<SourceItem>& sources,
              std::vector<MenuSearchItem>& items) {
    // The two lists grow in step at every level, so one MenuItemPath finds the same item in both:
    // sourceAt follows it in the sources, menuItemAt in the search items. An extra entry in just
    // one list would make a chosen row run another item's action.
    const int count = g_menu_model_get_n_items(model);
    for (int i = 0; i < count; ++i) {
        auto section = GObjectRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION));
        if (section) {
            // A section's items are lifted into the surrounding list between two separators, so a
            // section adds no level to the path. A section [A, B] followed by item C reads as
            // separator, A, B, separator, C, which puts C at index 4.
            sources.push_back(separatorItem());
            items.push_back(MenuSearchItem{.separator = true});
            readMenu(section.get(), actionEnabled, sources, items);
            sources.push_back(separatorItem());
            items.push_back(MenuSearchItem{.separator = true});
            continue;
        }
        SourceItem source;
        MenuSearchItem item;
        auto attributes =
            GObjectRef<GMenuAttributeIter>::adopt(g_menu_model_iterate_item_attributes(model, i));
        const char* name = nullptr;
        GVariant* value = nullptr;
        std::string label;
        bool markup = false;
        while (g_menu_attribute_iter_get_next(attributes.get(), &name, &value)) {
            auto kept = keep(value);
            std::string key = name;
            if (key == G_MENU_ATTRIBUTE_LABEL && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                label = g_variant_get_string(value, nullptr);
            else if (key == G_MENU_ATTRIBUTE_ACTION && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                source.action = g_variant_get_string(value, nullptr);
            else if (key == G_MENU_ATTRIBUTE_TARGET)
                source.target = kept;
            else if (key == "use-markup" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                markup = g_variant_get_boolean(value);
            else if (key == "custom")
                item.customView = true;
            source.attributes.emplace_back(std::move(key), kept);
        }
        item.title = shownLabel(label, markup);
        item.hasAction = !source.action.empty();
        // An item without an action, or a caller without a predicate, leaves nothing to ask, so
        // the item counts as enabled.
        item.enabled = !item.hasAction || !actionEnabled || actionEnabled(source.action);
        auto submenu = GObjectRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU));
        if (submenu) {
            source.submenu.emplace();
            item.submenu.emplace();
            item.enabled = true;
            readMenu(submenu.get(), actionEnabled, *source.submenu, *item.submenu);
        }
        sources.push_back(std::move(source));
        items.push_back(std::move(item));
    }
}

// Each index picks an item and the next one looks in that item's submenu: {2, 0} is the first
// entry of the third item's submenu. Null comes back for an empty path, an index out of range or a
// step below an item with no submenu.
const SourceItem* sourceAt(const std::vector<SourceItem>& menu, const MenuItemPath& path) {
    const std::vector<SourceItem>* level = &menu;
    const SourceItem* item = nullptr;
    for (std::size_t index : path) {
        if (!level || index >= level->size()) return nullptr;
        item = &(*level)[index];
        level = item->submenu ? &*item->submenu : nullptr;
    }
    return item;
}

// The row the toolkit made for the item titled `title`, the first one found in the menu's pages.
GtkWidget* rowTitled(GtkWidget* widget, const std::string& title) {
    // GtkModelButton has no public type macro, so the class is recognised by its type name.
    if (g_str_equal(G_OBJECT_TYPE_NAME(widget), "GtkModelButton")) {
        char* text = nullptr;
        g_object_get(widget, "text", &text, nullptr);
        GCharHandle held(text);
        // An item with an image shows in a row of ours in place of the toolkit's.
        if (text && shownLabel(text, false) == title) return shownMenuRow(widget);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = rowTitled(child, title)) return found;
    return nullptr;
}

// The shown items of one menu as sections: a shown separator starts the next one.
std::vector<GObjectRef<GMenu>> buildSections(GtkPopoverMenu* popover, const std::vector<SourceItem>& sources,
                                             const MenuVisibility& shown, MenuItemPath& path) {
    std::vector<GObjectRef<GMenu>> sections;
    auto section = GObjectRef<GMenu>::adopt(g_menu_new());
    auto flush = [&] {
        // An empty section is never added, so doubled separators, and those at the start or end,
        // leave no gap. With all of them shown, separator, A, separator, separator, B, separator
        // gives the two sections [A] and [B].
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) == 0) return;
        sections.push_back(section);
        section = GObjectRef<GMenu>::adopt(g_menu_new());
    };
    for (std::size_t i = 0; i < sources.size() && i < shown.shown.size(); ++i) {
        const auto& source = sources[i];
        if (source.separator) {
            if (shown.shown[i]) flush();
            continue;
        }
        if (!shown.shown[i]) continue;
        auto item = GObjectRef<GMenuItem>::adopt(g_menu_item_new(nullptr, nullptr));
        for (const auto& [name, value] : source.attributes) {
            if (name == "custom" && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) {
                // Each copy names the slots of our rows anew.
                const std::string slot = renamedMenuSlot(popover, g_variant_get_string(value.get(), nullptr));
                g_menu_item_set_attribute(item.get(), "custom", "s", slot.c_str());
                continue;
            }
            g_menu_item_set_attribute_value(item.get(), name.c_str(), value.get());
        }
        path.push_back(i);
        if (source.submenu) {
            auto submenu = GObjectRef<GMenu>::adopt(g_menu_new());
            const MenuVisibility none;
            const auto& inner = i < shown.submenus.size() ? shown.submenus[i] : none;
            for (auto& part : buildSections(popover, *source.submenu, inner, path))
                g_menu_append_section(submenu.get(), nullptr, G_MENU_MODEL(part.get()));
            g_menu_item_set_submenu(item.get(), G_MENU_MODEL(submenu.get()));
        }
        path.pop_back();
        g_menu_append_item(section.get(), item.get());
    }
    flush();
    return sections;
}

// GtkPopoverMenu has no public call for the stack that holds its pages, so the widget tree is
// searched depth first for it.
GtkWidget* stackIn(GtkWidget* widget) {
    if (GTK_IS_STACK(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = stackIn(child)) return found;
    return nullptr;
}

// The toolkit keeps the page of a submenu whose section was taken out of the model, under the
// submenu's title: they go, so the submenus shown next take their titles' pages afresh.
void dropSubmenuPages(GtkPopoverMenu* popover) {
    GtkWidget* stack = stackIn(GTK_WIDGET(popover));
    if (!stack) return;
    // Removing a page while walking the siblings would cut the walk short, so the pages are
    // gathered first.
    std::vector<GtkWidget*> stale;
    for (GtkWidget* page = gtk_widget_get_first_child(stack); page; page = gtk_widget_get_next_sibling(page)) {
        const char* name = gtk_stack_page_get_name(gtk_stack_get_page(GTK_STACK(stack), page));
        if (!name || std::string_view(name) != "main") stale.push_back(page);
    }
    for (GtkWidget* page : stale) gtk_stack_remove(GTK_STACK(stack), page);
}

void onPopoverClosed(GtkPopover* popover, gpointer) {
    // An item's action runs after its popover closes: the items come back in a later turn.
    auto held = GObjectRef<GtkPopover>::retain(popover);
    beforeNextFrame([held] {
        auto* menu = GTK_POPOVER_MENU(held.get());
        if (auto* session = menuSearchSessionOf(menu)) {
            // restore() comes first: clearing the data deletes the session, and its destructor
            // doesn't put the model back.
            session->restore();
            g_object_set_data(G_OBJECT(menu), sessionKey, nullptr);
        }
    });
}

}  // namespace

MenuActionEnabled actionsEnabledIn(GActionGroup* actions) {
    auto held = GObjectRef<GActionGroup>::retain(actions);
    return [held](const std::string& name) {
        gboolean enabled = FALSE;
        auto dot = name.find('.');
        // Only the part up to the first dot is the prefix: "win.tab.close" asks the group for
        // "tab.close", and a name without a dot is asked for whole.
        std::string local = dot == std::string::npos ? name : name.substr(dot + 1);
        return g_action_group_query_action(held.get(), local.c_str(), &enabled, nullptr, nullptr, nullptr, nullptr) &&
               enabled;
    };
}

MenuTrigger menuTriggerOf(GdkEvent* event) {
    if (!event) return MenuTrigger::key;
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS: {
        const guint button = gdk_button_event_get_button(event);
        if (button == GDK_BUTTON_SECONDARY) return MenuTrigger::secondaryClick;
        if (button == GDK_BUTTON_PRIMARY && (gdk_event_get_modifier_state(event) & GDK_CONTROL_MASK))
            return MenuTrigger::controlPrimaryClick;
        return MenuTrigger::primaryClick;
    }
    case GDK_BUTTON_RELEASE:
        return gdk_button_event_get_button(event) == GDK_BUTTON_SECONDARY ? MenuTrigger::secondaryRelease
                                                                          : MenuTrigger::none;
    case GDK_KEY_PRESS: return MenuTrigger::key;
    default: return MenuTrigger::none;
    }
}

void applyPlainMenuStyle(GtkPopoverMenu* popover) {
    if (!popover) return;
    installKitStyles();
    gtk_widget_add_css_class(GTK_WIDGET(popover), "mirl-plain-menu");
    GMenuModel* model = gtk_popover_menu_get_menu_model(popover);
    if (!model) return;
    // The copy becomes the popover's model, so later changes to the caller's model no longer reach
    // the menu. Called during a search, it would take the place of the session's working model,
    // and refresh would go on editing one that isn't shown.
    auto plain = copyMenu(model, [](GMenuItem* item) {
        const std::string label = stringAttribute(item, G_MENU_ATTRIBUTE_LABEL);
        if (!label.empty()) {
            const bool markup = boolAttribute(item, "use-markup");
            std::string title = lowercasedMenuTitle(shownLabel(label, markup));
            // The title shows as written: no mnemonic is taken from it.
            std::string escaped;
            for (char c : title) escaped += c == '_' ? std::string("__") : std::string(1, c);
            g_menu_item_set_label(item, escaped.c_str());
        }
        // A null value removes the attribute. use-markup has to go because the label is plain text
        // by now, and a "<" or "&" in it would be parsed as markup.
        g_menu_item_set_attribute_value(item, "use-markup", nullptr);
        g_menu_item_set_attribute_value(item, G_MENU_ATTRIBUTE_ICON, nullptr);
        g_menu_item_set_attribute_value(item, "verb-icon", nullptr);
    });
    gtk_popover_menu_set_menu_model(popover, G_MENU_MODEL(plain.get()));
}

// The order of the steps matters: the original model is kept before it is replaced, the working
// model is filled before it shows, and the field is added only once the popover has the model that
// names its slot. The session takes ownership of `sources` and deletes them.
MenuSearchSession::MenuSearchSession(GtkPopoverMenu* popover, std::vector<SourceItem>* sources,
                                     std::vector<MenuSearchItem> items, MenuActionEnabled actionEnabled)
    : popover_(popover), actionEnabled_(std::move(actionEnabled)), sources_(sources), items_(std::move(items)) {
    installKitStyles();
    original_ = GObjectRef<GMenuModel>::retain(gtk_popover_menu_get_menu_model(popover));
    working_ = GObjectRef<GMenu>::adopt(g_menu_new());
    auto top = GObjectRef<GMenu>::adopt(g_menu_new());
    auto row = GObjectRef<GMenuItem>::adopt(g_menu_item_new(nullptr, nullptr));
    g_menu_item_set_attribute(row.get(), "custom", "s", searchRowID);
    g_menu_append_item(top.get(), row.get());
    // The search row is a section of its own at index 0, which refresh never removes, so the field
    // stays in place while the items below it change.
    g_menu_append_section(working_.get(), nullptr, G_MENU_MODEL(top.get()));

    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->add_css_class("mirl-menu-search");
    field_->set_placeholder_text("search actions\u2026");
    field_->set_size_request(206, 26);
    field_->set_has_frame(false);
    field_->set_icon_from_icon_name("system-search-symbolic", Gtk::Entry::IconPosition::PRIMARY);
    field_->set_icon_activatable(false, Gtk::Entry::IconPosition::PRIMARY);
    field_->set_icon_tooltip_text("clear search", Gtk::Entry::IconPosition::SECONDARY);
    gtk_accessible_update_property(GTK_ACCESSIBLE(field_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "search context menu actions", -1);
    field_->signal_changed().connect([this] { setQuery(field_->get_text()); });
    field_->signal_icon_release().connect([this](Gtk::Entry::IconPosition position) {
        if (position != Gtk::Entry::IconPosition::SECONDARY) return;
        field_->set_text("");
        focusField();
    });
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the keys are seen before the entry's inner text widget, which could
    // otherwise take Return and the arrows for itself. Keys not listed return false and type as
    // usual.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            switch (key) {
            case GDK_KEY_Escape: return handleCommand(Command::escape);
            case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return handleCommand(Command::enter);
            case GDK_KEY_Down: case GDK_KEY_KP_Down: return handleCommand(Command::down);
            case GDK_KEY_Up: case GDK_KEY_KP_Up: return handleCommand(Command::up);
            default: return false;
            }
        },
        false);
    field_->add_controller(keys);
    // The field takes the keys as soon as the menu shows.
    field_->signal_map().connect(
        [this] { beforeNextFrame(sigc::hide_return(sigc::mem_fun(*field_, &Gtk::Widget::grab_focus))); });

    // The working model isn't the popover's yet, so refresh skips placeMenuIconRows, and the call
    // further down makes up for it.
    refresh();
    gtk_popover_menu_set_menu_model(popover_, G_MENU_MODEL(working_.get()));
    gtk_popover_menu_add_child(popover_, GTK_WIDGET(field_->gobj()), searchRowID);
    placeMenuIconRows(popover_);
    gtk_widget_add_css_class(GTK_WIDGET(popover_), "mirl-menu-searching");
    closedHandler_ = g_signal_connect(popover_, "closed", G_CALLBACK(onPopoverClosed), nullptr);
    if (field_->get_mapped()) focusField();
}

MenuSearchSession::~MenuSearchSession() {
    // When the popover itself is being destroyed, its handlers are gone before its data is freed,
    // and disconnecting a missing one would draw a GLib warning.
    if (closedHandler_ && g_signal_handler_is_connected(popover_, closedHandler_))
        g_signal_handler_disconnect(popover_, closedHandler_);
    delete sources_;
}

bool MenuSearchSession::fieldFocused() const {
    auto* field = GTK_WIDGET(field_->gobj());
    // A GtkEntry passes the focus to an inner text widget, so the entry itself may not have it;
    // the focus child covers that case.
    return gtk_widget_has_focus(field) || gtk_widget_get_focus_child(field);
}

void MenuSearchSession::focusField() {
    field_->grab_focus();
}

void MenuSearchSession::setQuery(const std::string& text) {
    if (restored_) return;
    if (std::string(field_->get_text()) != text) {
        // The field's change notice comes back here with the same text.
        field_->set_text(text);
        return;
    }
    if (text.empty())
        field_->unset_icon(Gtk::Entry::IconPosition::SECONDARY);
    else
        field_->set_icon_from_icon_name("edit-clear-symbolic", Gtk::Entry::IconPosition::SECONDARY);
    words_ = whitespaceSeparatedWords(text);
    // refresh takes the old rows out of the menu, so the row pointer has to be dropped before it,
    // and the highlight starts over with the new matches.
    highlight_.reset();
    highlightedRow_ = nullptr;
    refresh();
}

void MenuSearchSession::refresh() {
    visibility_ = filterMenu(items_, words_);
    // Removing from the end leaves the search row alone: with four sections, those at 3, 2 and 1
    // go.
    while (g_menu_model_get_n_items(G_MENU_MODEL(working_.get())) > 1)
        g_menu_remove(working_.get(), g_menu_model_get_n_items(G_MENU_MODEL(working_.get())) - 1);
    // Has to come before the sections are added, or it would also remove pages GTK has just made
    // for the new submenus.
    dropSubmenuPages(popover_);
    MenuItemPath path;
    for (auto& section : buildSections(popover_, *sources_, visibility_, path))
        g_menu_append_section(working_.get(), nullptr, G_MENU_MODEL(section.get()));
    if (visibility_.visibleCount == 0) {
        // An action nobody offers: the row shows, greyed.
        auto empty = GObjectRef<GMenu>::adopt(g_menu_new());
        g_menu_append(empty.get(), "no matching actions", "mirl-menu-search.none");
        g_menu_append_section(working_.get(), nullptr, G_MENU_MODEL(empty.get()));
    }
    if (gtk_popover_menu_get_menu_model(popover_) == G_MENU_MODEL(working_.get())) placeMenuIconRows(popover_);
}

std::optional<std::string> MenuSearchSession::highlightedTitle() const {
    if (!highlight_) return std::nullopt;
    const auto* item = menuItemAt(items_, *highlight_);
    return item ? std::optional(item->title) : std::nullopt;
}

bool MenuSearchSession::handleCommand(Command command) {
    if (restored_) return false;
    if (command == Command::escape) {
        if (!field_->get_text().empty())
            field_->set_text("");
        else
            gtk_popover_popdown(GTK_POPOVER(popover_));
        // Escape counts as handled even when it only clears the text; passed on, it would close
        // the popover too.
        return true;
    }
    const auto actionable = actionableMenuItems(items_, visibility_);
    if (command == Command::enter) {
        if (highlight_)
            runItem(*highlight_);
        else if (!actionable.empty())
            runItem(actionable.front());
        return true;
    }
    // Stays empty when nothing is highlighted or the highlighted item isn't among the actionable
    // ones, which leaves the starting point to movedMenuHighlight.
    std::optional<std::size_t> current;
    if (highlight_)
        for (std::size_t i = 0; i < actionable.size(); ++i)
            if (actionable[i] == *highlight_) current = i;
    auto next = movedMenuHighlight(current, actionable.size(), command == Command::down);
    if (!next) return true;
    if (highlightedRow_) gtk_widget_remove_css_class(highlightedRow_, "mirl-menu-highlight");
    highlight_ = actionable[*next];
    // The toolkit's row of the item takes the accent colour and the semibold weight.
    highlightedRow_ = rowTitled(GTK_WIDGET(popover_), *highlightedTitle());
    if (highlightedRow_) gtk_widget_add_css_class(highlightedRow_, "mirl-menu-highlight");
    return true;
}

void MenuSearchSession::runItem(const MenuItemPath& path) {
    const auto* source = sourceAt(*sources_, path);
    if (!source || source->action.empty()) return;
    // The action's name, its target and the popover are held locally before the popdown, so the
    // activation doesn't depend on what the handlers of the closing menu do to the session and its
    // items.
    const std::string action = source->action;
    VariantRef target = source->target;
    auto popover = GObjectRef<GtkWidget>::retain(GTK_WIDGET(popover_));
    // As a chosen item does: the menu closes, then the action runs where the item would have.
    gtk_popover_popdown(GTK_POPOVER(popover.get()));
    // The name is resolved from the popover up through its parents, and a null target activates
    // the action without a parameter.
    gtk_widget_activate_action_variant(popover.get(), action.c_str(), target.get());
}

void MenuSearchSession::restore() {
    if (restored_) return;
    // Set first: from here on setQuery and handleCommand return before they touch the field, which
    // can go away with the rows of the replaced model.
    restored_ = true;
    highlight_.reset();
    highlightedRow_ = nullptr;
    gtk_widget_remove_css_class(GTK_WIDGET(popover_), "mirl-menu-searching");
    // A model that someone else has set since the search began is left in place.
    if (gtk_popover_menu_get_menu_model(popover_) == G_MENU_MODEL(working_.get()))
        gtk_popover_menu_set_menu_model(popover_, original_.get());
}

MenuSearchSession* attachMenuSearch(GtkPopoverMenu* popover, MenuTrigger trigger, bool enabled,
                                    MenuActionEnabled actionEnabled, bool positioned) {
    if (!popover || !enabled || !menuTriggerQualifies(trigger, positioned)) return nullptr;
    // Comes before the model is read: with a session open, the popover's model is the working one,
    // search row included.
    if (auto* open = menuSearchSessionOf(popover)) return open;
    GMenuModel* model = gtk_popover_menu_get_menu_model(popover);
    if (!model) return nullptr;
    auto sources = std::make_unique<std::vector<MenuSearchSession::SourceItem>>();
    std::vector<MenuSearchItem> items;
    // The predicate is used here before it is moved into the session below. Enabled states are
    // read once per session, so an action that changes while the menu is open keeps its first
    // state in the search.
    readMenu(model, actionEnabled, *sources, items);
    if (!allowsMenuSearch(items, true)) return nullptr;
    auto* session = new MenuSearchSession(popover, sources.release(), std::move(items), std::move(actionEnabled));
    // The popover owns the session from here: clearing the key or destroying the popover deletes
    // it, so a caller mustn't delete the pointer or keep it past the menu's closing.
    g_object_set_data_full(G_OBJECT(popover), sessionKey, session,
                           [](gpointer data) { delete static_cast<MenuSearchSession*>(data); });
    return session;
}

MenuSearchSession* menuSearchSessionOf(GtkPopoverMenu* popover) {
    return popover ? static_cast<MenuSearchSession*>(g_object_get_data(G_OBJECT(popover), sessionKey)) : nullptr;
}

}  // namespace mirl
