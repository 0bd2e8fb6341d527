/*
 * Builds the find strip's widgets and ties them to the tab's find controller. Edits go from the
 * field, the case toggle and the buttons into the controller, and its change signals come back
 * through update(), which refreshes the widgets; updating_ marks that refresh so it is not taken
 * for a new edit. Typing searches after a pause, while Return and the step buttons search at once
 * and drop the pending search. The tab is held weakly, so finder() must be asked, and its answer
 * tested for null, before each use.
 */
#include "gui/page/PageFindBar.h"

#include <glibmm/main.h>

#include "core/omnibar/OmnibarState.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/FindBarState.h"
#include "core/windows/WindowContext.h"
#include "gui/omnibar/OmnibarTextField.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

PageFindBar::PageFindBar(WindowContext& state, FindBarState& find, const OmnibarState& omnibar,
                         const std::shared_ptr<BrowserTab>& tab)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      state_(state),
      find_(find),
      omnibar_(omnibar),
      tab_(tab),
      row_(Gtk::Orientation::HORIZONTAL, 8),
      searchBox_(Gtk::Orientation::HORIZONTAL, 8),
      field_(std::make_unique<OmnibarTextField>("find on page", 12)),
      matchButtons_(Gtk::Orientation::HORIZONTAL, 0) {
    set_name("mirl-find-bar");
    add_css_class("mirl-find-bar");
    set_hexpand(true);
    set_vexpand(false);
    set_valign(Gtk::Align::START);

    row_.set_size_request(-1, 33);
    row_.set_margin_start(12);
    row_.set_margin_end(12);
    row_.set_valign(Gtk::Align::CENTER);

    searchBox_.add_css_class("mirl-find-box");
    searchBox_.set_size_request(300, 24);
    searchBox_.set_valign(Gtk::Align::CENTER);
    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 12);
    icon->set_opacity(0.6);
    icon->set_margin_start(4);
    searchBox_.append(*icon);
    field_->set_hexpand(true);
    field_->set_size_request(100, 22);
    field_->setFadesOverflow(false);
    setAccessibleLabel(*field_, "find on page");
    searchBox_.append(*field_);

    status_.add_css_class("mirl-find-status");
    status_.set_single_line_mode(true);
    searchBox_.append(status_);
    clear_.add_css_class("mirl-plain-button");
    // The cross's 18 points take the 16-point box and two of its margin: the field keeps its
    // width.
    clear_.set_child(*makeSmallCross());
    clear_.set_size_request(16, 20);
    clear_.set_margin_end(2);
    setAccessibleLabel(clear_, "clear find text");
    clear_.set_tooltip_text("clear find text");
    // Asks for a reset with true, where close() and the destructor pass false to keep the query.
    // The field keeps the keyboard so the user can type the next query at once.
    clear_.signal_clicked().connect([this] {
        if (auto* controller = finder()) controller->reset(true);
        field_->focus(false);
    });
    searchBox_.append(clear_);
    row_.append(searchBox_);

    caseToggle_.set_label("Aa");
    caseToggle_.add_css_class("mirl-find-case");
    caseToggle_.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(caseToggle_, "match case");
    caseToggle_.set_tooltip_text("match uppercase and lowercase exactly");
    caseToggle_.signal_toggled().connect([this] {
        // update() moves the toggle too, and that emits the same signal as a click; such a change
        // must not start a search.
        if (updating_) return;
        auto* controller = finder();
        if (!controller || controller->caseSensitive.get() == caseToggle_.get_active()) return;
        controller->caseSensitive = caseToggle_.get_active();
        search(false);
    });
    row_.append(caseToggle_);

    previous_ = std::make_unique<IconButton>(MirlIcon::disclosureUp, "previous match (Shift+↵)", 16,
                                             [this] { search(true); });
    next_ = std::make_unique<IconButton>(MirlIcon::disclosureDown, "next match (↵)", 16,
                                         [this] { search(false); });
    // The trimmed chevrons at the buttons' light weight read as disabled: a regular weight
    // draws them in solid strokes, like the bar's other controls.
    for (auto* button : {previous_.get(), next_.get()}) button->iconView().setWeight(400);
    matchButtons_.add_css_class("mirl-find-matches");
    matchButtons_.set_valign(Gtk::Align::CENTER);
    matchButtons_.append(*previous_);
    matchButtons_.append(*next_);
    row_.append(matchButtons_);

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    row_.append(*spacer);
    close_ = std::make_unique<IconButton>(MirlIcon::close, "close find (Esc)", 16, [this] { close(); });
    close_->set_valign(Gtk::Align::CENTER);
    row_.append(*close_);
    append(row_);

    hairline_.add_css_class("mirl-find-hairline");
    hairline_.set_size_request(-1, 1);
    append(hairline_);

    OmnibarTextField::Callbacks callbacks;
    callbacks.submit = [this] { search(false); };
    callbacks.complete = [this] { search(false); };
    callbacks.alternateSubmit = [this](const OmnibarKeys& keys) {
        // Only Shift by itself steps backwards. With a further modifier held the callback answers
        // false and no search starts.
        if (!keys.shift || keys.control || keys.option || keys.command || keys.other) return false;
        search(true);
        return true;
    };
    // Only the sign of the step counts: -3 asks for one previous match, and 0 or 2 for one next
    // match.
    callbacks.move = [this](int step) { search(step < 0); };
    callbacks.cancel = [this] { close(); };
    callbacks.changed = [this](const std::string& text) {
        if (updating_) return;
        // The query is stored at once and only the search waits, so Return pressed within the
        // delay already searches the new text.
        if (auto* controller = finder()) controller->query = text;
        scheduleSearch();
    };
    field_->setCallbacks(std::move(callbacks));

    // The controller belongs to the tab and can outlive this bar, while the slots capture the bar
    // itself. The connections are therefore kept and cut in the destructor.
    if (auto* controller = finder()) {
        for (auto* signal : {&controller->query.changed(), &controller->caseSensitive.changed(),
                             &controller->count.changed(), &controller->index.changed(),
                             &controller->searching.changed(), &controller->found.changed(),
                             &controller->unavailable.changed()})
            observers_.push_back(signal->connect([this] { update(); }));
    }
    // Copied before the first update() so that the current command does not count as a new one
    // there. The first focus comes from focusPending_, which starts out true, once the bar is
    // mapped.
    focusID_ = find_.focusID.get();
    update();
    // A query the tab's controller still holds is searched again once the bar shows.
    scheduleSearch();
    signal_map().connect([this] {
        if (!focusPending_) return;
        focusPending_ = false;
        takeFocus();
    });
}

PageFindBar::~PageFindBar() {
    typing_.disconnect();
    // Cut before the reset below, since a value the reset changes would otherwise call update() on
    // a bar that is being destroyed.
    for (auto& observer : observers_) observer.disconnect();
    // Leaving the window clears the page's highlighting; the query stays with the tab.
    if (auto* controller = finder()) controller->reset(false);
}

const BrowserTab* PageFindBar::tab() const { return tab_.lock().get(); }

// Null once the tab is gone. The pointer leads into the tab and does not keep it alive, so use it
// at once and do not store it.
FindController* PageFindBar::finder() const {
    auto tab = tab_.lock();
    return tab ? &tab->finder : nullptr;
}

// Each call restarts the wait: keystrokes at 0, 100 and 200 ms give one search, at 340 ms.
void PageFindBar::scheduleSearch() {
    typing_.disconnect();
    typing_ = Glib::signal_timeout().connect(
        [this] {
            search(false);
            return false;
        },
        typingDelayMilliseconds);
}

void PageFindBar::search(bool backwards) {
    // Without this, Return pressed shortly after a keystroke would search now and again when the
    // timer runs out.
    typing_.disconnect();
    if (auto* controller = finder()) controller->find(backwards);
}

void PageFindBar::close() {
    typing_.disconnect();
    if (auto* controller = finder()) controller->reset(false);
    find_.visible = false;
}

void PageFindBar::takeFocus() {
    // The address bar keeps the keys it is being typed into: a bar shown on the new tab it
    // opened for, or rebuilt under it, leaves them there.
    if (omnibar_.visible.get()) return;
    field_->focus(true);
}

void PageFindBar::update() {
    auto* controller = finder();
    if (!controller) return;
    updating_ = true;
    // Typing sets the query, whose signal leads back here; equal text is left alone, and so is a
    // field in the middle of a composition.
    if (!field_->composing() && field_->text() != controller->query.get()) field_->setText(controller->query.get());
    caseToggle_.set_active(controller->caseSensitive.get());
    updating_ = false;

    bool hasQuery = !controller->query->empty();
    const auto& count = controller->count.get();
    status_.set_visible(hasQuery);
    clear_.set_visible(hasQuery);
    // An unset count means no result is known yet, which differs from a count of 0. A 0 during a
    // running search is not reported as a failure.
    bool noMatches = count && *count == 0 && !controller->searching.get();
    status_.set_text(noMatches ? "no matches" : controller->statusText());
    if (noMatches) {
        status_.add_css_class("no-matches");
    } else {
        status_.remove_css_class("no-matches");
    }
    setAccessibleLabel(status_, controller->statusText());
    // An unknown count still allows stepping: a query with no count enables both buttons, and a
    // count of 0 disables them.
    bool canStep = hasQuery && !(count && *count == 0);
    previous_->set_sensitive(canStep);
    next_->set_sensitive(canStep);

    if (state_.selectedProfileRecord().privateMode) {
        add_css_class("private");
    } else {
        remove_css_class("private");
    }
    // A new find command focuses the field again and selects the query.
    if (focusID_ != find_.focusID.get()) {
        focusID_ = find_.focusID.get();
        // An unmapped field cannot take the keyboard, so the request waits for the map handler.
        if (get_mapped())
            takeFocus();
        else
            focusPending_ = true;
    }
}

}  // namespace mirl
