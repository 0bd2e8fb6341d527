#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <set>
#include <vector>

#include "core/base/Lifetime.h"
#include "gui/ui/ListPage.h"
#include "gui/windows/WindowActions.h"

namespace mirl {

class CookieManagerModel;
class DestructiveAlert;
class IndexListModel;
class LibraryDeleteKey;
class LibraryEmptyState;
class UserDefaults;
class WidthClamp;
class WindowContext;

// The cookies of the window's profile by domain: a search row, a summary, the rows (domain
// headers and cookies, mounted only on screen), and deletion of one cookie, the selection or a
// domain after a confirmation. What it decides lives in CookieManagerModel.
class CookieManagerView : public ListPage {
public:
    class Row;

    CookieManagerView(WindowContext& window, WindowActions actions, UserDefaults* defaults = nullptr);
    ~CookieManagerView() override;

    CookieManagerModel& model() { return *model_; }
    Gtk::Entry& searchField() { return search_; }
    Gtk::Button& selectAllButton() { return selectAll_; }
    Gtk::Button& deleteButton() { return delete_; }
    Gtk::Label& summary() { return summary_; }
    Gtk::Label& footnote() { return *footnote_; }
    Gtk::ListView& list() { return *list_; }
    LibraryEmptyState& emptyState() { return *empty_; }
    Gtk::Spinner& progress() { return progress_; }
    const std::set<Row*>& boundRows() const { return rows_; }
    DestructiveAlert* confirmation() { return confirmation_; }

private:
    friend class Row;
    void refresh();
    void showConfirmation();

    WindowContext& window_;
    WindowActions actions_;
    UserDefaults* defaults_;
    std::unique_ptr<CookieManagerModel> model_;
    // Managed: the clamps that hold them let them go.
    Gtk::Box* searchRow_ = nullptr;
    Gtk::Entry search_;
    Gtk::Button selectAll_;
    Gtk::Button delete_;
    Gtk::Button history_;
    Gtk::Label summary_;
    Gtk::Spinner progress_;
    std::unique_ptr<LibraryEmptyState> empty_;
    std::unique_ptr<IndexListModel> listModel_;
    Gtk::ListView* list_ = nullptr;
    Gtk::Label* footnote_ = nullptr;
    std::set<Row*> rows_;
    std::unique_ptr<LibraryDeleteKey> deleteKey_;
    DestructiveAlert* confirmation_ = nullptr;
    Lifetime<CookieManagerView> lifetime_{this};
};

}  // namespace mirl
