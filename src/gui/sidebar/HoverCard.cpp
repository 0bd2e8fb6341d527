#include "gui/sidebar/HoverCard.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>

#include "core/base/Clock.h"
#include "core/profiles/ProfileTint.h"
#include "core/sidebar/HoverCardText.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sidebar/TrayContent.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/ChromePalette.h"
#include "core/ui/WindowSurface.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/GroupStyles.h"
#include "gui/sites/ChromeSettings.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/tabs/TabMenu.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

// ---- the anchor ----

RowHoverAnchor::RowHoverAnchor(Gtk::Widget& row, BrowserWindowState& window, TabHoverController::Target target)
    : row_(row), window_(window), target_(std::move(target)) {
    hover_ = std::make_unique<HoverTracking>(row_, [this](bool inside) {
        if (inside) pointerEntered();
        else if (inside_) pointerLeft();
    });
    connections_.push_back(row_.signal_unmap().connect([this] { window_.tabHover.dismiss(this); }));
    // Any press on the row, seen before the row's own controllers take it: the row shows no card
    // now, nor until the pointer has left it.
    press_ = Gtk::GestureClick::create();
    press_->set_button(0);
    press_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press_->signal_pressed().connect([this](int, double, double) { window_.tabHover.rowPressed(*this); });
    row_.add_controller(press_);
}

// The row may outlive its anchor: nothing of the row calls back into it afterwards.
RowHoverAnchor::~RowHoverAnchor() {
    for (auto& connection : connections_) connection.disconnect();
    if (press_ && GTK_IS_WIDGET(row_.gobj())) row_.remove_controller(press_);
    hover_.reset();
    window_.tabHover.dismiss(this);
}

// Whether the window has the keyboard is the hover controller's question, through the window.
bool RowHoverAnchor::isShowable() const { return row_.get_mapped() && row_.get_width() > 0; }

bool RowHoverAnchor::pointerInside() const { return inside_; }

void RowHoverAnchor::pointerEntered() {
    inside_ = true;
    window_.tabHover.hoverBegan(*this, target_);
}

void RowHoverAnchor::pointerLeft() {
    inside_ = false;
    window_.tabHover.scheduleHide(this);
}

// ---- the card ----

namespace {

Gtk::Label& line(Gtk::Box& box, const char* style, int lines) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->add_css_class(style);
    label->set_xalign(0);
    label->set_wrap(lines > 1);
    label->set_lines(lines);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_max_width_chars(28);
    box.append(*label);
    return *label;
}

void showText(Gtk::Label& label, const std::string& text) {
    if (label.get_text().raw() != text) label.set_text(text);
}

void showIcon(IconButton& button, MirlIcon icon, const std::string& label, bool enabled) {
    button.setIcon(icon);
    button.setLabel(label);
    if (button.get_sensitive() != enabled) button.set_sensitive(enabled);
}

}  // namespace

HoverCard::HoverCard(BrowserWindowState& window, const TabHoverController::Target& target)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4),
      window_(window),
      target_(target),
      content_(Gtk::Orientation::VERTICAL, 4),
      actionRow_(Gtk::Orientation::HORIZONTAL, 0),
      buttons_(Gtk::Orientation::HORIZONTAL, 0) {
    installGroupStyles();
    add_css_class("mirl-hover-card");
    // A private profile's card takes its tint as the accent; others keep the desktop's.
    const auto& profile = window_.selectedProfileRecord();
    if (profile.privateMode) {
        accent_ = tintColor(profile);
        accentStyle_ = Gtk::CssProvider::create();
        auto ring = *accent_;
        ring.alpha = 0.5;
        accentStyle_->load_from_data("button:focus-visible, button:focus:focus-visible { outline-color: " +
                                     cssColor(ring) + "; }");
    }
    set_size_request(220, -1);
    append(content_);
    actionRow_.set_size_request(200, 28);
    actionRow_.set_margin_top(2);
    buttons_.set_homogeneous(true);
    buttons_.set_hexpand(true);
    actionRow_.append(buttons_);
    append(actionRow_);
    if (target_.tabID) {
        buildTabCard();
        more_ = Gtk::make_managed<IconButton>(MirlIcon::more, "tab actions", 16, [this] { openTabMenu(); });
        // Its 26 points centred in the last of five equal slots.
        more_->set_margin_start(7);
        more_->set_margin_end(7);
        paintAccent(*more_);
        actionRow_.append(*more_);
    } else if (target_.groupID) {
        buildGroupCard();
    }
    // The window's part of what the card shows: where its tab or group stands (among the tabs
    // and the pins, pinned or not; the group's name, state and pages, whose records count), the
    // profile's favourites and the page pictures.
    auto schedule = [this] { scheduleRefresh(); };
    windowObservers_.push_back(window_.tabStrip.changes.connect([schedule](const TabListChange&) { schedule(); }));
    windowObservers_.push_back(window_.tabStrip.arrangementChanged.connect([schedule](const Uuid&) { schedule(); }));
    if (target_.groupID)
        windowObservers_.push_back(
            window_.tabStrip.recordUpdated.connect([schedule](const Uuid&, const Uuid&) { schedule(); }));
    windowObservers_.push_back(window_.application.profiles.changed().connect(schedule));
    if (auto* previews = window_.application.previewCache())
        windowObservers_.push_back(previews->entries.changed().connect(schedule));
    refresh();
}

HoverCard::~HoverCard() {
    update_.cancel();
    for (auto& observer : windowObservers_) observer.disconnect();
    for (auto& observer : tabObservers_) observer.disconnect();
    if (menu_) window_.tabHover.menuTracking(false);
    // A menu still anchored at the menu button leaves with it, closed first: a menu taken away
    // while up would keep the pointer and the keyboard from the window for good.
    for (auto* child = more_ ? more_->get_first_child() : nullptr; child;) {
        auto* next = child->get_next_sibling();
        if (auto* popover = dynamic_cast<Gtk::Popover*>(child)) {
            if (popover->get_visible()) popover->popdown();
            child->unparent();
        }
        child = next;
    }
}

std::shared_ptr<BrowserTab> HoverCard::findTab() const {
    if (!target_.tabID) return nullptr;
    for (const auto& t : window_.flattenedTabs())
        if (t->id == *target_.tabID) return t;
    for (const auto& t : window_.pinnedTabs())
        if (t->id == *target_.tabID) return t;
    return nullptr;
}

void HoverCard::paintAccent(Gtk::Widget& control) {
    if (accentStyle_)
        control.get_style_context()->add_provider(accentStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void HoverCard::scheduleRefresh() {
    update_.schedule();
}

// The members of the tab the card shows: its titles, address, page, history, pin, end and media.
// A load's progress, a hovered link and the rest of the tab leave the card alone.
void HoverCard::observe() {
    auto tab = findTab();
    if (tab == observedTab_.lock()) return;
    observedTab_ = tab;
    for (auto& observer : tabObservers_) observer.disconnect();
    tabObservers_.clear();
    if (!tab) return;
    for (auto* signal : {&tab->title.changed(), &tab->customTitle.changed(), &tab->pinnedTitle.changed(),
                         &tab->pinned.changed(), &tab->url.changed(), &tab->page.changed(),
                         &tab->canGoBack.changed(), &tab->isDisposed.changed(), &tab->mediaSources.media.changed()})
        tabObservers_.push_back(signal->connect([this] { scheduleRefresh(); }));
}

IconButton& HoverCard::addAction(MirlIcon icon, const std::string& label, std::function<void()> run) {
    auto* button = Gtk::make_managed<IconButton>(icon, label, 16, std::move(run));
    button->set_hexpand(true);
    paintAccent(*button);
    buttons_.append(*button);
    actions_.push_back(button);
    return *button;
}

void HoverCard::showContent(bool shown) {
    content_.set_visible(shown);
    actionRow_.set_visible(shown);
}

void HoverCard::refresh() {
    update_.cancel();
    if (target_.tabID) {
        observe();
        auto tab = findTab();
        showContent(static_cast<bool>(tab));
        if (tab) showTab(*tab);
    } else if (target_.groupID) {
        std::optional<TabGroup> group;
        for (const auto& g : window_.currentGroups())
            if (g.id == *target_.groupID) group = g;
        showContent(group.has_value());
        if (group) showGroup(*group);
    }
}

// The buttons act on the card's tab as it is when clicked; they hold the window and the tab, not
// the card, which a click may take away.
void HoverCard::buildTabCard() {
    picture_ = Gtk::make_managed<Gtk::Picture>();
    picture_->add_css_class("mirl-card-picture");
    picture_->set_content_fit(Gtk::ContentFit::COVER);
    picture_->set_size_request(200, 112);
    picture_->set_can_shrink(true);
    picture_->set_visible(false);
    hideFromAccessibility(*picture_);
    content_.append(*picture_);
    title_ = &line(content_, "mirl-card-title", 2);
    subtitle_ = &line(content_, "mirl-card-subtitle", 1);

    auto handle = findTab() ? findTab()->weakHandle() : std::weak_ptr<BrowserTab>();
    auto* window = &window_;
    addAction(MirlIcon::back, "back", [window, handle] {
        auto t = handle.lock();
        if (!t) return;
        if (window->isPinnedLike(*t)) window->openPinnedTab(*t);
        // A closed tab still goes back in the page it keeps; without one nothing happens.
        else if (auto* page = t->webView())
            page->goBack();
    });
    addAction(MirlIcon::favorite, "bookmark this page", [window, handle] {
        if (auto t = handle.lock()) window->library.toggleFavorite(*t);
    });
    addAction(MirlIcon::pinned, "pin tab", [window, handle] {
        auto t = handle.lock();
        if (!t) return;
        const bool pinBacked = window->isPinnedLike(*t);
        window->tabHover.dismiss();
        if (pinBacked)
            window->unpin(*t);
        else
            window->togglePinned(*t);
    });
    addAction(MirlIcon::muted, "toggle tab sound", [window, handle] {
        if (auto t = handle.lock()) window->toggleMute(*t);
    });
}

void HoverCard::showTab(BrowserTab& tab) {
    const std::string label = "tab actions for " + tab.displayTitle();
    if (label != accessibleLabel_) {
        accessibleLabel_ = label;
        setAccessibleLabel(*this, label);
    }
    auto* previews = window_.application.previewCache();
    auto image = previews ? previews->image(tab) : nullptr;
    if (image != pictureImage_) {
        pictureImage_ = image;
        pictureTexture_ = snapshotTexture(image);
        picture_->set_paintable(pictureTexture_);
        picture_->set_visible(static_cast<bool>(pictureTexture_));
    }
    showText(*title_, withoutSchemePrefix(tab.displayTitle()));
    showText(*subtitle_, hoverCardAddress(tab));

    const bool pinBacked = window_.isPinnedLike(tab);
    if (pinBacked)
        showIcon(*actions_[0], MirlIcon::back, "return to pinned page", tab.pinnedAddress || tab.url.get());
    else
        showIcon(*actions_[0], MirlIcon::back, "back", tab.canGoBack.get());
    const bool favourite = window_.library.isFavorite(tab);
    showIcon(*actions_[1], favourite ? MirlIcon::favoriteFilled : MirlIcon::favorite,
             favourite ? "remove favorite" : "bookmark this page", tab.url.get().has_value());
    showIcon(*actions_[2], MirlIcon::pinned, pinBacked ? "unpin tab" : "pin tab", true);
    const auto& media = tab.mediaSources.media.get();
    bool sounding = false;
    for (const auto& source : media) sounding |= !source.muted;
    showIcon(*actions_[3], sounding ? MirlIcon::volume : MirlIcon::muted, "toggle tab sound", !media.empty());
}

void HoverCard::openTabMenu() {
    auto tab = findTab();
    if (!tab || !more_ || menu_) return;
    menu_ = showTabMenu(window_, *tab, *more_, std::nullopt, MenuTrigger::primaryClick);
    // The card stays up while the menu is open over it.
    window_.tabHover.menuTracking(true);
    menu_->signal_closed().connect(sigc::track_obj([this] {
        menu_ = nullptr;
        window_.tabHover.menuTracking(false);
    }, *this));
}

void HoverCard::buildGroupCard() {
    title_ = &line(content_, "mirl-card-title", 2);
    subtitle_ = &line(content_, "mirl-card-subtitle", 0);
    auto* window = &window_;
    const Uuid groupID = *target_.groupID;
    addAction(MirlIcon::disclosureDown, "collapse group",
              [window, groupID] { window->toggleGroupCollapsed(groupID); });
    addAction(MirlIcon::plus, "new tab in group", [window, groupID] {
        if (auto tab = window->openTab(std::nullopt, std::nullopt, true)) window->moveTab(*tab, groupID);
    });
    addAction(MirlIcon::pinned, "pin group", [window, groupID] { window->toggleGroupPinned(groupID); });
    addAction(MirlIcon::settings, "rename group", [window, groupID] {
        window->beginRenamingGroup(groupID);
        window->tabHover.dismiss();
    });
    addAction(MirlIcon::close, "close group pages", [window, groupID] {
        std::vector<std::shared_ptr<BrowserTab>> pages;
        for (const auto& tab : window->tabs())
            if (tab->groupID == groupID) pages.push_back(tab);
        for (const auto& tab : pages) window->requestCloseTab(*tab);
    });
}

void HoverCard::showGroup(const TabGroup& group) {
    const std::string label = "group actions for " + group.name;
    if (label != accessibleLabel_) {
        accessibleLabel_ = label;
        setAccessibleLabel(*this, label);
    }
    showText(*title_, group.name);
    showText(*subtitle_, groupCountLine(window_.groupPages(group).size(), group.savedTabs.has_value()));
    showIcon(*actions_[0], MirlIcon::disclosureDown, group.collapsed ? "expand group" : "collapse group",
             true);
    showIcon(*actions_[2], MirlIcon::pinned, group.savedTabs ? "unpin group" : "pin group", true);
}

// ---- the presenter ----

HoverCardPresenter::HoverCardPresenter(BrowserWindowState& window) : window_(window) {
    shown_ = window_.tabHover.shown.changed().connect([this] { update(); });
    // A card follows its row as it moves; once the sidebar slides out its rows leave the screen,
    // where the toolkit can place no popup, so the card (even a fading one) goes before they do.
    auto hiding = [this] {
        if (window_.sidebar.sidebarPresented.get() || window_.sidebar.hoveredSidebar.get()) return;
        window_.tabHover.dismiss();
        close();
        finishFade();
    };
    sidebarPresented_ = window_.sidebar.sidebarPresented.changed().connect(hiding);
    sidebarHovered_ = window_.sidebar.hoveredSidebar.changed().connect(hiding);
}

HoverCardPresenter::~HoverCardPresenter() {
    shown_.disconnect();
    sidebarPresented_.disconnect();
    sidebarHovered_.disconnect();
    listScrolled_.disconnect();
    close();
    finishFade();
}

void HoverCardPresenter::fadeOut() {
    if (!popover_) return;
    finishFade();
    // A card that goes takes its menu down first, so the menu never outlives the pointer it holds.
    if (card_ && card_->tabMenu()) card_->tabMenu()->popdown();
    auto* anchor = anchor_;
    fading_ = std::move(popover_);
    card_ = nullptr;
    anchor_ = nullptr;
    auto settings = Gtk::Settings::get_default();
    const bool animations = settings && settings->property_gtk_enable_animations().get_value();
    if (!animations || !anchor || !anchor->get_mapped() || !fading_->get_mapped()) {
        finishFade();
        return;
    }
    fadeDuration_ = ChromeSettings::shared().reduceMotion() ? 0.06 : 0.14;
    // On the application's clock, which tests step by hand.
    const Clock& clock = window_.application.environment().clock;
    fadeStart_ = clock.monotonic();
    fading_->set_can_target(false);
    // A row that goes takes its fading card with it at once.
    fadingAnchorGone_ = anchor->signal_unmap().connect([this] { finishFade(); });
    fadeTick_ = fading_->add_tick_callback([this, &clock](const Glib::RefPtr<Gdk::FrameClock>&) {
        const double elapsed = std::chrono::duration<double>(clock.monotonic() - fadeStart_).count();
        fading_->set_opacity(std::max(0.0, 1 - elapsed / fadeDuration_));
        if (elapsed < fadeDuration_) return true;
        fadeTick_ = 0;
        // Not from inside the popover's own frame callback.
        fadeEnd_ = Glib::signal_idle().connect([this] {
            finishFade();
            return false;
        });
        return false;
    });
}

void HoverCardPresenter::finishFade() {
    fadingAnchorGone_.disconnect();
    fadeEnd_.disconnect();
    if (!fading_) return;
    if (fadeTick_) fading_->remove_tick_callback(fadeTick_);
    fadeTick_ = 0;
    fading_->popdown();
    fading_->unparent();
    fading_.reset();
}

void HoverCardPresenter::close() {
    if (!popover_) return;
    if (card_ && card_->tabMenu()) card_->tabMenu()->popdown();
    popover_->popdown();
    popover_->unparent();
    popover_.reset();
    card_ = nullptr;
    anchor_ = nullptr;
}

void HoverCardPresenter::update() {
    const auto& shown = window_.tabHover.shown.get();
    auto* anchor = dynamic_cast<RowHoverAnchor*>(window_.tabHover.shownAnchor());
    // A card that gives way to another row's (or to none) fades; one shown again at its row
    // is replaced at once.
    if (shown && anchor && &anchor->row() == anchor_)
        close();
    else
        fadeOut();
    if (!shown || !anchor) return;
    anchor_ = &anchor->row();
    popover_ = std::make_unique<Gtk::Popover>();
    popover_->set_has_arrow(false);
    popover_->set_autohide(false);
    popover_->set_position(Gtk::PositionType::RIGHT);
    popover_->set_offset(6, 0);
    popover_->add_css_class("mirl-hover-card-popover");
    // A private window's card is dark like its chrome.
    if (window_.selectedProfileRecord().privateMode) popover_->add_css_class("dark");
    auto* card = Gtk::make_managed<HoverCard>(window_, *shown);
    card_ = card;
    popover_->set_child(*card);
    auto motion = Gtk::EventControllerMotion::create();
    auto* controller = &window_.tabHover;
    motion->signal_enter().connect([controller](double, double) { controller->cardHovered(true); });
    motion->signal_leave().connect([controller] { controller->cardHovered(false); });
    popover_->add_controller(motion);
    popover_->set_parent(*anchor_);
    popover_->popup();
    watchListScroll(*anchor_);
}

void HoverCardPresenter::watchListScroll(Gtk::Widget& anchor) {
    listScrolled_.disconnect();
    auto* list = dynamic_cast<Gtk::ScrolledWindow*>(anchor.get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    if (!list) return;
    // A card belongs by its row under the pointer: once the list moves, the row is elsewhere (or
    // out of sight, where the card could not even be placed), so the card goes at once.
    listScrolled_ = list->get_vadjustment()->signal_value_changed().connect([this] {
        if (popover_) window_.tabHover.dismiss();
        close();
        finishFade();
    });
}

}  // namespace mirl
