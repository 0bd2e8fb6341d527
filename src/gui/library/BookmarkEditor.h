#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/library/BookmarkDraft.h"
#include "gui/ui/SheetWindow.h"

namespace mirl {

class WindowContext;
class WindowLibrary;

// The sheet in which a bookmark draft is edited and saved: its address (and the right page's
// for a split), its name and its folder. Saving goes through the window's library; a refused save keeps
// the sheet open with its error text. Modal for its browser window, 420 points wide.
class BookmarkEditor : public SheetWindow {
public:
    // `closed` runs once when the sheet ends, saved or not.
    BookmarkEditor(WindowContext& state, WindowLibrary& library, const BookmarkDraft& draft,
                   Gtk::Window* parent, std::function<void()> closed);
    ~BookmarkEditor() override;

    const BookmarkDraft& draft() const { return draft_; }
    Gtk::Entry& addressField() { return address_; }
    // The right page's field of a split draft; none for a page draft.
    Gtk::Entry* rightAddressField() { return draft_.split ? &rightAddress_ : nullptr; }
    Gtk::Entry& nameField() { return name_; }
    Gtk::DropDown& folderPicker() { return folder_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& cancelButton() { return cancel_; }
    const Gtk::Label& heading() const { return heading_; }
    const Gtk::Label& errorLabel() const { return error_; }
    // The number of fields the form shows.
    int fieldCount() const;

    void save();
    void cancel();
    void setClosed(std::function<void()> closed) { closed_ = std::move(closed); }

private:
    void finish();
    void updateSaveButton();

    WindowContext& state_;
    WindowLibrary& library_;
    BookmarkDraft draft_;
    std::function<void()> closed_;
    std::vector<std::optional<Uuid>> folderChoices_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Label heading_;
    Gtk::Entry address_;
    Gtk::Entry rightAddress_;
    Gtk::Entry name_;
    Gtk::DropDown folder_;
    Gtk::Label error_;
    Gtk::Button cancel_;
    Gtk::Button save_;
    bool finished_ = false;
};

// Shows the bookmark editor while the window's draft is set: each new draft opens it through the
// window's sheet queue, and closing it for any reason clears the draft.
class BookmarkEditorPresenter {
public:
    // `draft` is the window's bookmark draft.
    BookmarkEditorPresenter(WindowContext& state, WindowLibrary& library,
                            Published<std::optional<BookmarkDraft>>& draft, Gtk::Window& window);
    ~BookmarkEditorPresenter();
    BookmarkEditorPresenter(const BookmarkEditorPresenter&) = delete;
    BookmarkEditorPresenter& operator=(const BookmarkEditorPresenter&) = delete;

    // The editor on screen, if any.
    BookmarkEditor* editor() const { return editor_; }

private:
    void draftChanged();

    WindowContext& state_;
    WindowLibrary& library_;
    Published<std::optional<BookmarkDraft>>& draft_;
    Gtk::Window& window_;
    BookmarkEditor* editor_ = nullptr;
    // The draft the editor shows or waits in the queue to show.
    std::optional<Uuid> presented_;
    Lifetime<BookmarkEditorPresenter> lifetime_{this};
    sigc::connection connection_;
};

}  // namespace mirl
