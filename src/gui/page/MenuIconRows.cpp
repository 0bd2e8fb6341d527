#include "gui/page/MenuIconRows.h"

#include <glibmm/extraclassinit.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <set>
#include <string_view>

#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ViewUpdate.h"
#include "platform/GLibHandle.h"

namespace mirl {

namespace {

constexpr const char* rowsKey = "mirl-menu-icon-rows";
constexpr const char* standInKey = "mirl-menu-icon-row";
constexpr const char* slotPrefix = "mirl-menu-icon-row-";
constexpr int iconPoints = 16;

// The part of an action's name after its group.
std::string_view localName(std::string_view action) {
    auto dot = action.find('.');
    return dot == std::string_view::npos ? action : action.substr(dot + 1);
}

std::string actionOf(GMenuModel* model, int index) {
    char* text = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_ACTION, "s", &text)) return {};
    GCharHandle held(text);
    return text ? text : "";
}

// The first action of a menu, its sections' and submenus' included.
std::string firstAction(GMenuModel* model) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (auto action = actionOf(model, i); !action.empty()) return action;
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            auto linked = GObjectRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, link));
            if (!linked) continue;
            if (auto action = firstAction(linked.get()); !action.empty()) return action;
        }
    }
    return {};
}

// The custom slot names of a menu, its sections' and submenus' included.
void collectSlotNames(GMenuModel* model, std::set<std::string>& names) {
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        char* custom = nullptr;
        if (g_menu_model_get_item_attribute(model, i, "custom", "s", &custom)) {
            GCharHandle held(custom);
            if (custom) names.insert(custom);
        }
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU})
            if (auto linked = GObjectRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, link)))
                collectSlotNames(linked.get(), names);
    }
}

class MenuIconRow;
// Notes the row whose submenu opens, in its popover's set of rows.
void noteOpenedSubmenu(MenuIconRow* row, GtkWidget* popover);

// A menu row of our own: it draws as the toolkit's rows do (it takes their style node) and hands
// a choice to the toolkit's row it stands for.
class MenuIconRow : public Glib::ExtraClassInit, public Gtk::Button {
public:
    MenuIconRow(const MenuItemIcon& icon, bool opensSubmenu)
        : Glib::ObjectBase("MirlMenuIconRow"),
          Glib::ExtraClassInit(&MenuIconRow::classInit),
          opensSubmenu_(opensSubmenu) {
        add_css_class("mirl-menu-icon-row");
        set_halign(Gtk::Align::FILL);
        box_.set_spacing(8);
        if (icon.icon) {
            auto image = std::make_unique<Gtk::Image>(Glib::wrap(icon.icon.get(), true));
            image->set_pixel_size(iconPoints);
            image_ = std::move(image);
        } else {
            image_ = std::make_unique<TarnveldIcon>(icon.symbol, iconPoints - 2);
        }
        image_->add_css_class("mirl-menu-icon");
        box_.append(*image_);
        title_.set_use_underline(true);
        title_.set_xalign(0);
        title_.set_hexpand(true);
        box_.append(title_);
        // The arrow of a submenu's row, the mark of a chosen check or radio item.
        mark_.set_from_icon_name(opensSubmenu ? "pan-end-symbolic" : "object-select-symbolic");
        mark_.set_pixel_size(iconPoints);
        mark_.set_visible(opensSubmenu);
        box_.append(mark_);
        set_child(box_);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_HAS_POPUP, opensSubmenu,
                                       -1);

        // The row under the pointer or holding the keys is the menu's selected one.
        pointer_ = Gtk::EventControllerMotion::create();
        pointer_->signal_enter().connect([this](double, double) {
            clearToolkitSelection();
            grab_focus();
            set_state_flags(Gtk::StateFlags::SELECTED, false);
        });
        pointer_->signal_leave().connect([this] {
            if (!has_focus()) unset_state_flags(Gtk::StateFlags::SELECTED);
        });
        add_controller(pointer_);
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this] {
            clearToolkitSelection();
            set_state_flags(Gtk::StateFlags::SELECTED, false);
        });
        // Another row taking the keys takes the selection; the search field (which takes them
        // when the menu shows) leaves it with the row under the pointer.
        focus->signal_leave().connect([this] {
            auto* root = get_root();
            Gtk::Widget* now = root ? root->get_focus() : nullptr;
            const bool toRow = now && std::string_view(gtk_widget_get_css_name(now->gobj())) == "modelbutton";
            if (toRow || !pointer_->contains_pointer()) unset_state_flags(Gtk::StateFlags::SELECTED);
        });
        add_controller(focus);
        // The arrow towards a submenu opens it, as on the toolkit's rows.
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [this](guint key, guint, Gdk::ModifierType) {
                const bool towards = get_direction() == Gtk::TextDirection::RTL
                                         ? key == GDK_KEY_Left || key == GDK_KEY_KP_Left
                                         : key == GDK_KEY_Right || key == GDK_KEY_KP_Right;
                if (!opensSubmenu_ || !towards) return false;
                choose();
                return true;
            },
            false);
        add_controller(keys);
        signal_clicked().connect([this] { choose(); });
    }

    ~MenuIconRow() override {
        standFor(nullptr);
        box_.remove(*image_);
    }

    bool opensSubmenu() const { return opensSubmenu_; }
    GtkWidget* toolkitRow() const { return toolkitRow_; }

    // Takes the title, the state and the choices of the toolkit's row, which then hides.
    void standFor(GtkWidget* row) {
        if (row == toolkitRow_) return;
        if (toolkitRow_) {
            for (gulong handler : handlers_) g_signal_handler_disconnect(toolkitRow_, handler);
            g_object_set_data(G_OBJECT(toolkitRow_), standInKey, nullptr);
            g_object_remove_weak_pointer(G_OBJECT(toolkitRow_), reinterpret_cast<gpointer*>(&toolkitRow_));
        }
        handlers_.clear();
        toolkitRow_ = row;
        if (!row) return;
        g_object_add_weak_pointer(G_OBJECT(row), reinterpret_cast<gpointer*>(&toolkitRow_));
        g_object_set_data(G_OBJECT(row), standInKey, gobj());
        char* text = nullptr;
        g_object_get(row, "text", &text, nullptr);
        GCharHandle held(text);
        title_.set_text_with_mnemonic(text ? text : "");
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       title_.get_text().c_str(), -1);
        // The toolkit's row keeps the item's state: enabled, and chosen for a check or radio item.
        int role = 0;
        g_object_get(row, "role", &role, nullptr);
        checkable_ = !opensSubmenu_ && role != 0;
        auto follow = +[](GObject*, GParamSpec*, gpointer self) { static_cast<MenuIconRow*>(self)->takeState(); };
        handlers_.push_back(g_signal_connect(row, "notify::sensitive", G_CALLBACK(follow), this));
        handlers_.push_back(g_signal_connect(row, "notify::active", G_CALLBACK(follow), this));
        takeState();
        gtk_widget_set_visible(row, false);
    }

private:
    static void classInit(void* klass, void*) {
        gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "modelbutton");
        gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_MENU_ITEM);
    }

    void takeState() {
        if (!toolkitRow_) return;
        set_sensitive(gtk_widget_get_sensitive(toolkitRow_));
        if (!checkable_) return;
        gboolean active = FALSE;
        g_object_get(toolkitRow_, "active", &active, nullptr);
        mark_.set_visible(active);
    }

    void choose() {
        if (!toolkitRow_) return;
        if (opensSubmenu_)
            noteOpenedSubmenu(this, gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_POPOVER_MENU));
        // The toolkit's row runs its item and closes the menu, or opens its submenu.
        g_signal_emit_by_name(toolkitRow_, "clicked");
    }

    // The toolkit marks the row the pointer was last over; one row shows as selected.
    void clearToolkitSelection() {
        GtkWidget* popover = gtk_widget_get_ancestor(GTK_WIDGET(gobj()), GTK_TYPE_POPOVER_MENU);
        if (popover) clearSelection(popover);
    }
    void clearSelection(GtkWidget* widget) {
        if (widget != GTK_WIDGET(gobj()) && (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_SELECTED) &&
            g_str_equal(gtk_widget_get_css_name(widget), "modelbutton"))
            gtk_widget_unset_state_flags(widget, GTK_STATE_FLAG_SELECTED);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            clearSelection(child);
    }

    bool opensSubmenu_;
    Gtk::Box box_;
    std::unique_ptr<Gtk::Widget> image_;
    Gtk::Label title_;
    Gtk::Image mark_;
    Glib::RefPtr<Gtk::EventControllerMotion> pointer_;
    bool checkable_ = false;
    GtkWidget* toolkitRow_ = nullptr;
    std::vector<gulong> handlers_;
};

// The rows of one popover, each known by the slot name it was given first.
struct MenuIconRowSet {
    struct Entry {
        std::string id;
        std::string slot;
        std::unique_ptr<MenuIconRow> row;
    };
    std::vector<Entry> entries;
    int generation = 0;
    // The row whose submenu is open, to take the keys back when it closes.
    MenuIconRow* opened = nullptr;

    ~MenuIconRowSet() {
        for (auto& entry : entries)
            if (entry.row->get_parent()) entry.row->unparent();
    }

    Entry* find(const std::string& slot) {
        std::string_view id(slot);
        if (auto mark = id.find('#'); mark != std::string_view::npos) id = id.substr(0, mark);
        for (auto& entry : entries)
            if (entry.id == id) return &entry;
        return nullptr;
    }
};

MenuIconRowSet* rowSetOf(GtkPopoverMenu* popover) {
    return popover ? static_cast<MenuIconRowSet*>(g_object_get_data(G_OBJECT(popover), rowsKey)) : nullptr;
}

void noteOpenedSubmenu(MenuIconRow* row, GtkWidget* popover) {
    if (auto* set = popover ? rowSetOf(GTK_POPOVER_MENU(popover)) : nullptr) set->opened = row;
}

void onSlotDestroyed(GtkWidget* slot, gpointer data) {
    // The row outlives the slot the toolkit drops with a rebuilt menu.
    auto* row = static_cast<GtkWidget*>(data);
    if (gtk_widget_get_parent(row) == slot) gtk_widget_unparent(row);
}

void onSubmenuChanged(GObject* object, GParamSpec*, gpointer) {
    auto* popover = GTK_POPOVER_MENU(object);
    auto* set = rowSetOf(popover);
    if (!set || !set->opened) return;
    char* name = nullptr;
    g_object_get(popover, "visible-submenu", &name, nullptr);
    GCharHandle shownName(name);
    if (!name || std::string_view(name) != "main") return;
    // The toolkit gives the keys back to the row it hid; the row takes them once its page shows.
    MenuIconRow* row = std::exchange(set->opened, nullptr);
    auto held = GObjectRef<GtkWidget>::retain(GTK_WIDGET(row->gobj()));
    beforeNextFrame([held] {
        if (gtk_widget_get_parent(held.get())) gtk_widget_grab_focus(held.get());
    });
}

// A copy of a menu with a custom slot before each item that `icons` names.
GObjectRef<GMenu> withSlots(GMenuModel* model, const std::vector<MenuItemIcon>& icons,
                            std::vector<std::pair<std::string, const MenuItemIcon*>>& made,
                            std::vector<bool>& submenus) {
    auto out = GObjectRef<GMenu>::adopt(g_menu_new());
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        auto item = GObjectRef<GMenuItem>::adopt(g_menu_item_new_from_model(model, i));
        if (auto section = GObjectRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION))) {
            auto copy = withSlots(section.get(), icons, made, submenus);
            g_menu_item_set_link(item.get(), G_MENU_LINK_SECTION, G_MENU_MODEL(copy.get()));
            g_menu_append_item(out.get(), item.get());
            continue;
        }
        auto inner = GObjectRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU));
        const std::string action = inner ? firstAction(inner.get()) : actionOf(model, i);
        for (const auto& icon : icons) {
            if (action.empty() || localName(action) != localName(icon.action)) continue;
            std::string slot = slotPrefix + std::to_string(made.size());
            auto custom = GObjectRef<GMenuItem>::adopt(g_menu_item_new(nullptr, nullptr));
            g_menu_item_set_attribute(custom.get(), "custom", "s", slot.c_str());
            g_menu_append_item(out.get(), custom.get());
            made.emplace_back(slot, &icon);
            submenus.push_back(inner.get() != nullptr);
            break;
        }
        g_menu_append_item(out.get(), item.get());
    }
    return out;
}

}  // namespace

void showMenuItemIcons(GtkPopoverMenu* popover, const std::vector<MenuItemIcon>& icons) {
    GMenuModel* model = popover ? gtk_popover_menu_get_menu_model(popover) : nullptr;
    if (!model || icons.empty()) return;
    std::vector<std::pair<std::string, const MenuItemIcon*>> made;
    std::vector<bool> submenus;
    auto copy = withSlots(model, icons, made, submenus);
    if (made.empty()) return;
    auto* set = new MenuIconRowSet;
    for (std::size_t i = 0; i < made.size(); ++i)
        set->entries.push_back(
            {made[i].first, made[i].first, std::make_unique<MenuIconRow>(*made[i].second, submenus[i])});
    // A popover shown again with a new menu lets the rows of the last one go.
    if (!rowSetOf(popover))
        g_signal_connect(popover, "notify::visible-submenu", G_CALLBACK(onSubmenuChanged), nullptr);
    g_object_set_data_full(G_OBJECT(popover), rowsKey, set,
                           [](gpointer data) { delete static_cast<MenuIconRowSet*>(data); });
    gtk_popover_menu_set_menu_model(popover, G_MENU_MODEL(copy.get()));
    placeMenuIconRows(popover);
}

std::string renamedMenuSlot(GtkPopoverMenu* popover, const std::string& slot) {
    auto* set = rowSetOf(popover);
    auto* entry = set ? set->find(slot) : nullptr;
    if (!entry) return slot;
    entry->slot = entry->id + "#" + std::to_string(++set->generation);
    return entry->slot;
}

void placeMenuIconRows(GtkPopoverMenu* popover) {
    auto* set = rowSetOf(popover);
    if (!set) return;
    std::set<std::string> named;
    if (GMenuModel* model = gtk_popover_menu_get_menu_model(popover)) collectSlotNames(model, named);
    for (auto& entry : set->entries) {
        auto& row = *entry.row;
        if (row.get_parent()) row.unparent();
        row.standFor(nullptr);
        // A row its menu no longer holds (filtered out by a search) keeps a name whose slot the
        // toolkit has dropped, and GTK 4.8 still keeps that name's freed text in its table of
        // slots, so asking for it would read freed memory.
        if (!named.count(entry.slot)) continue;
        GtkWidget* widget = GTK_WIDGET(row.gobj());
        if (!gtk_popover_menu_add_child(popover, widget, entry.slot.c_str())) continue;
        GtkWidget* slot = gtk_widget_get_parent(widget);
        g_signal_connect_object(slot, "destroy", G_CALLBACK(onSlotDestroyed), widget, GConnectFlags(0));
        // The toolkit's row of the item follows the slot in its section.
        GtkWidget* toolkitRow = gtk_widget_get_next_sibling(slot);
        if (toolkitRow && g_str_equal(gtk_widget_get_css_name(toolkitRow), "modelbutton")) row.standFor(toolkitRow);
    }
}

GtkWidget* shownMenuRow(GtkWidget* toolkitRow) {
    if (!toolkitRow) return nullptr;
    auto* standIn = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(toolkitRow), standInKey));
    return standIn && gtk_widget_get_parent(standIn) ? standIn : toolkitRow;
}

}  // namespace mirl
