#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <set>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/library/HistoryPresentation.h"
#include "gui/ui/ListPage.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class WidthClamp;

class ClearingSheet;
class HistoryPageController;
class LibraryDeleteKey;
class LibraryEmptyState;
class LibraryHeader;
class UserDefaults;
class WindowContext;
class WindowLibrary;

// The history page of a window: the search row, and the visits of the window's profile by day
// and browsing session in a list that mounts only the rows near the viewport. Clicks select (Ctrl
// toggles, Shift extends), a double click opens the visit in a new tab, the delete key and the
// context menu delete after a confirmation. What it decides lives in HistoryPageController.
class HistoryView : public ListPage {
public:
    class Row;
    class List;

    // A visit opens, and the page opens other pages, through `actions`.
    HistoryView(WindowContext& state, WindowLibrary& library, WindowActions actions,
                UserDefaults* defaults = nullptr,
                std::unique_ptr<HistoryPresentation> presentation = nullptr);
    ~HistoryView() override;

    HistoryPresentation& presentation() { return *presentation_; }
    HistoryPageController& controller() { return *controller_; }
    Gtk::Entry& searchField() { return search_; }
    // The list of day headers, session headers and visits.
    Gtk::Widget& list();
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    Gtk::Button& deleteButton() { return delete_; }
    Gtk::Button& selectAllButton() { return selectAll_; }
    Gtk::Button& clearButton() { return clear_; }
    // The clearing sheet on screen, if any.
    ClearingSheet* clearingSheet() const { return clearingSheet_; }
    // The rows bound now, for tests that find one by its visit.
    const std::set<Row*>& boundRows() const { return rows_; }
    LibraryDeleteKey& deleteKey() { return *deleteKey_; }
    // The clickable part of the bound row of a visit, or none while no row shows it or the rows
    // wait to be laid out where their lines now stand.
    Gtk::Widget* visitRow(const Uuid& visitID) const;

    // Asks to confirm the pending deletion in an alert of the window's sheet queue.
    void confirmDeletion();
    // Shows the form that clears the profile's browsing data in a sheet of the window's queue.
    void presentClearing();

private:
    friend class Row;
    friend class List;
    void refresh();
    bool listKey(guint keyval, Gdk::ModifierType state);

    WindowContext& state_;
    UserDefaults* defaults_;
    std::unique_ptr<HistoryPresentation> presentation_;
    std::unique_ptr<HistoryPageController> controller_;
    std::unique_ptr<LibraryHeader> header_;
    Gtk::Box searchRow_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Entry search_;
    Gtk::Box busyBox_;
    Gtk::Spinner spinner_;
    Gtk::Button selectAll_;
    Gtk::Button cookies_;
    Gtk::Button clear_;
    Gtk::Button delete_;
    Gtk::Box statusBox_{Gtk::Orientation::VERTICAL};
    Gtk::Label busyText_;
    std::unique_ptr<LibraryEmptyState> empty_;
    std::unique_ptr<List> list_;
    std::set<Row*> rows_;
    std::unique_ptr<LibraryDeleteKey> deleteKey_;
    Lifetime<HistoryView> lifetime_{this};
    bool confirming_ = false;
    ClearingSheet* clearingSheet_ = nullptr;
};

}  // namespace mirl
