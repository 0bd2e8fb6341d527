#include "gui/start/StartWidgetView.h"

#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <map>

#include "core/app/BrowserApplication.h"
#include "core/downloads/DownloadManager.h"
#include "core/start/StartChecklist.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowLibrary.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/MonitorWidgets.h"
#include "gui/start/StartClockViews.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartTimingWidget.h"
#include "gui/start/StartWeatherWidget.h"
#include "gui/start/StartWidgetRows.h"
#include "gui/ui/FocusRelease.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

StartWidgetView::StartWidgetView() : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {}

namespace {

// The table is made on first use, so a builder may be registered while other static objects are
// still being set up, whatever their order.
std::map<StartWidgetContent, StartWidgetViewBuilder>& builders() {
    static std::map<StartWidgetContent, StartWidgetViewBuilder> table;
    return table;
}

// One line, left-aligned, cut with an ellipsis when the card is too narrow. The label is managed:
// the container it is appended to owns it, so callers keep no pointer beyond that container's
// life.
Gtk::Label* label(const std::string& text, const char* cssClass = nullptr) {
    auto* out = Gtk::make_managed<Gtk::Label>(text);
    out->set_halign(Gtk::Align::START);
    out->set_xalign(0);
    out->set_ellipsize(Pango::EllipsizeMode::END);
    if (cssClass) out->add_css_class(cssClass);
    return out;
}

// A hint that stands where a list is empty: it wraps rather than being cut.
Gtk::Label* hint(const std::string& text) {
    auto* out = label(text, "dim-label");
    out->set_ellipsize(Pango::EllipsizeMode::NONE);
    out->set_wrap(true);
    out->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return out;
}

// The icon-and-title row over a widget's own content, outside edit mode.
Gtk::Box* widgetHeader(const std::string& title, MirlIcon icon) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->add_css_class("mirl-start-widget-header");
    row->append(*Gtk::make_managed<TarnveldIcon>(icon, 16));
    row->append(*label(title));
    return row;
}

// Focus is released before the first child goes, while the focused widget is still inside the box.
// The loop asks for the first child again after each removal, because removing one ends its place
// in the sibling chain.
void clear(Gtk::Box& box) {
    releaseFocusWithin(box);
    while (auto* child = box.get_first_child()) box.remove(*child);
}

// A view with a header of its own over its content, shown outside edit mode only: the card's
// edit header stands in for it there.
class HeaderedView : public StartWidgetView {
public:
    // Returning true keeps the view across edit mode, with only the header changed. Focus leaves
    // the header before it is hidden, so that it does not stay on a widget nobody can see. The
    // header must already be set: there is no null check here.
    bool followEditing(bool editing) override {
        if (editing) releaseFocusWithin(*header_);
        header_->set_visible(!editing);
        return true;
    }

protected:
    // Subclasses call this once from their constructor, before they append their content, since
    // the box stacks its children in the order they are appended. `editing` is the page's state at
    // that moment, so a view made during edit mode starts with its header hidden.
    void appendHeader(Gtk::Widget& header, bool editing) {
        header_ = &header;
        header_->set_visible(!editing);
        append(header);
    }

private:
    // Not owned: the header is a managed child of this box and lives as long as it stays there.
    Gtk::Widget* header_ = nullptr;
};

// A kind whose view another part of the program supplies: its symbol and title meanwhile.
class StandInView : public StartWidgetView {
public:
    explicit StandInView(const std::string& id) {
        set_valign(Gtk::Align::CENTER);
        set_halign(Gtk::Align::CENTER);
        // An id that names no known kind still gets a card: the plus symbol takes the place of the
        // kind's own, and the title is looked up from the id itself.
        auto kind = startWidgetKindFromString(id);
        auto* icon = Gtk::make_managed<TarnveldIcon>(kind ? startWidgetIcon(*kind) : MirlIcon::plus, 24);
        icon->add_css_class("dim-label");
        append(*icon);
        auto* title = label(startWidgetTitle(id), "mirl-start-standin-title");
        title->set_halign(Gtk::Align::CENTER);
        append(*title);
    }
    bool followEditing(bool) override { return true; }
};

// In edit mode its card drags it whole and keeps the clicks from its button.
class SearchView : public StartWidgetView {
public:
    explicit SearchView(StartPage& page) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("flat");
        button->add_css_class("mirl-start-search");
        button->set_hexpand(true);
        button->set_vexpand(true);
        setAccessibleLabel(*button, "search or surf...");
        auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        face->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 16));
        auto* text = label("search or surf...", "mirl-start-search-text");
        text->set_hexpand(true);
        face->append(*text);
        face->append(*label("Ctrl+L", "dim-label"));
        button->set_child(*face);
        // The handler holds the page by reference, so the page must outlive the button. The button
        // only opens the omnibar; nothing is typed in the card, which is why this view needs no
        // `refresh`.
        button->signal_clicked().connect([&page] { page.actions().showOmnibar(std::string()); });
        append(*button);
    }
    bool followEditing(bool) override { return true; }
};

// An editor bound both ways to the profile's notes: typing writes to the model through the
// buffer's `changed` signal, and `refresh` writes the model's text back only when it differs.
// `updating_` keeps the second direction from setting off the first.
class NotesView : public HeaderedView {
public:
    NotesView(StartPage& page, const StartWidgetOptions& options, StartWidgetSize size) : page_(page) {
        appendHeader(*widgetHeader("notes", MirlIcon::book), page.model().state().editing);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        // Never scrolling sideways makes the text wrap at the card's width. The external policy
        // scrolls vertically without a bar and without making the card grow with the text.
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
        scroller->set_vexpand(true);
        scroller->set_min_content_height(40);
        editor_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
        editor_.add_css_class("mirl-start-notes");
        editor_.set_name("start-notes-editor");
        setAccessibleLabel(editor_, "local notes");
        // The size picks a CSS class by whole points, with the fraction dropped: 14.5 would give
        // `notes-14`. A size shows only if the style sheet has a class for that number.
        const int points = static_cast<int>(notesFontSize(options, size));
        editor_.add_css_class("notes-" + std::to_string(points));
        auto buffer = editor_.get_buffer();
        // The text is set before the handler is connected, so filling the editor for the first
        // time does not write the notes back to the model.
        buffer->set_text(page.model().snapshot().personalization.notes);
        buffer->signal_changed().connect([this] {
            if (updating_) return;
            page_.model().setNotes(editor_.get_buffer()->get_text().raw());
            placeholder_.set_visible(editor_.get_buffer()->size() == 0);
        });
        placeholder_.set_text("write something down…");
        placeholder_.add_css_class("mirl-start-placeholder");
        placeholder_.set_halign(Gtk::Align::START);
        placeholder_.set_valign(Gtk::Align::START);
        // The placeholder lies over the editor, so it must let pointer events through; otherwise a
        // click on it would not place the caret.
        placeholder_.set_can_target(false);
        placeholder_.set_margin_start(5);
        placeholder_.set_margin_top(1);
        overlay_.set_child(*scroller);
        scroller->set_child(editor_);
        overlay_.add_overlay(placeholder_);
        overlay_.set_vexpand(true);
        append(overlay_);
        refresh();
    }

    void refresh() override {
        // The editor shows what the profile holds, cut to its limit, without losing the caret
        // while the user types.
        const auto& stored = page_.model().snapshot().personalization.notes;
        auto buffer = editor_.get_buffer();
        // Setting a buffer's text moves the caret and drops the selection, so equal text is left
        // alone. That is the usual case after a keystroke, when the model already holds what was
        // typed. Where the stored text differs, it wins over the editor's.
        if (buffer->get_text().raw() != stored) {
            updating_ = true;
            buffer->set_text(stored);
            updating_ = false;
        }
        placeholder_.set_visible(stored.empty());
    }

private:
    StartPage& page_;
    Gtk::Overlay overlay_;
    Gtk::TextView editor_;
    Gtk::Label placeholder_;
    // True only while `refresh` fills the buffer, so that the `changed` handler does not take the
    // stored text for typing.
    bool updating_ = false;
};

// The room a card leaves its checklist between the header and the add row: the rows, and the
// "more" button right below them. It asks for no height of its own, so the card decides the room
// and the list fits its rows to it; an expanded list longer than the room scrolls above the button.
class ChecklistRows : public Gtk::Widget {
public:
    // Used both when the rows and the button are laid out and when the rows that fit are counted;
    // the two have to agree, or the button would end up outside the room counted for it.
    static constexpr int moreGap = 4;

    explicit ChecklistRows(std::function<void()> resized) : resized_(std::move(resized)) {
        set_overflow(Gtk::Overflow::HIDDEN);
        set_vexpand(true);
        scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller_.set_child(rows_);
        scroller_.set_parent(*this);
        more_.set_parent(*this);
    }
    // `set_parent` is undone by hand here: GTK leaves it to a custom widget to unparent its
    // children before it is finalized.
    ~ChecklistRows() override {
        more_.unparent();
        scroller_.unparent();
    }

    Gtk::Box& rows() { return rows_; }
    Gtk::Button& more() { return more_; }
    // Both sizes are those of the last allocation and stay 0 until the first one.
    int roomWidth() const { return width_; }
    int roomHeight() const { return height_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override {
        // A height of 0 is reported on purpose, as the content would otherwise push the card
        // taller. The width is the larger of the two children's, as they stand one above the
        // other: 120 for the rows and 80 for the button ask for 120.
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::VERTICAL) return;
        for (const Gtk::Widget* child : std::initializer_list<const Gtk::Widget*>{&scroller_, &more_}) {
            int childMinimum = 0, childNatural = 0, ignored = -1;
            child->measure(orientation, forSize, childMinimum, childNatural, ignored, ignored);
            minimum = std::max(minimum, childMinimum);
            natural = std::max(natural, childNatural);
        }
    }
    void size_allocate_vfunc(int width, int height, int) override {
        // Only a changed size schedules the callback. The callback ends in `queue_allocate`, which
        // leads back here with the same size; without this test the two would keep calling for
        // each other.
        if (width != width_ || height != height_) {
            width_ = width;
            height_ = height;
            // The rows that fit change with the room: chosen again once this layout is done.
            resize_.schedule();
        }
        int ignored = -1, minimum = 0, moreHeight = 0, rowsHeight = 0;
        if (more_.get_visible())
            more_.measure(Gtk::Orientation::VERTICAL, width, minimum, moreHeight, ignored, ignored);
        // The box inside the scroller is measured, not the scroller, because a scrolled window
        // does not pass on its content's natural height by default.
        rows_.measure(Gtk::Orientation::VERTICAL, width, minimum, rowsHeight, ignored, ignored);
        // The button sits right under the rows and not at the bottom of the room. With a height of
        // 100, a button of 24 and rows of 150, `below` is 28, the scroller gets 72 and the button
        // starts at 76. With rows of 40 the scroller gets 40 and the button starts at 44. In a
        // room of 20 the difference is negative and the scroller gets 0.
        const int below = more_.get_visible() ? moreHeight + moreGap : 0;
        const int shown = std::max(0, std::min(rowsHeight, height - below));
        scroller_.size_allocate(Gtk::Allocation(0, 0, width, shown), -1);
        if (more_.get_visible())
            more_.size_allocate(Gtk::Allocation(0, shown + moreGap, width, moreHeight), -1);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        snapshot_child(scroller_, snapshot);
        snapshot_child(more_, snapshot);
    }

private:
    std::function<void()> resized_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Button more_;
    // Written only by the allocation. A height of 0 tells the owner that there is no layout yet to
    // fit rows to.
    int width_ = 0, height_ = 0;
    ViewUpdate resize_{[this] { resized_(); }};
};

// The profile's checklist with an add row. `refresh` rebuilds the rows from the model, then `fit`
// decides which of them are visible; a change of room runs `fit` alone. Ticking, removing, adding
// and clearing go to the model and never touch the rows directly.
class ChecklistView : public HeaderedView {
public:
    ChecklistView(StartPage& page, StartWidgetOptions options)
        : page_(page), options_(std::move(options)), area_([this] { fit(); }) {
        set_spacing(6);
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        header->add_css_class("mirl-start-widget-header");
        header->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::check, 14));
        auto* title = label("checklist");
        title->set_hexpand(true);
        header->append(*title);
        count_.add_css_class("dim-label");
        header->append(count_);
        clearCompleted_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::more, 13));
        clearCompleted_.add_css_class("flat");
        clearCompleted_.set_tooltip_text("clear completed");
        setAccessibleLabel(clearCompleted_, "checklist actions");
        clearCompleted_.signal_clicked().connect(
            [this] { page_.model().updatePersonalization(clearCompletedChecklistItems); });
        header->append(clearCompleted_);
        appendHeader(*header, page.model().state().editing);
        append(area_);
        auto& more = area_.more();
        more.add_css_class("flat");
        more.add_css_class("mirl-start-more");
        more.set_halign(Gtk::Align::START);
        // Hidden, it keeps a text, so that it measures the height it will have.
        more.set_label("show less");
        more.set_visible(false);
        more.signal_clicked().connect([this] {
            expanded_ = !expanded_;
            refresh();
        });
        auto* addRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        addRow->add_css_class("mirl-start-add-row");
        draft_.set_placeholder_text("add an item…");
        draft_.set_has_frame(false);
        draft_.set_hexpand(true);
        setAccessibleLabel(draft_, "new checklist item");
        draft_.signal_changed().connect([this] {
            // Setting the text inside its own `changed` handler emits the signal again. The second
            // pass finds the text already within the limit and stops there, so the comparison is
            // what ends the recursion.
            auto limited = limitedChecklistDraft(draft_.get_text().raw());
            if (limited != draft_.get_text().raw()) draft_.set_text(limited);
            refreshAdd();
        });
        draft_.signal_activate().connect([this] { submit(); });
        add_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::plus, 12));
        add_.add_css_class("flat");
        setAccessibleLabel(add_, "add checklist item");
        add_.signal_clicked().connect([this] { submit(); });
        addRow->append(draft_);
        addRow->append(add_);
        append(*addRow);
        refresh();
    }

    ~ChecklistView() override {
        // The rows leave the box before the objects behind them are destroyed. The order matters
        // also because `area_` is declared after `taskRows_` and would otherwise be torn down
        // first with the rows still inside.
        clear(area_.rows());
        taskRows_.clear();
    }

    // Made again for edit mode: the rows it shows are chosen for the room as it is made.
    bool followEditing(bool) override { return false; }

    void refresh() override {
        items_ = normalizedChecklistItems(page_.model().snapshot().personalization);
        // Every row in display order; how many of them a collapsed list shows is chosen below.
        view_ = startChecklistView(items_, options_.itemLimit, options_.hideCompleted.value_or(false), true);
        // The count covers the open items of the whole list, not just the rows that are visible.
        count_.set_text(std::to_string(view_.openCount));
        setAccessibleLabel(count_, std::to_string(view_.openCount) + " remaining items");
        clearCompleted_.set_visible(view_.hasCompleted);
        auto& rows = area_.rows();
        clear(rows);
        taskRows_.clear();
        const std::size_t limit = checklistCollapsedLimit(options_.itemLimit);
        // A collapsed list never shows more than the limit, so the rest are not even built: with
        // 12 items and a limit of 5, 5 rows are made, or 12 once expanded. This is why the "more"
        // button calls `refresh` and not just `fit`.
        const std::size_t built = expanded_ ? view_.rows.size() : std::min(view_.rows.size(), limit);
        for (std::size_t i = 0; i < built; ++i) rows.append(row(view_.rows[i]));
        if (!view_.emptyText.empty()) rows.append(*hint(view_.emptyText));
        // Must follow the building of the rows: `fit` indexes `taskRows_` by the position in
        // `view_.rows`, so both have to come from the same pass.
        fit();
        refreshAdd();
    }

private:
    WidgetTaskRow& row(const StartChecklistItem& item) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>(item.text);
        // The state is set before the handler is connected, so that building a row does not count
        // as the user ticking it.
        check->set_active(item.complete);
        if (item.complete) check->add_css_class("complete");
        // A long text wraps to a second line at most, never wider than the card. The check
        // button's own label is one of its children, not its child.
        Gtk::Label* text = nullptr;
        // The search goes over the direct children in order and stops at the first label. If there
        // is none, the check box keeps its default text layout.
        for (auto* part = check->get_first_child(); part && !text; part = part->get_next_sibling())
            text = dynamic_cast<Gtk::Label*>(part);
        if (text) {
            text->set_wrap(true);
            text->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            // A line limit works in a GTK label only together with both wrapping and an ellipsis,
            // so these settings belong together.
            text->set_lines(2);
            text->set_ellipsize(Pango::EllipsizeMode::END);
            text->set_xalign(0);
        }
        // A copy, since `item` refers into `view_.rows`, which the next `refresh` replaces. The id
        // still finds the item if the list has changed order in the meantime.
        const Uuid id = item.id;
        check->signal_toggled().connect([this, id, check] {
            // This handler stores the state the box now has, while the row's own first callback
            // flips whatever the model holds.
            const bool complete = check->get_active();
            page_.model().updatePersonalization(
                [&](Personalization& p) { setChecklistItem(p, id, complete); });
        });
        // The row takes the check box as its content and owns it from here on.
        taskRows_.push_back(std::make_unique<WidgetTaskRow>(
            item.complete,
            [this, id] {
                page_.model().updatePersonalization([&](Personalization& p) { toggleChecklistItem(p, id); });
            },
            [this, id] {
                page_.model().updatePersonalization([&](Personalization& p) { removeChecklistItem(p, id); });
            },
            *check));
        return *taskRows_.back();
    }

    // The collapsed list keeps the first rows that fit whole in the card, at most its limit, and
    // its button counts the rest; the expanded list shows every row and scrolls.
    void fit() {
        const std::size_t total = view_.rows.size();
        const std::size_t limit = checklistCollapsedLimit(options_.itemLimit);
        auto& more = area_.more();
        // What the collapsed list shows, also while the list is expanded: the button folds the rest.
        std::size_t collapsed = std::min(total, limit);
        // Before the first allocation there is no room to measure against, so the limit alone
        // decides. The first allocation then schedules another `fit` with the real size.
        if (area_.roomHeight() > 0) {
            std::vector<double> heights;
            int minimum = 0, natural = 0, ignored = -1;
            for (std::size_t i = 0; i < collapsed; ++i) {
                taskRows_[i]->measure(Gtk::Orientation::VERTICAL, area_.roomWidth(), minimum, natural,
                                      ignored, ignored);
                heights.push_back(natural);
            }
            // A hidden widget measures nothing: the button's height is the one it will have.
            const bool moreShown = more.get_visible();
            more.set_visible(true);
            more.measure(Gtk::Orientation::VERTICAL, area_.roomWidth(), minimum, natural, ignored, ignored);
            more.set_visible(moreShown);
            // The button's cost includes the gap above it, the same sum the layout takes off the
            // room. The result replaces the count given by the limit and is used for both the
            // visible rows and the button's text.
            collapsed = checklistRowsShown(heights, area_.rows().get_spacing(), area_.roomHeight(),
                                           natural + ChecklistRows::moreGap, limit, total);
        }
        const std::size_t shown = expanded_ ? total : collapsed;
        for (std::size_t i = 0; i < taskRows_.size(); ++i) taskRows_[i]->set_visible(i < shown);
        // With 12 items of which 5 are shown, the button reads "7 more items"; expanded, it reads
        // "show less". When the collapsed list already holds all of them the button goes away, but
        // keeps its last text so that it can still be measured.
        const bool folds = collapsed < total;
        if (folds)
            more.set_label(expanded_ ? std::string("show less")
                                     : std::to_string(total - collapsed) + " more items");
        more.set_visible(folds);
        // The area's size request does not depend on its rows, so a new allocation at the same
        // size is enough to place the rows and the button again.
        area_.queue_allocate();
    }

    // Both the draft's text and the number of items decide, so this runs after typing as well as
    // after each rebuild of the list.
    void refreshAdd() { add_.set_sensitive(canAddChecklistItem(draft_.get_text().raw(), items_.size())); }
    // The Enter key comes here without passing the button, so its insensitive state does not stop
    // it and the check is made again. A refused draft stays in the entry; an accepted one is
    // cleared, which emits `changed` and brings the button up to date.
    void submit() {
        const auto text = draft_.get_text().raw();
        if (!canAddChecklistItem(text, items_.size())) return;
        page_.model().updatePersonalization([&](Personalization& p) { addChecklistItem(p, text); });
        draft_.set_text("");
    }

    StartPage& page_;
    StartWidgetOptions options_;
    // Belongs to this view alone and is not stored: as the view is made again for edit mode, the
    // list comes back collapsed.
    bool expanded_ = false;
    // The normalized items from the last `refresh`; their number decides whether another may be
    // added.
    std::vector<StartChecklistItem> items_;
    StartChecklistView view_;
    // Rows keep their content until they go, after they have left the list.
    std::vector<std::unique_ptr<WidgetTaskRow>> taskRows_;
    Gtk::Label count_;
    Gtk::Button clearCompleted_;
    ChecklistRows area_;
    Gtk::Entry draft_;
    Gtk::Button add_;
};

// Buttons for the selected profile's favorites, in the profile's order, leaving out those inside a
// folder. The list is built again as a whole at each `refresh`.
class FavoritesView : public HeaderedView {
public:
    FavoritesView(StartPage& page, std::optional<int> limit) : page_(page), limit_(limit) {
        set_spacing(10);
        appendHeader(*widgetHeader("favorites", MirlIcon::favorite), page.model().state().editing);
        append(list_);
        refresh();
    }
    void refresh() override {
        clear(list_);
        auto& window = page_.context();
        const auto& profile = window.profileRecord(window.selectedProfileID.get());
        // The pointers lead into the profile's own list and are used only within this call. The
        // buttons outlive it, so each one captures a copy of the id instead.
        std::vector<const Favorite*> all;
        for (const auto& favorite : profile.favorites)
            if (!favorite.folderID) all.push_back(&favorite);
        if (all.empty()) list_.append(*hint("save a favorite with Ctrl+D to keep it here"));
        int shown = 0;
        for (const auto* favorite : all) {
            // Without a limit all of them are shown. With a limit of 3, the counter reads 0, 1 and
            // 2 for the shown ones and the fourth ends the loop.
            if (limit_ && shown++ >= *limit_) break;
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->add_css_class("flat");
            auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            face->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::favorite, 16));
            auto* title = label(displayAddress(favorite->title));
            title->set_tooltip_text(favorite->title);
            face->append(*title);
            button->set_child(*face);
            button->set_tooltip_text(displayAddress(favorite->address));
            const Uuid id = favorite->id;
            button->signal_clicked().connect([this, id] { page_.library().openFavorite(id, false); });
            list_.append(*button);
        }
    }

private:
    StartPage& page_;
    std::optional<int> limit_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 4};
};

class RecentTabsView : public HeaderedView {
public:
    RecentTabsView(StartPage& page, int limit) : page_(page), limit_(limit) {
        set_spacing(10);
        appendHeader(*widgetHeader("recent tabs", MirlIcon::history), page.model().state().editing);
        append(list_);
        refresh();
    }
    void refresh() override {
        list_.clear();
        auto tabs = page_.actions().tabs();
        // One entry per tab in the order of `tabs`, so an index in `order` also picks the right
        // tab further down. Skipping a tab here would shift them all.
        std::vector<RecentTabFacts> facts;
        for (const auto& tab : tabs)
            facts.push_back({tab->url.get().has_value(), tab->lastActivated.secondsSinceReferenceDate});
        auto order = recentTabOrder(facts, limit_);
        // The hint depends on addresses and not on the number of tabs: with three open tabs that
        // all lack an address it is still shown.
        if (facts.empty() || std::none_of(facts.begin(), facts.end(), [](auto& f) { return f.hasAddress; }))
            list_.append(*hint("your open pages will appear here"));
        for (auto index : order) {
            // A weak pointer, so that a button does not keep a closed tab alive. A click on a tab
            // that is gone does nothing.
            std::weak_ptr<BrowserTab> weak = tabs[index];
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->add_css_class("flat");
            auto title = tabs[index]->displayTitle();
            auto* text = label(displayAddress(title));
            text->set_tooltip_text(title);
            button->set_child(*text);
            button->signal_clicked().connect([this, weak] {
                if (auto tab = weak.lock()) page_.actions().selectTab(*tab);
            });
            list_.append(*button);
        }
    }

private:
    StartPage& page_;
    int limit_;
    StartWidgetRows list_{4};
};

// Follows changes at two levels: the manager's signal rebuilds the list when downloads come or go,
// and each row listens to its own download and updates its labels without a rebuild. If the
// application has no manager, the hint is shown.
class DownloadsView : public HeaderedView {
public:
    DownloadsView(StartPage& page, int limit) : page_(page), limit_(limit) {
        set_spacing(10);
        auto* header = Gtk::make_managed<Gtk::Button>();
        header->add_css_class("flat");
        header->add_css_class("mirl-start-header-button");
        header->set_halign(Gtk::Align::START);
        auto* face = widgetHeader("downloads", MirlIcon::download);
        header->set_child(*face);
        setAccessibleLabel(*header, "downloads");
        header->signal_clicked().connect([this] { page_.actions().openPage(BrowserPage::downloads); });
        appendHeader(*header, page.model().state().editing);
        append(list_);
        // A download that comes or goes, and each shown one as it runs.
        if (auto* manager = page_.context().application.downloadManager())
            listChanged_ = manager->itemsChanged.connect([this](const DownloadListChange&) { refresh(); });
        refresh();
    }
    ~DownloadsView() override {
        // The handler captures this view, and the manager may live on after it, so the connection
        // has to be cut by hand.
        listChanged_.disconnect();
        rows_.clear();
    }
    void refresh() override {
        // The rows go first: each holds bare references to widgets in the list, and its connection
        // must end before those widgets can go.
        rows_.clear();
        list_.clear();
        auto& window = page_.context();
        auto* manager = window.application.downloadManager();
        int shown = 0;
        if (manager)
            for (const auto& item : manager->items()) {
                // Other profiles' downloads are skipped before anything is counted, so they do not
                // use up the limit: with a limit of 3, five foreign downloads at the front still
                // leave room for three of this profile's.
                if (item->profileID != window.selectedProfileID.get()) continue;
                if (shown++ >= limit_) break;
                rows_.push_back(std::make_unique<Row>(item));
                list_.append(rows_.back()->box);
            }
        if (shown == 0) list_.append(*hint("recent downloads will appear here"));
    }

private:
    // One download's row; it follows the download's changes in place.
    struct Row {
        explicit Row(std::shared_ptr<DownloadItem> followed)
            : item(std::move(followed)),
              box(*Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8)),
              icon(*Gtk::make_managed<TarnveldIcon>(MirlIcon::download, 12)),
              name(*label("")),
              status(*label("", "dim-label")) {
            box.add_css_class("mirl-start-download");
            name.set_hexpand(true);
            box.append(icon);
            box.append(name);
            box.append(status);
            update();
            // Connected last, when the widgets are in place and filled. The handler holds the
            // row's address, so a row must stay where it was made.
            changed = item->changed.connect([this] { update(); });
        }
        ~Row() { changed.disconnect(); }
        void update() {
            icon.setIcon(item->finished ? MirlIcon::check : MirlIcon::download);
            name.set_text(item->name);
            status.set_text(item->statusText());
            // A download with an error shows that in the tooltip; otherwise the tooltip gives the
            // name, which the label may have cut.
            box.set_tooltip_text(item->error.value_or(item->name));
        }

        // Shared ownership keeps the download valid for as long as its row is there, even if the
        // manager lets it go.
        std::shared_ptr<DownloadItem> item;
        Gtk::Box& box;
        TarnveldIcon& icon;
        Gtk::Label& name;
        Gtk::Label& status;
        sigc::connection changed;
    };

    StartPage& page_;
    int limit_;
    StartWidgetRows list_{6};
    // Held by pointer so that a row keeps its address when the vector grows; the signal handlers
    // depend on it.
    std::vector<std::unique_ptr<Row>> rows_;
    sigc::connection listChanged_;
};

// A view that another area of the program draws, filling the card. `followEditing` shows or hides
// the header the hosted view draws of its own; one that draws none needs none.
class HostedView : public StartWidgetView {
public:
    explicit HostedView(std::unique_ptr<Gtk::Widget> hosted, std::function<void(bool)> followEditing = {})
        : hosted_(std::move(hosted)), followEditing_(std::move(followEditing)) {
        hosted_->set_hexpand(true);
        hosted_->set_vexpand(true);
        append(*hosted_);
    }
    // The hosted widget belongs to the pointer and not to the box, so it is taken out of the box
    // before the pointer destroys it.
    ~HostedView() override { remove(*hosted_); }
    Gtk::Widget& hosted() { return *hosted_; }
    // Returns true even without a callback, so the hosted widget, and whatever state it holds,
    // survives a change of edit mode.
    bool followEditing(bool editing) override {
        if (followEditing_) followEditing_(editing);
        return true;
    }

private:
    std::unique_ptr<Gtk::Widget> hosted_;
    std::function<void(bool)> followEditing_;
};

}  // namespace

// A second call for the same content replaces the first, and an empty builder brings back the
// built-in view. The table is read only when content is made, so cards that already have theirs
// keep it.
void setStartWidgetViewBuilder(StartWidgetContent content, StartWidgetViewBuilder builder) {
    builders()[content] = std::move(builder);
}

std::unique_ptr<StartWidgetView> makeStartWidgetContent(StartPage& page, const std::string& id,
                                                        StartWidgetSize size) {
    const auto content = startWidgetContent(id);
    // A registered builder wins over the built-in view and gets the raw id and size. Whatever it
    // returns is handed on as it is, without falling back if it is null.
    if (auto found = builders().find(content); found != builders().end() && found->second)
        return found->second(page, id, size);
    const auto options = effectiveWidgetOptions(page.model().snapshot().personalization, id, size);
    switch (content) {
        case StartWidgetContent::search:
            return std::make_unique<SearchView>(page);
        case StartWidgetContent::notes:
            return std::make_unique<NotesView>(page, options, size);
        case StartWidgetContent::checklist:
            return std::make_unique<ChecklistView>(page, options);
        case StartWidgetContent::worldClock: {
            auto clock = std::make_unique<StartWorldClockWidget>(options, !page.model().state().editing);
            // The pointer is taken before ownership moves into the wrapper. It stays valid in the
            // callback, because the wrapper owns both the clock and the callback.
            auto* shown = clock.get();
            return std::make_unique<HostedView>(std::move(clock),
                                                [shown](bool editing) { shown->setShowsHeader(!editing); });
        }
        case StartWidgetContent::calendar:
            return std::make_unique<HostedView>(std::make_unique<StartWeekView>());
        case StartWidgetContent::recent:
            return std::make_unique<RecentTabsView>(page, listLimit(options));
        case StartWidgetContent::downloads:
            return std::make_unique<DownloadsView>(page, listLimit(options));
        case StartWidgetContent::favorites:
            return std::make_unique<FavoritesView>(page, favoritesLimit(options));
        case StartWidgetContent::clock:
            return std::make_unique<HostedView>(std::make_unique<StartClockWidget>(options, std::nullopt));
        case StartWidgetContent::weather: {
            auto& window = page.context();
            // Only the program's own application has the weather and the timers.
            auto* application = dynamic_cast<BrowserApplication*>(&window.application);
            if (!application) break;
            return std::make_unique<HostedView>(std::make_unique<StartWeatherWidget>(
                window, application->weather(), page.model().snapshot().privateMode));
        }
        case StartWidgetContent::timing: {
            auto& window = page.context();
            auto* application = dynamic_cast<BrowserApplication*>(&window.application);
            if (!application) break;
            // Several ids can share this content, so the id itself tells the stopwatch from the
            // rest. Profile, private mode and size are handed over once, here: the wrapper does
            // not pass `refresh` on.
            auto timing = std::make_unique<StartTimingWidget>(
                application->startTimers(), window.selectedProfileID.get(),
                page.model().snapshot().privateMode, id == "stopwatch", size == StartWidgetSize::square,
                !page.model().state().editing);
            auto* shown = timing.get();
            return std::make_unique<HostedView>(std::move(timing),
                                                [shown](bool editing) { shown->setShowsHeader(!editing); });
        }
        case StartWidgetContent::battery:
        case StartWidgetContent::browsingTime: {
            auto& window = page.context();
            // The program's own application has the resource monitor, made by its first card.
            auto* application = dynamic_cast<BrowserApplication*>(&window.application);
            if (!application) break;
            if (auto view = makeMonitorWidgetView(content, window, application->makeResourceMonitor(),
                                                  !page.model().state().editing))
                return view;
            break;
        }
    }
    return std::make_unique<StandInView>(id);
}

}  // namespace mirl
