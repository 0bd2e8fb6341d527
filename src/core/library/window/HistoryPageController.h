#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/library/HistoryPresentation.h"
#include "core/library/HistorySelection.h"
#include "core/library/LibraryPages.h"
#include "core/model/BrowserPage.h"

namespace mirl {

class WindowContext;
class WindowLibrary;

// What the history page does with its list: which visits are selected, when input on a row
// counts, the deletion that waits for its confirmation, and the keys of the list. The page's
// view lays out and forwards; everything it decides is here. Main thread only.
class HistoryPageController {
public:
    using Summary = HistoryPresentation::Summary;

    // Visits waiting for the confirmation, with the profile they belong to.
    struct PendingDeletion {
        std::set<Uuid> ids;
        Uuid profileID;
        std::string profileName;
    };

    // The row's context menu.
    struct RowMenuItem {
        enum class Action { openInNewTab, deleteSelection, deleteRow };
        std::string title;
        Action action;
        bool operator==(const RowMenuItem&) const = default;
    };

    // The keys of the list.
    enum class Key { returnKey, deleteKey, a, escape };

    // What the page opens in its window.
    struct Hooks {
        // An address in a new tab (true) or the selected one.
        std::function<void(const std::string& address, bool newTab)> openAddress;
        std::function<void(BrowserPage page)> openPage;
    };

    // Reads the window's selected profile and deletes visits through the window's library.
    HistoryPageController(WindowContext& window, WindowLibrary& library, HistoryPresentation& presentation,
                          Hooks hooks);
    ~HistoryPageController();
    HistoryPageController(const HistoryPageController&) = delete;
    HistoryPageController& operator=(const HistoryPageController&) = delete;

    // Fires after the selection or the pending deletion changed.
    sigc::signal<void()> changed;
    // Fires when a selection by the pointer or the keyboard should give the list the focus.
    sigc::signal<void()> focusList;

    const HistorySelection& selection() const { return selection_; }
    const std::optional<PendingDeletion>& pendingDeletion() const { return pending_; }
    HistoryPresentation& presentation() { return presentation_; }

    bool isBusy() const { return presentation_.isBusy(); }
    // Input on a visit counts while the list is not busy, shows the window's profile and lists it.
    bool canAct(const Uuid& visitID) const;
    bool isSelected(const Summary& summary) const;

    void selectAll();
    // A click (or the checkbox, with `forceToggle`) on a row: the selection rule, then all of
    // the row's visits follow its own.
    void select(const Summary& summary, bool forceToggle, bool ctrl, bool shift);
    void deleteSelection();
    void requestDeletion(const std::set<Uuid>& visitIDs);
    // Deletes the pending visits from the profile they came from, unless it is busy.
    void deleteConfirmedVisits();
    void cancelDeletion();
    void openInNewTab(const HistoryPresentation::Row& row);
    void openCookies();

    // Whether the key was used; an unused key goes on to the rest of the window.
    bool handleKey(Key key, bool ctrl);
    // Whether the list's delete key may delete now.
    bool deleteKeyEnabled() const { return !isBusy() && !selection_.empty(); }

    std::vector<RowMenuItem> rowMenu(const Summary& summary) const;
    void performRowMenu(const Summary& summary, RowMenuItem::Action action);

    // What the list shows when it lists no visit.
    HistoryStatus status() const;
    // "delete 3" on the search row's button while visits are selected.
    std::string deleteButtonTitle() const;
    // The row's accessible description: its title, and ", 3 visits" for a row of 3.
    static std::string rowLabel(const Summary& summary);

private:
    void applyGroupRule(const Summary& summary);
    void setSelection(HistorySelection selection);

    WindowContext& window_;
    WindowLibrary& library_;
    Hooks hooks_;
    HistoryPresentation& presentation_;
    HistorySelection selection_;
    std::optional<PendingDeletion> pending_;
    std::vector<sigc::connection> connections_;
};

}  // namespace mirl
