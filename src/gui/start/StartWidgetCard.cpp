/*
 * Frames one start page widget as a rounded card, adds a header, a resize corner and drag handles
 * in edit mode, and offers its options in a settings menu and a context menu. refresh() compares
 * the options and menu inputs with those last used and rebuilds only what differs; setEditing()
 * switches the edit controls through showChrome(). Menu choices are written to the page's model.
 * Actions exist from the start, while menu items wait until a menu is needed. Under cairo the
 * background and border are drawn once into a picture that cards of equal size and colours share.
 */
#include "gui/start/StartWidgetCard.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <giomm/menu.h>
#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"
#include "core/start/StartWidgetMenu.h"
#include "core/start/StartWorldClock.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetDragHandle.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/start/StartWidgetView.h"
#include "gui/ui/FocusRelease.h"
#include "gui/ui/KeptPicture.h"
#include "gui/ui/WindowRedraws.h"

namespace mirl {

namespace {

// The handle's dots stand upright: the "more" icon turned a quarter about its centre.
class UprightDots : public Gtk::Widget {
public:
    UprightDots() : icon_(MirlIcon::more, 14) {
        set_name("start-card-dots");
        // Attached by hand, as the icon is a member and not in a container, so release() has to
        // detach it again.
        icon_.set_parent(*this);
        // The dots take no pointer events, so a press on them reaches the handle around them and
        // can start a drag.
        set_can_target(false);
        // A card that goes takes the dots with it: the icon leaves before the toolkit finalizes.
        signal_destroy().connect([this] { release(); });
    }
    ~UprightDots() override { release(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override {
        // The icon's measure is passed on as it is, since the quarter turn happens only in the
        // drawing.
        icon_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        icon_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* raw = snapshot->gobj();
        // The calls apply to a point in reverse order: move the centre to the origin, turn, move
        // back. In a 14 by 14 widget the point (2, 7) becomes (-5, 0), then (0, -5), then (7, 2),
        // so the left dot ends up on top.
        const graphene_point_t centre = GRAPHENE_POINT_INIT(get_width() / 2.0f, get_height() / 2.0f);
        const graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
        gtk_snapshot_save(raw);
        gtk_snapshot_translate(raw, &centre);
        gtk_snapshot_rotate(raw, 90);
        gtk_snapshot_translate(raw, &back);
        snapshot_child(icon_, snapshot);
        gtk_snapshot_restore(raw);
    }

private:
    void release() {
        // Both the destroy signal and the destructor come here. Whichever is second finds no
        // parent and does nothing.
        if (icon_.get_parent()) icon_.unparent();
    }

    TarnveldIcon icon_;
};

// A menu scrolls past two fifths of its screen's height, so that it fits above or below its card:
// the world clock's regions list every city of a region, far more than a screen holds, and the
// toolkit's menu would otherwise run off the screen's edge.
void limitMenuHeight(Gtk::Popover& menu) {
    // This limit stays if the menu has no parent, surface or monitor to measure by.
    int limit = 480;
    if (auto* native = menu.get_parent() ? menu.get_parent()->get_native() : nullptr)
        if (auto surface = native->get_surface())
            if (auto monitor = menu.get_display()->get_monitor_at_surface(surface)) {
                Gdk::Rectangle area;
                monitor->get_geometry(area);
                // A screen 1080 high gives 432. One 1440 high would give 576 and is held to 480,
                // and one 400 high would give 160 and is raised to 200.
                limit = std::clamp(area.get_height() * 2 / 5, 200, 480);
            }
    // Walks the menu's widgets with a list of its own until it meets a scrolled window, limits
    // that one and stops. A menu without one keeps its height.
    std::vector<Gtk::Widget*> pending{&menu};
    while (!pending.empty()) {
        auto* widget = pending.back();
        pending.pop_back();
        if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget)) {
            scroller->set_max_content_height(limit);
            return;
        }
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
            pending.push_back(child);
    }
}

// Limits the menu each time it opens, on the screen it opens on.
void keepOnScreen(Gtk::Popover& menu) {
    // The handler hangs on the menu's own signal, so the reference it holds is good whenever it is
    // called.
    menu.signal_show().connect([&menu] { limitMenuHeight(menu); }, false);
}

// A rounded rectangle's outline as the toolkit's cairo renderer traces it: a quarter ellipse at
// each corner, clockwise from the top left.
void roundedPath(cairo_t* cr, const GskRoundedRect& shape) {
    const auto& b = shape.bounds;
    // Here x and y are the centre of the corner's ellipse. With a radius of zero that centre is
    // the corner itself, and a plain line to it gives a sharp corner; scaling by zero would also
    // put the cairo context into an error state.
    const auto corner = [cr](double x, double y, const graphene_size_t& radius, double from, double to) {
        if (radius.width <= 0 || radius.height <= 0) {
            cairo_line_to(cr, x, y);
            return;
        }
        // Scaling turns an arc of radius 1 into a quarter ellipse. The points already in the path
        // stay where they are when the scale is taken back.
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, radius.width, radius.height);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    const auto& tl = shape.corner[GSK_CORNER_TOP_LEFT];
    const auto& tr = shape.corner[GSK_CORNER_TOP_RIGHT];
    const auto& br = shape.corner[GSK_CORNER_BOTTOM_RIGHT];
    const auto& bl = shape.corner[GSK_CORNER_BOTTOM_LEFT];
    const double right = b.origin.x + b.size.width, bottom = b.origin.y + b.size.height;
    // cairo_arc() draws a line from the current point to its start. A new sub-path keeps a second
    // outline, as in drawCardFace(), from being tied to the first.
    cairo_new_sub_path(cr);
    // With y pointing down, angles grow clockwise: pi is the left end of the arc and 3/2 pi its
    // top. The straight sides need no calls, since each arc is joined to the one before it.
    corner(b.origin.x + tl.width, b.origin.y + tl.height, tl, G_PI, 3 * G_PI_2);
    corner(right - tr.width, b.origin.y + tr.height, tr, -G_PI_2, 0);
    corner(right - br.width, bottom - br.height, br, 0, G_PI_2);
    corner(b.origin.x + bl.width, bottom - bl.height, bl, G_PI_2, G_PI);
    cairo_close_path(cr);
}

// The fill clipped to the shape, then a 1-point border of it, with the calls the cairo renderer
// makes for a colour under a rounded clip and for a border of one colour.
void drawCardFace(cairo_t* cr, const GskRoundedRect& shape, const GdkRGBA& fill, const GdkRGBA& edge) {
    // Save and restore confine the clip to the fill, so that the border below is drawn without it.
    cairo_save(cr);
    roundedPath(cr, shape);
    cairo_clip(cr);
    gdk_cairo_set_source_rgba(cr, &fill);
    cairo_rectangle(cr, shape.bounds.origin.x, shape.bounds.origin.y, shape.bounds.size.width,
                    shape.bounds.size.height);
    cairo_fill(cr);
    cairo_restore(cr);
    GskRoundedRect inside = shape;
    // Moves each side in by 1 and reduces the radii as well, so a corner of 16 becomes one of 15
    // and the border keeps its width round the bend.
    gsk_rounded_rect_shrink(&inside, 1, 1, 1, 1);
    // Both outlines run clockwise, so the usual winding rule would fill the whole card. Under
    // even-odd the ring between them lies inside one outline and is filled, while the middle lies
    // inside both and stays empty.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    roundedPath(cr, shape);
    roundedPath(cr, inside);
    gdk_cairo_set_source_rgba(cr, &edge);
    cairo_fill(cr);
}

}  // namespace

StartWidgetCard::StartWidgetCard(StartPage& page, std::string id, StartWidgetSize size, bool editing)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      page_(page),
      id_(std::move(id)),
      size_(size),
      editing_(editing) {
    add_css_class("mirl-start-card");
    set_name("start-card-" + id_);
    // Clipped to its rounded shape as it is drawn.
    set_overflow(Gtk::Overflow::VISIBLE);
    set_margin(0);
    // The padded stack of header and content; the resize corner lies over its bottom padding.
    overlay_.set_hexpand(true);
    overlay_.set_vexpand(true);
    stack_.add_css_class("mirl-start-card-stack");
    overlay_.set_child(stack_);
    append(overlay_);
    previewSize_.add_css_class("mirl-start-card-preview-size");
    previewSize_.set_visible(false);
    // The content has to exist before showChrome(), which sets whether the search bar's content
    // takes clicks. A header made later is prepended and so still stands above it.
    buildContent();
    showChrome();
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this](int, double x, double y) { openContextMenu(x, y); });
    add_controller(click);
    // Comes before refresh(), which then finds the menu's inputs unchanged and doesn't build it a
    // second time.
    buildMenu();
    refresh();
}

StartWidgetCard::~StartWidgetCard() {
    // The waiting callback holds this card, so it must not run after it.
    faceLater_.disconnect();
    // The handles were made on widgets of this card and go before those do.
    dragHandle_.reset();
    resizeHandle_.reset();
    // previewSize_ is a member of the card inside a managed box, so it is taken out before either
    // of them is destroyed.
    if (corner_) corner_->remove(previewSize_);
    // The menu was attached with set_parent(), so nothing else detaches it.
    if (contextMenu_) contextMenu_->unparent();
}

// Runs at most once for a card, as showChrome() calls it only while header_ is null. It sets
// header_, handle_, settings_ and corner_ together, and the other methods rely on that.
void StartWidgetCard::makeChrome() {
    // The texts a user reads name the widget by its title, never by its id ("worldClock").
    const std::string name = startWidgetTitle(id_);
    header_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header_->add_css_class("mirl-start-card-header");
    handle_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    handle_->set_name("start-card-handle");
    handle_->set_tooltip_text("drag to move " + name);
    handle_->append(*Gtk::make_managed<UprightDots>());
    auto* title = Gtk::make_managed<Gtk::Label>(name);
    title->set_single_line_mode(true);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->add_css_class("mirl-start-card-title");
    handle_->append(*title);
    header_->append(*handle_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    // The spacer pushes the settings button to the right edge and keeps at least 4 between it and
    // a long title.
    spacer->set_size_request(4, -1);
    header_->append(*spacer);
    settings_ = std::make_unique<Gtk::MenuButton>();
    settings_->set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::settings, 14));
    settings_->set_has_frame(false);
    settings_->add_css_class("mirl-start-card-settings");
    settings_->set_size_request(24, 24);
    settings_->set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(*settings_, name + " widget settings");
    // The button calls this when it is about to open, which is the moment the menu's items are
    // first needed.
    settings_->set_create_popup_func([this] { showSettingsMenu(); });
    header_->append(*settings_);
    // The content is already in the stack, so the header is put in front of it.
    stack_.prepend(*header_);

    corner_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    corner_->set_halign(Gtk::Align::END);
    corner_->set_valign(Gtk::Align::END);
    corner_->set_name("start-card-resize");
    corner_->add_css_class("mirl-start-card-resize");
    corner_->set_tooltip_text("drag to resize " + name + "; use widget settings for keyboard controls");
    setAccessibleLabel(*corner_, "resize " + name + " widget");
    corner_->append(previewSize_);
    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::expand, 12);
    icon->set_size_request(24, 24);
    corner_->append(*icon);
    // Lies over the stack and takes no room from it; the margin that showChrome() sets makes the
    // space.
    overlay_.add_overlay(*corner_);
}

void StartWidgetCard::showChrome() {
    // The search bar never gets a header or a corner. It is dragged as a whole and has no settings
    // button.
    const bool chrome = editing_ && id_ != "search";
    // Room for the resize corner, which lies over the bottom padding. A class would have the
    // toolkit match the styles of everything in the card again, as the border's would.
    stack_.set_margin_bottom(chrome ? 12 : 0);
    // The border's opacity depends on editing_, so the card is drawn again even if nothing in it
    // moves.
    queue_draw();
    // Made on the first entry into edit mode, then only shown and hidden.
    if (chrome && !header_) makeChrome();
    // The handles live in edit mode only: leaving it ends a drag or a resize under way.
    dragHandle_.reset();
    resizeHandle_.reset();
    // A hidden widget must not keep the focus or an open menu, so both are ended before the header
    // and the corner disappear. Testing header_ is enough, as makeChrome() sets all of these
    // together.
    if (header_ && !chrome) {
        releaseFocusWithin(*header_);
        releaseFocusWithin(*corner_);
        settings_->popdown();
    }
    if (header_) {
        header_->set_visible(chrome);
        corner_->set_visible(chrome);
    }
    if (chrome) {
        // New handles are made each time, on the title area for moving and on the corner for
        // resizing.
        dragHandle_ = std::make_unique<StartWidgetDragHandle>(*handle_, page_, id_);
        resizeHandle_ = std::make_unique<StartWidgetResizeHandle>(*corner_, page_, id_);
    } else if (editing_) {
        // In edit mode the whole search bar drags, and its button takes no clicks.
        dragHandle_ = std::make_unique<StartWidgetDragHandle>(*this, page_, id_);
    }
    if (id_ == "search") content_->set_can_target(!editing_);
}

// Null outside edit mode, although the hidden button still exists, and also null for the search
// bar in edit mode, which never gets one.
Gtk::MenuButton* StartWidgetCard::settingsButton() { return editing_ ? settings_.get() : nullptr; }

Glib::RefPtr<Gio::MenuModel> StartWidgetCard::settingsMenu() {
    // Makes the items on demand. A card that has not been in edit mode has no settings button, so
    // this returns null for it.
    if (settings_ && !settingsModel_) buildMenu(true);
    return settingsModel_;
}

void StartWidgetCard::setEditing(bool editing) {
    // Without a change there is nothing to do; going on would throw away the drag handles and end
    // a drag under way.
    if (editing == editing_) return;
    editing_ = editing;
    // Widgets that draw a header of their own draw it only outside edit mode.
    if (!content_->followEditing(editing_)) buildContent();
    // Comes last so that it works on the content that stays, which may have been replaced just
    // above.
    showChrome();
}

void StartWidgetCard::buildContent() {
    if (content_) {
        // The old content lets go of the focus while it is still in the window.
        releaseFocusWithin(*content_);
        stack_.remove(*content_);
    }
    // Remembers the options this content is built with; refresh() compares against them to choose
    // between a rebuild and a plain refresh of the content.
    contentOptions_ = effectiveWidgetOptions(page_.model().snapshot().personalization, id_, size_);
    content_ = makeStartWidgetContent(page_, id_, size_);
    content_->set_vexpand(true);
    if (!startWidgetStretches(id_)) content_->set_valign(Gtk::Align::CENTER);
    // New content starts out taking clicks. refresh() can replace it during edit mode without
    // calling showChrome(), so the rule is applied here too.
    if (id_ == "search") content_->set_can_target(!editing_);
    stack_.append(*content_);
}

void StartWidgetCard::refresh() {
    // Places, the clock's and the lists' options are read when the content is built.
    if (effectiveWidgetOptions(page_.model().snapshot().personalization, id_, size_) != contentOptions_)
        buildContent();
    else
        content_->refresh();
    // The size a corner drag shows while it runs.
    const auto& previews = page_.model().state().resizeSizes;
    const auto preview = previews.find(id_);
    // The label is visible only while the model holds a resize size for this card, and goes at the
    // first refresh without one.
    previewSize_.set_visible(preview != previews.end());
    if (preview != previews.end()) previewSize_.set_text(toString(preview->second));
    // Building a menu replaces all its actions, so it is done only if something the menu displays
    // has changed.
    if (menuInputs() != shownMenu_) buildMenu();
}

// True once a menu has been made, open or not. From then on buildMenu() keeps the items up to date
// and not only the actions.
bool StartWidgetCard::menuShown() const { return (settings_ && settings_->get_popover()) || contextMenu_; }

StartWidgetCard::MenuInputs StartWidgetCard::menuInputs() const {
    // These three values are all that refresh() compares, so an item that displays anything else
    // would not be updated by it. The pin style belongs to the whole page, so changing it on one
    // card changes the inputs of the others as well.
    const auto personalization = page_.model().currentPersonalization();
    return {storedWidgetOptions(personalization, id_), storedWidgetSize(personalization, id_),
            personalization.pinStyle};
}

void StartWidgetCard::buildMenu(bool withItems) {
    // Recorded first, so that the next refresh() compares with what this build used.
    shownMenu_ = menuInputs();
    // A card that shows no menu yet has its actions only; the menu's items (the world clock's
    // hundreds of places) are made when a menu first shows or is asked for.
    withItems = withItems || menuShown();
    contextModel_.reset();
    // Dropping the model makes showSettingsMenu() and settingsMenu() build a full one when they
    // are next called.
    if (!withItems) {
        settingsModel_.reset();
        settingsStale_ = false;
    }
    actions_ = Gio::SimpleActionGroup::create();
    auto& model = page_.model();
    auto menu = Gio::Menu::create();
    auto items = Gio::Menu::create();
    const std::string id = id_;
    const auto personalization = model.currentPersonalization();
    // Each case adds its action before it looks at withItems, so the card's actions work before
    // any menu exists. Handlers only write to the model; the check marks follow when refresh()
    // finds the inputs changed and builds the actions with new states.
    for (auto item : startWidgetMenuItems(id_)) {
        switch (item) {
            case StartWidgetMenuItem::size: {
                auto sizes = Gio::Menu::create();
                auto action = actions_->add_action_radio_string(
                    "size",
                    [this, id](const Glib::ustring& value) {
                        if (auto size = startWidgetSizeFromString(value.raw()))
                            page_.model().storeSize(id, *size);
                    },
                    toString(storedWidgetSize(personalization, id_)));
                if (!withItems) break;
                for (auto size : startWidgetSizeChoices(id_))
                    sizes->append(toString(size), std::string("card.size::") + toString(size));
                items->append_submenu("size", sizes);
                break;
            }
            case StartWidgetMenuItem::largerText:
            case StartWidgetMenuItem::clock24Hour:
            case StartWidgetMenuItem::clockSeconds:
            case StartWidgetMenuItem::hideCompleted: {
                const auto options = storedWidgetOptions(personalization, id_);
                const char* name = item == StartWidgetMenuItem::largerText     ? "larger-text"
                                   : item == StartWidgetMenuItem::clock24Hour  ? "clock-24-hour"
                                   : item == StartWidgetMenuItem::clockSeconds ? "show-seconds"
                                                                               : "hide-completed";
                const char* label = item == StartWidgetMenuItem::largerText     ? "larger text"
                                    : item == StartWidgetMenuItem::clock24Hour  ? "24-hour time"
                                    : item == StartWidgetMenuItem::clockSeconds ? "show seconds"
                                                                                : "hide completed items";
                // Returns a reference to the option behind the item, so that one function serves
                // both to read the state and to flip it. The default stands for hideCompleted, the
                // only other item that reaches this case.
                auto field = [item](StartWidgetOptions& o) -> std::optional<bool>& {
                    switch (item) {
                        case StartWidgetMenuItem::largerText:
                            return o.largerNotes;
                        case StartWidgetMenuItem::clock24Hour:
                            return o.clock24Hour;
                        case StartWidgetMenuItem::clockSeconds:
                            return o.clockSeconds;
                        default:
                            return o.hideCompleted;
                    }
                };
                // A copy that can be changed, as field() takes no const options.
                auto stored = options;
                // An option that was never stored counts as off. The first use then stores true
                // and the next one false; it doesn't become absent again.
                const bool on = field(stored).value_or(false);
                actions_->add_action_bool(
                    name,
                    [this, id, field] {
                        // Flips what is stored now, whatever the menu showed when it was made.
                        page_.model().setOptions(
                            id, [&](StartWidgetOptions& o) { field(o) = !field(o).value_or(false); });
                    },
                    on);
                if (withItems) items->append(label, std::string("card.") + name);
                break;
            }
            case StartWidgetMenuItem::items: {
                auto limits = Gio::Menu::create();
                actions_->add_action_radio_integer(
                    "items",
                    [this, id](int value) {
                        page_.model().setOptions(id, [&](StartWidgetOptions& o) { o.itemLimit = value; });
                    },
                    startWidgetItemsShown(personalization, id_));
                if (!withItems) break;
                // The number in brackets is the action's integer target, so a value of 5 gives
                // "card.items(5)". String targets follow a double colon instead, as in the size
                // and style menus.
                for (int value : startWidgetItemChoices)
                    limits->append(std::to_string(value), "card.items(" + std::to_string(value) + ")");
                items->append_submenu("items", limits);
                break;
            }
            case StartWidgetMenuItem::siteStyle: {
                auto styles = Gio::Menu::create();
                // Writes to the page's personalization and not to this widget's options, so it
                // needs no id.
                actions_->add_action_radio_string(
                    "site-style",
                    [this](const Glib::ustring& value) {
                        page_.model().updatePersonalization(
                            [&](Personalization& p) { p.pinStyle = value.raw(); });
                    },
                    personalization.pinStyle);
                if (!withItems) break;
                for (const auto& style : startPinStyles) styles->append(style, "card.site-style::" + style);
                items->append_submenu("site style", styles);
                break;
            }
            case StartWidgetMenuItem::move: {
                auto moves = Gio::Menu::create();
                struct Move {
                    const char* name;
                    int columns, rows;
                };
                // Each direction is a step in columns and rows: "left" is -1 and 0 and becomes the
                // action "move-left". The step is captured by value, as the loop variable is gone
                // when the action runs.
                for (auto step :
                     {Move{"left", -1, 0}, Move{"right", 1, 0}, Move{"up", 0, -1}, Move{"down", 0, 1}}) {
                    actions_->add_action(std::string("move-") + step.name, [this, id, step] {
                        // Read when the action runs, because the grid may show another number of
                        // columns by then than when the menu was made.
                        const auto& layout = page_.grid().inputs().displayed;
                        page_.model().moveBy(id, step.columns, step.rows, layout.columns, layout.columnWidth);
                    });
                    if (withItems) moves->append(step.name, std::string("card.move-") + step.name);
                }
                if (withItems) items->append_submenu("move", moves);
                break;
            }
            case StartWidgetMenuItem::places: {
                // Both write the whole list of places, never an absent one, from what is stored now.
                auto write = [this, id](const Glib::VariantBase& value, bool adding) {
                    // The cast throws for a value of another type, but both actions are declared
                    // with a string parameter, so only strings arrive.
                    const auto zone =
                        Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get().raw();
                    const auto now = resolvedWorldClockZones(
                        storedWidgetOptions(page_.model().currentPersonalization(), id).timeZones);
                    // Starts from the resolved list, so removing one of the places shown before
                    // the user stored any list still keeps the others.
                    auto next = adding ? addingWorldClockZone(now, zone) : removingWorldClockZone(now, zone);
                    page_.model().setOptions(id,
                                             [&](StartWidgetOptions& o) { o.timeZones = std::move(next); });
                };
                actions_->add_action_with_parameter(
                    "remove-place", Glib::VARIANT_TYPE_STRING,
                    [write](const Glib::VariantBase& value) { write(value, false); });
                actions_->add_action_with_parameter(
                    "add-place", Glib::VARIANT_TYPE_STRING,
                    [write](const Glib::VariantBase& value) { write(value, true); });
                if (!withItems) break;
                const auto shown = worldClockMenu(
                    resolvedWorldClockZones(storedWidgetOptions(personalization, id_).timeZones));
                // Each entry carries its zone as the target, so one action serves all places and
                // write() learns from the target which one is meant.
                auto entry = [](const std::string& title, const char* action, const std::string& zone) {
                    auto item = Gio::MenuItem::create(title, "");
                    item->set_action_and_target(action, Glib::Variant<Glib::ustring>::create(zone));
                    return item;
                };
                auto places = Gio::Menu::create();
                auto removals = Gio::Menu::create();
                for (const auto& removal : shown.removals)
                    removals->append_item(entry(removal.title, "card.remove-place", removal.identifier));
                places->append_section(removals);
                auto regions = Gio::Menu::create();
                for (const auto& region : shown.regions) {
                    auto cities = Gio::Menu::create();
                    for (const auto& city : region.entries)
                        cities->append_item(entry(city.title, "card.add-place", city.identifier));
                    regions->append_submenu(region.title, cities);
                }
                places->append_section(regions);
                items->append_submenu("places", places);
                break;
            }
            case StartWidgetMenuItem::weatherSettings:
                actions_->add_action("weather-settings", [this] {
                    if (auto* coordinator = page_.context().application.coordinator)
                        coordinator->showSettings(page_.window(), startWeatherSettingsPane);
                });
                if (withItems) items->append("weather settings…", "card.weather-settings");
                break;
        }
    }
    // Outside the loop, so each card can be hidden whatever items its kind has.
    actions_->add_action("hide", [this, id] { page_.model().hideWidget(id); });
    // Replaces the earlier group under the same name, so that "card." items in a menu already made
    // find the new actions and their states.
    insert_action_group("card", actions_);
    // Without items the work ends here; contextModel_ and settingsModel_ stay null until a menu is
    // asked for.
    if (!withItems) return;
    menu->append_section(items);
    auto hideSection = Gio::Menu::create();
    hideSection->append(startWidgetHideTitle(id_, false), "card.hide");
    menu->append_section(hideSection);
    if (settings_) {
        settingsModel_ = menu;
        // Stale means that the button has not yet been given this model. A button with a popover
        // gets it right away, any other when it first opens.
        settingsStale_ = true;
        if (settings_->get_popover()) showSettingsMenu();
    }

    // The same items on a secondary click, in and out of edit mode.
    auto contextMenu = Gio::Menu::create();
    contextMenu->append_section(items);
    auto contextHide = Gio::Menu::create();
    contextHide->append(startWidgetHideTitle(id_, true), "card.hide");
    contextMenu->append_section(contextHide);
    contextModel_ = contextMenu;
    // Only a menu that already exists can be out of date. A new one gets the current model in
    // openContextMenu().
    contextStale_ = contextMenu_ != nullptr;
}

void StartWidgetCard::showSettingsMenu() {
    if (!settings_) return;
    if (!settingsModel_) buildMenu(true);
    // Also ends the call if buildMenu() just above has already handed the model over by calling
    // this method itself.
    if (!settingsStale_) return;
    settingsStale_ = false;
    settings_->set_menu_model(settingsModel_);
    // Setting a model makes the button create a new popover, so the height limit has to be
    // connected again. The stale flag keeps that to once for each model.
    if (auto* popover = settings_->get_popover()) keepOnScreen(*popover);
}

void StartWidgetCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    constexpr float radius = 16;
    // The shape is the border's outer edge: the widget's own origin is inside its border.
    const auto style = get_style_context();
    const Gtk::Border edge = style->get_border();
    // Reaches out from the content by the border's widths: with borders of 1 and a width of 300 it
    // starts at -1 and is 302 wide.
    graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(-static_cast<float>(edge.get_left()), -static_cast<float>(edge.get_top()),
                           static_cast<float>(get_width() + edge.get_left() + edge.get_right()),
                           static_cast<float>(get_height() + edge.get_top() + edge.get_bottom()));
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &bounds, radius);
    // The edge, inside the shape, in the text's colour.
    const auto ink = style->get_color();
    // Multiplied with the text colour's own opacity, so opaque text gives a border of 0.12 in edit
    // mode and 0.03 otherwise.
    const float alpha = editing_ ? 0.12f : 0.03f;
    const GdkRGBA stroke{ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha() * alpha};
    const GdkRGBA fill = fillColor();
    // Under cairo the edge is drawn with the fill, under the contents: they keep inside the
    // card's padding, away from its outermost line.
    const bool cairo =
        widgetDrawsWithCairo(GTK_WIDGET(gobj())) && bounds.size.width >= 1 && bounds.size.height >= 1;
    // Null if the card isn't drawn with cairo, is smaller than 1 in a direction, or has no picture
    // yet. The fill and the border are then drawn separately in this frame.
    GskRenderNode* kept = cairo ? face(shape, fill, stroke) : nullptr;
    if (kept) {
        gtk_snapshot_append_node(snapshot->gobj(), kept);
    } else {
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &shape);
        gtk_snapshot_append_color(snapshot->gobj(), &fill, &bounds);
        gtk_snapshot_pop(snapshot->gobj());
    }
    // The contents are clipped to the same shape in both cases, so they can't show outside the
    // round corners.
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &shape);
    Gtk::Box::snapshot_vfunc(snapshot);
    gtk_snapshot_pop(snapshot->gobj());
    // The picture already contains the border; a second one over it would make the translucent
    // line stronger.
    if (kept) return;
    const GdkRGBA colors[4] = {stroke, stroke, stroke, stroke};
    const float widths[4] = {1, 1, 1, 1};
    gtk_snapshot_append_border(snapshot->gobj(), &shape, widths, colors);
}

GdkRGBA StartWidgetCard::fillColor() {
    // A dark page has a fixed fill and doesn't ask the theme. Both fills are translucent at 0.62.
    if (page_.has_css_class("dark")) return GdkRGBA{38 / 255.0f, 38 / 255.0f, 40 / 255.0f, 0.62f};
    // This grey remains if the theme defines no such colour, as the lookup's result isn't tested.
    GdkRGBA window{0.96f, 0.96f, 0.96f, 1};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_lookup_color(get_style_context()->gobj(), "theme_bg_color", &window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    window.alpha *= 0.62f;
    return window;
}

// A finished picture of fill and border, kept together with everything it was drawn from. fits()
// compares all of it, so a new size, scale or colour never gets an old picture.
struct StartWidgetCard::Face {
    int width = 0, height = 0, scale = 0;
    GdkRGBA fill{}, edge{};
    RenderNodeHandle node{nullptr, gsk_render_node_unref};

    bool fits(int w, int h, int s, const GdkRGBA& f, const GdkRGBA& e) const {
        return width == w && height == h && scale == s && gdk_rgba_equal(&fill, &f) && gdk_rgba_equal(&edge, &e);
    }
};

namespace {

// Shared by the cards of one size.
KeptPictures<StartWidgetCard::Face>& keptFaces() {
    static KeptPictures<StartWidgetCard::Face> faces;
    return faces;
}

std::shared_ptr<const StartWidgetCard::Face> sharedFace(int width, int height, int scale, const GdkRGBA& fill,
                                                        const GdkRGBA& edge) {
    return keptFaces().find([&](const auto& face) { return face.fits(width, height, scale, fill, edge); });
}

}  // namespace

// Looks for a picture first in this card's slot, then among the shared ones. If there is none it
// returns null and has one drawn later. The node returned still belongs to the slot, so the caller
// must not release it.
GskRenderNode* StartWidgetCard::face(const GskRoundedRect& shape, const GdkRGBA& fill, const GdkRGBA& edge) {
    const graphene_rect_t& bounds = shape.bounds;
    // Sizes are rounded up to whole numbers, so 301.2 is kept as 302.
    const int width = static_cast<int>(std::ceil(bounds.size.width)),
              height = static_cast<int>(std::ceil(bounds.size.height)), scale = get_scale_factor();
    // One slot for each mode, as the border differs between them; going back and forth finds the
    // earlier picture again.
    auto& held = faces_[editing_ ? 1 : 0];
    // A picture for another size, scale or colour is given up as soon as this mode is drawn again.
    if (held && !held->fits(width, height, scale, fill, edge)) held.reset();
    if (!held) held = sharedFace(width, height, scale, fill, edge);
    if (held) return held->node.get();
    // Drawn the toolkit's way until the card has shown: drawing the face in the first frame made
    // showing a page slower than the frames it saved.
    faceLater_.disconnect();
    // At most one drawing waits, and each frame without a picture replaces it, so a card that is
    // being resized isn't drawn for every size on the way. All values are captured as they were in
    // that frame.
    faceLater_ = Glib::signal_idle().connect(
        [this, shape, fill, edge, width, height, scale, editing = editing_, drawnWidth = get_width(),
         drawnHeight = get_height()] {
            // The card has changed or left the screen since the frame, so the picture would not be
            // used; the next frame asks for its own. Returning false runs the callback only once.
            if (!get_mapped() || editing != editing_ || get_width() != drawnWidth || get_height() != drawnHeight ||
                get_scale_factor() != scale)
                return false;
            auto& kept = faces_[editing ? 1 : 0];
            // Another card of the same size and colours may have finished its picture in the
            // meantime, so it is looked up again before drawing.
            kept = sharedFace(width, height, scale, fill, edge);
            if (kept) return false;
            auto face = std::make_shared<Face>();
            face->node = keptPictureNode(shape.bounds, scale, CAIRO_FORMAT_ARGB32,
                                         [&](cairo_t* cr) { drawCardFace(cr, shape, fill, edge); });
            face->width = width;
            face->height = height;
            face->scale = scale;
            face->fill = fill;
            face->edge = edge;
            // Shared before the move below, which leaves the local pointer empty.
            keptFaces().add(face);
            kept = std::move(face);
            // No redraw is requested; the next frame that is drawn anyway picks the picture up.
            return false;
        },
        Glib::PRIORITY_DEFAULT_IDLE);
    return nullptr;
}

void StartWidgetCard::on_unmap() {
    // A hidden card needs no picture, so the waiting drawing is cancelled and both slots are
    // emptied. After the next map they are filled again from the shared pictures or by a new
    // drawing.
    faceLater_.disconnect();
    for (auto& face : faces_) face.reset();
    Gtk::Box::on_unmap();
}

void StartWidgetCard::openContextMenu(double x, double y) {
    if (!contextMenu_) {
        // Has to be set before buildMenu(), where menuShown() tests this pointer. Otherwise only
        // the actions would be built and contextModel_ would be null on the next line.
        contextMenu_ = std::make_unique<Gtk::PopoverMenu>();
        buildMenu();
        contextMenu_->set_menu_model(contextModel_);
        contextMenu_->set_parent(*this);
        contextMenu_->set_has_arrow(false);
        // Connected once, as this popover is kept for later clicks and only its model changes.
        keepOnScreen(*contextMenu_);
    } else if (contextStale_) {
        // The menu is kept between clicks and gets a model again only if buildMenu() has made a
        // new one since.
        contextMenu_->set_menu_model(contextModel_);
    }
    // Cleared in both cases, as buildMenu() sets it during the first opening too.
    contextStale_ = false;
    // The click's position is relative to the card, which is also the menu's parent, so it needs
    // no conversion. The one-point rectangle makes the menu open at the pointer.
    contextMenu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    contextMenu_->popup();
}

}  // namespace mirl
