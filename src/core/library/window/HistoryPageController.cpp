/*
 * Turns clicks, keys and menu choices on the history list into selection changes, deletions and
 * opened pages. The selection is a set of visit ids, while a row may stand for several visits, so
 * select and isSelected translate between the two. The presentation supplies the listed visits and
 * the busy state, and a change of its order trims the selection. A deletion is first stored by
 * requestDeletion and carried out by deleteConfirmedVisits, which may happen after the window has
 * switched profiles.
 */
#include "core/library/window/HistoryPageController.h"

#include "core/model/BrowserPage.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowLibrary.h"

namespace mirl {

HistoryPageController::HistoryPageController(WindowContext& window, WindowLibrary& library,
                                             HistoryPresentation& presentation, Hooks hooks)
    : window_(window), library_(library), hooks_(std::move(hooks)), presentation_(presentation) {
    connections_.push_back(presentation_.ordered.changed().connect([this] {
        // The trimming works on a copy so that the result can be compared, and changed fires only
        // if a selected visit left the list.
        HistorySelection kept = selection_;
        kept.keepListed(presentation_.ordered.get());
        if (kept != selection_) setSelection(std::move(kept));
    }));
    // Visit ids belong to the former profile, so nothing stays selected across a switch.
    connections_.push_back(window_.selectedProfileID.changed().connect([this] { setSelection({}); }));
}

HistoryPageController::~HistoryPageController() {
    // The slots capture this and would outlive the controller if they stayed connected.
    for (auto& connection : connections_) connection.disconnect();
}

void HistoryPageController::setSelection(HistorySelection selection) {
    selection_ = std::move(selection);
    // Emits even if the new selection equals the old one; a caller that wants to avoid that
    // compares first, as the slot for ordered does.
    changed.emit();
}

bool HistoryPageController::canAct(const Uuid& visitID) const {
    // The presentation may still list the former profile just after a switch, so its profile is
    // compared with the window's before the visit is looked up.
    return !isBusy() && presentation_.profileID() == window_.selectedProfileID.get() &&
           presentation_.isVisible(visitID);
}

bool HistoryPageController::isSelected(const Summary& summary) const {
    if (selection_.ids.count(summary.row->visit.id)) return true;
    // One selected visit is enough for the row to count as selected, even if the visit the row
    // shows is not selected itself.
    for (const auto& id : summary.repeats)
        if (selection_.ids.count(id)) return true;
    return false;
}

void HistoryPageController::selectAll() {
    if (isBusy()) return;
    HistorySelection all;
    all.selectAll(presentation_.ordered.get());
    setSelection(std::move(all));
}

// Makes the repeats follow the row's own visit. If a row shows visit A with repeats B and C,
// selecting A inserts B and C, so three ids are selected, and deselecting A erases them. It emits
// nothing; select does that afterwards.
void HistoryPageController::applyGroupRule(const Summary& summary) {
    bool selected = selection_.ids.count(summary.row->visit.id) > 0;
    for (const auto& id : summary.repeats) {
        if (selected)
            selection_.ids.insert(id);
        else
            selection_.ids.erase(id);
    }
}

void HistoryPageController::select(const Summary& summary, bool forceToggle, bool ctrl, bool shift) {
    if (!canAct(summary.row->visit.id)) return;
    // The checkbox and ctrl both act as a toggle. The group rule must come after this call because
    // it reads the state the call gives the row's own visit, and the signals come last so that
    // listeners see the finished selection.
    selection_.select(summary.row->visit.id, presentation_.ordered.get(), forceToggle || ctrl, shift);
    applyGroupRule(summary);
    changed.emit();
    focusList.emit();
}

void HistoryPageController::deleteSelection() {
    if (isBusy()) return;
    requestDeletion(selection_.ids);
}

void HistoryPageController::requestDeletion(const std::set<Uuid>& visitIDs) {
    Uuid profileID = window_.selectedProfileID.get();
    // An empty set would ask about nothing, and a busy profile would refuse the deletion on
    // confirmation anyway.
    if (visitIDs.empty() || library_.isProfileBusy(profileID)) return;
    // The profile's id and name are stored with the visits, so the question keeps its meaning if
    // the window changes profile.
    pending_ = PendingDeletion{visitIDs, profileID, window_.profileRecord(profileID).name};
    changed.emit();
}

void HistoryPageController::deleteConfirmedVisits() {
    // While the profile is busy the pending deletion is kept, so it can be confirmed again later.
    if (!pending_ || library_.isProfileBusy(pending_->profileID)) return;
    auto pending = std::move(*pending_);
    // Cleared before the library call, so listeners that run during the deletion do not see it as
    // still pending.
    pending_.reset();
    library_.deleteVisits(pending.ids, pending.profileID);
    // After a switch the selection belongs to another profile and is left alone. clear is used in
    // place of setSelection so that changed fires once, below.
    if (window_.selectedProfileID.get() == pending.profileID) selection_.clear();
    changed.emit();
}

void HistoryPageController::cancelDeletion() {
    if (!pending_) return;
    pending_.reset();
    changed.emit();
}

void HistoryPageController::openInNewTab(const HistoryPresentation::Row& row) {
    if (canAct(row.visit.id)) hooks_.openAddress(row.visit.address, true);
}

void HistoryPageController::openCookies() { hooks_.openPage(BrowserPage::cookies); }

bool HistoryPageController::handleKey(Key key, bool ctrl) {
    switch (key) {
        case Key::returnKey: {
            if (isBusy()) return false;
            // Opens only the first selected visit in list order: with five selected, one tab
            // opens. The key counts as used even if canAct then turns the visit down.
            for (const auto& section : presentation_.sections.get())
                for (const auto& row : section.rows)
                    if (selection_.ids.count(row->visit.id)) {
                        openInNewTab(*row);
                        return true;
                    }
            return false;
        }
        case Key::deleteKey:
            if (isBusy() || selection_.empty()) return false;
            deleteSelection();
            return true;
        case Key::a:
            // Without ctrl the letter is left to the rest of the window.
            if (isBusy() || !ctrl) return false;
            selectAll();
            return true;
        case Key::escape:
            // Escape works while the list is busy, unlike the other keys, and is passed on when
            // there is nothing to deselect.
            if (selection_.empty()) return false;
            setSelection({});
            return true;
    }
    return false;
}

std::vector<HistoryPageController::RowMenuItem> HistoryPageController::rowMenu(const Summary& summary) const {
    std::vector<RowMenuItem> items{{"open in new tab", RowMenuItem::Action::openInNewTab}};
    // The whole selection is offered only if it reaches beyond this row. For a selected row of 3
    // visits with 5 selected in all, the entry says "delete 5 visits"; with just those 3 selected,
    // it deletes the row.
    if (isSelected(summary) && selection_.ids.size() > summary.count())
        items.push_back({"delete " + std::to_string(selection_.ids.size()) + " visits",
                         RowMenuItem::Action::deleteSelection});
    else if (summary.count() < 2)
        items.push_back({"delete visit", RowMenuItem::Action::deleteRow});
    else
        items.push_back({"delete " + std::to_string(summary.count()) + " visits", RowMenuItem::Action::deleteRow});
    return items;
}

void HistoryPageController::performRowMenu(const Summary& summary, RowMenuItem::Action action) {
    switch (action) {
        case RowMenuItem::Action::openInNewTab: openInNewTab(*summary.row); break;
        case RowMenuItem::Action::deleteSelection: deleteSelection(); break;
        case RowMenuItem::Action::deleteRow: {
            // The list may have changed while the menu was open, so the row is checked again
            // before its visits are put up for deletion.
            if (!canAct(summary.row->visit.id)) return;
            auto ids = summary.visitIDs();
            requestDeletion(std::set<Uuid>(ids.begin(), ids.end()));
            break;
        }
    }
}

HistoryStatus HistoryPageController::status() const {
    const Profile* profile = window_.application.profile(window_.selectedProfileID.get());
    // A profile that is not found counts as a regular one, which also keeps the null pointer from
    // being read.
    return historyStatus(presentation_.isPreparing.get(), presentation_.isSearching.get(),
                         !presentation_.query().empty(), profile && profile->privateMode);
}

std::string HistoryPageController::deleteButtonTitle() const {
    // This counts visits, not rows: one selected row that stands for three visits gives "delete
    // 3".
    return "delete " + std::to_string(selection_.ids.size());
}

std::string HistoryPageController::rowLabel(const Summary& summary) {
    std::string label = summary.row->title();
    if (summary.count() >= 2) label += ", " + std::to_string(summary.count()) + " visits";
    return label;
}

}  // namespace mirl
