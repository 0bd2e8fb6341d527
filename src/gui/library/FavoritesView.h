#pragma once

#include <giomm/simpleactiongroup.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"
#include "core/import/ImportPreview.h"
#include "core/model/BookmarkFolder.h"
#include "core/model/Favorite.h"
#include "gui/ui/ListPage.h"

namespace mirl {

class ProfileImportView;

class WindowContext;
class WindowLibrary;
class FavoritesPageController;
class LibraryEmptyState;
class LibraryHeader;
class WidthClamp;
class UserDefaults;

// Asks for a folder's name (a new folder without an id) in a dialog of the window's sheet
// queue; the answer is applied only while the window still shows the same profile.
void promptForBookmarkFolder(WindowContext& state, WindowLibrary& library,
                             const std::optional<Uuid>& folderID);

// The strip above the bookmarks that picks the folder shown and renames, deletes and makes
// folders.
class BookmarkFolderBar : public Gtk::Box {
public:
    BookmarkFolderBar(WindowContext& state, FavoritesPageController& controller, UserDefaults* defaults);

    void refresh();
    Gtk::MenuButton& folderMenu() { return menu_; }
    Gtk::Button& renameButton() { return rename_; }
    Gtk::Button& deleteButton() { return delete_; }
    Gtk::Button& newFolderButton() { return newFolder_; }

private:
    WindowContext& state_;
    FavoritesPageController& controller_;
    UserDefaults* defaults_;
    Gtk::MenuButton menu_;
    Gtk::Box menuLabel_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label menuTitle_;
    Gtk::Button rename_;
    Gtk::Button delete_;
    Gtk::Button newFolder_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

// The bookmarks page of a window: the folder bar, the bookmarks of the shown folder as rows that
// open, move and remove them, and the export of all of them.
class FavoritesView : public ListPage {
public:
    FavoritesView(WindowContext& state, WindowLibrary& library, UserDefaults* defaults = nullptr);
    ~FavoritesView() override;

    FavoritesPageController& controller() { return *controller_; }
    BookmarkFolderBar& folderBar() { return *bar_; }
    Gtk::Button& addButton() { return add_; }
    const Gtk::Label& countLabel() const { return count_; }
    // The row of a bookmark, or none.
    Gtk::Widget* row(const Uuid& bookmarkID);
    // Writes the export to `file`, as the save panel's answer does.
    void exportTo(const std::filesystem::path& file);
    // Asks to confirm the pending deletion in an alert of the window's sheet queue.
    void confirmDeletion();

private:
    void refresh();
    void rebuildRows();
    Gtk::Widget* makeRow(const Favorite& favorite);
    void chooseExportFile();
    void chooseImportFile();
    // Shows the import sheet over the window for a read bookmarks export.
    void reviewImport(ProfileImportPreview preview);

    WindowContext& state_;
    UserDefaults* defaults_;
    std::unique_ptr<FavoritesPageController> controller_;
    std::unique_ptr<LibraryHeader> header_;
    std::unique_ptr<BookmarkFolderBar> bar_;
    Gtk::Box countRow_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label count_;
    Gtk::Button add_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 8};
    std::unique_ptr<LibraryEmptyState> empty_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box fileRow_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button import_;
    Gtk::Button export_;
    std::unique_ptr<ProfileImportView> importSheet_;
    std::vector<std::pair<Uuid, Gtk::Widget*>> shownRows_;
    std::vector<Favorite> shownFavorites_;
    std::vector<BookmarkFolder> shownFolders_;
    Lifetime<FavoritesView> lifetime_{this};
    bool confirming_ = false;
};

}  // namespace mirl
