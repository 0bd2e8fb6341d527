#include "gui/library/HistoryView.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/noselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/signallistitemfactory.h>

#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/HistoryPageController.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/library/LibraryDeleteKey.h"
#include "gui/library/LibraryHeader.h"
#include "gui/library/LibraryLayout.h"
#include "gui/page/SearchableMenu.h"
#include "gui/privacy/ClearingView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/sites/WebsiteIcon.h"
#include "gui/ui/HeldModifiers.h"
#include "gui/ui/IndexListModel.h"
#include "gui/ui/WidthClamp.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowSheets.h"

namespace mirl {

namespace {

constexpr int hostWidth = 180;

using ListItem = HistoryPresentation::ListItem;

bool held(Gdk::ModifierType state, Gdk::ModifierType key) { return (state & key) != Gdk::ModifierType{}; }

HistoryPresentation::Services servicesOf(BrowserWindowState& state) {
    const auto& environment = state.application.environment();
    return HistoryPresentation::Services{environment.mainQueue, environment.background, environment.clock};
}

}  // namespace

// One line of the list: a day header, a session header or a visit, as its position says.
class HistoryView::Row : public Gtk::Box {
public:
    explicit Row(HistoryView& view)
        : Gtk::Box(Gtk::Orientation::VERTICAL),
          view_(view),
          viewAlive_(view.lifetime_.weak()),
          clamp_(column_, libraryColumnWidth, libraryColumnPadding) {
        append(clamp_);
        heading_.set_xalign(0);
        heading_.set_ellipsize(Pango::EllipsizeMode::END);
        column_.append(heading_);

        visit_.add_css_class("mirl-history-row");
        check_.set_valign(Gtk::Align::CENTER);
        check_.signal_toggled().connect([this] {
            if (updating_ || item_.kind != ListItem::Kind::visit) return;
            auto state = HeldModifiers::shared().state();
            view_.controller_->select(item_.summary, true, false, held(state, Gdk::ModifierType::SHIFT_MASK));
            updateState();
        });
        visit_.append(check_);
        content_.set_hexpand(true);
        if (auto* favicons = view_.state_.application.siteIcons()) {
            auto& window = view_.state_;
            icon_ = Gtk::make_managed<WebsiteIcon>(*favicons, [&window] {
                const auto* profile = window.application.profile(window.selectedProfileID.get());
                return WebsiteIcon::Profile{window.selectedProfileID.get(), profile && profile->privateMode};
            }, 16);
            content_.append(*icon_);
        } else {
            auto* globe = Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 14, std::nullopt, false, view_.defaults_);
            content_.append(*globe);
        }
        title_.add_css_class("mirl-history-title");
        title_.set_xalign(0);
        title_.set_ellipsize(Pango::EllipsizeMode::END);
        title_.set_single_line_mode(true);
        content_.append(title_);
        count_.add_css_class("mirl-history-count");
        count_.add_css_class("mirl-tertiary");
        content_.append(count_);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        spacer->set_size_request(8, -1);
        content_.append(*spacer);
        host_.add_css_class("mirl-history-host");
        host_.add_css_class("mirl-secondary");
        host_.set_xalign(1);
        host_.set_ellipsize(Pango::EllipsizeMode::END);
        host_.set_single_line_mode(true);
        // As wide as the host, up to its column's width, at the trailing end.
        hostColumn_.set_hexpand(false);
        content_.append(hostColumn_);
        visit_.append(content_);
        column_.append(visit_);

        auto primary = Gtk::GestureClick::create();
        primary->set_button(GDK_BUTTON_PRIMARY);
        primary->signal_pressed().connect([this, primary](int presses, double, double) {
            click(presses, primary->get_current_event_state());
        });
        content_.add_controller(primary);
        auto secondary = Gtk::GestureClick::create();
        secondary->set_button(GDK_BUTTON_SECONDARY);
        secondary->signal_pressed().connect([this](int, double x, double y) { openMenu(x, y); });
        content_.add_controller(secondary);

        actions_ = Gio::SimpleActionGroup::create();
        actions_->add_action("open", [this] { perform(HistoryPageController::RowMenuItem::Action::openInNewTab); });
        actions_->add_action("delete-selection",
                             [this] { perform(HistoryPageController::RowMenuItem::Action::deleteSelection); });
        actions_->add_action("delete-row", [this] { perform(HistoryPageController::RowMenuItem::Action::deleteRow); });
        insert_action_group("history-row", actions_);
    }

    ~Row() override {
        // The list may let its rows go after the page.
        if (Lifetime<HistoryView>::get(viewAlive_)) view_.rows_.erase(this);
        if (menu_) menu_->unparent();
    }

    const ListItem& item() const { return item_; }

    void bind(const ListItem& item) {
        item_ = item;
        view_.rows_.insert(this);
        heading_.remove_css_class("mirl-history-day");
        heading_.remove_css_class("mirl-history-session");
        heading_.remove_css_class("mirl-tertiary");
        const bool visit = item.kind == ListItem::Kind::visit;
        heading_.set_visible(!visit);
        visit_.set_visible(visit);
        if (item.kind == ListItem::Kind::day) {
            heading_.set_text(item.text);
            heading_.add_css_class("mirl-history-day");
        } else if (item.kind == ListItem::Kind::session) {
            heading_.set_text(item.text);
            heading_.add_css_class("mirl-history-session");
            heading_.add_css_class("mirl-tertiary");
        } else {
            const auto& row = *item.summary.row;
            title_.set_text(row.title());
            count_.set_visible(item.summary.count() >= 2);
            count_.set_text("×" + std::to_string(item.summary.count()));
            host_.set_text(row.host());
            host_.set_tooltip_text(row.host());
            if (icon_) icon_->setAddress(row.url());
            setAccessibleLabel(content_, HistoryPageController::rowLabel(item.summary));
            setAccessibleLabel(check_, "select " + row.title());
        }
        updateState();
    }

    void unbind() {
        if (Lifetime<HistoryView>::get(viewAlive_)) view_.rows_.erase(this);
    }

    void updateState() {
        if (item_.kind != ListItem::Kind::visit) return;
        const bool selected = view_.controller_->isSelected(item_.summary);
        updating_ = true;
        check_.set_active(selected);
        updating_ = false;
        if (selected)
            visit_.add_css_class("selected");
        else
            visit_.remove_css_class("selected");
        gtk_accessible_update_state(GTK_ACCESSIBLE(content_.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
        const bool busy = view_.controller_->isBusy();
        visit_.set_sensitive(!busy);
    }

    // A primary click: one selects (Ctrl toggles, Shift extends), two open the visit.
    void click(int presses, Gdk::ModifierType state) {
        if (item_.kind != ListItem::Kind::visit) return;
        if (presses >= 2) {
            view_.controller_->openInNewTab(*item_.summary.row);
            return;
        }
        view_.controller_->select(item_.summary, false, held(state, Gdk::ModifierType::CONTROL_MASK),
                                  held(state, Gdk::ModifierType::SHIFT_MASK));
    }

    void openMenu(double x, double y) {
        if (item_.kind != ListItem::Kind::visit) return;
        auto items = view_.controller_->rowMenu(item_.summary);
        auto model = Gio::Menu::create();
        for (const auto& entry : items) {
            const char* action = entry.action == HistoryPageController::RowMenuItem::Action::openInNewTab ? "open"
                                 : entry.action == HistoryPageController::RowMenuItem::Action::deleteSelection
                                     ? "delete-selection"
                                     : "delete-row";
            model->append(entry.title, std::string("history-row.") + action);
        }
        if (!menu_) {
            menu_ = std::make_unique<Gtk::PopoverMenu>(model);
            menu_->set_parent(content_);
            menu_->set_has_arrow(false);
        }
        menu_->set_menu_model(model);
        menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        attachMenuSearch(menu_->gobj(), MenuTrigger::secondaryClick,
                         view_.state_.application.preferences().effectiveSearchableContextMenus(),
                         actionsEnabledIn(G_ACTION_GROUP(actions_->gobj())));
        menu_->popup();
    }

    void perform(HistoryPageController::RowMenuItem::Action action) {
        if (item_.kind == ListItem::Kind::visit) view_.controller_->performRowMenu(item_.summary, action);
    }

    Gtk::PopoverMenu* menu() const { return menu_.get(); }
    Gtk::CheckButton& checkbox() { return check_; }
    Gtk::Box& content() { return content_; }

private:
    HistoryView& view_;
    std::weak_ptr<HistoryView*> viewAlive_;
    ListItem item_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    WidthClamp clamp_;
    Gtk::Label heading_;
    Gtk::Box visit_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::CheckButton check_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 10};
    WebsiteIcon* icon_ = nullptr;
    Gtk::Label title_;
    Gtk::Label count_;
    Gtk::Label host_;
    WidthClamp hostColumn_{host_, hostWidth, 0};
    bool updating_ = false;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
};

HistoryView::HistoryView(BrowserWindowState& state, UserDefaults* defaults,
                         std::unique_ptr<HistoryPresentation> presentation)
    : Gtk::Box(Gtk::Orientation::VERTICAL), state_(state), defaults_(defaults) {
    installLibraryStyles();
    add_css_class("mirl-library-page");
    set_name("history-page");
    presentation_ = presentation ? std::move(presentation)
                                 : std::make_unique<HistoryPresentation>(state.application.profiles,
                                                                         state.selectedProfileID, servicesOf(state));
    controller_ = std::make_unique<HistoryPageController>(state, *presentation_);

    header_ = std::make_unique<LibraryHeader>("history", MirlIcon::history, defaults);
    append(*header_);

    search_.set_placeholder_text("search history…");
    search_.set_hexpand(true);
    setAccessibleLabel(search_, "search history");
    search_.signal_changed().connect([this] { presentation_->setQuery(search_.get_text()); });
    searchRow_.append(search_);
    busyBox_.set_size_request(12, 12);
    busyBox_.set_valign(Gtk::Align::CENTER);
    spinner_.set_size_request(12, 12);
    busyBox_.append(spinner_);
    searchRow_.append(busyBox_);
    selectAll_.set_label("select all");
    selectAll_.add_css_class("mirl-small-button");
    selectAll_.set_tooltip_text("select all visits matching this search");
    setAccessibleLabel(selectAll_, "select all");
    selectAll_.signal_clicked().connect([this] {
        controller_->selectAll();
        list_->grab_focus();
    });
    searchRow_.append(selectAll_);
    auto* cookiesContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    cookiesContent->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::cookie, 12, std::nullopt, false, defaults));
    cookiesContent->append(*Gtk::make_managed<Gtk::Label>("cookies"));
    cookies_.set_child(*cookiesContent);
    cookies_.add_css_class("mirl-small-button");
    setAccessibleLabel(cookies_, "cookies");
    cookies_.signal_clicked().connect([this] { controller_->openCookies(); });
    searchRow_.append(cookies_);
    clear_.set_label("clear data…");
    clear_.add_css_class("mirl-small-button");
    setAccessibleLabel(clear_, "clear data…");
    clear_.signal_clicked().connect([this] { presentClearing(); });
    searchRow_.append(clear_);
    delete_.add_css_class("mirl-small-button");
    delete_.signal_clicked().connect([this] { controller_->deleteSelection(); });
    searchRow_.append(delete_);
    searchClamp_ = Gtk::make_managed<WidthClamp>(searchRow_, libraryColumnWidth, libraryColumnPadding);
    searchClamp_->set_margin_top(16);
    searchClamp_->set_margin_bottom(16);
    append(*searchClamp_);

    busyText_.add_css_class("mirl-library-caption");
    busyText_.add_css_class("mirl-secondary");
    busyText_.set_margin_top(65);
    busyText_.set_margin_bottom(65);
    statusBox_.append(busyText_);
    empty_ = std::make_unique<LibraryEmptyState>(MirlIcon::history, "", "", defaults);
    statusBox_.append(*empty_);
    append(statusBox_);

    model_ = std::make_unique<IndexListModel>([this] { return presentation_->listItems->size(); });
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        item->set_selectable(false);
        item->set_child(*Gtk::make_managed<Row>(*this));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<Row*>(item->get_child());
        const auto& items = presentation_->listItems.get();
        const auto position = item->get_position();
        if (row && position < items.size()) row->bind(items[position]);
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* row = dynamic_cast<Row*>(item->get_child())) row->unbind();
    });
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(model_->model()), factory);
    list_->add_css_class("mirl-history-list");
    list_->set_single_click_activate(false);
    setAccessibleLabel(*list_, "history");
    scroller_.set_child(*list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_has_frame(false);
    append(scroller_);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return listKey(keyval, state); }, false);
    scroller_.add_controller(keys);

    deleteKey_ = std::make_unique<LibraryDeleteKey>(
        scroller_, [this] { return controller_->deleteKeyEnabled(); }, [this] { controller_->deleteSelection(); },
        [this] {
            auto* coordinator = state_.application.coordinator;
            auto* native = state_.nativeWindow();
            return (coordinator && coordinator->isPresentingSheet(state_)) || (native && native->hasAttachedSheet());
        });

    connections_.push_back(presentation_->listItemsChanged.connect(
        [this](HistoryPresentation::ListChange change) { model_->itemsChanged(change.position, change.removed, change.added); }));
    for (auto* signal : {&presentation_->isPreparing.changed(), &presentation_->isSearching.changed(),
                         &presentation_->ordered.changed(), &presentation_->queryChanged, &controller_->changed,
                         &state_.selectedProfileID.changed()})
        connections_.push_back(signal->connect([this] { refresh(); }));
    connections_.push_back(controller_->focusList.connect([this] { list_->grab_focus(); }));
    refresh();
}

HistoryView::~HistoryView() {
    // The list goes first, while its model still counts the rows it shows: a list left to go
    // after the model would find no rows to let go of and keep their widgets, which the toolkit
    // takes for a fault and aborts on.
    scroller_.unset_child();
    list_ = nullptr;
    lifetime_.end();
    for (auto& connection : connections_) connection.disconnect();
    deleteKey_.reset();
    // The clamp lets the search row, a member, go while it still exists.
    remove(*searchClamp_);
}

Gtk::Widget* HistoryView::visitRow(const Uuid& visitID) const {
    for (auto* row : rows_)
        if (row->item().kind == ListItem::Kind::visit && row->item().summary.holds(visitID)) return &row->content();
    return nullptr;
}

void HistoryView::refresh() {
    const bool busy = controller_->isBusy();
    spinner_.set_visible(busy);
    spinner_.set_spinning(busy);
    setAccessibleLabel(spinner_, presentation_->isPreparing.get() ? "loading history" : "searching history");
    selectAll_.set_sensitive(!presentation_->ordered->empty() && !busy);
    const auto& selection = controller_->selection();
    delete_.set_visible(!selection.empty());
    delete_.set_sensitive(!busy);
    delete_.set_label(controller_->deleteButtonTitle());
    setAccessibleLabel(delete_, controller_->deleteButtonTitle());

    const bool listed = !presentation_->ordered->empty();
    statusBox_.set_visible(!listed);
    if (!listed) {
        auto status = controller_->status();
        const bool working = status.kind != HistoryStatus::Kind::empty;
        busyText_.set_visible(working);
        empty_->set_visible(!working);
        if (working)
            busyText_.set_text(status.title);
        else
            empty_->setTexts(status.title, status.message);
    }
    for (auto* row : rows_) row->updateState();
    if (controller_->pendingDeletion() && !confirming_) confirmDeletion();
}

bool HistoryView::listKey(guint keyval, Gdk::ModifierType state) {
    using Key = HistoryPageController::Key;
    const bool ctrl = held(state, Gdk::ModifierType::CONTROL_MASK);
    switch (keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            return controller_->handleKey(Key::returnKey, ctrl);
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete:
        case GDK_KEY_BackSpace:
            return controller_->handleKey(Key::deleteKey, ctrl);
        case GDK_KEY_a:
        case GDK_KEY_A:
            return controller_->handleKey(Key::a, ctrl);
        case GDK_KEY_Escape:
            return controller_->handleKey(Key::escape, ctrl);
        default:
            return false;
    }
}

void HistoryView::confirmDeletion() {
    const auto& pending = controller_->pendingDeletion();
    auto* coordinator = state_.application.coordinator;
    if (!pending || !coordinator) return;
    confirming_ = true;
    DestructiveAlert::AlertTexts texts;
    texts.message = visitDeletionTitle(pending->ids.size());
    texts.informativeText = visitDeletionMessage(pending->profileName);
    texts.buttons = {"delete visits", "cancel"};
    texts.destructiveButton = 0;
    texts.cancelButton = 1;
    auto alive = lifetime_.weak();
    auto answered = [this, alive](int response) {
        if (!Lifetime<HistoryView>::get(alive)) return;
        confirming_ = false;
        if (response == 1000)
            controller_->deleteConfirmedVisits();
        else
            controller_->cancelDeletion();
    };
    presentDestructiveAlert(*coordinator, state_, std::move(texts), answered);
}

void HistoryView::presentClearing() {
    auto* coordinator = state_.application.coordinator;
    if (!coordinator || clearingSheet_) return;
    auto alive = lifetime_.weak();
    coordinator->enqueueSheet(
        state_,
        [this, alive](std::function<void()> done) {
            if (!Lifetime<HistoryView>::get(alive) || clearingSheet_) return done();
            auto* sheet = new ClearingSheet(state_, dynamic_cast<Gtk::Window*>(get_root()));
            clearingSheet_ = sheet;
            sheet->signal_hide().connect([this, alive, sheet, done] {
                if (Lifetime<HistoryView>::get(alive) && clearingSheet_ == sheet) clearingSheet_ = nullptr;
                done();
                // The sheet may be inside its own handler: it goes in a later turn.
                Glib::signal_idle().connect_once([sheet] { delete sheet; });
            });
            sheet->present();
        },
        [] {});
}

}  // namespace mirl
