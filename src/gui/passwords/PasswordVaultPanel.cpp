/*
 * Builds the saved-logins panel once and then keeps it in step with the password manager. Watched
 * changes of the manager schedule update(), which sets texts, visibility and sensitivity from the
 * manager's present state. The controls do not alter the panel directly: they call the manager, or
 * the owner's function for a deletion, and the result comes back as a change. Two copies link the
 * panel to the logins: visible_, which the list model counts and the rows are bound from, and
 * detailed_, the login that the detail's buttons act on.
 */
#include "gui/passwords/PasswordVaultPanel.h"

#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/noselection.h>

#include "core/passwords/PasswordManager.h"
#include "core/passwords/PasswordPresentation.h"
#include "gui/passwords/PasswordSiteMark.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/IndexListModel.h"

namespace mirl {

namespace {

// A label either wraps or is cut at its end, never both from here. Wrapping may break inside a
// word, so a long origin without spaces cannot widen the panel. The same label comes back, so the
// call can stand inside an append.
Gtk::Label& styled(Gtk::Label& label, const char* cssClass, bool wraps = false) {
    label.add_css_class(cssClass);
    label.set_xalign(0);
    if (wraps) {
        label.set_wrap(true);
        label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    } else {
        label.set_ellipsize(Pango::EllipsizeMode::END);
    }
    return label;
}

// Takes the free width and so pushes what follows to the far end. The least width keeps a gap when
// there is no room to spare, 6 in the header for instance; -1 leaves the height open.
Gtk::Widget& spacer(int least = 0) {
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    space->set_size_request(least, -1);
    return *space;
}

// A button whose label is an icon and a text, 5 points apart.
void iconLabel(Gtk::Button& button, MirlIcon icon, double size, const std::string& text) {
    auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    face->append(*Gtk::make_managed<TarnveldIcon>(icon, size));
    face->append(*Gtk::make_managed<Gtk::Label>(text));
    button.set_child(*face);
    setAccessibleLabel(button, text);
}

}  // namespace

// One login of the list: its site mark and its name over its username, selected by a press.
class PasswordVaultPanel::Row : public Gtk::Button {
public:
    // The list makes rows without a login and binds one later, so the mark starts with an empty
    // title. One row can serve different logins in turn as the list changes or scrolls.
    explicit Row(PasswordVaultPanel& panel) : panel_(panel), mark_("", 27) {
        add_css_class("mirl-password-row");
        add_css_class("flat");
        auto* face = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
        face->append(mark_);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        texts->set_valign(Gtk::Align::CENTER);
        texts->set_hexpand(true);
        styled(name_, "mirl-password-row-name");
        styled(username_, "mirl-password-row-user");
        texts->append(name_);
        texts->append(username_);
        face->append(*texts);
        set_child(*face);
        // The press reads entry_ at that moment instead of capturing a login, because the row may
        // since have been bound to another one.
        signal_clicked().connect([this] {
            if (entry_) panel_.pressRow(*entry_);
        });
    }
    // A reused row still carries the look of its last login, so everything is set anew, including
    // the removal of the selected class.
    void bind(const PasswordEntry& entry, bool selected) {
        // The row keeps its own copy, which stays valid when the panel replaces visible_.
        entry_ = entry;
        const auto name = entry.displayName();
        mark_.setTitle(name);
        name_.set_text(name);
        username_.set_text(entry.username);
        setAccessibleLabel(*this, name + ", " + entry.username);
        if (selected)
            add_css_class("selected");
        else
            remove_css_class("selected");
        // The style class shows the selection only to the eye; this reports it to accessibility as
        // well. The -1 ends the list of state and value pairs.
        gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected ? TRUE : FALSE,
                                    -1);
    }
    // Without a login, a press on the row does nothing until the next bind.
    void unbind() { entry_.reset(); }

private:
    PasswordVaultPanel& panel_;
    PasswordSiteMark mark_;
    Gtk::Label name_, username_;
    std::optional<PasswordEntry> entry_;
};

// The manager is held by reference and must outlive the panel. The two functions are moved in and
// kept, and both may be empty: the profile text is then blank and the delete button does nothing.
PasswordVaultPanel::PasswordVaultPanel(PasswordManager& vault, std::function<std::string()> profileName,
                                       std::function<void(const PasswordEntry&)> requestDelete)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16),
      vault_(vault),
      profileNameText_(std::move(profileName)),
      requestDelete_(std::move(requestDelete)),
      refresh_([this] { update(); }) {
    installStyleSheet("css/passwords.css");
    add_css_class("mirl-password-panel");
    set_margin_top(4);
    set_margin_bottom(4);
    // The three parts are built before the signals are connected and before the first update(),
    // which uses the buttons and the list model made here.
    buildHeader();
    buildUnlocked();
    buildNotice();
    append(header_);
    append(unlocked_);
    append(notice_);
    // What the panel shows of the manager: its logins, the lock, the work running, the search,
    // the selection, the revealed password and the notes. Another profile or private mode comes
    // with a new search. The editor's draft, the import's review and the notices are other views'.
    for (auto* shown :
         {&vault_.entries.changed(), &vault_.unlocked.changed(), &vault_.authenticating.changed(),
          &vault_.busy.changed(), &vault_.search.changed(), &vault_.selectedID.changed(),
          &vault_.revealed.changed(), &vault_.selectedNotes.changed()})
        changes_.push_back(shown->connect([this] { refresh_.schedule(); }));
    // The first fill runs at once instead of being scheduled, so the panel has its right content
    // from the start.
    update();
}

PasswordVaultPanel::~PasswordVaultPanel() {
    // The signals belong to the manager, which lives on after the panel. A connection left behind
    // would call into a destroyed panel.
    for (auto& change : changes_) change.disconnect();
}

// The accessors dereference pointers that the build methods set during construction, so they hold
// for any finished panel. The buttons are managed widgets, owned by the boxes they were appended
// to.
Gtk::Button& PasswordVaultPanel::importButton() { return *import_; }
Gtk::Button& PasswordVaultPanel::addButton() { return *add_; }
Gtk::Button& PasswordVaultPanel::lockButton() { return *lock_; }
Gtk::Button& PasswordVaultPanel::clearSearchButton() { return *clear_; }
Gtk::Button& PasswordVaultPanel::revealButton() { return *reveal_; }
Gtk::Button& PasswordVaultPanel::copyButton() { return *copy_; }
Gtk::Button& PasswordVaultPanel::deleteButton() { return *delete_; }

void PasswordVaultPanel::buildHeader() {
    header_.set_valign(Gtk::Align::CENTER);
    header_.append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::key, 18));
    auto* title = Gtk::make_managed<Gtk::Label>("saved passwords");
    title->add_css_class("mirl-password-heading");
    header_.append(*title);
    styled(profileName_, "mirl-password-profile");
    header_.append(profileName_);
    // Everything appended after the spacer sits at the right end of the header.
    header_.append(spacer(6));
    setAccessibleLabel(spinner_, "importing passwords");
    header_.append(spinner_);
    // The import only starts here. The manager's busy state then shows the spinner and turns off
    // the buttons that must wait.
    import_ = Gtk::make_managed<IconButton>(MirlIcon::download, "import passwords from CSV", 16,
                                            [this] { vault_.chooseCSV(); });
    // No entry means a new login; the edit button of the detail passes the login it shows.
    add_ = Gtk::make_managed<IconButton>(MirlIcon::plus, "add a password", 16,
                                         [this] { vault_.edit(std::nullopt); });
    lock_ = Gtk::make_managed<IconButton>(MirlIcon::lock, "lock passwords", 16, [this] { vault_.lock(); });
    header_.append(*import_);
    header_.append(*add_);
    header_.append(*lock_);
}

// Builds the part shown while the vault is unlocked. The empty state and the list with its detail
// are siblings in the same box, and update() shows at most one of them, by the panel's mode.
void PasswordVaultPanel::buildUnlocked() {
    // The search row.
    searchRow_.add_css_class("mirl-password-search");
    auto* glass = Gtk::make_managed<TarnveldIcon>(MirlIcon::search, 13);
    glass->add_css_class("dim-label");
    searchRow_.append(*glass);
    search_.set_placeholder_text("search passwords");
    search_.set_has_frame(false);
    search_.set_hexpand(true);
    search_.add_css_class("mirl-password-search-field");
    setAccessibleLabel(search_, "search passwords");
    search_.signal_changed().connect([this] {
        std::string text = search_.get_text();
        // Typing goes to the manager, whose change runs update(), which may write the field and so
        // raise this signal again. Text equal to the model's is not sent back, which ends that
        // round.
        if (text != vault_.search.get()) vault_.search = text;
    });
    searchRow_.append(search_);
    // Only the model is cleared here; update() then empties the field to match.
    clear_ = Gtk::make_managed<IconButton>(MirlIcon::close, "clear search", 16, [this] { vault_.search = ""; });
    searchRow_.append(*clear_);
    count_.add_css_class("mirl-password-count");
    searchRow_.append(count_);
    unlocked_.append(searchRow_);

    // The empty state.
    empty_.set_size_request(-1, 245);
    empty_.set_valign(Gtk::Align::CENTER);
    empty_.set_halign(Gtk::Align::FILL);
    auto* emptyIcon = Gtk::make_managed<TarnveldIcon>(MirlIcon::key, 34);
    emptyIcon->add_css_class("dim-label");
    emptyIcon->set_margin_top(30);
    empty_.append(*emptyIcon);
    auto* emptyTitle = Gtk::make_managed<Gtk::Label>("no saved passwords yet");
    emptyTitle->add_css_class("mirl-password-notice-title");
    empty_.append(*emptyTitle);
    auto* emptyText =
        Gtk::make_managed<Gtk::Label>("import your saved logins from a CSV,\nor add an account here.");
    emptyText->set_justify(Gtk::Justification::CENTER);
    emptyText->add_css_class("mirl-password-notice-line");
    empty_.append(*emptyText);
    auto* emptyButtons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    emptyButtons->set_halign(Gtk::Align::CENTER);
    emptyImport_.add_css_class("suggested-action");
    emptyImport_.signal_clicked().connect([this] { vault_.chooseCSV(); });
    emptyAdd_.signal_clicked().connect([this] { vault_.edit(std::nullopt); });
    emptyButtons->append(emptyImport_);
    emptyButtons->append(emptyAdd_);
    empty_.append(*emptyButtons);
    unlocked_.append(empty_);

    // The list with the detail.
    listRow_.set_size_request(-1, 290);
    // The model asks for its length through visible_.size() and holds no logins itself. Any change
    // of visible_ therefore has to be followed by itemsChanged(), as update() does.
    model_ = std::make_unique<IndexListModel>([this] { return visible_.size(); });
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // The list's own activation and selection are off: the row is a button that takes the
        // press, and the manager's selectedID is the one selection. The NoSelection model below
        // fits this.
        item->set_activatable(false);
        item->set_selectable(false);
        item->set_child(*Gtk::make_managed<Row>(*this));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* row = dynamic_cast<Row*>(item->get_child());
        // The position is checked against visible_ before it is used as an index. Whether the row
        // is selected is worked out here, so a new selection shows only once the row is bound
        // again.
        const auto position = item->get_position();
        if (row && position < visible_.size())
            row->bind(visible_[position], vault_.selectedID.get() == visible_[position].account);
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* row = dynamic_cast<Row*>(item->get_child())) row->unbind();
    });
    list_ = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(model_->model()), factory);
    list_->add_css_class("mirl-password-list");
    setAccessibleLabel(*list_, "saved logins");
    noMatches_.add_css_class("dim-label");
    noMatches_.add_css_class("mirl-password-hint");
    noMatches_.set_margin(24);
    // The hint and the list share one column, and update() shows exactly one of the two.
    listColumn_.append(noMatches_);
    listColumn_.append(*list_);
    scroller_.set_child(listColumn_);
    // There is no sideways scrolling, so long names are cut at the column's width instead.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_size_request(190, -1);
    scroller_.set_overlay_scrolling(false);
    listRow_.append(scroller_);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
    divider->add_css_class("mirl-password-divider");
    listRow_.append(*divider);

    // The detail of the selected login.
    detailSlot_.set_hexpand(true);
    selectHint_.add_css_class("dim-label");
    selectHint_.add_css_class("mirl-password-hint");
    selectHint_.set_vexpand(true);
    selectHint_.set_halign(Gtk::Align::CENTER);
    detailSlot_.append(selectHint_);
    detail_.set_margin_top(7);
    detail_.set_margin_bottom(7);
    detail_.set_margin_start(20);
    detail_.set_vexpand(true);
    auto* titleBlock = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    detailMark_ = Gtk::make_managed<PasswordSiteMark>("", 36);
    detailMark_->set_valign(Gtk::Align::START);
    titleBlock->append(*detailMark_);
    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    names->set_hexpand(true);
    styled(detailName_, "mirl-password-detail-name", true);
    detailName_.set_lines(2);
    styled(detailOrigin_, "mirl-password-detail-origin", true);
    // Making a label selectable also makes it focusable, so the focus is turned off afterwards,
    // here and on the labels below. The text can still be marked with the pointer, but the label
    // is no stop for the Tab key.
    detailOrigin_.set_selectable(true);
    detailOrigin_.set_focusable(false);
    names->append(detailName_);
    names->append(detailOrigin_);
    titleBlock->append(*names);
    detail_.append(*titleBlock);

    auto* userBlock = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* userCaption = Gtk::make_managed<Gtk::Label>("username");
    styled(*userCaption, "mirl-password-caption");
    userBlock->append(*userCaption);
    styled(detailUsername_, "mirl-password-value", true);
    detailUsername_.set_selectable(true);
    detailUsername_.set_focusable(false);
    userBlock->append(detailUsername_);
    detail_.append(*userBlock);

    auto* passwordBlock = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* passwordCaption = Gtk::make_managed<Gtk::Label>("password");
    styled(*passwordCaption, "mirl-password-caption");
    passwordBlock->append(*passwordCaption);
    auto* passwordRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    styled(passwordText_, "mirl-password-secret", true);
    passwordText_.set_selectable(true);
    passwordText_.set_focusable(false);
    passwordText_.set_hexpand(true);
    passwordRow->append(passwordText_);
    // Reveal and copy act on the login detailed at the moment of the press, and do nothing without
    // one. The panel runs no timer for the 30 seconds in the labels: it shows the password for as
    // long as the manager's revealed value is set.
    reveal_ = Gtk::make_managed<IconButton>(MirlIcon::eye, "reveal password for 30 seconds", 16, [this] {
        if (detailed_) vault_.toggleReveal(*detailed_);
    });
    copy_ = Gtk::make_managed<IconButton>(MirlIcon::copy, "copy password for 30 seconds", 16, [this] {
        if (detailed_) vault_.copyPassword(*detailed_);
    });
    passwordRow->append(*reveal_);
    passwordRow->append(*copy_);
    passwordBlock->append(*passwordRow);
    detail_.append(*passwordBlock);

    // Notes the user wrote for the login, as saved; at most a few lines here, all in the editor.
    auto* notesCaption = Gtk::make_managed<Gtk::Label>("notes");
    styled(*notesCaption, "mirl-password-caption");
    notesBlock_.append(*notesCaption);
    styled(notesText_, "mirl-password-value", true);
    // The line limit works only on a label that both wraps and ellipsizes, and styled() leaves the
    // ellipsis off for wrapping labels, so it is added here.
    notesText_.set_lines(4);
    notesText_.set_ellipsize(Pango::EllipsizeMode::END);
    notesText_.set_selectable(true);
    notesText_.set_focusable(false);
    setAccessibleLabel(notesText_, "notes");
    notesBlock_.append(notesText_);
    // Hidden until showDetail() finds notes that are not empty, so a login without any shows no
    // bare caption.
    notesBlock_.set_visible(false);
    detail_.append(notesBlock_);

    // The empty box takes the spare height and keeps the actions at the bottom of the detail.
    auto* fill = Gtk::make_managed<Gtk::Box>();
    fill->set_vexpand(true);
    detail_.append(*fill);
    iconLabel(edit_, MirlIcon::edit, 12, "edit");
    edit_.signal_clicked().connect([this] {
        if (detailed_) vault_.edit(*detailed_);
    });
    actions_.append(edit_);
    actions_.append(spacer());
    // The panel deletes nothing itself. It hands the login to the owner's function, and the list
    // changes only when the manager's entries do.
    delete_ = Gtk::make_managed<IconButton>(MirlIcon::trash, "delete saved login", 16, [this] {
        if (detailed_ && requestDelete_) requestDelete_(*detailed_);
    });
    actions_.append(*delete_);
    detail_.append(actions_);
    detailSlot_.append(detail_);
    listRow_.append(detailSlot_);
    unlocked_.append(listRow_);

    // The footer.
    footer_.add_css_class("mirl-password-footer");
    footer_.append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::shield, 12));
    // This is fixed text. The panel itself keeps neither the time limit nor the lock on lost
    // focus, so a change to either has to be made here too.
    footer_.append(
        *Gtk::make_managed<Gtk::Label>("local login keyring · locks after 5 minutes or when mirl loses focus"));
    unlocked_.append(footer_);
}

// One box serves both the private-mode and the locked notice. update() swaps its icon and texts,
// and shows the unlock button and the hint only for the locked one.
void PasswordVaultPanel::buildNotice() {
    notice_.set_size_request(-1, 240);
    notice_.set_valign(Gtk::Align::CENTER);
    notice_.set_halign(Gtk::Align::FILL);
    noticeIcon_ = Gtk::make_managed<TarnveldIcon>(MirlIcon::lock, 36);
    noticeIcon_->add_css_class("dim-label");
    noticeIcon_->set_margin_top(24);
    notice_.append(*noticeIcon_);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    noticeTitle_.add_css_class("mirl-password-notice-title");
    noticeLine_.add_css_class("mirl-password-notice-line");
    noticeLine_.set_justify(Gtk::Justification::CENTER);
    texts->append(noticeTitle_);
    texts->append(noticeLine_);
    notice_.append(*texts);
    unlock_.add_css_class("suggested-action");
    unlock_.add_css_class("mirl-password-unlock");
    unlock_.set_halign(Gtk::Align::CENTER);
    unlock_.signal_clicked().connect([this] { vault_.unlock(); });
    notice_.append(unlock_);
    noticeHint_.add_css_class("mirl-password-notice-hint");
    notice_.append(noticeHint_);
}

// The row does not mark itself. The manager's new selection schedules update(), which binds the
// rows again and fills the detail.
void PasswordVaultPanel::pressRow(const PasswordEntry& entry) { vault_.select(entry); }

// Can run at any time and as often as needed, since it derives the panel's state afresh and does
// not depend on what changed.
void PasswordVaultPanel::update() {
    // A refresh still waiting would only repeat this run.
    refresh_.cancel();
    const bool unlocked = vault_.unlocked.get();
    const bool busy = vault_.busy.get();
    // The last argument asks for saved logins, not for matches of the search. With 12 logins and a
    // search that finds none it is still true, so a failed search is not taken for an empty vault.
    const auto mode = passwordPanelMode(unlocked, vault_.privateMode(), !vault_.entries.get().empty());
    profileName_.set_text(profileNameText_ ? profileNameText_() : "");

    spinner_.set_visible(busy);
    spinner_.set_spinning(busy);
    // All three go away with the lock, but a running import turns off only import and add. Locking
    // stays possible while the manager is busy.
    for (auto* button : {import_, add_, lock_}) button->set_visible(unlocked);
    import_->set_sensitive(!busy);
    add_->set_sensitive(!busy);

    // The notices.
    const bool noticed = mode == PasswordPanelMode::privateNotice || mode == PasswordPanelMode::locked;
    // The texts below are set even when neither notice applies. The box is hidden then, so the
    // locked wording in it is not seen.
    notice_.set_visible(noticed);
    if (mode == PasswordPanelMode::privateNotice) {
        noticeIcon_->setIcon(MirlIcon::privateMode);
        noticeTitle_.set_text("passwords aren’t available in private mode");
        noticeLine_.set_text("switch to a regular profile to manage saved logins.");
    } else {
        noticeIcon_->setIcon(MirlIcon::lock);
        noticeTitle_.set_text("your passwords are locked");
        noticeLine_.set_text("unlock with your password.");
    }
    const bool authenticating = vault_.authenticating.get();
    unlock_.set_visible(mode == PasswordPanelMode::locked);
    unlock_.set_label(authenticating ? "unlocking…" : "unlock passwords");
    // The accessible name stays the same while the visible label changes to show that the check is
    // running.
    setAccessibleLabel(unlock_, "unlock passwords");
    unlock_.set_sensitive(!authenticating);
    noticeHint_.set_visible(mode == PasswordPanelMode::locked);

    unlocked_.set_visible(unlocked);
    // The field follows the model unless it is what the model just took.
    if (std::string(search_.get_text()) != vault_.search.get()) search_.set_text(vault_.search.get());
    clear_->set_visible(!vault_.search.get().empty());
    empty_.set_visible(mode == PasswordPanelMode::empty);
    emptyImport_.set_sensitive(!busy);
    emptyAdd_.set_sensitive(!busy);
    listRow_.set_visible(mode == PasswordPanelMode::list);

    // While locked the list is empty whatever the manager would return, so the panel's own copies
    // of the logins go as well.
    auto visible = unlocked ? vault_.visibleEntries() : std::vector<PasswordEntry>{};
    // The count is of the logins that match the search, not of all that are saved.
    count_.set_text(std::to_string(visible.size()));
    // The old length has to be taken before visible_ is replaced, and the model told after. Going
    // from 10 logins to 3 reports 10 removed and 3 added from position 0, and the model then finds
    // 3 when it asks for the size.
    const auto before = visible_.size();
    visible_ = std::move(visible);
    // Selection and names are bound per row: the whole range is bound anew.
    model_->itemsChanged(0, before, visible_.size());
    noMatches_.set_visible(visible_.empty());
    list_->set_visible(!visible_.empty());

    // Comes after visible_ is replaced, because the choice of the detailed login is made from the
    // selection and the logins now listed.
    showDetail(detailedPasswordEntry(vault_.selectedEntry(), visible_));
    edit_.set_sensitive(!busy);
    delete_->set_sensitive(!busy);
    actions_.set_sensitive(true);
}

// detailed_ is set before anything else, also to none, so the buttons can no longer act on a login
// that has left the detail.
void PasswordVaultPanel::showDetail(const std::optional<PasswordEntry>& entry) {
    detailed_ = entry;
    selectHint_.set_visible(!entry);
    detail_.set_visible(entry.has_value());
    if (!entry) return;
    const auto name = entry->displayName();
    detailMark_->setTitle(name);
    detailName_.set_text(name);
    detailOrigin_.set_text(entry->origin);
    detailUsername_.set_text(entry->username);
    const auto& revealed = vault_.revealed.get();
    // The password comes from the manager's revealed value, not from the entry. The mask is one
    // constant for all logins, so it tells nothing about a password's length.
    passwordText_.set_text(revealed ? *revealed : std::string(maskedPassword));
    setAccessibleLabel(passwordText_, revealed ? "revealed password" : "password hidden");
    // Icon and label describe what the next press does, so they switch together with the text.
    reveal_->setIcon(revealed ? MirlIcon::privateMode : MirlIcon::eye);
    reveal_->setLabel(revealed ? "hide password" : "reveal password for 30 seconds");
    const auto& notes = vault_.selectedNotes.get();
    // Missing notes and empty notes both hide the block.
    notesBlock_.set_visible(notes && !notes->empty());
    // update() runs for many changes that do not touch the notes, so the label is written only
    // when its text differs.
    if (notes && std::string(notesText_.get_text()) != *notes) notesText_.set_text(*notes);
}

}  // namespace mirl
