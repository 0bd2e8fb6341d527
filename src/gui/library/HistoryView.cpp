/*
 * Builds the history page of a window and keeps it in step with its presentation and controller.
 * Text typed in the search field becomes the presentation's query, while clicks, keys and menus go
 * to the controller; the signals of both come back to refresh(), and changes of the published
 * lines go to the list. The list reckons where each line stands, mounts rows for the lines near
 * the viewport and hands rows that fell out of it to other lines. Bound rows register themselves
 * in the page's rows_, through which refresh() updates their selection and visitRow() finds them.
 * The presentation and controller have to exist before the list is made, and deletion and clearing
 * pass through the window's sheets.
 */
#include "gui/library/HistoryView.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/main.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/tooltip.h>

#include "core/library/HistoryListLayout.h"
#include "core/library/window/HistoryPageController.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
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
#include "gui/ui/WidthClamp.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowSheets.h"

namespace mirl {

namespace {

// The most room a visit's host gets; a longer host is ellipsized and can be read whole in its
// tooltip.
constexpr int hostWidth = 180;

using ListItem = HistoryPresentation::ListItem;

// Masks out one modifier, so the answer stays right when others, such as Caps Lock, are set in the
// same state.
bool held(Gdk::ModifierType state, Gdk::ModifierType key) { return (state & key) != Gdk::ModifierType{}; }

// Takes the queues and the clock from the application's environment, for the case where the page
// is not handed a presentation and makes its own.
HistoryPresentation::Services servicesOf(WindowContext& state) {
    const auto& environment = state.application.environment();
    return HistoryPresentation::Services{environment.mainQueue, environment.background, environment.clock};
}

}  // namespace

// One line of the list: a day header, a session header or a visit, as its position says.
class HistoryView::Row : public Gtk::Box {
public:
    // Makes the widgets for all three kinds of line once; bind() then shows either the heading or
    // the visit. That lets a recycled row change its kind without building widgets again.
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
            // updateState() also sets the box and so raises this signal; without updating_ each
            // refresh would be taken for a choice by the user.
            if (updating_ || item_.kind != ListItem::Kind::visit) return;
            // The toggled signal carries no event state, so whether Shift is down has to be asked
            // for separately.
            auto state = HeldModifiers::shared().state();
            view_.controller_->select(item_.summary, true, false, held(state, Gdk::ModifierType::SHIFT_MASK));
            // The box has already flipped by itself. Reading the selection back puts it right when
            // the controller did not take the change.
            updateState();
        });
        visit_.append(check_);
        content_.set_hexpand(true);
        // Without an icon service the row shows a fixed globe and icon_ stays null, which bind()
        // checks before it sets an address.
        if (auto* favicons = view_.state_.application.siteIcons()) {
            icon_ = Gtk::make_managed<WebsiteIcon>(*favicons, view_.state_, 16, WebsiteIconPlace::listRow);
            content_.append(*icon_);
        } else {
            auto* globe =
                Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 14, std::nullopt, false, view_.defaults_);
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
        // Takes up the free width, which pushes the host to the trailing end and keeps at least 8
        // pixels between it and the title.
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        spacer->set_size_request(8, -1);
        content_.append(*spacer);
        host_.add_css_class("mirl-history-host");
        host_.add_css_class("mirl-secondary");
        host_.set_xalign(1);
        host_.set_ellipsize(Pango::EllipsizeMode::END);
        host_.set_single_line_mode(true);
        // The whole host, asked for when the tooltip shows: giving a shown label a tooltip text
        // asks the display where the pointer is, for every row each time it is bound.
        host_.set_has_tooltip(true);
        // The false after the slot connects it ahead of the default handler. Returning false for
        // an empty host shows no tooltip.
        host_.signal_query_tooltip().connect(
            [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
                if (host_.get_text().empty()) return false;
                tooltip->set_text(host_.get_text());
                return true;
            },
            false);
        // As wide as the host, up to its column's width, at the trailing end.
        hostColumn_.set_hexpand(false);
        content_.append(hostColumn_);
        visit_.append(content_);
        column_.append(visit_);

        // Both gestures sit on content_, beside the check box and not around it, so a press on the
        // box toggles it without also counting as a click on the line.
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

        // The names here must match those openMenu() puts behind "history-row."; the popover finds
        // the group by looking up through its parents to this row.
        actions_ = Gio::SimpleActionGroup::create();
        actions_->add_action("open",
                             [this] { perform(HistoryPageController::RowMenuItem::Action::openInNewTab); });
        actions_->add_action("delete-selection", [this] {
            perform(HistoryPageController::RowMenuItem::Action::deleteSelection);
        });
        actions_->add_action("delete-row",
                             [this] { perform(HistoryPageController::RowMenuItem::Action::deleteRow); });
        insert_action_group("history-row", actions_);
    }

    ~Row() override {
        // The list may let its rows go after the page.
        if (Lifetime<HistoryView>::get(viewAlive_)) view_.rows_.erase(this);
        // The popover was attached with set_parent(), so no container detaches it; it has to be
        // unparented before content_ goes.
        if (menu_) menu_->unparent();
    }

    const ListItem& item() const { return item_; }

    // Registers the row even when the line is unchanged, since unbind() took it out of rows_. A
    // row that gets back the line it last showed keeps its texts and icon, and just its state is
    // read again, because the selection may have changed while it was spare.
    void bind(const ListItem& item) {
        view_.rows_.insert(this);
        if (bound_ && item == item_) return updateState();
        // A menu opened on the line the row showed before is for that line only.
        if (menu_ && bound_) menu_->popdown();
        item_ = item;
        bound_ = true;
        // A recycled row may still carry the classes of the kind it showed before, so they are
        // cleared before the new kind adds its own.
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
            // A line standing for three visits shows "×3"; one standing for a single visit shows
            // no count.
            count_.set_visible(item.summary.count() >= 2);
            count_.set_text("×" + std::to_string(item.summary.count()));
            host_.set_text(row.host());
            if (icon_) icon_->setAddress(row.url());
            setAccessibleLabel(content_, HistoryPageController::rowLabel(item.summary));
            setAccessibleLabel(check_, "select " + row.title());
        }
        updateState();
    }

    // Leaves item_ and bound_ as they are: binding the same line again is then cheap, and the
    // list's prototypes go on measuring as the kind they were given. The row may be unbound when
    // the page has already ended, hence the check.
    void unbind() {
        if (Lifetime<HistoryView>::get(viewAlive_)) view_.rows_.erase(this);
        if (menu_) menu_->popdown();
    }

    // The row stores no selection of its own but asks the controller each time, so calling this
    // repeatedly is harmless. Headers have no state to show.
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
        // The C function takes a variable list of states and values, which the -1 ends.
        gtk_accessible_update_state(GTK_ACCESSIBLE(content_.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected,
                                    -1);
        // A search ignores the rows' input (the controller refuses it while busy) but keeps their
        // look: greying the whole list at every keystroke until its answer came made typing flicker.
        visit_.set_sensitive(!view_.presentation_->isPreparing.get());
    }

    // A primary click: one selects (Ctrl toggles, Shift extends), two open the visit.
    void click(int presses, Gdk::ModifierType state) {
        // A double click arrives as press 1 and then press 2, so the visit is selected first and
        // opened by the second press.
        if (item_.kind != ListItem::Kind::visit) return;
        if (presses >= 2) {
            view_.controller_->openInNewTab(*item_.summary.row);
            return;
        }
        // The second argument tells the two ways of selecting apart: the check box passes true and
        // no Ctrl, a click on the line passes false and the Ctrl it was made with.
        view_.controller_->select(item_.summary, false, held(state, Gdk::ModifierType::CONTROL_MASK),
                                  held(state, Gdk::ModifierType::SHIFT_MASK));
    }

    // Asks the controller for the entries at each opening, since they depend on the line and may
    // change with the selection. The titles come from the controller; an action that is neither
    // opening nor deleting the selection maps to "delete-row".
    void openMenu(double x, double y) {
        if (item_.kind != ListItem::Kind::visit) return;
        auto items = view_.controller_->rowMenu(item_.summary);
        auto model = Gio::Menu::create();
        for (const auto& entry : items) {
            const char* action = entry.action == HistoryPageController::RowMenuItem::Action::openInNewTab
                                     ? "open"
                                 : entry.action == HistoryPageController::RowMenuItem::Action::deleteSelection
                                     ? "delete-selection"
                                     : "delete-row";
            model->append(entry.title, std::string("history-row.") + action);
        }
        // The popover is made at the first use and kept, with a new model each time. Its parent is
        // content_, the widget whose gesture reports x and y, so the point needs no conversion.
        if (!menu_) {
            menu_ = std::make_unique<Gtk::PopoverMenu>(model);
            menu_->set_parent(content_);
            menu_->set_has_arrow(false);
        }
        menu_->set_menu_model(model);
        menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        // Follows set_menu_model(), because a new model replaces the popover's contents.
        attachMenuSearch(menu_->gobj(), MenuTrigger::secondaryClick,
                         view_.state_.application.preferences().effectiveSearchableContextMenus(),
                         actionsEnabledIn(G_ACTION_GROUP(actions_->gobj())));
        menu_->popup();
    }

    // Acts on the line the row shows when the entry is chosen. bind() closes the menu before it
    // changes the line, which keeps the two the same.
    void perform(HistoryPageController::RowMenuItem::Action action) {
        if (item_.kind == ListItem::Kind::visit) view_.controller_->performRowMenu(item_.summary, action);
    }

    Gtk::PopoverMenu* menu() const { return menu_.get(); }
    Gtk::CheckButton& checkbox() { return check_; }
    Gtk::Box& content() { return content_; }

private:
    HistoryView& view_;
    // Expires with the page's lifetime_; it is checked before view_ is touched in places that may
    // run after the page has ended.
    std::weak_ptr<HistoryView*> viewAlive_;
    ListItem item_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    // Refers to column_ and so must be declared after it, as hostColumn_ must be after host_.
    WidthClamp clamp_;
    Gtk::Label heading_;
    Gtk::Box visit_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::CheckButton check_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 10};
    // Owned by content_; null when the application has no icon service.
    WebsiteIcon* icon_ = nullptr;
    Gtk::Label title_;
    Gtk::Label count_;
    Gtk::Label host_;
    WidthClamp hostColumn_{host_, hostWidth, 0};
    bool updating_ = false;
    // False until the first bind(), so that the default item_ is not mistaken for a line already
    // shown.
    bool bound_ = false;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    // Null until a menu is first opened on this row.
    std::unique_ptr<Gtk::PopoverMenu> menu_;
};

// The page's list. Only the lines near the viewport are mounted, on rows recycled as the list
// scrolls or changes; the rest of the list is room in its height, where each line stands by the
// height of its kind (HistoryListLayout). A row whose line stays the same through a change of
// the list keeps its widgets as they were.
class HistoryView::List : public Gtk::Widget {
public:
    // Lines mounted beyond each edge of the viewport, in points, so a short scroll shows rows
    // already made.
    static constexpr int overscan = 120;

    // Needs the page's presentation_ and controller_: binding the visit prototype asks the
    // controller for its selection, and place() reads the published lines.
    explicit List(HistoryView& view) : view_(view) {
        set_focusable(true);
        set_overflow(Gtk::Overflow::HIDDEN);
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LIST, nullptr);
        // One row of each kind, never drawn, gives the heights of its kind's lines.
        for (auto kind : {ListItem::Kind::day, ListItem::Kind::session, ListItem::Kind::visit}) {
            // The order day, session, visit matters: measureKinds() pairs prototypes with heights
            // by index, and measure_vfunc() takes the last one as the visit.
            auto row = std::make_unique<Row>(view_);
            ListItem item;
            item.kind = kind;
            item.text = kind == ListItem::Kind::day ? "today" : "9:41 am";
            if (kind == ListItem::Kind::visit) {
                Visit visit;
                visit.title = "history";
                // bind() dereferences the summary's row, so the sample visit needs a real one.
                item.summary.row = std::make_shared<HistoryPresentation::Row>(visit, Date());
            }
            row->bind(item);
            // Unbinding takes the prototype out of the page's rows_, so refresh() and visitRow()
            // do not meet it, while its texts stay for measuring.
            row->unbind();
            // Hidden through child visibility rather than set_visible(false), since GTK measures
            // an invisible widget as zero.
            row->set_child_visible(false);
            row->set_parent(*this);
            prototypes_.push_back(std::move(row));
        }
        place(0);
    }

    ~List() override {
        // Rows were attached with set_parent() and have to be detached by hand. rows_ holds
        // mounted and spare rows alike, so no other container needs a visit.
        for (auto& row : rows_) row->unparent();
        for (auto& row : prototypes_) row->unparent();
    }

    // The published list changed from `position` on: `removed` lines gave way to `added`.
    // Mounted rows after the change keep their lines at their new places.
    void itemsChanged(HistoryPresentation::ListChange change) {
        std::map<std::size_t, Row*> moved;
        for (auto [index, row] : mounted_) {
            if (index < change.position)
                moved[index] = row;
            else if (index >= change.position + change.removed)
                moved[index - change.removed + change.added] = row;
            else
                letGo(*row);
        }
        mounted_ = std::move(moved);
        place(change.position);
    }

    // Whether every mounted row stands where its line is: not between a change of the list or
    // a scroll and the layout that follows.
    bool placed() const { return placed_; }
    // Scrolling leaves the list's height alone, so a new allocation is enough; it runs mount() for
    // the new position.
    void scrolled() {
        placed_ = false;
        queue_allocate();
    }

protected:
    // A line's height does not depend on the width, as its texts are ellipsized and not wrapped.
    // That is why measureKinds() can measure with a width of -1.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override {
        return Gtk::SizeRequestMode::CONSTANT_SIZE;
    }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        // Measuring brings the cached heights in layout_ up to date, though GTK asks through a
        // const method.
        auto& self = const_cast<List&>(*this);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            int m = 0, n = 0, mb = 0, nb = 0;
            // The visit prototype alone decides the width, and a natural width no larger than the
            // minimum keeps the list from asking for more.
            prototypes_.back()->measure(Gtk::Orientation::HORIZONTAL, -1, m, n, mb, nb);
            minimum = natural = m;
            return;
        }
        self.measureKinds();
        // Covers every line, mounted or not, which gives the scroller its full range.
        minimum = natural = layout_.height();
    }

    // The order counts: heights first, then the rows that fall in view by those heights, then
    // their places. Rows are bound and made here, so a scroll needs nothing beyond a new
    // allocation.
    void size_allocate_vfunc(int width, int, int) override {
        measureKinds();
        mount();
        placed_ = true;
        bool grew = false;
        auto heights = grown_;
        for (auto [index, row] : mounted_) {
            int minimum = 0, natural = 0, mb = 0, nb = 0;
            row->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, mb, nb);
            const auto kind = row->item().kind;
            // A line taller than its kind's row (a title in a taller font) makes all of its kind
            // that tall.
            if (minimum > layout_.height(index) && minimum > heights.of(kind)) {
                (kind == ListItem::Kind::day       ? heights.day
                 : kind == ListItem::Kind::session ? heights.session
                                                   : heights.visit) = minimum;
                // If visits stand 40 high and one needs 46, heights.visit becomes 46. The height
                // just goes up in this loop, so the tallest line mounted decides.
                grew = true;
            }
            // A row found too tall gets its full height at once, but the tops below it were
            // reckoned with the old one; the next layout moves them.
            row->size_allocate(
                Gtk::Allocation(0, layout_.top(index), width, std::max(layout_.height(index), minimum)), -1);
        }
        if (grew) {
            // The next pass lays out with the raised heights, so the same line no longer counts as
            // taller and the resizing comes to an end.
            grown_ = heights;
            // After this layout: the list's height changes with its lines'.
            placed_ = false;
            Glib::signal_idle().connect_once(
                [alive = alive_.weak()] {
                    if (auto* list = Lifetime<List>::get(alive)) list->queue_resize();
                },
                Glib::PRIORITY_HIGH_IDLE);
        }
    }

private:
    // The kinds' heights now, from their measured rows and the lines found taller.
    void measureKinds() {
        // A kind is as high as its prototype or the tallest line met so far, whichever is more.
        // With a prototype of 40 and a title that needed 46, visits stand at 46; if new styles
        // make the prototype 38, the 46 is dropped and 38 holds until a taller line is met again.
        HistoryListLayout::Heights heights;
        int* of[] = {&heights.day, &heights.session, &heights.visit};
        for (std::size_t i = 0; i < prototypes_.size(); ++i) {
            int minimum = 0, natural = 0, mb = 0, nb = 0;
            prototypes_[i]->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, mb, nb);
            *of[i] = minimum;
        }
        if (heights != measured_) {
            // New styles: the lines found taller were so in the old ones.
            measured_ = heights;
            grown_ = heights;
        }
        heights.day = std::max(heights.day, grown_.day);
        heights.session = std::max(heights.session, grown_.session);
        heights.visit = std::max(heights.visit, grown_.visit);
        layout_.setHeights(heights);
    }

    // Resizes rather than just allocating, because added or removed lines change the list's
    // height. Rows count as misplaced until that layout has run.
    void place(std::size_t from) {
        layout_.place(view_.presentation_->listItems.get(), from);
        placed_ = false;
        queue_resize();
    }

    // Mounts the lines near the viewport and lets the others' rows go.
    void mount() {
        const auto& items = view_.presentation_->listItems.get();
        // The indices visible() gives are used on items below, so the layout must cover the same
        // number of lines.
        if (layout_.size() != items.size()) layout_.place(items);
        auto adjustment = view_.scroller_.get_vadjustment();
        // The viewport reports a page size of 0 before it has been laid out; the list's own height
        // stands in then. For a top of 500 and a page of 600, the range asked for starts at 380
        // and is 840 high, reaching to 1220.
        const double top = adjustment ? adjustment->get_value() : 0;
        const double page =
            adjustment && adjustment->get_page_size() > 0 ? adjustment->get_page_size() : get_height();
        const auto range = layout_.visible(top - overscan, page + 2 * overscan);
        for (auto it = mounted_.begin(); it != mounted_.end();) {
            // The range is tested first, so that items is not read at an index the list no longer
            // has. A row whose line became another one at the same index is let go too and bound
            // afresh below.
            if (range.contains(it->first) && it->second->item() == items[it->first]) {
                ++it;
                continue;
            }
            letGo(*it->second);
            it = mounted_.erase(it);
        }
        for (std::size_t index = range.first; index < range.last; ++index) {
            if (mounted_.contains(index)) continue;
            Row* row = nullptr;
            // Spare rows are used before new ones are made, so rows_ grows no larger than the most
            // lines mounted at once. They stay children of the list, which is why set_parent() is
            // called for new rows alone.
            if (!spare_.empty()) {
                row = spare_.back();
                spare_.pop_back();
            } else {
                rows_.push_back(std::make_unique<Row>(view_));
                row = rows_.back().get();
                row->set_parent(*this);
            }
            row->bind(items[index]);
            row->set_child_visible(true);
            mounted_[index] = row;
        }
    }

    // Leaves mounted_ to the caller, as both callers are walking that map when they call this.
    void letGo(Row& row) {
        row.unbind();
        row.set_child_visible(false);
        spare_.push_back(&row);
    }

    HistoryView& view_;
    HistoryListLayout layout_{3, 24};
    // The prototypes' last measured heights, kept to notice a change of styles.
    HistoryListLayout::Heights measured_;
    // The heights raised by lines found taller than their prototype; they start again from
    // measured_ when that changes.
    HistoryListLayout::Heights grown_;
    std::vector<std::unique_ptr<Row>> prototypes_;
    // Owns the rows. The pointers in mounted_ and spare_ stay good when this vector grows, because
    // the rows themselves do not move.
    std::vector<std::unique_ptr<Row>> rows_;
    // From a line's index in the published list to the row showing it; a row is either here or in
    // spare_.
    std::map<std::size_t, Row*> mounted_;
    std::vector<Row*> spare_;
    bool placed_ = false;
    Lifetime<List> alive_{this};
};

// A caller may hand in a presentation; without one the page makes its own for the window's
// selected profile. The controller keeps working on that same object, so it is made after it.
HistoryView::HistoryView(WindowContext& state, WindowLibrary& library, WindowActions actions,
                         UserDefaults* defaults, std::unique_ptr<HistoryPresentation> presentation)
    : state_(state), defaults_(defaults) {
    installLibraryStyles();
    add_css_class("mirl-library-page");
    set_name("history-page");
    presentation_ = presentation
                        ? std::move(presentation)
                        : std::make_unique<HistoryPresentation>(state.application.profiles,
                                                                state.selectedProfileID, servicesOf(state));
    controller_ = std::make_unique<HistoryPageController>(
        state, library, *presentation_,
        HistoryPageController::Hooks{std::move(actions.openAddress), std::move(actions.openPage)});

    header_ = std::make_unique<LibraryHeader>("history", MirlIcon::history, defaults);
    append(*header_);

    search_.set_placeholder_text("search history…");
    search_.set_hexpand(true);
    setAccessibleLabel(search_, "search history");
    search_.signal_changed().connect([this] { presentation_->setQuery(search_.get_text()); });
    // Whoever opens the history (Ctrl+Y, the menu, its tab) means to look something up: the
    // search field takes the keys as the page comes.
    search_.signal_map().connect([this] { search_.grab_focus(); });
    searchRow_.append(search_);
    // Holds the spinner's place at a fixed size, so the buttons beside it do not shift when
    // refresh() hides the spinner.
    busyBox_.set_size_request(12, 12);
    busyBox_.set_valign(Gtk::Align::CENTER);
    spinner_.set_size_request(12, 12);
    busyBox_.append(spinner_);
    searchRow_.append(busyBox_);
    selectAll_.set_label("select all");
    selectAll_.add_css_class("mirl-small-button");
    selectAll_.set_tooltip_text("select all visits matching this search");
    setAccessibleLabel(selectAll_, "select all");
    // The list's keys are heard on the scroller, so focus has to leave the search field before
    // Delete or Escape can act on the new selection.
    selectAll_.signal_clicked().connect([this] {
        controller_->selectAll();
        list_->grab_focus();
    });
    searchRow_.append(selectAll_);
    auto* cookiesContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    cookiesContent->append(
        *Gtk::make_managed<TarnveldIcon>(MirlIcon::cookie, 12, std::nullopt, false, defaults));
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
    auto* searchClamp = Gtk::make_managed<WidthClamp>(searchRow_, libraryColumnWidth, libraryColumnPadding);
    searchClamp->set_margin_top(16);
    searchClamp->set_margin_bottom(16);
    append(*searchClamp);
    holdsMembers(*searchClamp);

    busyText_.add_css_class("mirl-library-caption");
    busyText_.add_css_class("mirl-secondary");
    busyText_.set_margin_top(65);
    busyText_.set_margin_bottom(65);
    statusBox_.append(busyText_);
    empty_ = std::make_unique<LibraryEmptyState>(MirlIcon::history, "", "", defaults);
    statusBox_.append(*empty_);
    append(statusBox_);

    // Comes after presentation_ and controller_, which its rows use as soon as they are bound.
    list_ = std::make_unique<List>(*this);
    list_->add_css_class("mirl-history-list");
    setAccessibleLabel(*list_, "history");
    scroller_.set_child(*list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_has_frame(false);
    append(scroller_);
    // The viewport moves the list without laying it out: the list mounts the lines now in view.
    scroller_.get_vadjustment()->signal_value_changed().connect([this] { list_->scrolled(); });

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the page sees a key before the focused widget inside the scroller does;
    // otherwise a focused check box could use it up.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return listKey(keyval, state); }, false);
    scroller_.add_controller(keys);

    // The last callback tells whether a sheet is up over this window, whether the coordinator
    // presents it or it is attached to the native window. Either of the two may be missing.
    deleteKey_ = std::make_unique<LibraryDeleteKey>(
        scroller_, [this] { return controller_->deleteKeyEnabled(); },
        [this] { controller_->deleteSelection(); },
        [this] {
            auto* coordinator = state_.application.coordinator;
            auto* native = state_.nativeWindow();
            return (coordinator && coordinator->isPresentingSheet(state_.state())) ||
                   (native && native->hasAttachedSheet());
        });

    // Connected apart from the other signals, because the list needs the changed range to keep the
    // rows that still fit.
    connections_.push_back(presentation_->listItemsChanged.connect(
        [this](HistoryPresentation::ListChange change) { list_->itemsChanged(change); }));
    for (auto* signal : {&presentation_->isPreparing.changed(), &presentation_->isSearching.changed(),
                         &presentation_->ordered.changed(), &presentation_->queryChanged,
                         &controller_->changed, &state_.selectedProfileID.changed()})
        connections_.push_back(signal->connect([this] { refresh(); }));
    connections_.push_back(controller_->focusList.connect([this] { list_->grab_focus(); }));
    // The signals report later changes only, so the first state is read here.
    refresh();
}

HistoryView::~HistoryView() {
    // The list is released here and not with the members, as its rows still reach into the page.
    // Ending lifetime_ makes answers and sheets that arrive later find no page.
    tearDown({.list = [this] { list_.reset(); },
              .work = [this] { lifetime_.end(); },
              .rest = [this] { deleteKey_.reset(); }});
}

Gtk::Widget& HistoryView::list() { return *list_; }

// Gives the visit's clickable content, or null when the visit is scrolled out of the mounted range
// or the rows await a layout and would be found at old places. A line that stands for several
// visits answers for each of them.
Gtk::Widget* HistoryView::visitRow(const Uuid& visitID) const {
    if (!list_->placed()) return nullptr;
    for (auto* row : rows_)
        if (row->item().kind == ListItem::Kind::visit && row->item().summary.holds(visitID))
            return &row->content();
    return nullptr;
}

// Reads everything anew from the controller and the presentation, so it does not matter which
// signal called it or how often.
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
    // The status replaces nothing while lines are listed: a running search shows in the spinner
    // alone. With no lines, a status other than empty is shown as plain text, and empty as the
    // icon with its message.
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
    // Several signals lead here while the alert is up; confirming_ keeps each from asking again.
    // When confirmDeletion() finds no coordinator it leaves the flag unset, and the next refresh
    // tries once more.
    if (controller_->pendingDeletion() && !confirming_) confirmDeletion();
}

// Keypad keys count like their main ones, and both cases of A are taken because Shift or Caps Lock
// changes the key value. The result says whether the key was used; false lets it travel on, as for
// typing elsewhere.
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
    // Both numbers are positions in buttons: 0 is "delete visits", 1 is "cancel".
    texts.destructiveButton = 0;
    texts.cancelButton = 1;
    auto alive = lifetime_.weak();
    auto answered = [this, alive](int response) {
        // The alert can outlast the page, so this comes before any use of a member. Response 1000
        // deletes, and any other answer cancels.
        if (!Lifetime<HistoryView>::get(alive)) return;
        // Cleared before the controller is called, so that a refresh that follows from the call
        // can ask about a later deletion.
        confirming_ = false;
        if (response == 1000)
            controller_->deleteConfirmedVisits();
        else
            controller_->cancelDeletion();
    };
    presentDestructiveAlert(*coordinator, state_, std::move(texts), answered);
}

// clearingSheet_ is set when the sheet's turn comes, not when it is queued. Two quick clicks can
// therefore queue two, and the second finds the first's sheet by the check inside and ends its
// turn with done().
void HistoryView::presentClearing() {
    auto* coordinator = state_.application.coordinator;
    if (!coordinator || clearingSheet_) return;
    auto alive = lifetime_.weak();
    coordinator->enqueueSheet(
        state_.state(),
        [this, alive](std::function<void()> done) {
            if (!Lifetime<HistoryView>::get(alive) || clearingSheet_) return done();
            auto* sheet = new ClearingSheet(state_, dynamic_cast<Gtk::Window*>(get_root()));
            clearingSheet_ = sheet;
            // The sheet deletes itself after hiding, even when the page has gone by then; the page
            // keeps just a plain pointer, which is cleared here so that the sheet can be opened
            // again. done() is called either way to end the sheet's turn.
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
