/*
 * Turns a download's current state into widgets: a row of icon buttons, and a context menu backed
 * by an action group on a widget. What to offer is computed elsewhere, by downloadControls and
 * downloadMenu; the code here compares that answer with the last one shown and rebuilds only on a
 * difference. Clicks and menu choices both end in DownloadManager::perform, with the window's
 * downloads or null when there is no window. Nothing here watches the item, so callers must call
 * refresh after its state changes. The manager, the window and the owner widget are held without
 * ownership and must outlive these objects.
 */
#include "gui/downloads/DownloadControls.h"

#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadManager.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowDownloads.h"
#include "gui/page/SearchableMenu.h"
#include "gui/sites/IconButton.h"

namespace mirl {

namespace {

// An action missing from this list gets no entry in the action group, so a menu item naming it
// would have nothing to activate.
constexpr DownloadAction allActions[] = {
    DownloadAction::open,   DownloadAction::showInFolder, DownloadAction::pause,   DownloadAction::stop,
    DownloadAction::saveAgain, DownloadAction::resume,    DownloadAction::cancel,  DownloadAction::restart,
    DownloadAction::openWhenFinished, DownloadAction::copyLink, DownloadAction::remove,
};

DownloadWindow* downloadWindowOf(WindowContext* window) { return window ? window->downloads.get() : nullptr; }

}  // namespace

const char* downloadActionName(DownloadAction action) {
    switch (action) {
        case DownloadAction::open: return "open";
        case DownloadAction::showInFolder: return "show";
        case DownloadAction::pause: return "pause";
        case DownloadAction::stop: return "stop";
        case DownloadAction::saveAgain: return "save-again";
        case DownloadAction::resume: return "resume";
        case DownloadAction::cancel: return "cancel";
        case DownloadAction::restart: return "restart";
        case DownloadAction::openWhenFinished: return "open-when-finished";
        case DownloadAction::copyLink: return "copy-link";
        case DownloadAction::remove: return "remove";
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return "";
}

DownloadControls::DownloadControls(DownloadManager& manager, std::shared_ptr<DownloadItem> item,
                                   WindowContext* window)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2), manager_(manager), item_(std::move(item)), window_(window) {
    add_css_class("mirl-download-controls");
    set_valign(Gtk::Align::CENTER);
    set_hexpand(false);
    refresh();
}

DownloadControls::~DownloadControls() = default;

void DownloadControls::refresh() {
    auto wanted = downloadControls(*item_, window_ != nullptr);
    if (built_ && wanted == shown_) return;
    // When only the enabled flags differ, for instance the same two buttons with one now disabled,
    // the existing widgets are kept and just their sensitivity changes.
    const bool sameButtons = built_ && wanted.size() == shown_.size() &&
                             std::equal(wanted.begin(), wanted.end(), shown_.begin(), [](const auto& a, const auto& b) {
                                 return a.action == b.action && a.icon == b.icon && a.label == b.label &&
                                        a.size == b.size;
                             });
    shown_ = wanted;
    if (sameButtons) {
        for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->set_sensitive(wanted[i].enabled);
        return;
    }
    built_ = true;
    while (auto* child = get_first_child()) remove(*child);
    // The buttons are managed by the box, so once removed from it these raw pointers must not be
    // used again.
    buttons_.clear();
    for (const auto& control : wanted) {
        // The action is captured by value because control refers to an element of a local vector;
        // the window's downloads are looked up at click time.
        auto* button = Gtk::make_managed<IconButton>(control.icon, control.label, control.size,
                                                     [this, action = control.action] {
                                                         manager_.perform(*item_, action, downloadWindowOf(window_));
                                                     });
        button->set_tooltip_text(control.label);
        button->set_sensitive(control.enabled);
        append(*button);
        buttons_.push_back(button);
    }
}

DownloadActions::DownloadActions(Gtk::Widget& owner, DownloadManager& manager, std::shared_ptr<DownloadItem> item,
                                 WindowContext* window)
    : owner_(owner), manager_(manager), item_(std::move(item)), window_(window) {
    actions_ = Gio::SimpleActionGroup::create();
    for (auto action : allActions) {
        // This action carries a boolean state, which starts from the item's flag so that the menu
        // can show it as a check mark.
        if (action == DownloadAction::openWhenFinished) {
            actions_->add_action_bool(downloadActionName(action), [this] { perform(DownloadAction::openWhenFinished); },
                                      item_->openWhenFinished);
            continue;
        }
        actions_->add_action(downloadActionName(action), [this, action] { perform(action); });
    }
    owner_.insert_action_group("download", actions_);
    refresh();
}

DownloadActions::~DownloadActions() {
    // The popover was parented by hand in open, so it must be detached by hand before its pointer
    // is released.
    if (popover_) popover_->unparent();
}

void DownloadActions::perform(DownloadAction action) { manager_.perform(*item_, action, downloadWindowOf(window_)); }

void DownloadActions::refresh() {
    auto wanted = downloadMenu(*item_, window_ != nullptr);
    // The check mark is synced before the early return below, so it follows the item even when the
    // menu entries are unchanged.
    if (auto toggle = std::dynamic_pointer_cast<Gio::SimpleAction>(
            actions_->lookup_action(downloadActionName(DownloadAction::openWhenFinished))))
        toggle->set_state(Glib::Variant<bool>::create(item_->openWhenFinished));
    if (model_ && wanted == shown_) return;
    shown_ = wanted;
    model_ = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const auto& entry : wanted) {
        // An entry without an action is a separator. Empty sections are dropped: open, separator,
        // separator, remove gives two sections, as the second separator finds nothing collected.
        if (!entry.action) {
            if (section->get_n_items() > 0) model_->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        section->append(entry.title, std::string("download.") + downloadActionName(*entry.action));
        if (auto action =
                std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(downloadActionName(*entry.action))))
            action->set_enabled(entry.enabled);
    }
    // The last section has no separator after it, so it is added here.
    if (section->get_n_items() > 0) model_->append_section(section);
    if (popover_) popover_->set_menu_model(model_);
}

// The popover is created on the first call and reused afterwards. The coordinates are relative to
// the owner widget and lose their fraction, so 40.7 points at 40.
void DownloadActions::open(double x, double y) {
    refresh();
    if (!popover_) {
        popover_ = std::make_unique<Gtk::PopoverMenu>(model_);
        popover_->set_parent(owner_);
        popover_->set_has_arrow(false);
    }
    popover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    popover_->set_menu_model(model_);
    const bool searchable = window_ && window_->application.preferences().effectiveSearchableContextMenus();
    attachMenuSearch(popover_->gobj(), MenuTrigger::secondaryClick, searchable,
                     actionsEnabledIn(G_ACTION_GROUP(actions_->gobj())));
    popover_->popup();
}

}  // namespace mirl
