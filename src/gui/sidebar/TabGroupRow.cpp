/*
 * Shows one tab group as a sidebar row and turns clicks, keys and drags on it into calls on the
 * window. The widgets are built once, and refresh() then paints them from the copy in group_ and
 * from the window's published edit and drag state. The controls leave group_ alone: they call the
 * window, and the changed group comes back through update(). The inline name field follows
 * tabList.editingGroupID, so a rename starts and ends inside refresh(). What startGroupDrag()
 * records has to be undone by groupDragEnded(), which the destructor also calls.
 */
#include "gui/sidebar/TabGroupRow.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/profiles/ProfileTint.h"
#include "core/sidebar/FolderDrag.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/page/SearchableMenu.h"
#include "gui/profiles/TarnveldPicker.h"
#include "gui/sidebar/GroupStyles.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

namespace {

// Indexed by the colour number a group stores. The picker's loop runs from 0 to 5, so this array
// and that loop have to grow together.
const char* const swatchNames[] = {"lime", "amber", "blue", "rose", "mint", "violet"};

// Scales the channels from 0..1 to 0..255 and rounds them: a red of 0.5 gives 127.5, which becomes
// 128.
std::string cssColor(const Gdk::RGBA& color, double alpha) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d, %d, %d, %.3f)", static_cast<int>(std::lround(color.get_red() * 255)),
                  static_cast<int>(std::lround(color.get_green() * 255)),
                  static_cast<int>(std::lround(color.get_blue() * 255)), alpha);
    return text;
}

}  // namespace

// profileID_ keeps the profile selected when the row was made, for deleteGroup() to compare with
// later. build() has to run before refresh(), which uses colorStyle_ and disclosure_ without
// checking them.
TabGroupRow::TabGroupRow(BrowserWindowState& window, const TabGroup& group)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 4),
      window_(window),
      group_(group),
      profileID_(window.selectedProfileID.get()),
      anchor_(*this, window, {std::nullopt, group.id}) {
    installGroupStyles();
    build();
    installActions();
    refresh();
    // These three values decide the name field, the drop highlight and the dimming. None of them
    // is part of the group, so the row repaints from them at once and does not wait for followUp_.
    observers_.push_back(window_.tabList.editingGroupID.changed().connect([this] { refresh(); }));
    observers_.push_back(window_.tabList.draggedGroupTargetID.changed().connect([this] { refresh(); }));
    observers_.push_back(window_.tabList.draggedFolderID.changed().connect([this] { refresh(); }));
    // A list that keeps its rows (as the sidebar's does) leaves the row to follow its group, before
    // the next frame: a window group changes with the tab strip's arrangement, a pinned one with
    // its profile's record.
    observers_.push_back(window_.tabStrip.arrangementChanged.connect([this](const Uuid&) { followUp_.schedule(); }));
    // savedTabs is read when the signal fires, so a group that is pinned later starts to follow
    // the profile without new wiring.
    observers_.push_back(window_.application.profiles.changed().connect([this] {
        if (group_.savedTabs) followUp_.schedule();
    }));
}

// Compares by value before updating, so changes elsewhere in the window cost no repaint. A group
// that is gone matches nothing, and the row keeps its last copy.
void TabGroupRow::followGroup() {
    for (const auto& group : window_.currentGroups())
        if (group.id == group_.id && !(group == group_)) update(group);
}

TabGroupRow::~TabGroupRow() {
    // A row that goes while its group is dragged ends the drag's record.
    if (groupDrag_) groupDragEnded(groupDrag_.get(), this);
    // The handlers hold a bare this, so they are cut off before the members they touch are
    // destroyed.
    for (auto& observer : observers_) observer.disconnect();
    // Both popovers were attached with set_parent(), so they have to be detached by hand while
    // their parents still exist.
    if (picker_) picker_->unparent();
    if (menu_) menu_->unparent();
}

// Creates the widgets and gestures once. The emoji is left to refresh(), which has to replace it
// whenever the icon changes.
void TabGroupRow::build() {
    add_css_class("mirl-group-row");
    set_size_request(-1, 32);
    setAccessibleLabel(*this, group_.name);

    // The icon on a tint of the group's colour; it opens the picker. Under the pointer the
    // "more" glyph fades in over it, telling that a click does something.
    iconFace_.add_css_class("mirl-group-icon-face");
    iconStack_.set_hexpand(true);
    more_ = Gtk::make_managed<TarnveldIcon>(MirlIcon::more, 15, 220);
    more_->add_css_class("mirl-group-more");
    more_->set_halign(Gtk::Align::CENTER);
    more_->set_valign(Gtk::Align::CENTER);
    iconStack_.add_overlay(*more_);
    iconFace_.append(iconStack_);
    iconFace_.set_halign(Gtk::Align::CENTER);
    iconFace_.set_valign(Gtk::Align::CENTER);
    // The provider is attached to this one widget's style context, so its rule for the shared
    // class does not colour the icon faces of other rows.
    colorStyle_ = Gtk::CssProvider::create();
    iconFace_.get_style_context()->add_provider(colorStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    iconButton_.set_child(iconFace_);
    iconButton_.add_css_class("mirl-plain-button");
    iconButton_.set_size_request(24, 28);
    // Its 24 points only: the name takes the rest of the row.
    iconButton_.set_hexpand(false);
    iconButton_.set_tooltip_text("group icon and color");
    setAccessibleLabel(iconButton_, "group icon and color");
    iconButton_.signal_clicked().connect([this] {
        window_.tabHover.dismiss();
        openStylePicker();
    });
    iconHover_ = std::make_unique<HoverTracking>(iconButton_, [this](bool inside) { hoverIcon(inside); });
    append(iconButton_);

    // The name: a click folds, a double click renames, a drag moves the group.
    name_.add_css_class("mirl-group-name");
    name_.set_xalign(0);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_hexpand(true);
    // The pointer goes to the name's area, whose gestures tell clicks from drags; the button is
    // what the keyboard and assistive technology press.
    nameButton_.set_child(name_);
    nameButton_.add_css_class("mirl-plain-button");
    nameButton_.set_hexpand(true);
    // Without pointer events the button cannot fire on a mouse click, which would otherwise toggle
    // the group here and again in clickName().
    nameButton_.set_can_target(false);
    nameButton_.set_focus_on_click(false);
    nameButton_.signal_clicked().connect([this] { window_.toggleGroupCollapsed(group_.id); });
    nameArea_.append(nameButton_);
    nameArea_.set_hexpand(true);
    append(nameArea_);
    nameClick_ = Gtk::GestureClick::create();
    nameClick_->set_button(GDK_BUTTON_PRIMARY);
    nameClick_->signal_released().connect([this](int presses, double x, double y) {
        // A release can be reported after the pointer has left the widget, so the position is
        // tested against the area's size.
        if (x < 0 || y < 0 || x > nameArea_.get_width() || y > nameArea_.get_height()) return;
        auto state = nameClick_->get_current_event_state();
        if ((state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType{}) return;
        clickName(presses);
    });
    nameArea_.add_controller(nameClick_);

    // Started by hand at our own distance: GTK's drag sources wait for its larger threshold.
    nameDrag_ = Gtk::GestureDrag::create();
    nameDrag_->set_button(GDK_BUTTON_PRIMARY);
    nameDrag_->signal_drag_begin().connect([this](double x, double y) {
        auto state = nameDrag_->get_current_event_state();
        // A press with Control held, or one made while the name field is open, cannot become a
        // drag of the row.
        pressing_ = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType{} && !field_;
        pressX_ = x;
        pressY_ = y;
    });
    nameDrag_->signal_drag_update().connect([this](double dx, double dy) {
        // pressing_ is cleared before the attempt, so a start that fails is not tried again until
        // the next press. groupDrag_ keeps a second drag from starting while one runs.
        if (!pressing_ || groupDrag_ || !folderDragBegins(dx, dy)) return;
        pressing_ = false;
        startGroupDrag();
        if (groupDrag_) {
            // The press is a drag now, never a click.
            nameClick_->reset();
            nameDrag_->reset();
        }
    });
    nameDrag_->signal_drag_end().connect([this](double, double) { pressing_ = false; });
    nameArea_.add_controller(nameDrag_);

    // Trailing controls: the disclosure and, under the pointer, delete.
    auto* trailing = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    disclosure_ = Gtk::make_managed<IconButton>(MirlIcon::disclosureDown, "collapse group", 17,
                                                [this] { window_.toggleGroupCollapsed(group_.id); });
    disclosure_->add_css_class("mirl-group-disclosure");
    delete_ = Gtk::make_managed<IconButton>(MirlIcon::close, "delete folder", 16, [this] { deleteGroup(); });
    delete_->add_css_class("mirl-group-delete");
    trailing->append(*disclosure_);
    trailing->append(*delete_);
    append(*trailing);

    // can_target changes together with the hover look, so the delete button takes presses just
    // while the pointer is in the row.
    rowHover_ = std::make_unique<HoverTracking>(*this, [this](bool inside) {
        showHover(*this, inside);
        delete_->set_can_target(inside);
    });
    delete_->set_can_target(false);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double, double) { openMenu(); });
    add_controller(secondary);
    // A tab dragged onto the row is the list's drop: the list reads where it lands and lights
    // the row through `tabList.draggedGroupTargetID`.
}

// Fills the "group" prefix that openMenu() refers to: its item "group.pin" runs "pin" here. A name
// changed on one side alone leaves its menu item disabled.
void TabGroupRow::installActions() {
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("rename", [this] { window_.beginRenamingGroup(group_.id); });
    actions->add_action("style", [this] { openStylePicker(); });
    actions->add_action("pin", [this] { window_.toggleGroupPinned(group_.id); });
    actions->add_action("new-tab", [this] {
        // The tab is opened first and moved into the group second; when openTab() gives nothing
        // back, no move happens.
        if (auto tab = window_.openTab(std::nullopt, std::nullopt, true)) window_.moveTab(*tab, group_.id);
    });
    actions->add_action("close-pages", [this] {
        // The members are collected first, because closing a tab may change the list being walked.
        // The shared pointers keep the tabs alive until the second loop has passed them.
        std::vector<std::shared_ptr<BrowserTab>> pages;
        for (const auto& tab : window_.tabs())
            if (tab->groupID == group_.id) pages.push_back(tab);
        for (const auto& tab : pages) window_.requestCloseTab(*tab);
    });
    actions->add_action("ungroup", [this] { window_.ungroup(group_.id); });
    insert_action_group("group", actions);
}

// group_ is set first because refresh() and markChosenSwatch() read it. The picker is brought
// along too, so an open one shows a choice made elsewhere.
void TabGroupRow::update(const TabGroup& group) {
    group_ = group;
    anchor_.setTarget({std::nullopt, group.id});
    refresh();
    markChosenSwatch();
    if (glyphPicker_) glyphPicker_->refreshSelection();
}

void TabGroupRow::hoverIcon(bool hovered) {
    iconHovered_ = hovered;
    if (hovered)
        iconButton_.add_css_class("icon-hovered");
    else
        iconButton_.remove_css_class("icon-hovered");
}

// Can run as often as needed: it sets final values and toggles nothing, so a repeated call changes
// nothing.
void TabGroupRow::refresh() {
    // The emoji is rebuilt when the icon differs from the one shown or none exists yet.
    // set_child() drops the old managed widget, so glyph_ has to be replaced along with it.
    if (!glyph_ || shownIcon_ != group_.icon) {
        shownIcon_ = group_.icon;
        glyph_ = Gtk::make_managed<EmojiIcon>(group_.icon, 17);
        glyph_->add_css_class("mirl-group-icon");
        iconStack_.set_child(*glyph_);
    }
    name_.set_text(group_.name);
    setAccessibleLabel(*this, group_.name);
    // Loading replaces the provider's earlier rule, so a change of colour does not pile up
    // providers.
    colorStyle_->load_from_data(".mirl-group-icon-face { background-color: " + cssColor(groupColor(group_.color), 0.35) +
                                "; }");
    const bool collapsed = group_.collapsed;
    if (collapsed)
        disclosure_->add_css_class("collapsed");
    else
        disclosure_->remove_css_class("collapsed");
    setAccessibleLabel(*disclosure_, collapsed ? "expand group" : "collapse group");
    // Expanded is the reverse of collapsed. It is set on the row and on the name button, as
    // assistive technology may land on either; the -1 ends the argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, collapsed ? FALSE : TRUE, -1);
    setAccessibleLabel(nameButton_, group_.name);
    gtk_accessible_update_state(GTK_ACCESSIBLE(nameButton_.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED,
                                collapsed ? FALSE : TRUE, -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(nameButton_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   collapsed ? "collapsed" : "expanded", -1);
    disclosure_->set_tooltip_text(collapsed ? "expand group" : "collapse group");
    // With no group targeted the optional is empty and compares unequal to an id, which takes the
    // highlight off.
    if (window_.tabList.draggedGroupTargetID.get() == group_.id)
        add_css_class("drop-target");
    else
        remove_css_class("drop-target");
    set_opacity(window_.tabList.draggedFolderID.get() == group_.id ? 0.5 : 1);
    // The window's edit state is compared with whether a field exists, so the field opens or
    // closes once per change. A refresh in the middle of a rename takes neither branch and leaves
    // the typed text alone.
    const bool editing = window_.tabList.editingGroupID.get() == group_.id;
    if (editing && !field_)
        startEditing();
    else if (!editing && field_)
        stopEditing();
}

// Puts an entry in the name's place and ties it to a GroupNameEdit. The handlers below commit or
// cancel but do not remove the field; stopEditing() does, once refresh() finds that the window no
// longer edits this group.
void TabGroupRow::startEditing() {
    edit_ = std::make_unique<GroupNameEdit>(
        window_, window_.tabList,
        [&window = window_](const Uuid& groupID, const std::string& name) {
            // Works on the captured window and not on the row, so the callback does not need the
            // row itself.
            window.renameGroup(groupID, name);
        },
        group_.id);
    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->add_css_class("mirl-group-name-field");
    field_->set_placeholder_text("group name");
    field_->set_text(groupNameFieldText(group_));
    field_->set_hexpand(true);
    setAccessibleLabel(*field_, "group name");
    nameButton_.set_visible(false);
    nameArea_.append(*field_);
    field_->signal_activate().connect([this] {
        if (edit_) edit_->commit(field_->get_text());
    });
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Returning true swallows Escape, so it does not reach a handler further up. Other
            // keys go on to the entry.
            if (key != GDK_KEY_Escape || !edit_) return false;
            edit_->cancel();
            return true;
        },
        false);
    field_->add_controller(keys);
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_leave().connect([this] {
        // Losing the focus keeps the typed name, as Enter does.
        if (edit_ && field_) edit_->commit(field_->get_text());
    });
    field_->add_controller(focus);
    // Take the focus once the field is on screen, while the window still edits this group.
    beforeNextFrame(sigc::track_obj(
        [this, alive = field_] {
            // By now the rename may have ended or another may have begun. The captured pointer is
            // compared and not followed, as its field may be gone.
            if (field_ != alive || !edit_ || !edit_->allowed()) return;
            field_->grab_focus();
            field_->select_region(0, -1);
        },
        *this));
}

// Needs an open field, which refresh() checks. Both members are cleared before the entry is
// removed: removal can take the focus from it, and the leave handler would then commit a name that
// Escape had just discarded.
void TabGroupRow::stopEditing() {
    auto* field = field_;
    field_ = nullptr;
    edit_.reset();
    nameArea_.remove(*field);
    nameButton_.set_visible(true);
}

// A double click arrives as two releases, counted 1 and 2. The first toggles the group without
// waiting for a second; the second starts the rename.
void TabGroupRow::clickName(int presses) {
    if (presses == 2)
        window_.beginRenamingGroup(group_.id);
    else
        window_.toggleGroupCollapsed(group_.id);
}

// Gives up quietly when the group is no longer shown, another group drag is running or GDK starts
// none. groupDrag_ then stays empty, which tells the gesture handler to let the press go on.
void TabGroupRow::startGroupDrag() {
    bool shown = false;
    for (const auto& g : window_.currentGroups()) shown |= g.id == group_.id;
    if (!shown || activeGroupDrag()) return;
    const auto payload = dragPayload();
    GdkDrag* drag = beginPressDrag(nameArea_, *nameDrag_, pressX_, pressY_, folderDragFormat, payload);
    if (!drag) return;
    // The drag is now recorded in three places: here, in the shared record and in draggedFolderID.
    // groupDragEnded() clears the same three.
    groupDrag_ = GObjectRef<GdkDrag>::adopt(drag);
    beginGroupDrag({drag, window_.id, group_.id, payload});
    window_.tabList.draggedFolderID = group_.id;

    // The picture under the pointer: the group's name on the window's background.
    auto* preview = Gtk::make_managed<Gtk::Label>(group_.name);
    preview->add_css_class("mirl-group-drag-preview");
    preview->set_ellipsize(Pango::EllipsizeMode::END);
    // At least one pixel, so the request stays positive when the area has no size yet.
    preview->set_size_request(std::max(nameArea_.get_width(), 1), std::max(nameArea_.get_height(), 1));
    preview->set_xalign(0);
    gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)), GTK_WIDGET(preview->gobj()));
    // The hotspot is the place of the press within the name's area. The preview has that area's
    // size, so it lies under the pointer as the name did.
    gdk_drag_set_hotspot(drag, static_cast<int>(pressX_), static_cast<int>(pressY_));

    // A drag may finish or be cancelled, and a cancelled one can report both. The first call
    // disconnects both handlers through the shared data pointer, so the row is told once.
    g_signal_connect(drag, "dnd-finished",
                     G_CALLBACK(+[](GdkDrag* d, gpointer self) { groupDragEnded(d, self); }), this);
    g_signal_connect(
        drag, "cancel",
        G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason, gpointer self) { groupDragEnded(d, self); }), this);
}

void TabGroupRow::groupDragEnded(GdkDrag* drag, gpointer data) {
    auto* self = static_cast<TabGroupRow*>(data);
    // Comes first, so that neither signal can reach the row after it is destroyed.
    g_signal_handlers_disconnect_by_data(drag, self);
    endGroupDrag(drag);
    // The rows of the window share this value, so it is cleared just while it still names this
    // group.
    if (self->window_.tabList.draggedFolderID.get() == self->group_.id)
        self->window_.tabList.draggedFolderID = std::nullopt;
    // The reference the drag's start gave; the emission holds the drag while its handlers run.
    if (self->groupDrag_.get() == drag) self->groupDrag_.reset();
}

// Takes the profile selected at the moment of the drag, not the one in profileID_.
std::string TabGroupRow::dragPayload() const {
    return encodeFolderDrag({window_.id, window_.selectedProfileID.get(), group_.id});
}

void TabGroupRow::openStylePicker() {
    // A new popover is built for each opening. The old one is detached first, since GTK wants a
    // popover unparented before it is destroyed.
    if (picker_) picker_->unparent();
    picker_ = std::make_unique<Gtk::Popover>();
    picker_->add_css_class("mirl-group-style-picker");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_margin(14);
    // The margins of 14 on both sides come off, so box and margins together are 280 wide: 252 +
    // 28.
    box->set_size_request(280 - 2 * 14, -1);
    auto* swatches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    const auto& profile = window_.selectedProfileRecord();
    // A private window shows every swatch in its own tint, and the picker dark like its chrome.
    if (profile.privateMode) picker_->add_css_class("dark");
    // The old buttons go with the popover just replaced, so their pointers are dropped.
    swatches_.clear();
    for (int i = 0; i < 6; ++i) {
        auto* swatch = Gtk::make_managed<Gtk::Button>();
        swatch->add_css_class("mirl-group-swatch");
        auto style = Gtk::CssProvider::create();
        Gdk::RGBA color = groupColor(i);
        // The swatches then look alike and are told apart by label and tooltip. The number that a
        // click stores is still i.
        if (profile.privateMode) {
            auto tint = tintColor(profile);
            color.set_rgba(tint.red, tint.green, tint.blue);
        }
        style->load_from_data(".mirl-group-swatch { background-image: none; background-color: " + cssColor(color, 1) +
                              "; }");
        swatch->get_style_context()->add_provider(style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        setAccessibleLabel(*swatch, swatchNames[i]);
        swatch->set_tooltip_text(swatchNames[i]);
        swatch->signal_clicked().connect([this, i] {
            // Copied because the call may lead back to update(), which overwrites group_.
            const Uuid id = group_.id;
            window_.updateGroup(id, std::nullopt, [i](TabGroup& g) { g.color = i; });
        });
        swatches->append(*swatch);
        swatches_.push_back(swatch);
    }
    box->append(*swatches);
    glyphPicker_ = Gtk::make_managed<TarnveldPicker>(
        [this] {
            // Looks the group up afresh, so a choice just made counts before group_ has caught up.
            // A group that is gone falls back to the row's copy.
            for (const auto& group : window_.currentGroups())
                if (group.id == group_.id) return group.icon;
            return group_.icon;
        },
        [this](const std::string& glyph) {
            const Uuid id = group_.id;
            window_.updateGroup(id, std::nullopt, [&](TabGroup& g) { g.icon = glyph; });
        },
        240);
    box->append(*glyphPicker_);
    picker_->set_child(*box);
    picker_->set_parent(iconButton_);
    markChosenSwatch();
    // The popover stays in picker_ after closing. The cleared pointer tells update() that there is
    // no open glyph picker to refresh.
    picker_->signal_closed().connect([this] { glyphPicker_ = nullptr; });
    picker_->popup();
}

// A colour outside 0 to 5 leaves no swatch chosen. Before the first opening the list is empty and
// nothing happens.
void TabGroupRow::markChosenSwatch() {
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        if (group_.color == static_cast<std::int64_t>(i))
            swatches_[i]->add_css_class("chosen");
        else
            swatches_[i]->remove_css_class("chosen");
    }
}

// Built afresh so that the pin item's wording fits the group now. The items find their actions
// through the row, which is the popover's parent.
void TabGroupRow::openMenu() {
    auto menu = Gio::Menu::create();
    auto first = Gio::Menu::create();
    first->append("rename group", "group.rename");
    first->append("icon and color…", "group.style");
    first->append(group_.savedTabs ? "unpin group" : "pin group", "group.pin");
    first->append("new tab in group", "group.new-tab");
    auto second = Gio::Menu::create();
    second->append("close group pages", "group.close-pages");
    second->append("ungroup tabs", "group.ungroup");
    menu->append_section(first);
    menu->append_section(second);
    if (menu_) menu_->unparent();
    menu_ = std::make_unique<Gtk::PopoverMenu>(menu);
    menu_->set_has_arrow(false);
    menu_->set_parent(*this);
    attachMenuSearch(menu_->gobj(), MenuTrigger::secondaryClick,
                     window_.application.preferences().effectiveSearchableContextMenus());
    menu_->popup();
}

// Closes the group's tabs and then dissolves the group. Nothing happens if the window has turned
// to another profile or no longer shows the group, since a row can outlast both for a moment.
void TabGroupRow::deleteGroup() {
    if (window_.selectedProfileID.get() != profileID_) return;
    bool shown = false;
    for (const auto& g : window_.currentGroups()) shown |= g.id == group_.id;
    if (!shown) return;
    std::vector<std::shared_ptr<BrowserTab>> pages;
    for (const auto& tab : window_.tabs())
        if (tab->groupID == group_.id) pages.push_back(tab);
    // Copied because closing the tabs may change group_ before ungroup() needs the id.
    const Uuid id = group_.id;
    for (const auto& tab : pages) window_.requestCloseTab(*tab);
    window_.ungroup(id);
}

}  // namespace mirl
