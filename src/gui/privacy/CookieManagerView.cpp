/*
 * Shows a window's cookies and keeps the widgets in step with a CookieManagerModel. User actions
 * go to the model, which answers through two signals: itemsReplaced tells the list model how many
 * rows went and came, and changed runs refresh(), which derives the state of the page anew and
 * opens or dismisses the confirmation. The list view recycles rows: bind() gives a row its item
 * and enters it in rows_, the set refresh() walks, and unbind() takes it out. Rows and callbacks
 * reach back into the view, so they check its lifetime wherever they may outlast it.
 */
#include "gui/privacy/CookieManagerView.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/noselection.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/signallistitemfactory.h>

#include <chrono>
#include <ctime>

#include "core/model/BrowserPage.h"
#include "core/privacy/window/CookieManagerModel.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/library/LibraryDeleteKey.h"
#include "gui/library/LibraryHeader.h"
#include "gui/library/LibraryLayout.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/sites/WebsiteIcon.h"
#include "gui/ui/IndexListModel.h"
#include "gui/ui/WidthClamp.h"

namespace mirl {

namespace {

using Item = CookieListSnapshot::Item;
// The one response that showConfirmation() takes as consent; any other answer cancels the
// deletion.
constexpr int deleteCookiesResponse = 1000;

// An abbreviated date without a time, in the user's locale.
std::string expiryText(const std::optional<Date>& expires) {
    if (!expires) return "session";
    auto seconds = static_cast<std::time_t>(expires->unixSeconds());
    std::tm local{};
    // The date is the one in the user's time zone, so an expiry shortly after midnight UTC can
    // show as the day before.
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

// Returns the label it was given, so that a call can stand inside append(). The left alignment is
// set here, so a caller that wants another one sets it afterwards.
Gtk::Label& styled(Gtk::Label& label, std::initializer_list<const char*> classes) {
    for (const char* name : classes) label.add_css_class(name);
    label.set_xalign(0);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_single_line_mode(true);
    return label;
}

}  // namespace

// One recyclable row for either kind of item. The header and the cookie layout are both built
// once, and bind() shows the one that fits. The row copies its item but looks the cookie itself up
// in the model at each use.
class CookieManagerView::Row : public Gtk::Box {
public:
    explicit Row(CookieManagerView& view)
        : Gtk::Box(Gtk::Orientation::VERTICAL),
          view_(view),
          viewAlive_(view.lifetime_.weak()),
          clamp_(column_, libraryColumnWidth, libraryColumnPadding) {
        append(clamp_);
        header_.set_margin_top(16);
        header_.set_margin_bottom(4);
        // Without an icon source icon_ stays null, which bind() checks before it sets an address.
        if (auto* favicons = view.window_.application.siteIcons()) {
            icon_ = Gtk::make_managed<WebsiteIcon>(*favicons, view.window_, 16, WebsiteIconPlace::listRow);
            header_.append(*icon_);
        }
        styled(domain_, {"mirl-cookie-domain"});
        domain_.set_selectable(true);
        header_.append(domain_);
        auto* gap = Gtk::make_managed<Gtk::Box>();
        // The expanding box pushes the count to the right edge; its minimum width of 8 keeps the
        // two labels apart when the domain is long.
        gap->set_hexpand(true);
        gap->set_size_request(8, -1);
        header_.append(*gap);
        styled(count_, {"mirl-cookie-count", "mirl-secondary"});
        header_.append(count_);
        column_.append(header_);

        cookie_.add_css_class("mirl-cookie-row");
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        texts->append(styled(name_, {"mirl-cookie-name"}));
        texts->append(styled(detail_, {"mirl-cookie-detail", "mirl-secondary"}));
        texts->set_hexpand(true);
        cookie_.append(*texts);
        styled(expiry_, {"mirl-cookie-expiry", "mirl-tertiary"});
        // Replaces the left alignment that styled() has just set, so it must come after that call.
        expiry_.set_xalign(1);
        cookie_.append(expiry_);
        column_.append(cookie_);

        auto primary = Gtk::GestureClick::create();
        primary->set_button(GDK_BUTTON_PRIMARY);
        primary->signal_pressed().connect([this, primary](int, double, double) {
            // The kind is tested first because a header has no cookie to select. A stale model
            // takes no selection changes.
            if (kind() != Item::Kind::cookie || view_.model_->isStale()) return;
            auto state = primary->get_current_event_state();
            // The flag is true only with Control held: the state is masked first, so Shift alone
            // gives an empty set and counts as a plain click.
            view_.model_->select(cookie(), (state & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType{});
        });
        cookie_.add_controller(primary);
        // Each part passes itself to openMenu(), because the click's coordinates are relative to
        // the widget that holds the gesture.
        for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&header_, &cookie_}) {
            auto secondary = Gtk::GestureClick::create();
            secondary->set_button(GDK_BUTTON_SECONDARY);
            secondary->signal_pressed().connect(
                [this, part](int, double x, double y) { openMenu(*part, x, y); });
            part->add_controller(secondary);
        }
        actions_ = Gio::SimpleActionGroup::create();
        // Both actions read item_ when they run, not when the menu opens.
        actions_->add_action("delete-cookie", [this] {
            if (kind() == Item::Kind::cookie) view_.model_->deleteCookie(cookie());
        });
        actions_->add_action("delete-domain", [this] { view_.model_->deleteDomain(item_.domain); });
        // The prefix must match the one in the action names of openMenu(). The menu's popover is a
        // descendant of this row, which is how it finds the group.
        insert_action_group("cookie-row", actions_);
    }

    // rows_ belongs to the view, so it is touched only while the view lives. The popover was
    // attached with set_parent() and has to be detached by hand before its parent goes.
    ~Row() override {
        if (Lifetime<CookieManagerView>::get(viewAlive_)) view_.rows_.erase(this);
        if (menu_) menu_->unparent();
    }

    void bind(const Item& item) {
        item_ = item;
        view_.rows_.insert(this);
        const bool isCookie = item.kind == Item::Kind::cookie;
        header_.set_visible(!isCookie);
        cookie_.set_visible(isCookie);
        if (!isCookie) {
            domain_.set_text(item.domain);
            count_.set_text(std::to_string(item.count));
            if (icon_) icon_->setAddress(Url::parse(cookieDomainIconAddress(item.domain)));
            setAccessibleLabel(header_, item.domain);
        } else {
            const auto& shown = cookie();
            name_.set_text(shown.name);
            detail_.set_text(cookieDetail(shown));
            expiry_.set_text(expiryText(shown.expires));
            setAccessibleLabel(cookie_, shown.name + " · " + shown.domain);
        }
        // A recycled row may still carry the look of its former item, so selection and sensitivity
        // are set again.
        updateState();
    }

    // From here on refresh() passes the row by. That matters because item_ stays set and may no
    // longer match the model once its items are replaced.
    void unbind() {
        if (Lifetime<CookieManagerView>::get(viewAlive_)) view_.rows_.erase(this);
    }

    // Runs on each bind and on each refresh(). Selection is matched by cookie key and not by
    // position, so it stays with the cookie when rows move.
    void updateState() {
        set_sensitive(!view_.model_->isStale());
        if (item_.kind != Item::Kind::cookie) return;
        const bool selected = view_.model_->selectedCookies().count(cookieKey(cookie())) > 0;
        if (selected)
            cookie_.add_css_class("selected");
        else
            cookie_.remove_css_class("selected");
        // The list view uses NoSelection and announces nothing itself, so the row reports its
        // selected state to assistive technology. The -1 ends the variable argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(cookie_.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected,
                                    -1);
    }

    const Item& item() const { return item_; }
    Gtk::Box& cookieRow() { return cookie_; }
    Gtk::Box& headerRow() { return header_; }
    Gtk::PopoverMenu* menu() const { return menu_.get(); }

private:
    Item::Kind kind() const { return item_.kind; }
    // Callers make sure that the item is a cookie before they ask for it.
    const WebsiteCookie& cookie() const { return view_.model_->cookie(item_); }

    // The menu is built anew for each click, since its entries depend on the kind: a cookie offers
    // both deletions, a header only that of the domain.
    void openMenu(Gtk::Widget& part, double x, double y) {
        auto model = Gio::Menu::create();
        if (kind() == Item::Kind::cookie) model->append("delete cookie…", "cookie-row.delete-cookie");
        model->append("delete domain cookies…", "cookie-row.delete-domain");
        // The old popover must leave its parent before the assignment below destroys it.
        if (menu_) menu_->unparent();
        menu_ = std::make_unique<Gtk::PopoverMenu>(model);
        menu_->set_parent(part);
        menu_->set_has_arrow(false);
        // A rectangle of 1 by 1 at the click, in the coordinates of the part, opens the menu at
        // the pointer.
        menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        menu_->popup();
    }

    CookieManagerView& view_;
    std::weak_ptr<CookieManagerView*> viewAlive_;
    Item item_;
    // Declared before clamp_, which is constructed around it.
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    WidthClamp clamp_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    WebsiteIcon* icon_ = nullptr;
    Gtk::Label domain_;
    Gtk::Label count_;
    Gtk::Box cookie_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Label name_;
    Gtk::Label detail_;
    Gtk::Label expiry_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    std::unique_ptr<Gtk::PopoverMenu> menu_;
};

CookieManagerView::CookieManagerView(WindowContext& window, WindowActions actions, UserDefaults* defaults)
    : window_(window),
      actions_(std::move(actions)),
      defaults_(defaults),
      model_(std::make_unique<CookieManagerModel>(window)) {
    set_name("cookie-manager");
    set_vexpand(true);
    installLibraryStyles();

    searchRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    search_.set_placeholder_text("search cookies…");
    search_.set_hexpand(true);
    setAccessibleLabel(search_, "search cookies…");
    search_.signal_changed().connect([this] { model_->setQuery(search_.get_text()); });
    searchRow_->append(search_);
    selectAll_.set_label("select all");
    selectAll_.add_css_class("mirl-small-button");
    setAccessibleLabel(selectAll_, "select all");
    selectAll_.signal_clicked().connect([this] { model_->selectAll(); });
    searchRow_->append(selectAll_);
    delete_.add_css_class("mirl-small-button");
    delete_.add_css_class("destructive-action");
    // The click alone deletes nothing: refresh() shows the alert once the model reports
    // confirmDeletion(), and the answer decides.
    delete_.signal_clicked().connect([this] { model_->deleteSelected(); });
    searchRow_->append(delete_);
    history_.set_label("history");
    history_.add_css_class("mirl-small-button");
    setAccessibleLabel(history_, "history");
    history_.signal_clicked().connect([this] { actions_.openPage(BrowserPage::history); });
    searchRow_->append(history_);
    auto* searchClamp = Gtk::make_managed<WidthClamp>(*searchRow_, libraryColumnWidth, libraryColumnPadding);
    searchClamp->set_margin_top(16);
    searchClamp->set_margin_bottom(16);
    append(*searchClamp);

    auto* status = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    summary_.add_css_class("mirl-cookie-summary");
    summary_.add_css_class("mirl-secondary");
    summary_.set_xalign(0);
    summary_.set_margin_bottom(8);
    status->append(summary_);
    progress_.set_margin_top(32);
    progress_.set_margin_bottom(32);
    progress_.set_size_request(16, 16);
    setAccessibleLabel(progress_, "loading cookies");
    status->append(progress_);
    empty_ = std::make_unique<LibraryEmptyState>(MirlIcon::cookie, "", "", defaults);
    status->append(*empty_);
    append(*Gtk::make_managed<WidthClamp>(*status, libraryColumnWidth, libraryColumnPadding));

    // The list model is given just a count; the bind handler below fetches the item by its
    // position.
    listModel_ = std::make_unique<IndexListModel>([this] { return model_->items().size(); });
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // Clicks are handled by the row's own gestures and selection by the model, so the list
        // item's versions are off.
        item->set_activatable(false);
        item->set_selectable(false);
        item->set_child(*Gtk::make_managed<Row>(*this));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<Row*>(item->get_child());
        const auto& items = model_->items();
        // With 5 items, positions 0 to 4 are bound; a position past the end leaves the row as it
        // was.
        if (row && item->get_position() < items.size()) row->bind(items[item->get_position()]);
    });
    // Captures no view, because unbind() checks for itself whether the view still lives.
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* row = dynamic_cast<Row*>(item->get_child())) row->unbind();
    });
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(listModel_->model()), factory);
    list_->add_css_class("mirl-cookie-list");
    setAccessibleLabel(*list_, "cookies");
    scroller_.set_child(*list_);
    // With no horizontal scrolling the rows must fit the visible width, so long names are cut with
    // an ellipsis.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_has_frame(false);
    append(scroller_);

    footnote_ = Gtk::make_managed<Gtk::Label>(
        "domain cookies may be shared by subdomains. deleting them can sign you out.");
    footnote_->add_css_class("mirl-cookie-footnote");
    footnote_->add_css_class("mirl-secondary");
    footnote_->set_xalign(0);
    footnote_->set_margin_top(20);
    footnote_->set_margin_bottom(24);
    append(*Gtk::make_managed<WidthClamp>(*footnote_, libraryColumnWidth, libraryColumnPadding));

    // The key applies when something is selected and no deletion is running. The last callback is
    // true while the confirmation or a sheet of this window is up.
    deleteKey_ = std::make_unique<LibraryDeleteKey>(
        scroller_, [this] { return !model_->deleting() && !model_->selectedCookies().empty(); },
        [this] { model_->deleteSelected(); },
        [this] {
            auto* coordinator = window_.application.coordinator;
            return confirmation_ != nullptr ||
                   (coordinator && coordinator->isPresentingSheet(window_.state()));
        });

    // The list is replaced as a whole from position 0: a search that narrows 12 rows to 5 reports
    // 12 removed and 5 added.
    connections_.push_back(model_->itemsReplaced.connect(
        [this](std::size_t removed, std::size_t added) { listModel_->itemsChanged(0, removed, added); }));
    connections_.push_back(model_->changed.connect([this] { refresh(); }));
    // The summary names the selected profile, so a change to the profiles must refresh the page
    // too.
    for (auto* signal :
         {&window_.application.busyProfileIDs.changed(), &window_.application.profiles.changed()})
        connections_.push_back(signal->connect([this] { refresh(); }));
    refresh();
}

CookieManagerView::~CookieManagerView() {
    // The list goes first, while its model still counts the rows it shows.
    tearDown({.list = [this] { list_ = nullptr; },
              .work = [this] { lifetime_.end(); },
              .rest = [this] {
                  // The callbacks of the key handler read the model, so it goes while the model
                  // still exists.
                  deleteKey_.reset();
                  if (auto* confirmation = std::exchange(confirmation_, nullptr)) confirmation->dismiss();
              }});
}

void CookieManagerView::refresh() {
    const auto& model = *model_;
    const bool stale = model.isStale();
    // Counts the whole snapshot, not the filtered rows: with 40 cookies and a search that matches
    // 3, it still gets 40.
    summary_.set_text(cookieSummary(model.snapshot().cookies().size(), window_.selectedProfileRecord().name));
    progress_.set_visible(stale);
    progress_.set_spinning(stale);
    // A stale model without items shows the spinner; the empty text waits until the model is
    // current.
    const bool empty = !stale && model.items().empty();
    empty_->set_visible(empty);
    if (empty) {
        if (model.query().empty())
            empty_->setTexts("no cookies saved", "cookies saved by sites in this profile will appear here.");
        else
            empty_->setTexts("no matching cookies", "try another domain or cookie name.");
    }
    scroller_.set_visible(!empty);
    // Depends on the snapshot, so a search without matches hides the list but keeps the footnote.
    footnote_->set_visible(!model.snapshot().cookies().empty());
    selectAll_.set_sensitive(!model.items().empty() && !stale);
    const auto selected = model.selectedCookies().size();
    delete_.set_visible(selected > 0);
    delete_.set_label("delete " + std::to_string(selected) + "…");
    setAccessibleLabel(delete_, delete_.get_label());
    delete_.set_sensitive(!model.deleting() && !stale);
    for (auto* row : rows_) row->updateState();
    // refresh() can run many times while an alert is up; confirmation_ keeps it from opening a
    // second one.
    if (model.confirmDeletion() && !confirmation_) showConfirmation();
    // The model no longer asks, so the alert goes. The pointer is cleared before dismiss(), so a
    // nested refresh() finds nothing to dismiss again.
    if (!model.confirmDeletion() && confirmation_) std::exchange(confirmation_, nullptr)->dismiss();
}

void CookieManagerView::showConfirmation() {
    DestructiveAlert::AlertTexts texts{cookieDeletionTitle(model_->deletionCookies().size()),
                                       cookieDeletionMessage(model_->deletionProfileName()),
                                       {"delete cookies", "cancel"},
                                       0,
                                       1,
                                       std::nullopt};
    auto alive = lifetime_.weak();
    confirmation_ = DestructiveAlert::presentAlert(dynamic_cast<Gtk::Window*>(get_root()), texts,
                                                   [this, alive](int response) {
                                                       // The answer can arrive after the view has gone, so
                                                       // this check comes before any member is used.
                                                       if (!Lifetime<CookieManagerView>::get(alive)) return;
                                                       // Cleared before the model is told, since its
                                                       // changed signal may run refresh(), which would
                                                       // otherwise dismiss an alert already answered.
                                                       confirmation_ = nullptr;
                                                       if (response == deleteCookiesResponse)
                                                           model_->performDeletion();
                                                       else
                                                           model_->cancelDeletion();
                                                   });
}

}  // namespace mirl
