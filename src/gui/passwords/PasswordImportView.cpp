/*
 * Presents the manager's import review as a list with a summary and turns the user's choice into
 * an import call. No entries are copied here: changes to the manager's review, unlocked, busy and
 * entries values lead to showEntries(), which rebuilds the list, or to follow(), which refreshes
 * the counts, captions and button. The import button leads to confirm(), which imports directly
 * when matches are skipped and goes through an alert when they are replaced. The manager is held
 * by reference, so it has to outlive the sheet.
 */
#include "gui/passwords/PasswordImportView.h"

#include <gdk/gdkkeysyms.h>

#include "core/passwords/PasswordManager.h"
#include "core/passwords/PasswordPresentation.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/passwords/PasswordSiteMark.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"

namespace mirl {

namespace {

constexpr int sheetWidth = 490;
// The answer that confirm() takes as consent; with a different response the import isn't started.
constexpr int replaceAndImportResponse = 1000;

// Styles the label in place and returns the same reference, so the call can be nested inside
// append().
Gtk::Label& secondary(Gtk::Label& label) {
    label.add_css_class("mirl-password-summary");
    label.add_css_class("dim-label");
    label.set_xalign(0);
    label.set_wrap(true);
    // Wrapped to the sheet's width, instead of widening the sheet to the whole line.
    label.set_max_width_chars(1);
    return label;
}

}  // namespace

PasswordImportView::PasswordImportView(Gtk::Window* parent, PasswordManager& vault)
    : SheetWindow([this] { cancel(); }), vault_(vault) {
    set_name("password-import");
    set_title("import passwords");
    set_modal(true);
    set_resizable(false);
    setParentWindow(*this, parent);
    add_css_class("mirl-password-import");
    installStyleSheet("css/passwords.css");

    content_.set_margin(26);
    // 52 is the margin of 26 on both sides: 438 of content plus 52 makes the sheet's 490.
    content_.set_size_request(sheetWidth - 52, -1);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    header->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::download, 24));
    auto* title = Gtk::make_managed<Gtk::Label>("import passwords");
    title->add_css_class("mirl-password-sheet-title");
    header->append(*title);
    content_.append(*header);

    count_.add_css_class("mirl-password-import-count");
    count_.set_xalign(0);
    body_.append(count_);
    rows_.set_margin(12);
    scroller_.set_child(rows_);
    // The list scrolls vertically but not sideways, so showEntries() ellipsizes long origins and
    // usernames to keep them within the width.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_size_request(-1, 200);
    scroller_.set_overlay_scrolling(false);
    scroller_.add_css_class("mirl-password-import-list");
    setAccessibleLabel(scroller_, "accounts to import");
    body_.append(scroller_);
    body_.append(summary_);

    // The toggle changes how many logins would be imported, so the caption, button title and
    // sensitivity are worked out again. follow() sets the box's label but not its state, so it
    // can't set off this handler again.
    replace_.signal_toggled().connect([this] {
        replacing_ = replace_.get_active();
        follow();
    });
    replaceGroup_.append(replace_);
    replaceCaption_.add_css_class("caption");
    replaceCaption_.add_css_class("dim-label");
    replaceCaption_.set_xalign(0);
    replaceGroup_.append(replaceCaption_);
    body_.append(replaceGroup_);
    warning_.set_text(
        "the CSV contains readable passwords. delete the export after importing. mirl doesn’t keep a copy or sync "
        "it.");
    body_.append(secondary(warning_));
    content_.append(body_);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    actions->set_halign(Gtk::Align::END);
    cancel_.signal_clicked().connect([this] { cancel(); });
    actions->append(cancel_);
    import_.add_css_class("suggested-action");
    import_.signal_clicked().connect([this] { confirm(); });
    actions->append(import_);
    content_.append(*actions);
    set_child(content_);
    set_default_widget(import_);


    // The rows depend on the review alone; the other three signals affect just the counts and the
    // button, so they skip the rebuild.
    reviewChanged_ = vault_.review.changed().connect([this] {
        showEntries();
        follow();
    });
    stateChanged_ = vault_.unlocked.changed().connect([this] { follow(); });
    busyChanged_ = vault_.busy.changed().connect([this] { follow(); });
    entriesChanged_ = vault_.entries.changed().connect([this] { follow(); });
    // The signals report later changes, so a review that already exists is drawn here once.
    showEntries();
    follow();
}

PasswordImportView::~PasswordImportView() {
    // These handlers capture this, and a sigc::connection doesn't disconnect when it is destroyed.
    // Without this loop the manager would call into a deleted sheet.
    for (auto* connection : {&reviewChanged_, &stateChanged_, &busyChanged_, &entriesChanged_})
        connection->disconnect();
    // The member is emptied before dismiss(), so code reached from that call finds no open
    // confirmation.
    if (auto* confirmation = std::exchange(confirmation_, nullptr)) confirmation->dismiss();
}

// Clears and refills the list. Without a review it stops after hiding the body; the old summary
// lines stay in the hidden body until the next review replaces them.
void PasswordImportView::showEntries() {
    while (auto* child = rows_.get_first_child()) rows_.remove(*child);
    const auto& review = vault_.review.get();
    body_.set_visible(review.has_value());
    if (!review) return;
    for (const auto& entry : review->entries) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        row->append(*Gtk::make_managed<PasswordSiteMark>(importedPasswordMarkTitle(entry), 27));
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        texts->set_valign(Gtk::Align::CENTER);
        auto* origin = Gtk::make_managed<Gtk::Label>(entry.origin);
        origin->set_xalign(0);
        origin->add_css_class("mirl-password-import-origin");
        origin->set_ellipsize(Pango::EllipsizeMode::END);
        auto* username = Gtk::make_managed<Gtk::Label>(entry.username);
        username->set_xalign(0);
        username->add_css_class("mirl-password-import-user");
        username->add_css_class("dim-label");
        username->set_ellipsize(Pango::EllipsizeMode::END);
        texts->append(*origin);
        texts->append(*username);
        row->append(*texts);
        rows_.append(*row);
    }
    while (auto* child = summary_.get_first_child()) summary_.remove(*child);
    // One label per line, in the order the helper returns them.
    for (const auto& line : importSummaryLines(*review))
        summary_.append(secondary(*Gtk::make_managed<Gtk::Label>(line)));
}

// Derives the texts and the button from the manager's present state plus replacing_, so it can run
// at any time and in any order with showEntries(). Without a review the count is 0.
void PasswordImportView::follow() {
    const auto& review = vault_.review.get();
    const int count = review ? static_cast<int>(review->entries.size()) : 0;
    const int matching = vault_.existingImportCount();
    const int toImport = passwordsToImport(count, matching, replacing_);
    count_.set_text(importReadyTitle(count));
    // The choice between skipping and replacing is shown when at least one saved account matches.
    replaceGroup_.set_visible(matching >= 1);
    replace_.set_label(replaceMatchingTitle(matching));
    replaceCaption_.set_text(replacing_ ? "their passwords, titles and notes will be replaced."
                                        : "existing accounts will be skipped.");
    import_.set_label(importButtonTitle(toImport));
    // confirm() applies the same test, so the button and the action agree on when an import is
    // allowed.
    import_.set_sensitive(canImportPasswords(toImport, vault_.unlocked.get(), vault_.busy.get()));
}

// The confirmation goes first, so it can't be answered for a review that has been dropped.
// Clearing the review is also what makes the settings pane hide this sheet and release it later;
// nothing here deletes it.
void PasswordImportView::cancel() {
    if (auto* confirmation = std::exchange(confirmation_, nullptr)) confirmation->dismiss();
    vault_.review = std::nullopt;
}

// Tests the conditions afresh instead of relying on the button's sensitivity, since this method is
// public and can be called without a click.
void PasswordImportView::confirm() {
    const auto& review = vault_.review.get();
    const int count = review ? static_cast<int>(review->entries.size()) : 0;
    const int matching = vault_.existingImportCount();
    if (!canImportPasswords(passwordsToImport(count, matching, replacing_), vault_.unlocked.get(),
                            vault_.busy.get()))
        return;
    // Skipping matches overwrites nothing, so it needs no question.
    if (!replacing_) return vault_.importReview(false);
    // A second press while the alert is open is ignored, so one alert at most is tracked.
    if (confirmation_) return;
    DestructiveAlert::AlertTexts texts;
    texts.message = "replace saved passwords?";
    texts.informativeText = replaceConfirmationMessage(matching);
    texts.buttons = {"replace and import", "cancel"};
    // Both numbers are positions in the buttons list above: 0 is "replace and import", 1 is
    // "cancel".
    texts.destructiveButton = 0;
    texts.cancelButton = 1;
    confirmation_ = DestructiveAlert::presentAlert(this, texts, [this](int response) {
        // The alert has been answered, so its pointer is dropped before the import starts. If the
        // import leads to cancel() or the destructor, neither tries to dismiss it again.
        confirmation_ = nullptr;
        // "cancel" leaves the sheet as it was, with "replace" still on.
        if (response == replaceAndImportResponse) replaceAndImport();
    });
}

void PasswordImportView::replaceAndImport() { vault_.importReview(true); }

}  // namespace mirl
