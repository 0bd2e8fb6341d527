/*
 * Builds the sidebar's extension strip: a row of buttons, a scrolled grid for those that don't
 * fit, and the popup panel an extension opens. Changes in the profile, the selection, the
 * extension manager, a drag or the width ask for a refresh through scheduled_, and update() then
 * matches the widgets to that state. Buttons are kept by extension id between refreshes, so their
 * handlers stay valid while they move between row and grid. Two progress values, one for the whole
 * strip and one for the grid, are moved by moveTo() and read when the strip is measured and drawn.
 */
#include "gui/sidebar/ExtensionStripView.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/settings.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "core/app/BrowserApplication.h"
#include "core/app/ExtensionTabCalls.h"
#include "core/base/Clock.h"
#include "core/base/Desktop.h"
#include "core/extensions/ExtensionManager.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sidebar/ExtensionStrip.h"
#include "core/sidebar/SidebarPresentation.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/TabStrip.h"
#include "core/windows/WindowContext.h"
#include "gui/extensions/ExtensionIcon.h"
#include "gui/extensions/ExtensionPopupPanel.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "web/extensions/WebKitExtensionRuntime.h"

namespace mirl {

namespace {

// Side of an extension's icon in logical pixels. update() multiplies it by the scale factor to
// choose an image, so a scale of 2 looks for 36 pixels.
constexpr int iconPoints = 18;

// CSS takes the alpha as a fraction while the badge holds it in 0 to 255: an alpha of 128 is
// written as 0.502. With components up to 255 the longest text has 23 characters, well within the
// buffer.
std::string cssColor(const BadgeColor& color) {
    char text[48];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", color[0], color[1], color[2], color[3] / 255.0);
    return text;
}

}  // namespace

// The badge over the icon's lower trailing corner, in the colour the extension gave it.
class ExtensionStripButton::Badge : public Gtk::Label {
public:
    Badge() {
        add_css_class("mirl-extension-badge");
        set_halign(Gtk::Align::END);
        set_valign(Gtk::Align::END);
        // Clicks and drags on the badge must reach the button underneath.
        set_can_target(false);
        // A long text would cover the neighbours' icons.
        set_max_width_chars(4);
        set_ellipsize(Pango::EllipsizeMode::END);
        provider_ = Gtk::CssProvider::create();
        // A provider added to a widget's own style context styles that widget alone, so two badges
        // can use the same class name with different colours.
        get_style_context()->add_provider(provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    // The text is set on each call, but the style sheet is parsed again only when the colour
    // differs from the last one. An empty text hides the badge, yet its colour is still recorded.
    void show(const std::string& text, const BadgeColor& color) {
        set_text(text);
        set_visible(!text.empty());
        if (color == shown_) return;
        shown_ = color;
        provider_->load_from_data(".mirl-extension-badge { background-color: " + cssColor(color) +
                                  "; color: " + cssColor(badgeInk(color)) + "; }");
    }

private:
    Glib::RefPtr<Gtk::CssProvider> provider_;
    // Colour in the loaded style sheet. It starts empty, so the first show() loads one whatever
    // colour it is given.
    std::optional<BadgeColor> shown_;
};

// Nests the icon's box and the badge in an overlay, so the badge can lie over the corner without
// taking room from the icon. The closing show() gives the button its puzzle icon before an
// extension's details arrive, and needs badge_ to exist by then.
ExtensionStripButton::ExtensionStripButton(const Uuid& id, UserDefaults* defaults)
    : id(id), face_(Gtk::Orientation::HORIZONTAL, 0), defaults_(defaults) {
    add_css_class("mirl-extension-button");
    applyMirlButtonStyle(*this);
    set_size_request(32, 28);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    face_.set_halign(Gtk::Align::CENTER);
    face_.set_valign(Gtk::Align::CENTER);
    face_.set_size_request(iconPoints, iconPoints);
    overlay->set_child(face_);
    badge_ = std::make_unique<Badge>();
    overlay->add_overlay(*badge_);
    set_child(*overlay);
    show("", {}, std::nullopt, nullptr, "", defaultBadgeColor, true, false);
}

// The icon and the badge belong to this object through unique pointers, not to their containers,
// so both are taken out of their parents before the members are destroyed.
ExtensionStripButton::~ExtensionStripButton() {
    if (icon_) face_.remove(*icon_);
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(get_child())) overlay->remove_overlay(*badge_);
}

// Brings the button to the given state. It is called on each refresh of the strip, so the costly
// part, reading and wrapping an icon, is done only when the icon's source has changed.
void ExtensionStripButton::show(const std::string& name, const std::filesystem::path& folder,
                                const std::optional<std::string>& iconPath, const ActionIconImage* iconImage,
                                const std::string& badge, const BadgeColor& badgeColor, bool enabled,
                                bool dragged) {
    if (name != name_) {
        name_ = name;
        set_tooltip_text(name);
        setAccessibleLabel(*this, name);
    }
    std::optional<std::pair<std::filesystem::path, std::string>> file;
    // An image the extension drew itself wins over a file. The file is then left unset, so a
    // changed path doesn't rebuild an icon that isn't taken from it.
    if (iconPath && !iconImage) file.emplace(folder, *iconPath);
    std::optional<ActionIconImage> drawn;
    if (iconImage) drawn = *iconImage;
    // The comparison is with the requested source, not with the result. A file that couldn't be
    // read leaves the puzzle icon in place and isn't read again until the folder, the path or the
    // image changes.
    if (!icon_ || file != iconFile_ || drawn != iconImage_) {
        iconFile_ = file;
        iconImage_ = std::move(drawn);
        if (icon_) face_.remove(*icon_);
        icon_.reset();
        showsIcon_ = false;
        auto texture = iconImage_ ? extensionIconTexture(*iconImage_)
                       : file     ? readExtensionIcon(file->first, file->second)
                                  : GObjectRef<GdkTexture>();
        if (texture) {
            // An image of a fixed pixel size: a picture takes its texture's own size (16 to 38
            // pixels in real extensions), which a size request only raises.
            auto image = std::make_unique<Gtk::Image>(Glib::wrap(GDK_PAINTABLE(texture.get()), true));
            image->set_pixel_size(iconPoints);
            icon_ = std::move(image);
            showsIcon_ = true;
        }
        // Without a usable texture the puzzle icon stands in, and showsIcon_ stays false to tell
        // the two apart.
        if (!icon_)
            icon_ =
                std::make_unique<TarnveldIcon>(MirlIcon::extensionPuzzle, 16, std::nullopt, false, defaults_);
        face_.append(*icon_);
    }
    badgeText_ = badge;
    badge_->show(badge, badgeColor);
    set_sensitive(enabled);
    // The dragged button stays in its place, faded, and so marks where the extension would land.
    set_opacity(dragged ? 0.25 : 1);
}

// ---- ExtensionStripView ----

ExtensionStripView::ExtensionStripView(WindowContext& window, SidebarPresentation& sidebar,
                                       TabStrip& tabStrip, WindowActions commands, UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      window_(window),
      sidebar_(sidebar),
      actions_(std::move(commands)),
      defaults_(defaults),
      rowBox_(Gtk::Orientation::HORIZONTAL, 0),
      spacer_(Gtk::Orientation::HORIZONTAL, 0) {
    add_css_class("mirl-extension-strip");
    set_margin_start(8);
    set_margin_end(8);
    setAccessibleLabel(*this, "extension tray");

    toggle_ = std::make_unique<IconButton>(
        MirlIcon::disclosureUp, "show other extensions", 12, [this] { toggleExtensionOverflow(); }, defaults);
    toggle_->set_hexpand(true);
    toggle_->set_size_request(-1, 14);
    toggle_->set_margin_bottom(4);
    // The grid never scrolls sideways; rows that exceed the height given to it scroll vertically.
    gridScroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    gridScroll_.set_child(grid_);
    grid_.set_column_spacing(2);
    grid_.set_row_spacing(4);
    grid_.set_column_homogeneous(true);
    grid_.set_margin(4);
    append(gridScroll_);
    append(*toggle_);

    rowBox_.set_margin(4);
    placeholder_.set_xalign(0);
    placeholder_.set_hexpand(true);
    placeholder_.set_margin_start(4);
    placeholder_.add_css_class("mirl-extension-placeholder");
    // The spacer takes the free width, which pushes the settings button to the row's end.
    spacer_.set_hexpand(true);
    settings_ = std::make_unique<IconButton>(
        MirlIcon::settings, "manage extensions", 14, [this] { actions_.openPage(BrowserPage::extensions); },
        defaults);
    settings_->set_size_request(24, 28);
    rowBox_.append(placeholder_);
    rowBox_.append(spacer_);
    rowBox_.append(*settings_);
    append(rowBox_);

    // The actions behind the context menu that makeButton() builds. The group sits on the strip
    // and the menu is parented to the strip, which is how names such as "strip.options" are found.
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action_with_parameter(
        "first-slot", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& value) {
            // The number is a position in the profile's full extension list, disabled ones
            // included, and not a position among the shown buttons.
            moveToFirstSlot(
                static_cast<std::size_t>(Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(value).get()));
        });
    actions->add_action("manage", [this] { actions_.openPage(BrowserPage::extensions); });
    actions->add_action_with_parameter(
        "options", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
            auto id = Uuid::fromString(
                Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get().raw());
            // The target is text, so it may fail to parse as an id; it is then ignored, as it is
            // when the profile has no manager.
            if (auto* manager = this->manager(); manager && id) manager->openOptionsPage(*id);
        });
    insert_action_group("strip", actions);

    observers_.push_back(sidebar_.extensionsVisible.changed().connect([this] { scheduled_.schedule(); }));
    observers_.push_back(window_.application.profiles.changed().connect([this] { scheduled_.schedule(); }));
    observers_.push_back(window_.selectedProfileID.changed().connect([this] { scheduled_.schedule(); }));
    // A tab's own badge shows while the tab is in front.
    observers_.push_back(tabStrip.changes.connect([this](const TabListChange& change) {
        if (change.kind == TabListChange::Kind::selected || change.kind == TabListChange::Kind::reloaded)
            scheduled_.schedule();
    }));
    // The first refresh also gives revealed_ its first value, so the strip starts shown or hidden
    // without motion.
    update();
}

// Tick callbacks and observers hold a pointer to the strip, so they are stopped first. The panel
// is unparented before the buttons are, because one of them may be its parent. The buttons belong
// to buttons_, so they leave their containers before that map is destroyed.
ExtensionStripView::~ExtensionStripView() {
    if (revealTick_) remove_tick_callback(revealTick_);
    if (overflowTick_) remove_tick_callback(overflowTick_);
    for (auto& c : observers_) c.disconnect();
    for (auto& c : managerObservers_) c.disconnect();
    if (panel_) panel_->unparent();
    panel_.reset();
    if (menu_) menu_->unparent();
    for (auto& [id, button] : buttons_)
        if (auto* parent = button->get_parent()) {
            if (parent == &rowBox_)
                rowBox_.remove(*button);
            else
                grid_.remove(*button);
        }
}

// The extension manager of the selected profile, or null when the application isn't a
// BrowserApplication or the profile has no runtime.
ExtensionManager* ExtensionStripView::manager() {
    auto* application = dynamic_cast<BrowserApplication*>(&window_.application);
    auto* runtime = application ? application->runtime(window_.selectedProfileID.get()) : nullptr;
    return runtime ? &runtime->extensions() : nullptr;
}

// Moves the subscriptions to the selected profile's manager. update() calls it first, since the
// rest of the refresh reads observed_. These connections have their own list, so a change of
// profile drops them and leaves the window's observers alone.
void ExtensionStripView::observeManager() {
    auto* now = manager();
    if (now == observed_) return;
    for (auto& c : managerObservers_) c.disconnect();
    managerObservers_.clear();
    // Recorded even when null, so that clicks and popups stop using the former profile's manager.
    observed_ = now;
    if (!now) return;
    managerObservers_.push_back(now->contexts.changed().connect([this] { scheduled_.schedule(); }));
    managerObservers_.push_back(now->popup.changed().connect([this] { scheduled_.schedule(); }));
}

// The width the row is laid out for. Before the parent has been allocated its width is 0, and the
// preferred sidebar width is used instead.
double ExtensionStripView::bottomWidth() const {
    auto* parent = get_parent();
    if (parent && parent->get_width() > 0) return parent->get_width();
    return window_.preferences().sidebarWidth;
}

void ExtensionStripView::size_allocate_vfunc(int width, int height, int baseline) {
    // The children keep their full height while the strip is partly revealed; the snapshot clips.
    int minimum = 0, natural = 0, ignored = 0;
    // Calls the box's own measure, not the override below, which would return the height reduced
    // by the reveal. With a natural height of 60 and the strip half revealed, height is 30 but the
    // children still get 60.
    Gtk::Box::measure_vfunc(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    Gtk::Box::size_allocate_vfunc(width, std::max(height, natural), baseline);
    // A wider or narrower sidebar fits another number of buttons in the row.
    auto capacity = ExtensionStrip::layout(buttons_.size(), bottomWidth(), 0).rowCount;
    // Only a changed count asks for a refresh; otherwise each allocation could lead to another.
    // The refresh is scheduled because moving children in the middle of an allocation would upset
    // the layout being done.
    if (capacity != shownCapacity_) scheduled_.schedule();
}

// Matches the strip to the current state, and can be run at any time. The order counts: the
// manager is chosen first, buttons are made before they are placed, and the popup comes last
// because its anchor depends on where the buttons ended up.
void ExtensionStripView::update() {
    observeManager();
    revealExtensions(sidebar_.extensionsVisible.get());
    const Profile* profile = window_.application.profile(window_.selectedProfileID.get());
    std::vector<InstalledExtension> all = profile ? profile->extensions : std::vector<InstalledExtension>{};
    // extensionOrder_ is filled while a drag runs, so the buttons follow the provisional order
    // before the profile is changed.
    auto visible = ExtensionStrip::visibleExtensions(all, extensionOrder_);
    auto layout = ExtensionStrip::layout(visible.size(), bottomWidth(), overflow_ ? 1 : 0);
    shownCapacity_ = layout.rowCount;

    auto* manager = observed_;
    // The action as the extension set it for the tab in front, where it set anything for it.
    std::optional<std::int64_t> tabNumber;
    // The front tab counts only if it belongs to the selected profile. Otherwise tabNumber stays
    // empty and the action is asked for its values without a tab.
    if (auto tab = window_.selectedTab(); tab && tab->profileID == window_.selectedProfileID.get())
        if (auto* calls = ExtensionTabCalls::of(window_.application)) tabNumber = calls->tabNumber(tab->id);
    // The first rowCount extensions go to the row and the others to the grid. With a rowCount of 5
    // and seven visible, indices 0 to 4 fill the row and 5 and 6 the grid.
    std::vector<Uuid> row, grid;
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const auto& record = visible[i];
        auto& button = makeButton(record.id);
        const WebExtensionContext* context = nullptr;
        if (manager)
            if (auto found = manager->contexts->find(record.id); found != manager->contexts->end())
                context = &found->second;
        if (context) {
            const auto& action = context->action;
            const int pixels = iconPoints * std::max(1, get_scale_factor());
            auto images = action.iconImages(tabNumber);
            button.show(
                record.name, context->folder, actionIconPath(action.icons(tabNumber), pixels),
                actionIconImage(images, pixels), action.badgeText(tabNumber), action.badgeColor(tabNumber),
                // A page action hidden on the tab greys as a turned-off one.
                action.enabled(tabNumber) && action.shown(tabNumber), draggedExtensionID_ == record.id);
        } else {
            // An extension without a context in the manager still gets its button, with the puzzle
            // icon and no badge.
            button.show(record.name, {}, std::nullopt, nullptr, "", defaultBadgeColor, true,
                        draggedExtensionID_ == record.id);
        }
        (i < layout.rowCount ? row : grid).push_back(record.id);
    }
    // Drops the buttons of extensions that are no longer visible. Those that remain keep their
    // widget, and with it their gestures and icon.
    for (auto it = buttons_.begin(); it != buttons_.end();) {
        bool shown = std::find(row.begin(), row.end(), it->first) != row.end() ||
                     std::find(grid.begin(), grid.end(), it->first) != grid.end();
        if (shown) {
            ++it;
            continue;
        }
        // The popup panel is parented to its anchor, so it must go before the button it hangs on
        // is destroyed.
        if (panel_ && panel_->get_parent() == it->second.get()) {
            panel_->unparent();
            panel_.reset();
        }
        if (auto* parent = it->second->get_parent()) {
            if (parent == &rowBox_)
                rowBox_.remove(*it->second);
            else
                grid_.remove(*it->second);
        }
        it = buttons_.erase(it);
    }
    placeButtons(row, grid);

    auto text = ExtensionStrip::placeholder(all);
    placeholder_.set_visible(text.has_value());
    if (text) placeholder_.set_text(*text);
    spacer_.set_visible(layout.spacer);
    toggle_->set_visible(layout.overflowCount > 0);
    toggle_->setLabel(overflow_ ? "hide other extensions" : "show other extensions");
    // The disclosure turned half round points down while the grid is open.
    toggle_->setIcon(overflow_ ? MirlIcon::disclosureDown : MirlIcon::disclosureUp);
    // Zero rows tell followOverflowProgress() to hide the grid even if overflow_ is still set from
    // when there was more to show.
    gridRows_ = layout.overflowCount > 0 ? layout.gridRows : 0;
    // Comes before showPopup(), which checks whether the grid is visible when it looks for an
    // anchor.
    followOverflowProgress();
    showPopup();
}

// Returns the button for an id, making and wiring it on first use. The handlers capture the id,
// not a position, so they remain right after reordering. The button has no parent until
// placeButtons() puts it somewhere.
ExtensionStripButton& ExtensionStripView::makeButton(const Uuid& id) {
    auto& slot = buttons_[id];
    if (slot) return *slot;
    slot = std::make_unique<ExtensionStripButton>(id, defaults_);
    auto* button = slot.get();
    button->signal_clicked().connect([this, id] {
        // Reads observed_ at the time of the click, so a button that outlives a change of profile
        // acts on the current manager.
        if (auto* manager = observed_) manager->performAction(id, window_.id, window_.selectedTab().get());
    });

    auto source = Gtk::DragSource::create();
    source->set_actions(Gdk::DragAction::MOVE);
    source->signal_prepare().connect(
        [id](double, double) {
            Glib::Value<Glib::ustring> text;
            text.init(Glib::Value<Glib::ustring>::value_type());
            // The payload lets the drag offer a string, which is the type the drop targets take.
            // The strip itself follows the drag through draggedExtensionID_.
            text.set(ExtensionStrip::dragPayload(id));
            return Gdk::ContentProvider::create(text);
        },
        false);
    source->signal_drag_begin().connect(
        [this, id](const Glib::RefPtr<Gdk::Drag>&) { extensionDragBegan(id); });
    source->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag>&, bool) { extensionDragEnded(); });
    button->add_controller(source);

    auto drop = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE);
    // Accepts a drop only while one of this strip's own buttons is being dragged, so text dragged
    // from elsewhere is refused. Passing false connects the handler ahead of the default one, so
    // that its answer is the one used.
    drop->signal_accept().connect(
        [this](const Glib::RefPtr<Gdk::Drop>&) { return draggedExtensionID_.has_value(); }, false);
    drop->signal_enter().connect(
        [this, id](double, double) {
            // Reordering happens on entering a button, not on dropping, so the others make room
            // while the drag is still going on.
            extensionDragEntered(id);
            return Gdk::DragAction::MOVE;
        },
        false);
    drop->signal_drop().connect([this](const Glib::ValueBase&, double, double) { return extensionDropped(); },
                                false);
    button->add_controller(drop);

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // The menu is built anew at each press, because both the extension's position and its options
    // page can change between presses.
    secondary->signal_pressed().connect([this, id, button](int, double, double) {
        const Profile* profile = window_.application.profile(window_.selectedProfileID.get());
        auto menu = Gio::Menu::create();
        if (profile)
            for (std::size_t i = 0; i < profile->extensions.size(); ++i)
                if (profile->extensions[i].id == id) {
                    auto item = Gio::MenuItem::create("move to first pinned slot", "");
                    // The target's type must match the int32 the action was declared with, or the
                    // item would not activate.
                    item->set_action_and_target("strip.first-slot",
                                                Glib::Variant<int>::create(static_cast<int>(i)));
                    menu->append_item(item);
                }
        if (auto* manager = this->manager(); manager && manager->hasOptionsPage(id)) {
            auto item = Gio::MenuItem::create("options", "");
            item->set_action_and_target("strip.options", Glib::Variant<Glib::ustring>::create(id.toString()));
            menu->append_item(item);
        }
        menu->append("manage extensions…", "strip.manage");
        // A popover must be unparented before it is destroyed, so the previous menu is detached
        // before it is replaced.
        if (menu_) menu_->unparent();
        menu_ = std::make_unique<Gtk::PopoverMenu>(menu);
        menu_->set_parent(*this);
        menu_->set_has_arrow(false);
        graphene_rect_t bounds;
        // The menu's parent is the strip, so the button's bounds are converted to the strip's
        // coordinates for the menu to point at the button.
        if (gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), GTK_WIDGET(gobj()), &bounds)) {
            Gdk::Rectangle at(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                              static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
            menu_->set_pointing_to(at);
        }
        menu_->popup();
    });
    button->add_controller(secondary);
    return *button;
}

// Puts each button in its container and order. A widget can have one parent only, so a button that
// changes sides is removed from the old container first. Both lists must name ids already in
// buttons_, since at() throws for an unknown one.
void ExtensionStripView::placeButtons(const std::vector<Uuid>& row, const std::vector<Uuid>& grid) {
    Gtk::Widget* previous = nullptr;
    for (const auto& id : row) {
        auto& button = *buttons_.at(id);
        if (button.get_parent() && button.get_parent() != &rowBox_) grid_.remove(button);
        if (!button.get_parent()) {
            if (previous)
                rowBox_.insert_child_after(button, *previous);
            else
                rowBox_.prepend(button);
        } else if (previous) {
            rowBox_.reorder_child_after(button, *previous);
        } else {
            // The first button goes to the very start and each next one after its predecessor,
            // which keeps the placeholder, the spacer and the settings button behind them.
            rowBox_.reorder_child_at_start(button);
        }
        previous = &button;
    }
    // At least one column, because the cell is found by dividing by this number. With 5 columns,
    // index 7 lands in column 2 of row 1.
    const auto columns = std::max<std::size_t>(
        1, ExtensionStrip::layout(row.size() + grid.size(), bottomWidth(), 0).gridColumns);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        auto& button = *buttons_.at(grid[i]);
        if (button.get_parent() == &rowBox_) rowBox_.remove(button);
        // A button already in the grid is detached as well, so that it can be attached at its new
        // cell.
        if (button.get_parent() == &grid_) grid_.remove(button);
        grid_.attach(button, static_cast<int>(i % columns), static_cast<int>(i / columns));
    }
}

// Reads the order from the widgets themselves, so it tells what is placed and not what the profile
// says. The cast skips the row's other children.
std::vector<Uuid> ExtensionStripView::rowExtensions() const {
    std::vector<Uuid> ids;
    for (auto* child = rowBox_.get_first_child(); child; child = child->get_next_sibling())
        if (auto* button = dynamic_cast<const ExtensionStripButton*>(child)) ids.push_back(button->id);
    return ids;
}

// The grid's children come in the order they were attached, so their cells are queried and sorted.
// Row stands before column in the key, which gives reading order.
std::vector<Uuid> ExtensionStripView::gridExtensions() const {
    std::vector<std::pair<std::pair<int, int>, Uuid>> placed;
    for (auto* child = grid_.get_first_child(); child; child = child->get_next_sibling())
        if (auto* button = dynamic_cast<const ExtensionStripButton*>(child)) {
            int column = 0, row = 0, width = 0, height = 0;
            const_cast<Gtk::Grid&>(grid_).query_child(const_cast<ExtensionStripButton&>(*button), column, row,
                                                      width, height);
            placed.push_back({{row, column}, button->id});
        }
    std::sort(placed.begin(), placed.end());
    std::vector<Uuid> ids;
    for (const auto& entry : placed) ids.push_back(entry.second);
    return ids;
}

ExtensionStripButton* ExtensionStripView::buttonOf(const Uuid& id) {
    auto found = buttons_.find(id);
    return found == buttons_.end() ? nullptr : found->second.get();
}

// Starts from the current progress, so a click halfway through reverses the motion from there:
// closing at 0.4 runs from 0.4 to 0. The update() that follows changes the toggle's icon and
// label.
void ExtensionStripView::toggleExtensionOverflow() {
    overflow_ = !overflow_;
    auto from = overflowProgress_, to = overflow_ ? 1.0 : 0.0;
    moveTo(overflowProgress_, overflowTick_, to, ExtensionStrip::overflowDuration(from, to),
           ExtensionStrip::overflowCurve);
    update();
}

// Motion needs the desktop's animation setting on, reduced motion off and the strip mapped. When
// one of these fails, moveTo() goes straight to the target.
bool ExtensionStripView::animates() const {
    auto settings = Gtk::Settings::get_default();
    bool enabled = !settings || settings->property_gtk_enable_animations().get_value();
    return enabled && !window_.application.environment().desktop.reduceMotion && get_mapped();
}

double ExtensionStripView::now() const {
    return std::chrono::duration<double>(window_.application.environment().clock.monotonic()).count();
}

// Moves one progress value to its target over the given seconds. The value and its tick slot
// belong together: starting a motion cancels the one running in the same slot, and the new one
// sets out from wherever the value stands. The two slots are independent, so strip and grid can
// move at once.
void ExtensionStripView::moveTo(double& progress, guint& tick, double target, double duration,
                                double (*curve)(double)) {
    if (tick) remove_tick_callback(tick);
    tick = 0;
    if (!animates() || progress == target) {
        progress = target;
        followOverflowProgress();
        queue_resize();
        return;
    }
    const double from = progress, start = now();
    // The callback outlives this call, so it keeps the addresses of the members passed in. The
    // destructor removes the callbacks before those members go.
    double* value = &progress;
    guint* slot = &tick;
    tick = add_tick_callback(
        [this, from, target, start, duration, curve, value, slot](const Glib::RefPtr<Gdk::FrameClock>&) {
            // Time is held at 1, and the last step takes the target itself, not the curve's
            // result. A closing strip therefore ends at exactly 0, which followOverflowProgress()
            // compares against to hide it.
            double t = std::min((now() - start) / duration, 1.0);
            *value = t >= 1 ? target : from + (target - from) * curve(t);
            followOverflowProgress();
            queue_resize();
            // Returning false makes GTK remove the callback, so the slot is cleared too and no
            // later motion tries to remove it again.
            if (t < 1) return true;
            *slot = 0;
            return false;
        });
}

// Called on each refresh, and acts only when the wanted state differs from revealed_. That value
// is empty until the first call, which tells a first reading from a change.
void ExtensionStripView::revealExtensions(bool shown) {
    if (revealed_ == shown) return;
    // The first reading shows the strip as it is, without motion.
    bool first = !revealed_.has_value();
    revealed_ = shown;
    // A strip on its way out takes no more clicks, though it stays visible until its motion ends.
    set_can_target(shown);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !shown, -1);
    if (first) {
        extensionProgress_ = shown ? 1 : 0;
        set_visible(shown);
        return;
    }
    // Must come before moveTo(), since a hidden strip isn't mapped and the reveal would jump to
    // its end. When closing, the strip is visible already and followOverflowProgress() hides it at
    // 0.
    set_visible(true);
    moveTo(extensionProgress_, revealTick_, shown ? 1 : 0, ExtensionStrip::revealSeconds,
           ExtensionStrip::revealCurve);
}

// Applies both progress values to visibility and to the grid's size. It runs on each step of
// either motion and on each refresh, so it must give the same result when repeated.
void ExtensionStripView::followOverflowProgress() {
    if (revealed_ == false && extensionProgress_ == 0) set_visible(false);
    // The grid is there while open or while it closes.
    bool gridShown = gridRows_ > 0 && (overflow_ || overflowProgress_ > 0);
    gridScroll_.set_visible(gridShown);
    gridScroll_.set_opacity(overflowProgress_);
    // The grid takes clicks only when it is nearly open, so a button still sliding into place
    // can't be hit by accident.
    gridScroll_.set_can_target(overflow_ && overflowProgress_ > 0.95);
    // The height grows with the progress. The added 8 are the grid's margins of 4 above and 4
    // below, and at a progress of 0.5 half of the total is requested.
    if (gridShown)
        gridScroll_.set_size_request(
            -1,
            static_cast<int>(std::lround((gridRows_ * ExtensionStrip::rowHeight + 8) * overflowProgress_)));
}

void ExtensionStripView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                       int& minimumBaseline, int& naturalBaseline) const {
    Gtk::Box::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation != Gtk::Orientation::VERTICAL) return;
    // The strip uncovers itself from the top as it is revealed.
    minimum = natural = static_cast<int>(std::lround(natural * std::clamp(extensionProgress_, 0.0, 1.0)));
    // In GTK, -1 means no baseline; the box's own would refer to the full height.
    minimumBaseline = naturalBaseline = -1;
}

// Draws the children, which are allocated at full height, cut to the height uncovered so far. They
// fade in and rise by up to 6 pixels: at a progress of 0.25 they are drawn 4.5 pixels lower.
void ExtensionStripView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double progress = std::clamp(extensionProgress_, 0.0, 1.0);
    if (progress <= 0) return;
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    gtk_snapshot_push_clip(snapshot->gobj(), &bounds);
    gtk_snapshot_push_opacity(snapshot->gobj(), progress);
    graphene_point_t shift = GRAPHENE_POINT_INIT(0, static_cast<float>((1 - progress) * 6));
    gtk_snapshot_translate(snapshot->gobj(), &shift);
    Gtk::Box::snapshot_vfunc(snapshot);
    // One pop for the opacity and one for the clip; each push needs its own.
    gtk_snapshot_pop(snapshot->gobj());
    gtk_snapshot_pop(snapshot->gobj());
}

// Takes the enabled extensions as a provisional order. Later steps of the drag change this copy,
// and the profile keeps its own order until the drop.
void ExtensionStripView::extensionDragBegan(const Uuid& id) {
    extensionOrder_.clear();
    if (const Profile* profile = window_.application.profile(window_.selectedProfileID.get()))
        for (const auto& record : profile->extensions)
            if (record.enabled) extensionOrder_.push_back(record.id);
    draggedExtensionID_ = id;
    scheduled_.schedule();
}

// GTK reports the end of a drag after a drop and after a cancelled one. If it was cancelled,
// clearing the provisional order brings back the profile's.
void ExtensionStripView::extensionDragEnded() {
    draggedExtensionID_.reset();
    extensionOrder_.clear();
    scheduled_.schedule();
}

void ExtensionStripView::extensionDragEntered(const Uuid& target) {
    if (!draggedExtensionID_) return;
    auto order = ExtensionStrip::reordered(extensionOrder_, *draggedExtensionID_, target);
    // An unchanged order needs no refresh.
    if (order == extensionOrder_) return;
    extensionOrder_ = std::move(order);
    scheduled_.schedule();
}

// Writes the provisional order to the profile and schedules a save. The order is copied first, so
// the profile is built from a value that doesn't depend on the drag's state. Returning false tells
// GTK that nothing was dropped.
bool ExtensionStripView::extensionDropped() {
    if (!draggedExtensionID_) return false;
    const Uuid profileID = window_.selectedProfileID.get();
    auto order = extensionOrder_;
    window_.updateProfile(profileID, [&](Profile& profile) {
        profile.extensions = ExtensionStrip::committed(profile.extensions, order);
    });
    window_.scheduleSave();
    draggedExtensionID_.reset();
    extensionOrder_.clear();
    scheduled_.schedule();
    return true;
}

// Brings one extension to the front and keeps the others in order: for A, B, C, D and index 2 the
// result is C, A, B, D. An index beyond the list, possible if the list shrank while the menu was
// open, changes nothing.
void ExtensionStripView::moveToFirstSlot(std::size_t index) {
    window_.updateProfile(window_.selectedProfileID.get(), [&](Profile& profile) {
        if (index >= profile.extensions.size()) return;
        std::rotate(profile.extensions.begin(),
                    profile.extensions.begin() + static_cast<std::ptrdiff_t>(index),
                    profile.extensions.begin() + static_cast<std::ptrdiff_t>(index) + 1);
    });
    window_.scheduleSave();
    extensionOrder_.clear();
    scheduled_.schedule();
}

// Matches panel_ to the popup the manager holds. A popup that belongs to another window counts as
// none here, so the same profile open in two windows shows it once.
void ExtensionStripView::showPopup() {
    auto* manager = observed_;
    const auto* popup = manager && manager->popup.get() && manager->popup.get()->windowID == window_.id
                            ? &*manager->popup.get()
                            : nullptr;
    if (!popup) {
        if (panel_) {
            panel_->popdown();
            panel_->unparent();
            panel_.reset();
        }
        return;
    }
    // The same presentation is already on screen. Refreshes are frequent, and building the panel
    // again would load its page anew.
    if (panel_ && panel_->presented().presentation == popup->presentation) return;
    if (panel_) {
        panel_->unparent();
        panel_.reset();
    }
    auto* application = dynamic_cast<BrowserApplication*>(&window_.application);
    auto* runtime = application ? dynamic_cast<WebKitExtensionRuntime*>(
                                      application->extensionRuntime(window_.selectedProfileID.get()))
                                : nullptr;
    auto view =
        runtime ? runtime->makePageView(popup->recordID, popup->url, true) : GObjectRef<WebKitWebView>();
    // Without a page view there is nothing to show; a panel for an earlier presentation is already
    // gone by now.
    if (!view) return;
    // The button when it shows, else the extensions button of the controls row.
    Gtk::Widget* anchor = buttonOf(popup->recordID);
    // A popover can't show on a hidden widget, so a button in a hidden strip or in the closed grid
    // doesn't serve as anchor.
    if (anchor && (!get_visible() || (anchor->get_parent() == &grid_ && !gridScroll_.get_visible())))
        anchor = nullptr;
    if (!anchor && fallbackAnchor) anchor = fallbackAnchor();
    if (!anchor) return;
    // Copied for the callback below, since popup points into the manager's value and that can
    // change while the panel is open.
    const Uuid recordID = popup->recordID;
    UserDefaults* defaults = &window_.application.environment().defaults;
    panel_ = std::make_unique<ExtensionPopupPanel>(
        *popup, std::move(view),
        [this, recordID] {
            // Closing goes through the manager. Its popup value then changes, which schedules the
            // refresh that takes the panel away.
            if (auto* manager = observed_) manager->closePopup(recordID);
        },
        [defaults] { return chosenColorScheme(*defaults, MirlAppearance::shared().systemScheme.get()); });
    // The panel needs a parent before it can pop up. If that parent is an extension's button,
    // update() detaches the panel before removing the button.
    panel_->set_parent(*anchor);
    panel_->popup();
}

}  // namespace mirl
