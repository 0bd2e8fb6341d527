/*
 * Builds the sheet that edits the vault's password draft and keeps its controls and that draft in
 * step. The draft is the single source: typing changes it, each change calls follow(), and
 * follow() brings the controls in line with it. A flag set during that refresh keeps the change
 * handlers from taking it for typing. The vault's error and lock state lead to follow() too, which
 * also decides whether saving is possible. A revealed password is hidden again by a timer on the
 * main queue.
 */
#include "gui/passwords/PasswordEditorView.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/stringlist.h>

#include "core/passwords/PasswordGenerator.h"
#include "core/passwords/PasswordManager.h"
#include "core/passwords/PasswordPresentation.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"

namespace mirl {

namespace {

constexpr int editorWidth = 485;

Gtk::Label& formLabel(const char* text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(1);
    label->add_css_class("mirl-password-form-label");
    return *label;
}

// The drop-down selects by position, not by value. A length that isn't among the choices falls
// back to index 2, the third entry.
int lengthIndex(int length) {
    for (std::size_t i = 0; i < passwordLengthChoices.size(); ++i)
        if (passwordLengthChoices[i] == length) return static_cast<int>(i);
    return 2;
}

}  // namespace

// The vault and the queue are kept by reference and must outlive the sheet; the queue is used as
// late as the destructor. `random` may be null, and generate() then calls the generator without a
// source.
PasswordEditorView::PasswordEditorView(Gtk::Window* parent, PasswordManager& vault, MainQueue& mainQueue,
                                       RandomSource* random)
    : SheetWindow([this] { cancel(); }), vault_(vault), mainQueue_(mainQueue), random_(random) {
    set_name("password-editor");
    set_title(passwordEditorTitle(vault_.draft.get()));
    set_modal(true);
    set_resizable(false);
    setParentWindow(*this, parent);
    add_css_class("mirl-password-editor");
    installStyleSheet("css/passwords.css");

    content_.set_margin(26);
    // The 52 is the margin of 26 on both sides, which leaves 433 of the 485 for the content.
    content_.set_size_request(editorWidth - 52, -1);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    header->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::key, 22));
    title_.add_css_class("mirl-password-sheet-title");
    header->append(title_);
    content_.append(*header);

    form_.set_row_spacing(8);
    form_.set_column_spacing(10);
    int row = 0;
    // Fills the next grid row and moves `row` on, so the order of the calls is the order on
    // screen: title 0, website 1, username 2, password 3. The generator and the notes are attached
    // by hand after these, as rows 4 and 5.
    auto field = [&](const char* label, Gtk::Widget& control) {
        form_.attach(formLabel(label), 0, row);
        control.set_hexpand(true);
        form_.attach(control, 1, row);
        ++row;
    };
    titleField_.set_placeholder_text("optional");
    setAccessibleLabel(titleField_, "title");
    setAccessibleLabel(website_, "website");
    setAccessibleLabel(username_, "username");
    setAccessibleLabel(password_, "password");
    field("title", titleField_);
    field("website", website_);
    field("username", username_);

    auto* passwordRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    password_.set_hexpand(true);
    password_.set_visibility(false);
    password_.set_input_purpose(Gtk::InputPurpose::PASSWORD);
    passwordRow->append(password_);
    reveal_ = Gtk::make_managed<IconButton>(MirlIcon::eye, "show password", 16, [this] { toggleShowing(); });
    passwordRow->append(*reveal_);
    field("password", *passwordRow);

    auto* generatorRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
    std::vector<Glib::ustring> lengths;
    for (int length : passwordLengthChoices) lengths.push_back(std::to_string(length));
    length_.set_model(Gtk::StringList::create(lengths));
    length_.set_selected(lengthIndex(defaultGeneratedLength));
    length_.set_size_request(70, -1);
    setAccessibleLabel(length_, "password length");
    generatorRow->append(length_);
    symbols_.set_active(true);
    generatorRow->append(symbols_);
    auto* dice = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    dice->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::dice, 14));
    dice->append(*Gtk::make_managed<Gtk::Label>("generate"));
    generate_.set_child(*dice);
    setAccessibleLabel(generate_, "generate");
    generate_.signal_clicked().connect([this] { generate(); });
    generatorRow->append(generate_);
    form_.attach(formLabel("generate"), 0, row);
    form_.attach(*generatorRow, 1, row);
    ++row;

    notes_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // Tab moves on to the next control instead of entering a tab character.
    notes_.set_accepts_tab(false);
    notes_.add_css_class("mirl-password-notes");
    setAccessibleLabel(notes_, "notes");
    // Three lines at first, growing to five.
    notes_.set_size_request(-1, 3 * 18 + 8);
    auto& notesLabel = formLabel("notes");
    notesLabel.set_valign(Gtk::Align::START);
    form_.attach(notesLabel, 0, row);
    notes_.set_hexpand(true);
    form_.attach(notes_, 1, row);
    content_.append(form_);

    hint_.add_css_class("caption");
    hint_.add_css_class("dim-label");
    hint_.set_xalign(0);
    hint_.set_wrap(true);
    content_.append(hint_);
    error_.add_css_class("caption");
    error_.add_css_class("mirl-error-text");
    error_.set_xalign(0);
    error_.set_wrap(true);
    content_.append(error_);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    cancel_.signal_clicked().connect([this] { cancel(); });
    actions->append(cancel_);
    auto* space = Gtk::make_managed<Gtk::Box>();
    // The empty box takes all spare width, which pushes cancel to one end and save to the other.
    space->set_hexpand(true);
    actions->append(*space);
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] { save(); });
    actions->append(save_);
    content_.append(*actions);
    set_child(content_);
    set_default_widget(save_);

    // Typing writes the draft; nothing is written while the controls show it.
    auto write = [this](std::string PasswordDraft::*field, Gtk::Entry& entry) {
        // Enter in an entry presses the window's default widget, the save button. The notes have
        // no such setting, so Enter there starts a new line.
        entry.set_activates_default(true);
        // `field` is copied because this handler outlives the call that connects it; `entry` can
        // be a reference because the entries are members of the sheet.
        entry.signal_changed().connect([this, field, &entry] {
            if (writing_ || !vault_.draft.get()) return;
            std::string text = entry.get_text();
            // Text equal to the draft's isn't written back, so it causes no further change signal
            // and no further follow().
            if ((*vault_.draft.get()).*field == text) return;
            vault_.draft.modify([&](auto& draft) { (*draft).*field = text; });
        });
    };
    write(&PasswordDraft::title, titleField_);
    write(&PasswordDraft::website, website_);
    write(&PasswordDraft::username, username_);
    write(&PasswordDraft::password, password_);
    // The notes' text lives in a buffer, not an entry, so the helper above doesn't fit; the same
    // checks apply.
    notes_.get_buffer()->signal_changed().connect([this] {
        if (writing_ || !vault_.draft.get()) return;
        std::string text = notes_.get_buffer()->get_text();
        if (vault_.draft.get()->notes == text) return;
        vault_.draft.modify([&](auto& draft) { draft->notes = text; });
    });


    draftChanged_ = vault_.draft.changed().connect([this] { follow(); });
    errorChanged_ = vault_.error.changed().connect([this] { follow(); });
    unlockedChanged_ = vault_.unlocked.changed().connect([this] { follow(); });
    // A message left by an earlier operation isn't the sheet's.
    vault_.error = std::nullopt;
    // The connections report only later changes, so the first fill is done by hand.
    follow();
}

// The handlers and the timer capture `this`. A timer left pending would call setShowing() on a
// destroyed sheet.
PasswordEditorView::~PasswordEditorView() {
    draftChanged_.disconnect();
    errorChanged_.disconnect();
    unlockedChanged_.disconnect();
    if (auto timer = std::exchange(hideTimer_, std::nullopt)) mainQueue_.cancel(*timer);
}

Gtk::Button& PasswordEditorView::revealButton() { return *reveal_; }

void PasswordEditorView::follow() {
    const auto& draft = vault_.draft.get();
    // Setting a text emits the same change signal as typing, so the flag must cover every
    // assignment down to where it is cleared.
    writing_ = true;
    const auto title = passwordEditorTitle(draft);
    title_.set_text(title);
    set_title(title);
    auto show = [](Gtk::Entry& entry, const std::string& text) {
        // Setting a text moves the cursor, so equal text is left alone. Typing "a" puts "a" in the
        // draft, which calls follow(); the entry already shows "a" and keeps its cursor.
        if (std::string(entry.get_text()) != text) entry.set_text(text);
    };
    // Without a draft every field is shown empty.
    show(titleField_, draft ? draft->title : "");
    show(website_, draft ? draft->website : "");
    show(username_, draft ? draft->username : "");
    show(password_, draft ? draft->password : "");
    if (std::string notes = draft ? draft->notes : ""; std::string(notes_.get_buffer()->get_text()) != notes)
        notes_.get_buffer()->set_text(notes);
    writing_ = false;
    // A draft with an original keeps its website and username fixed, while title, password and
    // notes stay open to change.
    const bool editing = draft && draft->original;
    website_.set_sensitive(!editing);
    username_.set_sensitive(!editing);
    const auto& error = vault_.error.get();
    error_.set_visible(error.has_value());
    error_.set_text(error.value_or(""));
    // Depends on the lock state as well as the draft, which is why the constructor also listens to
    // `unlocked`.
    save_.set_sensitive(canSavePasswordDraft(draft, vault_.unlocked.get()));
}

void PasswordEditorView::save() {
    // The button's state dates from the last follow(); the same test on the present values also
    // binds a call that doesn't come from the button.
    if (!canSavePasswordDraft(vault_.draft.get(), vault_.unlocked.get())) return;
    vault_.save();
}

// Runs for the cancel button and for the callback given to SheetWindow. It touches only the draft,
// whose change then reaches follow().
void PasswordEditorView::cancel() { vault_.draft = std::nullopt; }

void PasswordEditorView::generate() {
    if (!vault_.draft.get()) return;
    // With nothing selected GTK reports the largest unsigned value, which the minimum brings down
    // to index 5. `at` checks the index against the list.
    const int length = passwordLengthChoices.at(std::min<std::size_t>(length_.get_selected(), 5));
    try {
        auto password = random_ ? generatePassword(length, symbols_.get_active(), *random_)
                                : generatePassword(length, symbols_.get_active());
        // Only the draft is written; follow() then shows the new password in its entry. The
        // password is complete before the draft is touched, so a failed generation leaves the old
        // one in place.
        vault_.draft.modify([&](auto& draft) { draft->password = std::move(password); });
    } catch (const PasswordGenerationError& failure) {
        // Shown by follow() through the error's change signal.
        vault_.error = std::string(failure.what());
    }
}

void PasswordEditorView::toggleShowing() { setShowing(!showing_); }

// Both the button and the timer come through here, so visibility, icon, label and timer change
// together. The label names what the next click does, not the present state.
void PasswordEditorView::setShowing(bool showing) {
    showing_ = showing;
    password_.set_visibility(showing);
    reveal_->setIcon(showing ? MirlIcon::privateMode : MirlIcon::eye);
    reveal_->setLabel(showing ? "hide password" : "show password");
    // Each change starts the wait anew; a hidden password needs none.
    if (auto timer = std::exchange(hideTimer_, std::nullopt)) mainQueue_.cancel(*timer);
    if (showing)
        hideTimer_ = mainQueue_.postAfter(revealLifetime, [this] {
            // Cleared first because this timer has already fired: the nested call then finds no
            // timer to cancel.
            hideTimer_.reset();
            setShowing(false);
        });
}

}  // namespace mirl
