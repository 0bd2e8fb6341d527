#include "gui/library/BookmarkEditor.h"

#include <glibmm/main.h>
#include <gtkmm/grid.h>
#include <gtkmm/stringlist.h>

#include "core/base/Text.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "core/windows/WindowLibrary.h"
#include "gui/library/LibraryHeader.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"

namespace mirl {

namespace {

constexpr int editorWidth = 420;
constexpr int editorPadding = 24;

Gtk::Label* fieldTitle(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(1);
    return label;
}

}  // namespace

BookmarkEditor::BookmarkEditor(WindowContext& state, WindowLibrary& library, const BookmarkDraft& draft,
                               Gtk::Window* parent, std::function<void()> closed)
    : SheetWindow([this] { cancel(); }),
      state_(state),
      library_(library),
      draft_(draft),
      closed_(std::move(closed)) {
    installLibraryStyles();
    add_css_class("mirl-bookmark-editor");
    add_css_class("mirl-page-sheet");
    const bool split = draft_.split.has_value();
    set_title(split ? "save split view" : "save bookmark");
    setParentWindow(*this, parent);
    set_modal(true);
    set_destroy_with_parent(true);
    set_resizable(false);
    set_default_size(editorWidth, -1);
    column_.set_size_request(editorWidth - 2 * editorPadding, -1);
    column_.set_margin(editorPadding);

    heading_.set_text(split ? "save split view" : "save bookmark");
    heading_.add_css_class("mirl-editor-heading");
    heading_.set_xalign(0);
    column_.append(heading_);

    auto* form = Gtk::make_managed<Gtk::Grid>();
    form->set_row_spacing(8);
    form->set_column_spacing(10);
    int row = 0;
    auto addField = [&](const std::string& title, Gtk::Widget& field) {
        form->attach(*fieldTitle(title), 0, row);
        field.set_hexpand(true);
        form->attach(field, 1, row);
        setAccessibleLabel(field, title);
        ++row;
    };
    address_.set_text(draft_.address);
    addField(split ? "left address" : "address", address_);
    if (split) {
        rightAddress_.set_text(draft_.split->address);
        addField("right address", rightAddress_);
    }
    name_.set_text(draft_.title);
    addField("name", name_);
    std::vector<Glib::ustring> names{"favorites"};
    folderChoices_.push_back(std::nullopt);
    if (const auto* profile = state_.application.profile(state_.selectedProfileID.get()); profile && profile->bookmarkFolders)
        for (const auto& folder : *profile->bookmarkFolders) {
            names.push_back(folder.name);
            folderChoices_.push_back(folder.id);
        }
    folder_.set_model(Gtk::StringList::create(names));
    // A draft whose folder is gone shows no choice until one is made.
    guint selected = GTK_INVALID_LIST_POSITION;
    for (std::size_t i = 0; i < folderChoices_.size(); ++i)
        if (folderChoices_[i] == draft_.folderID) selected = static_cast<guint>(i);
    folder_.set_selected(selected);
    folder_.property_selected().signal_changed().connect([this] {
        auto index = folder_.get_selected();
        if (index < folderChoices_.size()) draft_.folderID = folderChoices_[index];
    });
    addField("folder", folder_);
    column_.append(*form);

    error_.add_css_class("mirl-editor-error");
    error_.set_xalign(0);
    error_.set_wrap(true);
    error_.set_visible(false);
    column_.append(error_);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    cancel_.set_label("cancel");
    cancel_.signal_clicked().connect([this] { cancel(); });
    buttons->append(cancel_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons->append(*spacer);
    save_.set_label("save");
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] { save(); });
    buttons->append(save_);
    column_.append(*buttons);
    set_child(column_);
    set_default_widget(save_);
    for (auto* field : {&address_, &rightAddress_, &name_}) field->set_activates_default(true);
    address_.signal_changed().connect([this] { updateSaveButton(); });
    updateSaveButton();

    address_.grab_focus();
}

BookmarkEditor::~BookmarkEditor() = default;

int BookmarkEditor::fieldCount() const { return draft_.split ? 4 : 3; }

void BookmarkEditor::updateSaveButton() {
    draft_.address = address_.get_text();
    save_.set_sensitive(!trimmedWhitespaceAndNewlines(draft_.address).empty());
}

void BookmarkEditor::save() {
    if (finished_ || !save_.get_sensitive()) return;
    draft_.address = address_.get_text();
    draft_.title = name_.get_text();
    if (draft_.split) draft_.split->address = rightAddress_.get_text();
    bool saved = library_.saveBookmark(draft_.title, draft_.address, draft_.folderID, draft_.profileID,
                                       draft_.split ? std::optional(draft_.split->address) : std::nullopt,
                                       draft_.split ? draft_.split->fraction : 0.5);
    if (saved) {
        finish();
        return;
    }
    error_.set_text(draft_.split ? "enter valid addresses for both pages and choose an existing folder"
                                 : "enter a valid website address and choose an existing folder");
    error_.set_visible(true);
}

void BookmarkEditor::cancel() { finish(); }

void BookmarkEditor::finish() {
    if (finished_) return;
    finished_ = true;
    auto closed = std::exchange(closed_, nullptr);
    hide();
    if (closed) closed();
}

// ---- presenter ----

BookmarkEditorPresenter::BookmarkEditorPresenter(WindowContext& state, WindowLibrary& library,
                                                 Published<std::optional<BookmarkDraft>>& draft,
                                                 Gtk::Window& window)
    : state_(state), library_(library), draft_(draft), window_(window) {
    connection_ = draft_.changed().connect([this] { draftChanged(); });
    draftChanged();
}

BookmarkEditorPresenter::~BookmarkEditorPresenter() {
    lifetime_.end();
    connection_.disconnect();
    if (auto* editor = std::exchange(editor_, nullptr)) editor->cancel();
}

void BookmarkEditorPresenter::draftChanged() {
    const auto& draft = draft_.get();
    if (draft && presented_ == draft->id) return;
    // A draft that is gone or replaced closes the editor on screen; the queue then shows the new one.
    if (editor_) {
        auto* editor = std::exchange(editor_, nullptr);
        presented_.reset();
        editor->cancel();
    }
    if (!draft) return;
    auto* coordinator = state_.application.coordinator;
    if (!coordinator) return;
    presented_ = draft->id;
    Uuid id = draft->id;
    auto alive = lifetime_.weak();
    coordinator->enqueueSheet(
        state_.state(),
        [this, alive, id](std::function<void()> done) {
            const auto& current = draft_.get();
            if (!Lifetime<BookmarkEditorPresenter>::get(alive) || !current || current->id != id) {
                done();
                return;
            }
            auto* editor = new BookmarkEditor(state_, library_, *current, &window_, nullptr);
            editor_ = editor;
            auto closedOnce = [this, alive, id, editor, done] {
                if (Lifetime<BookmarkEditorPresenter>::get(alive)) {
                    if (editor_ == editor) editor_ = nullptr;
                    if (presented_ == id) presented_.reset();
                    // Closing the sheet for any reason ends the draft it showed.
                    const auto& current = draft_.get();
                    if (current && current->id == id) draft_ = std::nullopt;
                }
                done();
                // The sheet may be inside its own handler: it goes in a later turn.
                Glib::signal_idle().connect_once([editor] {
                    editor->destroy();
                    delete editor;
                });
            };
            editor->setClosed(closedOnce);
            editor->present();
            editor->addressField().grab_focus();
        },
        [this, alive, id] {
            if (!Lifetime<BookmarkEditorPresenter>::get(alive)) return;
            if (presented_ == id) presented_.reset();
            const auto& current = draft_.get();
            if (current && current->id == id) draft_ = std::nullopt;
        });
}

}  // namespace mirl
