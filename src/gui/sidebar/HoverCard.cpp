#include "gui/sidebar/HoverCard.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include "core/sidebar/HoverCardText.h"
#include "core/sidebar/TabPreviewCache.h"
#include "core/sidebar/TrayContent.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/GroupStyles.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

// ---- the anchor ----

RowHoverAnchor::RowHoverAnchor(Gtk::Widget& row, BrowserWindowState& window, TabHoverController::Target target)
    : row_(row), window_(window), target_(std::move(target)), motion_(Gtk::EventControllerMotion::create()) {
    connections_.push_back(motion_->signal_enter().connect([this](double, double) { pointerEntered(); }));
    connections_.push_back(motion_->signal_leave().connect([this] { pointerLeft(); }));
    row_.add_controller(motion_);
    connections_.push_back(row_.signal_unmap().connect([this] { window_.tabHover.dismiss(this); }));
}

// The row may outlive its anchor: nothing of the row calls back into it afterwards.
RowHoverAnchor::~RowHoverAnchor() {
    for (auto& connection : connections_) connection.disconnect();
    row_.remove_controller(motion_);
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

std::function<void(BrowserTab&, Gtk::Widget&)> HoverCard::tabMenu;

namespace {

Gtk::Label& line(Gtk::Box& box, const std::string& text, const char* style, int lines) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(style);
    label->set_xalign(0);
    label->set_wrap(lines > 1);
    label->set_lines(lines);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_max_width_chars(28);
    box.append(*label);
    return *label;
}

IconButton& action(Gtk::Box& row, MirlIcon icon, const std::string& label, std::function<void()> run,
                   bool enabled = true) {
    auto* button = Gtk::make_managed<IconButton>(icon, label, 16, std::move(run));
    button->set_sensitive(enabled);
    button->set_hexpand(true);
    row.append(*button);
    return *button;
}

}  // namespace

HoverCard::HoverCard(BrowserWindowState& window, const TabHoverController::Target& target)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), window_(window) {
    installGroupStyles();
    add_css_class("mirl-hover-card");
    set_size_request(220, -1);
    if (target.tabID) {
        std::shared_ptr<BrowserTab> tab;
        for (const auto& t : window.flattenedTabs())
            if (t->id == *target.tabID) tab = t;
        if (!tab)
            for (const auto& t : window.pinnedTabs())
                if (t->id == *target.tabID) tab = t;
        if (tab) buildTabCard(*tab);
    } else if (target.groupID) {
        buildGroupCard(*target.groupID);
    }
}

Gtk::Box& HoverCard::actionRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    row->set_size_request(200, 28);
    row->set_margin_top(2);
    append(*row);
    return *row;
}

void HoverCard::buildTabCard(BrowserTab& tab) {
    setAccessibleLabel(*this, "tab actions for " + tab.displayTitle());
    if (auto* previews = window_.application.previewCache())
        if (auto texture = snapshotTexture(previews->image(tab))) {
            auto* picture = Gtk::make_managed<Gtk::Picture>(texture);
            picture->add_css_class("mirl-card-picture");
            picture->set_content_fit(Gtk::ContentFit::COVER);
            picture->set_size_request(200, 112);
            picture->set_can_shrink(true);
            hideFromAccessibility(*picture);
            append(*picture);
        }
    line(*this, withoutSchemePrefix(tab.displayTitle()), "mirl-card-title", 2);
    line(*this, hoverCardAddress(tab), "mirl-card-subtitle", 1);

    auto& row = actionRow();
    const bool pinBacked = window_.isPinnedLike(tab);
    auto handle = tab.weakHandle();
    auto* window = &window_;
    if (pinBacked)
        action(row, MirlIcon::back, "return to pinned page",
               [handle] {
                   if (auto t = handle.lock(); t && t->pinnedAddress)
                       if (auto url = Url::parse(*t->pinnedAddress)) t->load(*url);
               },
               tab.pinnedAddress || tab.url.get());
    else
        action(row, MirlIcon::back, "back",
               [handle] {
                   if (auto t = handle.lock(); t && !t->isDisposed.get())
                       if (auto* page = t->webView()) page->goBack();
               },
               tab.canGoBack.get());
    const bool favourite = window_.favoriteIndex(tab).has_value();
    action(row, favourite ? MirlIcon::favoriteFilled : MirlIcon::favorite,
           favourite ? "remove favorite" : "bookmark this page",
           [window, handle] {
               auto t = handle.lock();
               if (t && window->selectedTab() == t) window->toggleFavorite();
           },
           tab.url.get().has_value() && window_.selectedTab().get() == &tab);
    action(row, MirlIcon::pinned, pinBacked ? "unpin tab" : "pin tab", [window, handle, pinBacked] {
        auto t = handle.lock();
        if (!t) return;
        window->tabHover.dismiss();
        if (pinBacked)
            window->unpin(*t);
        else
            window->togglePinned(*t);
    });
    const auto& media = tab.mediaSources.media.get();
    bool sounding = false;
    for (const auto& source : media) sounding |= !source.muted;
    action(row, sounding ? MirlIcon::volume : MirlIcon::muted, "toggle tab sound", [] {}, false);
    auto& more = action(row, MirlIcon::more, "tab actions", [this, handle] {
        if (auto t = handle.lock(); t && tabMenu) tabMenu(*t, *this);
    });
    more.set_sensitive(static_cast<bool>(tabMenu));
}

void HoverCard::buildGroupCard(const Uuid& groupID) {
    std::optional<TabGroup> group;
    for (const auto& g : window_.currentGroups())
        if (g.id == groupID) group = g;
    if (!group) return;
    setAccessibleLabel(*this, "group actions for " + group->name);
    line(*this, group->name, "mirl-card-title", 2);
    line(*this, groupCountLine(window_.groupPages(*group).size(), group->savedTabs.has_value()),
         "mirl-card-subtitle", 0);
    auto& row = actionRow();
    auto* window = &window_;
    action(row, MirlIcon::disclosureDown, group->collapsed ? "expand group" : "collapse group",
           [window, groupID] { window->toggleGroupCollapsed(groupID); });
    action(row, MirlIcon::plus, "new tab in group", [window, groupID] {
        if (auto tab = window->openTab(std::nullopt, std::nullopt, true)) window->moveTab(*tab, groupID);
    });
    action(row, MirlIcon::pinned, group->savedTabs ? "unpin group" : "pin group",
           [window, groupID] { window->toggleGroupPinned(groupID); });
    action(row, MirlIcon::settings, "rename group", [window, groupID] {
        window->beginRenamingGroup(groupID);
        window->tabHover.dismiss();
    });
    action(row, MirlIcon::close, "close group pages", [window, groupID] {
        std::vector<std::shared_ptr<BrowserTab>> pages;
        for (const auto& tab : window->tabs())
            if (tab->groupID == groupID) pages.push_back(tab);
        for (const auto& tab : pages) window->requestCloseTab(*tab);
    });
}

// ---- the presenter ----

HoverCardPresenter::HoverCardPresenter(BrowserWindowState& window) : window_(window) {
    shown_ = window_.tabHover.shown.changed().connect([this] { update(); });
}

HoverCardPresenter::~HoverCardPresenter() {
    shown_.disconnect();
    close();
}

void HoverCardPresenter::close() {
    if (!popover_) return;
    popover_->popdown();
    popover_->unparent();
    popover_.reset();
    card_ = nullptr;
    anchor_ = nullptr;
}

void HoverCardPresenter::update() {
    const auto& shown = window_.tabHover.shown.get();
    auto* anchor = dynamic_cast<RowHoverAnchor*>(window_.tabHover.shownAnchor());
    close();
    if (!shown || !anchor) return;
    anchor_ = &anchor->row();
    popover_ = std::make_unique<Gtk::Popover>();
    popover_->set_has_arrow(false);
    popover_->set_autohide(false);
    popover_->set_position(Gtk::PositionType::RIGHT);
    popover_->set_offset(6, 0);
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
}

}  // namespace mirl
