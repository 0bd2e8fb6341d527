#include "gui/tabs/NavigationHistoryPicker.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/native.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "core/base/GLibHandle.h"
#include "core/base/Resources.h"
#include "core/profiles/ProfileTint.h"
#include "core/sites/FaviconProvider.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace {

namespace Bubble = NavigationBubbleLayout;

void installPickerStyles() { installStyleSheet("css/history-picker.css"); }

Gtk::Widget* siteIcon(const HistoryItemRef& entry, BrowserWindowState& window) {
    IconImageRef image;
    auto url = Url::parse(entry->address());
    if (auto* icons = window.application.siteIcons(); icons && url) {
        const Profile& profile = window.selectedProfileRecord();
        image = icons->cachedIcon(*url, profile.privateMode ? std::optional<Uuid>(profile.id) : std::nullopt);
    }
    auto* picture = image ? makeSiteIconView(*image, 20) : nullptr;
    if (!picture) {
        auto* globe = Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 20);
        globe->add_css_class("mirl-history-globe");
        return globe;
    }
    picture->set_overflow(Gtk::Overflow::HIDDEN);
    picture->add_css_class("mirl-history-favicon");
    return picture;
}

GdkRGBA rgba(double red, double green, double blue, double alpha) {
    return GdkRGBA{static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                   static_cast<float>(alpha)};
}

GskRoundedRect capsule(double x, double y, double width, double height) {
    GskRoundedRect rect;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y),
                                                static_cast<float>(width), static_cast<float>(height));
    gsk_rounded_rect_init_from_rect(&rect, &bounds, static_cast<float>(std::min(width, height) / 2));
    return rect;
}

bool reduceMotionOf(const NavigationHistorySelection& selection) { return selection.motion().reduceMotion(); }

}  // namespace

NavigationDestinationContent::NavigationDestinationContent(const HistoryItemRef& entry, bool backward,
                                                           BrowserWindowState* window,
                                                           const std::string& positionLabel)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10) {
    add_css_class("mirl-history-destination");
    set_size_request(-1, static_cast<int>(Bubble::height));
    if (entry && window) append(*siteIcon(entry, *window));
    const auto texts = Bubble::destinationTexts(entry, backward);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    column->set_hexpand(true);
    column->set_valign(Gtk::Align::CENTER);
    title_.set_text(texts.title);
    title_.add_css_class("mirl-history-title");
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_single_line_mode(true);
    column->append(title_);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    host_.set_text(texts.subtitle);
    host_.add_css_class("mirl-history-host");
    host_.set_xalign(0);
    host_.set_ellipsize(Pango::EllipsizeMode::END);
    host_.set_hexpand(true);
    row->append(host_);
    if (!positionLabel.empty()) {
        counter_.set_text(positionLabel);
        counter_.add_css_class("mirl-history-counter");
        row->append(counter_);
    }
    column->append(*row);
    append(*column);
}

NavigationDestinationPill::NavigationDestinationPill(NavigationHistorySelection& selection, Clock& clock)
    : selection_(selection), clock_(clock) {
    set_name("mirl-history-pill");
    set_overflow(Gtk::Overflow::HIDDEN);
    arrow_ =
        Gtk::make_managed<TarnveldIcon>(selection.backward() ? MirlIcon::back : MirlIcon::forward, 18, 260.0);
    arrow_->set_parent(*this);
    // Children go before the toolkit finalizes the widget.
    signal_destroy().connect([this] { releaseChildren(); });
}

NavigationDestinationPill::~NavigationDestinationPill() = default;

void NavigationDestinationPill::releaseChildren() {
    for (auto& shown : shown_) shown.view->unparent();
    shown_.clear();
    shownKeys_.clear();
    if (arrow_) arrow_->unparent();
    arrow_ = nullptr;
}

BrowserWindowState* NavigationDestinationPill::window() const {
    auto tab = selection_.tab();
    return tab ? BrowserWindowState::owner(*tab) : nullptr;
}

void NavigationDestinationPill::rebuild(const std::vector<Bubble::WheelItem>& items, bool wheel) {
    for (auto& shown : shown_) shown.view->unparent();
    shown_.clear();
    shownKeys_.clear();
    const auto& entries = selection_.entries();
    for (const auto& item : items) {
        HistoryItemRef entry =
            item.index >= 0 && item.index < static_cast<int>(entries.size()) ? entries[item.index] : nullptr;
        auto* view = Gtk::make_managed<NavigationDestinationContent>(entry, selection_.backward(), window(),
                                                                     item.label);
        view->set_parent(*this);
        shown_.push_back({view, item});
        shownKeys_.push_back(item.index);
    }
    wheel_ = wheel;
}

void NavigationDestinationPill::refresh(double position, bool browsing, bool selected) {
    if (!arrow_) return;
    position_ = position;
    selected_ = selected;
    const auto& entries = selection_.entries();
    const bool wheel = browsing && !entries.empty() && !reduceMotionOf(selection_);
    std::vector<Bubble::WheelItem> items;
    if (wheel) {
        items = Bubble::wheel(static_cast<int>(entries.size()), position, selection_.backward());
    } else {
        Bubble::WheelItem single;
        single.index = selection_.index.get();
        single.label = selection_.positionLabel();
        items.push_back(single);
    }
    std::vector<int> keys;
    for (const auto& item : items) keys.push_back(item.index);
    const bool relabel = !wheel && (!shown_.empty() && shown_.front().item.label != items.front().label);
    if (keys != shownKeys_ || wheel != wheel_ || browsing != browsing_ || relabel)
        rebuild(items, wheel);
    else
        for (std::size_t i = 0; i < shown_.size(); ++i) shown_[i].item = items[i];
    browsing_ = browsing;
    queue_allocate();
    queue_draw();
}

std::vector<std::string> NavigationDestinationPill::shownTitles() const {
    std::vector<const Shown*> order;
    for (const auto& shown : shown_) order.push_back(&shown);
    std::stable_sort(order.begin(), order.end(),
                     [](const Shown* a, const Shown* b) { return a->item.opacity > b->item.opacity; });
    std::vector<std::string> titles;
    for (const auto* shown : order) titles.push_back(shown->view->titleText());
    return titles;
}

void NavigationDestinationPill::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                              int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = static_cast<int>(Bubble::height);
    minimumBaseline = naturalBaseline = -1;
}

void NavigationDestinationPill::size_allocate_vfunc(int width, int height, int baseline) {
    if (!arrow_) return;
    const double W = std::max<double>(width, Bubble::height);
    const double expansion = selection_.motion().pose().expansion;
    const bool back = selection_.backward();
    const double arrowX = back ? Bubble::contentPadding : W - Bubble::contentPadding - Bubble::arrowFrame;
    const double arrowY = (height - Bubble::arrowFrame) / 2;
    arrow_->size_allocate(
        Gdk::Rectangle(static_cast<int>(arrowX), static_cast<int>(arrowY),
                       static_cast<int>(Bubble::arrowFrame), static_cast<int>(Bubble::arrowFrame)),
        baseline);
    const double start =
        back ? Bubble::contentPadding + Bubble::arrowFrame + Bubble::spacing : Bubble::contentPadding;
    const double end =
        back ? W - Bubble::contentPadding : W - Bubble::contentPadding - Bubble::arrowFrame - Bubble::spacing;
    const double offset = Bubble::contentOffset(W, expansion, back);
    const int areaWidth = std::max(0, static_cast<int>(end - start));
    for (auto& shown : shown_) {
        int minimum = 0, natural = 0, b1 = 0, b2 = 0;
        shown.view->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        shown.view->size_allocate(
            Gdk::Rectangle(static_cast<int>(start + offset), 0, std::max(areaWidth, minimum),
                           static_cast<int>(Bubble::height)),
            -1);
    }
}

void NavigationDestinationPill::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    if (!arrow_) return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const double W = std::max<double>(get_width(), Bubble::height);
    const double H = Bubble::height;
    const auto pose = selection_.motion().pose();
    const bool back = selection_.backward();
    const bool reduceMotion = reduceMotionOf(selection_);
    const double visible = Bubble::visibleWidth(W, pose.expansion);
    const double left = back ? 0 : W - visible;
    const auto shape = capsule(left, 0, visible, H);

    const auto foreground = get_style_context()->get_color();
    const bool dark =
        0.299 * foreground.get_red() + 0.587 * foreground.get_green() + 0.114 * foreground.get_blue() > 0.5;
    const bool solid = desktopPrefersHighContrast();
    const double ground = dark ? 0.17 : 0.97;
    gtk_snapshot_push_rounded_clip(snapshot, &shape);
    const GdkRGBA fill = rgba(ground, ground, ground, solid ? 1 : 0.9);
    gtk_snapshot_append_color(snapshot, &fill, &shape.bounds);

    const auto highlight = Bubble::highlight(selected_, reduceMotion,
                                             browsing_ ? std::optional<double>(position_) : std::nullopt);
    if (highlight.on && visible > 8) {
        const auto inner = capsule(left + 4, 4, visible - 8, H - 8);
        gtk_snapshot_push_rounded_clip(snapshot, &inner);
        const GdkRGBA tint = rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(),
                                  0.12 * highlight.opacity);
        gtk_snapshot_append_color(snapshot, &tint, &inner.bounds);
        gtk_snapshot_pop(snapshot);
    }

    snapshot_child(*arrow_, snapshotRef);

    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(W), static_cast<float>(H));
    gtk_snapshot_push_clip(snapshot, &area);
    gtk_snapshot_push_opacity(snapshot, pose.expansion);
    const double blur = reduceMotion ? 0 : (1 - pose.expansion) * 4;
    if (blur > 0) gtk_snapshot_push_blur(snapshot, blur);
    for (auto& shown : shown_) {
        const double cx = shown.view->get_allocation().get_x() + shown.view->get_width() / 2.0;
        const double cy = shown.view->get_allocation().get_y() + shown.view->get_height() / 2.0;
        gtk_snapshot_save(snapshot);
        graphene_point_t centre =
            GRAPHENE_POINT_INIT(static_cast<float>(cx + shown.item.x), static_cast<float>(cy + shown.item.y));
        gtk_snapshot_translate(snapshot, &centre);
        gtk_snapshot_rotate(snapshot, static_cast<float>(shown.item.angleDegrees));
        graphene_point_t back_ = GRAPHENE_POINT_INIT(static_cast<float>(-cx), static_cast<float>(-cy));
        gtk_snapshot_translate(snapshot, &back_);
        gtk_snapshot_push_opacity(snapshot, shown.item.opacity);
        snapshot_child(*shown.view, snapshotRef);
        gtk_snapshot_pop(snapshot);
        gtk_snapshot_restore(snapshot);
    }
    if (blur > 0) gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);

    RgbaColor tint{0.21, 0.52, 0.89, 1};
    if (auto* state = window())
        tint = tintColor(state->selectedProfileRecord());
    const GdkRGBA line = rgba(tint.red, tint.green, tint.blue, 0.18);
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA colors[4] = {line, line, line, line};
    gtk_snapshot_append_border(snapshot, &shape, widths, colors);
}

NavigationHistoryPicker::NavigationHistoryPicker(NavigationHistorySelection& selection, Clock& clock)
    : selection_(selection), clock_(clock), position_(selection.displayPosition()) {
    installPickerStyles();
    set_name("mirl-history-picker");
    add_css_class("mirl-history-picker-view");
    pill_ = Gtk::make_managed<NavigationDestinationPill>(selection, clock);
    pill_->set_parent(*this);
    set_focusable(selection.browsing.get());
    signal_destroy().connect([this] { release(); });

    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this](int, double, double) {
        if (auto choose = selection_.choose) choose();
    });
    add_controller(click);
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    auto* scrolling = scroll.get();
    scroll->signal_scroll_begin().connect([this] {
        wheelScrolling_ = true;
        if (onWheel) onWheel({NavigationHistoryPresenter::Wheel::Phase::began, false, true, 0, 0});
    });
    scroll->signal_scroll_end().connect([this] {
        wheelScrolling_ = false;
        if (onWheel) onWheel({NavigationHistoryPresenter::Wheel::Phase::ended, false, true, 0, 0});
    });
    scroll->signal_scroll().connect(
        [this, scrolling](double dx, double dy) {
            if (!onWheel) return false;
            // The toolkit's deltas point where the content moves; a wheel without begin and end
            // reports no phases and counts lines.
            NavigationHistoryPresenter::Wheel event;
            event.phase = wheelScrolling_ ? NavigationHistoryPresenter::Wheel::Phase::changed
                                          : NavigationHistoryPresenter::Wheel::Phase::none;
            event.precise = scrolling->get_unit() == Gdk::ScrollUnit::SURFACE;
            event.dx = -dx;
            event.dy = -dy;
            onWheel(event);
            return true;
        },
        false);
    add_controller(scroll);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return handleKey(keyval); }, false);
    add_controller(keys);

    signal_map().connect([this] {
        selection_.motion().appear();
        refresh();
    });
    auto changed = [this] { refresh(); };
    connections_.push_back(selection.index.changed().connect(changed));
    connections_.push_back(selection.pull.changed().connect(changed));
    connections_.push_back(selection.browsing.changed().connect(changed));
    connections_.push_back(selection.motion().visible.changed().connect(changed));
    connections_.push_back(selection.motion().drift.changed().connect(changed));
    connections_.push_back(selection.motion().expanded.changed().connect(changed));
    refresh();
}

NavigationHistoryPicker::~NavigationHistoryPicker() {
    for (auto& connection : connections_) connection.disconnect();
}

void NavigationHistoryPicker::release() {
    for (auto& connection : connections_) connection.disconnect();
    connections_.clear();
    if (tick_) remove_tick_callback(std::exchange(tick_, 0));
    if (pill_) pill_->unparent();
    pill_ = nullptr;
}

double NavigationHistoryPicker::now() const {
    return std::chrono::duration<double>(clock_.monotonic()).count();
}

bool NavigationHistoryPicker::moving() const {
    return selection_.motion().animating() || position_.animating(now());
}

bool NavigationHistoryPicker::handleKey(guint keyval) {
    const auto curve =
        reduceMotionOf(selection_) ? AnimationCurve::immediate() : AnimationCurve::spring(0.24, 0.94);
    switch (keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            selection_.positionCurve = curve;
            selection_.step(-1);
            return true;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            selection_.positionCurve = curve;
            selection_.step(1);
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            if (auto choose = selection_.choose) choose();
            return true;
        case GDK_KEY_Escape:
            if (auto dismiss = selection_.dismiss) dismiss();
            return true;
        default:
            return false;
    }
}

void NavigationHistoryPicker::refresh() {
    if (!pill_) return;
    const double target = selection_.displayPosition();
    if (target != position_.target()) position_.animate(target, selection_.positionCurve, now());
    const bool browsing = selection_.browsing.get();
    set_focusable(browsing);
    pill_->set_visible(selection_.index.get() < static_cast<int>(selection_.entries().size()));
    pill_->refresh(browsing ? position_.value(now()) : selection_.index.get(), browsing,
                   browsing && selection_.motion().visible.get());
    updateAccessibility();
    if (moving()) startTicking();
    queue_allocate();
    queue_draw();
}

void NavigationHistoryPicker::startTicking() {
    if (tick_) return;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (!pill_) return false;
        const bool browsing = selection_.browsing.get();
        pill_->refresh(browsing ? position_.value(now()) : selection_.index.get(), browsing,
                       browsing && selection_.motion().visible.get());
        queue_allocate();
        queue_draw();
        if (moving()) return true;
        tick_ = 0;
        return false;
    });
}

void NavigationHistoryPicker::updateAccessibility() {
    const bool browsing = selection_.browsing.get();
    auto* accessible = GTK_ACCESSIBLE(gobj());
    gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, !browsing, -1);
    const std::string label = selection_.backward() ? "back history" : "forward history";
    const std::string value = selection_.accessibilityValue();
    gtk_accessible_update_property(
        accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
        "scroll or use the arrow keys to choose a page; click or press return to open it",
        GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 1.0, GTK_ACCESSIBLE_PROPERTY_VALUE_MAX,
        static_cast<double>(std::max<std::size_t>(selection_.entries().size(), 1)),
        GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, static_cast<double>(selection_.index.get() + 1),
        GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value.c_str(), -1);
    const std::string pillLabel = selection_.accessibilityLabel();
    gtk_accessible_update_property(GTK_ACCESSIBLE(pill_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   pillLabel.c_str(), -1);
}

void NavigationHistoryPicker::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                            int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = static_cast<int>(Bubble::height + 2 * Bubble::margin);
    minimumBaseline = naturalBaseline = -1;
}

void NavigationHistoryPicker::size_allocate_vfunc(int width, int height, int) {
    if (!pill_) return;
    const int margin = static_cast<int>(Bubble::margin);
    const int pillHeight = static_cast<int>(Bubble::height);
    pill_->size_allocate(Gdk::Rectangle(margin, std::max(0, (height - pillHeight) / 2),
                                        std::max(0, width - 2 * margin), pillHeight),
                         -1);
}

void NavigationHistoryPicker::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const auto pose = selection_.motion().pose();
    const double width = get_width(), height = get_height();
    gtk_snapshot_save(snapshot);
    graphene_point_t centre =
        GRAPHENE_POINT_INIT(static_cast<float>(width / 2 + pose.offsetX), static_cast<float>(height / 2));
    gtk_snapshot_translate(snapshot, &centre);
    gtk_snapshot_scale(snapshot, static_cast<float>(pose.scale), static_cast<float>(pose.scale));
    graphene_point_t corner =
        GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
    gtk_snapshot_translate(snapshot, &corner);
    gtk_snapshot_push_opacity(snapshot, pose.opacity);
    if (pose.blur > 0) gtk_snapshot_push_blur(snapshot, pose.blur);
    if (pill_ && pill_->get_visible()) {
        const auto alloc = pill_->get_allocation();
        const double W = std::max<double>(alloc.get_width(), Bubble::height);
        const double visible = Bubble::visibleWidth(W, pose.expansion);
        const double left = alloc.get_x() + (selection_.backward() ? 0 : W - visible);
        const auto shape = capsule(left, alloc.get_y(), visible, Bubble::height);
        const GdkRGBA shadow = rgba(0, 0, 0, 0.12);
        gtk_snapshot_append_outset_shadow(snapshot, &shape, &shadow, 0, 3, 0, 8);
        snapshot_child(*pill_, snapshotRef);
    }
    if (pose.blur > 0) gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
}

namespace {

// The popover that carries the picker, first as the swipe's bubble, then as the panel.
class PopoverSurface final : public HistoryPickerSurface {
public:
    PopoverSurface(Gtk::Widget& host, NavigationHistoryPresenter& presenter, Clock& clock)
        : host_(host.gobj()), presenter_(presenter), clock_(clock) {
        g_object_weak_ref(G_OBJECT(host_), &PopoverSurface::hostGone, this);
        hostDestroyed_ =
            g_signal_connect_swapped(host_, "destroy", G_CALLBACK(&PopoverSurface::unparentPopover), this);
    }
    ~PopoverSurface() override {
        removeControllers();
        unparentPopover(this);
        if (host_) {
            g_signal_handler_disconnect(host_, hostDestroyed_);
            g_object_weak_unref(G_OBJECT(host_), &PopoverSurface::hostGone, this);
        }
    }

    bool showPreview(const PickerRect& frame) override {
        if (!host_ || !gtk_widget_get_root(host_)) return false;
        ensurePopover();
        picker_->set_can_target(false);
        place(frame);
        bubble_ = frame;
        popover_->popup();
        present();
        return true;
    }
    void moveBubble(const PickerRect& frame) override {
        if (!popover_) return;
        bubble_ = frame;
        place(frame);
    }
    std::optional<PickerRect> bubbleFrame() const override { return bubble_; }
    bool showPanel(const PickerRect& frame) override {
        if (!host_) return false;
        auto* root = gtk_widget_get_root(host_);
        if (!root) return false;
        ensurePopover();
        previousFocus_ = gtk_root_get_focus(root);
        if (previousFocus_)
            g_object_add_weak_pointer(G_OBJECT(previousFocus_), reinterpret_cast<gpointer*>(&previousFocus_));
        picker_->set_can_target(true);
        place(frame);
        if (!popover_->get_visible()) popover_->popup();
        present();
        installControllers(GTK_WIDGET(root));
        panel_ = true;
        return true;
    }
    bool panelVisible() const override { return panel_ && popover_ && popover_->get_visible(); }
    std::optional<PickerRect> visibleFrame() const override {
        if (!host_) return std::nullopt;
        auto* root = GTK_WIDGET(gtk_widget_get_root(host_));
        graphene_rect_t bounds;
        if (!root || !gtk_widget_compute_bounds(root, host_, &bounds)) return std::nullopt;
        return PickerRect{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    }
    void closing(bool restoringFocus) override {
        panel_ = false;
        removeControllers();
        if (picker_) picker_->set_can_target(false);
        if (restoringFocus && previousFocus_ && host_ &&
            gtk_widget_get_root(previousFocus_) == gtk_widget_get_root(host_))
            gtk_widget_grab_focus(previousFocus_);
        if (previousFocus_) {
            g_object_remove_weak_pointer(G_OBJECT(previousFocus_),
                                         reinterpret_cast<gpointer*>(&previousFocus_));
            previousFocus_ = nullptr;
        }
        if (picker_) picker_->refresh();
    }
    void tearDown() override { unparentPopover(this); }

private:
    static void hostGone(gpointer data, GObject*) {
        auto* self = static_cast<PopoverSurface*>(data);
        self->host_ = nullptr;
        self->popover_ = nullptr;
        self->picker_ = nullptr;
    }
    static void unparentPopover(PopoverSurface* self) {
        self->removeControllers();
        if (self->popover_) {
            auto* popover = self->popover_;
            self->popover_ = nullptr;
            self->picker_ = nullptr;
            popover->unparent();
        }
    }

    void ensurePopover() {
        if (popover_) return;
        installPickerStyles();
        popover_ = Gtk::make_managed<Gtk::Popover>();
        popover_->add_css_class("mirl-history-picker");
        popover_->set_autohide(false);
        popover_->set_has_arrow(false);
        popover_->set_position(Gtk::PositionType::BOTTOM);
        popover_->set_can_focus(false);
        picker_ = Gtk::make_managed<NavigationHistoryPicker>(presenter_.selection(), clock_);
        picker_->onWheel = [this](const NavigationHistoryPresenter::Wheel& wheel) {
            presenter_.handleWheel(wheel);
        };
        popover_->set_child(*picker_);
        gtk_widget_set_parent(GTK_WIDGET(popover_->gobj()), host_);
    }
    void place(const PickerRect& frame) {
        picker_->set_size_request(static_cast<int>(std::lround(frame.width)),
                                  static_cast<int>(std::lround(frame.height)));
        // Below a one-point line at the frame's top edge, centred on it: the popover covers the frame.
        Gdk::Rectangle line(static_cast<int>(std::lround(frame.x)),
                            static_cast<int>(std::lround(frame.y)) - 1,
                            static_cast<int>(std::lround(frame.width)), 1);
        popover_->set_pointing_to(line);
        present();
    }
    // The page's host lays out no popovers of its own: the popover places itself.
    void present() {
        if (popover_ && popover_->get_visible()) popover_->present();
    }
    void installControllers(GtkWidget* root) {
        removeControllers();
        root_ = root;
        auto* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "key-pressed",
                         G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                                        gpointer data) -> gboolean {
                             auto* self = static_cast<PopoverSurface*>(data);
                             if (!self->panel_ || !self->picker_) return FALSE;
                             self->picker_->handleKey(keyval);
                             // The panel has the keys: nothing reaches the page meanwhile.
                             return TRUE;
                         }),
                         this);
        gtk_widget_add_controller(root, keys);
        auto* clicks = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(clicks), 0);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(clicks), GTK_PHASE_CAPTURE);
        g_signal_connect(
            clicks, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double, gpointer data) {
                auto* self = static_cast<PopoverSurface*>(data);
                auto* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
                GdkSurface* panel =
                    self->popover_ ? gtk_native_get_surface(GTK_NATIVE(self->popover_->gobj())) : nullptr;
                if (event && panel && gdk_event_get_surface(event) == panel) return;
                // A click elsewhere closes the picker and still reaches its target.
                self->closeLater(false);
            }),
            this);
        gtk_widget_add_controller(root, GTK_EVENT_CONTROLLER(clicks));
        controllers_ = {keys, GTK_EVENT_CONTROLLER(clicks)};
        for (const char* property :
             {"notify::is-active", "notify::default-width", "notify::default-height"}) {
            rootHandlers_.push_back(g_signal_connect_swapped(
                root, property, G_CALLBACK(+[](PopoverSurface* self) { self->closeLater(false); }), this));
        }
        g_object_add_weak_pointer(G_OBJECT(root_), reinterpret_cast<gpointer*>(&root_));
    }
    void closeLater(bool restoringFocus) {
        // Never from inside the controller that is about to go.
        std::weak_ptr<NavigationHistoryPresenter> weak = presenter_.weak_from_this();
        beforeNextFrame([weak, restoringFocus] {
            if (auto presenter = weak.lock()) presenter->close(restoringFocus);
        });
    }
    void removeControllers() {
        if (root_) {
            for (auto handler : rootHandlers_) g_signal_handler_disconnect(root_, handler);
            for (auto* controller : controllers_) {
                auto held = GObjectRef<GtkEventController>::retain(controller);
                gtk_widget_remove_controller(root_, controller);
                // Removed controllers may still be emitting: let go of them on a later turn.
                Glib::signal_idle().connect_once([held] {});
            }
            g_object_remove_weak_pointer(G_OBJECT(root_), reinterpret_cast<gpointer*>(&root_));
        }
        root_ = nullptr;
        rootHandlers_.clear();
        controllers_.clear();
    }

    GtkWidget* host_;
    NavigationHistoryPresenter& presenter_;
    Clock& clock_;
    gulong hostDestroyed_ = 0;
    Gtk::Popover* popover_ = nullptr;
    NavigationHistoryPicker* picker_ = nullptr;
    std::optional<PickerRect> bubble_;
    bool panel_ = false;
    GtkWidget* previousFocus_ = nullptr;
    GtkWidget* root_ = nullptr;
    std::vector<GtkEventController*> controllers_;
    std::vector<gulong> rootHandlers_;
};

}  // namespace

std::unique_ptr<HistoryPickerSurface> makeHistoryPickerSurface(Gtk::Widget& host,
                                                               NavigationHistoryPresenter& presenter,
                                                               Clock& clock) {
    return std::make_unique<PopoverSurface>(host, presenter, clock);
}

}  // namespace mirl
