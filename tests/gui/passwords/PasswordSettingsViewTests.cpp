/*
 * Drives the password settings pane in a real GTK window, over a fake owner check, a recording
 * clipboard and the fixture's own login store, and compares what the widgets show with what the
 * manager and the vault hold. Most tests follow one path: write logins straight into the vault,
 * unlock by answering the held owner check, press a button or type in a field, then run the
 * model's queues and the main loop until the view has caught up. Because view updates arrive later
 * than the model change, expectations on them usually come after a wait. The last two tests leave
 * that fixture and use the desktop's own owner check and the display's real clipboard.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <filesystem>
#include <fstream>

#include "core/app/BrowserApplication.h"
#include "core/model/Profile.h"
#include "core/passwords/ConcealedCopy.h"
#include "core/passwords/PasswordManager.h"
#include "core/passwords/PasswordPresentation.h"
#include "core/passwords/PasswordVault.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/passwords/GdkPasswordClipboard.h"
#include "gui/passwords/PasswordEditorView.h"
#include "gui/passwords/PasswordImportView.h"
#include "gui/passwords/PasswordSettingsView.h"
#include "gui/passwords/PasswordVaultPanel.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "platform/PolkitOwnerAuthentication.h"
#include "support/FakePasswordSaving.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/PasswordFakes.h"
#include "support/TempDir.h"
#include "support/ViewChanges.h"
#include "support/WindowFixture.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

// Presses a button as a click does, at once (activating it would wait for its pressed look).
void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// Each test gets a fresh pane in its own window. The services handed to the pane are members of
// the fixture, so a test steers the owner check and the file choice from outside and reads back
// what was copied.
class PasswordPane : public WindowTest {
protected:
    // No Gtk::Application is created here, so both halves of the toolkit are started by hand:
    // gtk_init_check reports a missing display instead of aborting, and init_gtkmm_internals sets
    // up the C++ wrappers that the widgets need.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    // The pane keeps working with the owner check and clipboard given here, so they must outlive
    // it. The wait uses EXPECT because gtest's fatal assertions return from the function and
    // cannot be used in a constructor.
    PasswordPane() {
        PasswordSettingsView::Services services{
            app.passwords(), owner, &clipboard,
            [this](std::function<void(const std::filesystem::path&)> chosen) {
                // Stands in for the file dialog: the request is counted even when no file is
                // chosen, and an unset chosenFile acts like a dialog that was dismissed. The
                // choice is answered at once, inside the button press.
                ++fileRequests;
                if (chosenFile) chosen(*chosenFile);
            },
            [this] { window->passwordFill.reinstallUserScripts(); }};
        pane = std::make_unique<PasswordSettingsView>(*window, std::move(services));
        pane->set_margin(24);
        gtkWindow.set_default_size(700, 640);
        gtkWindow.set_child(*pane);
        gtkWindow.present();
        EXPECT_TRUE(runMainLoopUntil([this] { return pane->get_mapped(); }, 60));
    }
    // The pane is taken out of the window and destroyed before the last settle, so work still
    // queued in the model runs with the pane gone but with the fake owner check and clipboard
    // still alive.
    ~PasswordPane() override {
        gtkWindow.unset_child();
        pane.reset();
        gtkWindow.set_visible(false);
        env.settle();
    }

    // Both are looked up through the pane on every call, so they are valid only while the pane
    // exists.
    PasswordManager& manager() { return pane->manager(); }
    PasswordVaultPanel& panel() { return pane->panel(); }
    // Runs the model's queues and the toolkit until `done` holds.
    bool settleUntil(const std::function<bool()>& done) {
        // The model is settled on every turn before the condition is tested, because a queue may
        // post work to the toolkit and the toolkit may post back. One settle followed by one check
        // could miss such a chain.
        return runMainLoopUntil(
            [&] {
                env.settle();
                return done();
            },
            30);
    }
    // Writes to the vault under the profile `first` without going through the manager. The tests
    // call it before unlock(), so the logins are already there when the manager reads its entries.
    void store(const std::string& origin, const std::string& username, const std::string& password,
               const std::string& title = "", const std::string& notes = "") {
        PasswordVault::write(env.logins, passwordOffer(first, origin, username, password, title, notes),
                             false);
    }
    // The owner check stays open until it is answered, so the request must come first and the
    // answer second. The wait covers the model and the view, since the notice disappears only
    // after the manager is unlocked. A failed ASSERT here ends this helper, not the test that
    // called it.
    void unlock() {
        manager().unlock();
        owner.answer(OwnerAuthentication::Outcome::success);
        ASSERT_TRUE(settleUntil([&] { return manager().unlocked.get() && panel().lockedNotice().get_visible() == false; }));
    }
    // Compares the whole list, so order and duplicates count: two logins on one site must be given
    // as two equal names. It returns false when the list never matches, which lets the caller
    // assert at its own line.
    bool shows(const std::vector<std::string>& names) {
        return settleUntil([&] {
            std::vector<std::string> listed;
            for (const auto& entry : panel().listed()) listed.push_back(entry.displayName());
            return listed == names;
        });
    }
    // Frames are awaited first so that the picture holds the latest layout and not the one before
    // the last change.
    void picture(const char* name) {
        waitForFrames(GTK_WIDGET(gtkWindow.gobj()), 3);
        saveWindowPicture(GTK_WIDGET(gtkWindow.gobj()), name);
    }

    // Records the purpose of each request and holds it open until a test calls answer(), which
    // makes the state in between observable.
    HeldOwnerCheck owner;
    RecordingPasswordClipboard clipboard;
    // Read at the moment the import button is pressed, so a test must set it before the press.
    std::optional<std::filesystem::path> chosenFile;
    int fileRequests = 0;
    Gtk::Window gtkWindow;
    // Declared after the services and the window, so it would also be destroyed before them if the
    // destructor did not already do it.
    std::unique_ptr<PasswordSettingsView> pane;
};

// Guards against needless redraws: the panel must react to the parts of the manager it draws and
// ignore those drawn by the pane or its sheets.
TEST_F(PasswordPane, TheVaultPanelUpdatesForWhatItShowsOfTheManagerAndNotForItsSheetsOrNotices) {
    store("https://one.example", "ada", "first secret");
    store("https://two.example", "bob", "second secret");
    unlock();
    // An update left over from unlocking would be taken for the effect of the first change, so the
    // test starts only when none is pending.
    ASSERT_TRUE(settleUntil([&] { return manager().entries.get().size() == 2 && !panel().updatePending(); }));
    auto& vault = manager();
    // A copy, so it stays usable whatever the later changes do to the manager's entries.
    const PasswordEntry chosen = vault.entries.get().front();

    // The flag says whether the panel must have an update pending after the change. The steps
    // share one manager and run in order, so the lock comes last: the steps before it need an
    // unlocked vault, and the final check relies on ending locked.
    const std::vector<ViewChange> changes = {
        {"the search", [&] { vault.search = "two"; }, true},
        {"the search cleared", [&] { vault.search = ""; }, true},
        {"a selection", [&] { vault.select(chosen); }, true},
        {"work running", [&] { vault.busy = true; }, true},
        {"the work's end", [&] { vault.busy = false; }, true},
        {"a revealed password", [&] { vault.revealed = std::string("first secret"); }, true},
        {"an editor's draft", [&] { vault.draft = PasswordDraft{}; }, false},
        {"the editor closed", [&] { vault.draft = std::nullopt; }, false},
        {"a status line", [&] { vault.status = std::string("saved"); }, false},
        {"an error", [&] { vault.error = std::string("couldn’t save"); }, false},
        {"the lock", [&] { vault.lock(); }, true},
    };
    expectUpdatesFor(changes, [&] { return panel().updatePending(); });
    // What it heard shows: locked again.
    EXPECT_TRUE(panel().lockedNotice().get_visible());
}

// Covers the three looks of the notice: locked, waiting for the owner, and locked again with an
// error.
TEST_F(PasswordPane, ShowsTheLockedNoticeAndStaysLockedWhenTheOwnersCheckFails) {
    EXPECT_TRUE(panel().lockedNotice().get_visible());
    EXPECT_EQ(panel().noticeTitle().get_text().raw(), "your passwords are locked");
    EXPECT_EQ(panel().unlockButton().get_label().raw(), "unlock passwords");
    EXPECT_FALSE(panel().importButton().get_visible());
    EXPECT_EQ(panel().profileLabel().get_text().raw(), window->selectedProfileRecord().name);
    picture("passwords-locked");

    press(panel().unlockButton());
    // This label exists only while the check is open. The fake holds it open, so the test cannot
    // miss the moment.
    ASSERT_TRUE(settleUntil([&] { return panel().unlockButton().get_label().raw() == "unlocking…"; }));
    EXPECT_FALSE(panel().unlockButton().get_sensitive());
    // Comparing the whole vector also proves that one press asked the owner exactly once.
    EXPECT_EQ(owner.purposes, std::vector{OwnerAuthentication::Purpose::unlockPasswords});

    // No agent to ask: the check fails, the pane says so and stays locked.
    owner.answer(OwnerAuthentication::Outcome::failed, "no authentication agent");
    // The error line belongs to the pane and the button to the panel, so they may update on
    // different turns; the wait asks for both.
    ASSERT_TRUE(settleUntil([&] {
        return pane->errorLine().get_visible() && panel().unlockButton().get_label().raw() == "unlock passwords";
    }));
    EXPECT_EQ(pane->errorLine().get_text().raw(), "couldn’t unlock passwords. try again.");
    EXPECT_TRUE(panel().lockedNotice().get_visible());
    EXPECT_EQ(panel().unlockButton().get_label().raw(), "unlock passwords");
    EXPECT_TRUE(panel().unlockButton().get_sensitive());
    picture("passwords-unlock-failed");
}

TEST_F(PasswordPane, ListsSearchesRevealsAndCopiesTheSavedLogins) {
    store("https://example.com", "ann", "first-secret", "Example");
    store("https://mail.example.org:8443", "bob@example.org", "second-secret-longer-than-twelve");
    store("https://bank.test", "carol", "third");
    unlock();
    // Logins without a title are listed by host, without the port 8443. The order ignores case:
    // \"Example\" stands between \"bank.test\" and \"mail.example.org\", where a plain byte
    // comparison would put the capital first.
    ASSERT_TRUE(shows({"bank.test", "Example", "mail.example.org"}));
    EXPECT_EQ(panel().countLabel().get_text().raw(), "3");
    // The first login is selected with the list.
    ASSERT_TRUE(settleUntil([&] { return panel().detailName().get_text().raw() == "bank.test"; }));
    EXPECT_FALSE(panel().selectHint().get_visible());

    // Taken by value, so the rows can be pressed again after the list has been rebuilt. Index 2 is
    // the login of mail.example.org.
    auto entries = panel().listed();
    panel().pressRow(entries[2]);
    ASSERT_TRUE(settleUntil([&] { return panel().detailName().get_text().raw() == "mail.example.org"; }));
    EXPECT_EQ(panel().detailUsername().get_text().raw(), "bob@example.org");
    // Twelve bullets, whatever the password's length.
    EXPECT_EQ(panel().passwordText().get_text().raw(), std::string(maskedPassword));
    picture("passwords-list");

    press(panel().revealButton());
    ASSERT_TRUE(settleUntil([&] { return panel().passwordText().get_text().raw() == "second-secret-longer-than-twelve"; }));
    EXPECT_EQ(panel().revealButton().get_tooltip_text().raw(), "hide password");
    // Pressing the selected row again hides it.
    panel().pressRow(entries[2]);
    ASSERT_TRUE(settleUntil([&] { return panel().passwordText().get_text().raw() == std::string(maskedPassword); }));

    // The password is masked again at this point, so this also shows that copying takes the real
    // secret and does not need it revealed.
    press(panel().copyButton());
    ASSERT_TRUE(settleUntil([&] { return clipboard.text == "second-secret-longer-than-twelve"; }));
    // The copy goes after its 30 seconds.
    env.clock.advance(PasswordManager::copyLifetime);
    // Moving the clock only makes the expiry due; settling runs it.
    env.settle();
    EXPECT_FALSE(clipboard.text);

    // A search that hides the selected login keeps the selection but shows no detail.
    panel().searchField().set_text("EXAM");
    // The search ignores case and looks beyond the title: \"EXAM\" finds example.com and
    // mail.example.org but not bank.test, which leaves 2 of 3.
    ASSERT_TRUE(settleUntil([&] { return panel().countLabel().get_text().raw() == "2"; }));
    EXPECT_TRUE(panel().clearSearchButton().get_visible());
    panel().searchField().set_text("nothing like it");
    ASSERT_TRUE(settleUntil([&] { return panel().noMatches().get_visible(); }));
    EXPECT_TRUE(panel().selectHint().get_visible());
    EXPECT_EQ(panel().countLabel().get_text().raw(), "0");
    press(panel().clearSearchButton());
    // The detail comes back without a row being pressed, which proves that the selection outlived
    // the search that hid it.
    ASSERT_TRUE(settleUntil([&] { return panel().detail().get_visible() && panel().countLabel().get_text().raw() == "3"; }));
    EXPECT_EQ(panel().searchField().get_text().raw(), "");

    press(panel().lockButton());
    ASSERT_TRUE(settleUntil([&] { return panel().lockedNotice().get_visible(); }));
    // Locking must empty the list itself and not merely cover it with the notice.
    EXPECT_TRUE(panel().listed().empty());
}

// Takes one sheet through a refused save and then a successful one, so the draft has to survive
// the refusal.
TEST_F(PasswordPane, AddsALoginInTheEditorAndKeepsItOpenForADuplicate) {
    store("https://example.com", "ann", "saved");
    unlock();
    press(panel().addButton());
    ASSERT_TRUE(settleUntil([&] { return pane->editor() && pane->editor()->get_visible(); }));
    // The pointer is good only while the sheet is open. After the successful save below the pane
    // has dropped its editor, and this must not be used any more.
    auto* editor = pane->editor();
    EXPECT_EQ(editor->titleLabel().get_text().raw(), "add a password");
    EXPECT_EQ(editor->websiteField().get_text().raw(), "https://");
    EXPECT_FALSE(editor->saveButton().get_sensitive());
    EXPECT_EQ(editor->lengthPicker().get_selected(), 2u);
    EXPECT_TRUE(editor->symbolsBox().get_active());
    EXPECT_FALSE(editor->passwordField().get_visibility());

    editor->websiteField().set_text("https://Example.com:443/login");
    editor->usernameField().set_text("ann");
    editor->lengthPicker().set_selected(5);
    editor->symbolsBox().set_active(false);
    press(editor->generateButton());
    // The press runs its handler before it returns, so the draft can be read without a wait. Index
    // 5 of the length picker stands for 64 characters.
    const auto generated = manager().draft.get()->password;
    EXPECT_EQ(generated.size(), 64u);
    EXPECT_EQ(editor->passwordField().get_text().raw(), generated);
    EXPECT_FALSE(editor->passwordField().get_visibility());
    EXPECT_TRUE(editor->saveButton().get_sensitive());
    picture("passwords-editor-main");
    waitForFrames(GTK_WIDGET(editor->gobj()), 3);
    saveWidgetPicture(GTK_WIDGET(editor->gobj()), "passwords-editor");

    // The same account is saved already: the sheet stays with what was typed.
    press(editor->saveButton());
    ASSERT_TRUE(settleUntil([&] { return editor->errorLabel().get_visible(); }));
    EXPECT_EQ(editor->errorLabel().get_text().raw(), "this account already exists. edit the saved login instead.");
    EXPECT_EQ(editor->usernameField().get_text().raw(), "ann");

    // The username is part of what tells accounts apart, so changing it alone turns the refused
    // duplicate into a new login on the same site.
    editor->usernameField().set_text("ann.other");
    press(editor->revealButton());
    EXPECT_TRUE(editor->passwordField().get_visibility());
    // A shown password hides itself after 30 seconds.
    env.clock.advance(PasswordEditorView::revealLifetime);
    env.settle();
    EXPECT_FALSE(editor->passwordField().get_visibility());
    press(editor->saveButton());
    ASSERT_TRUE(settleUntil([&] { return !pane->editor() && pane->statusLine().get_visible(); }));
    EXPECT_EQ(pane->statusLine().get_text().raw(), "password saved");
    ASSERT_TRUE(shows({"example.com", "example.com"}));
    // An entry's id is its origin, a newline and its username, which keeps the two logins on
    // example.com distinct although the list names them alike.
    EXPECT_EQ(manager().selectedID.get(), "https://example.com\nann.other");
}

// Saves an edit first and then abandons a new login, checking the vault itself after each.
TEST_F(PasswordPane, EditingKeepsTheAccountAndCancellingStoresNothing) {
    store("https://example.com", "ann", "saved", "Old");
    unlock();
    ASSERT_TRUE(shows({"Old"}));
    panel().pressRow(panel().listed()[0]);
    ASSERT_TRUE(settleUntil([&] { return panel().detail().get_visible(); }));
    press(panel().editButton());
    ASSERT_TRUE(settleUntil([&] { return pane->editor() != nullptr; }));
    auto* editor = pane->editor();
    EXPECT_EQ(editor->titleLabel().get_text().raw(), "edit password");
    // Website and username identify the stored login, so an edit may change only the rest;
    // otherwise saving would create a second account instead of updating this one.
    EXPECT_FALSE(editor->websiteField().get_sensitive());
    EXPECT_FALSE(editor->usernameField().get_sensitive());
    EXPECT_EQ(editor->passwordField().get_text().raw(), "saved");
    editor->titleField().set_text("New");
    editor->passwordField().set_text("changed");
    press(editor->saveButton());
    ASSERT_TRUE(shows({"New"}));
    EXPECT_EQ(PasswordVault::readSecret(env.logins, first, "https://example.com", "ann").password, "changed");

    press(panel().addButton());
    ASSERT_TRUE(settleUntil([&] { return pane->editor() != nullptr; }));
    pane->editor()->usernameField().set_text("typed");
    press(pane->editor()->cancelButton());
    ASSERT_TRUE(settleUntil([&] { return !pane->editor(); }));
    EXPECT_FALSE(manager().draft.get());
    // Still the one edited login: neither the edit nor the cancelled draft added another.
    EXPECT_EQ(PasswordVault::readEntries(env.logins, first).size(), 1u);
}

// The detail shows what the user wrote in a login's notes, follows the selection, and shows notes
// saved from the editor.
TEST_F(PasswordPane, TheDetailShowsTheSelectedLoginsNotes) {
    store("https://door.example", "ann", "secret", "Door", "door code 4411\nask for Ben");
    store("https://plain.example", "bob", "secret", "Plain");
    unlock();
    ASSERT_TRUE(shows({"Door", "Plain"}));
    // Finds a row by title in the list as it is now, because saving an edit may rebuild it. An
    // unknown title yields an empty entry, which then fails at the expectations that follow.
    auto entry = [&](const std::string& title) {
        for (const auto& listed : panel().listed())
            if (listed.title == title) return listed;
        return PasswordEntry{};
    };
    panel().pressRow(entry("Door"));
    ASSERT_TRUE(
        settleUntil([&] { return panel().detail().get_visible() && panel().notesBlock().get_visible(); }));
    EXPECT_EQ(panel().notesText().get_text().raw(), "door code 4411\nask for Ben");
    EXPECT_EQ(panel().detailName().get_text().raw(), "Door");
    picture("passwords-detail-notes");

    // A login without notes shows no notes block.
    panel().pressRow(entry("Plain"));
    ASSERT_TRUE(settleUntil([&] { return panel().detailName().get_text().raw() == "Plain"; }));
    // The name and the notes may change on different turns, so the block is awaited separately
    // from the name.
    ASSERT_TRUE(settleUntil([&] { return !panel().notesBlock().get_visible(); }));

    // Notes written in the editor show once saved.
    press(panel().editButton());
    ASSERT_TRUE(settleUntil([&] { return pane->editor() != nullptr; }));
    pane->editor()->notesField().get_buffer()->set_text("spare key under the mat");
    press(pane->editor()->saveButton());
    ASSERT_TRUE(settleUntil([&] { return !pane->editor() && panel().notesBlock().get_visible(); }));
    EXPECT_EQ(panel().notesText().get_text().raw(), "spare key under the mat");
    EXPECT_EQ(panel().detailName().get_text().raw(), "Plain");

    // Locking forgets them.
    manager().lock();
    // Checks the manager and not only the label: the notes must leave memory when the vault locks,
    // not just the screen.
    ASSERT_TRUE(settleUntil([&] { return !manager().selectedNotes.get(); }));
}

// A review of one account, one duplicate row and one row listing two websites says each in the
// singular.
TEST_F(PasswordPane, TheReviewSaysOneOfAKindInTheSingular) {
    unlock();
    TempDir folder;
    auto csv = folder.path() / "one.csv";
    {
        // The inner scope closes the stream, so the rows are on disk before the import reads them.
        std::ofstream out(csv);
        out << "name,url,username,password,note\n"
               "Bank,\"https://bank.example/, https://app.bank.example/\",ann,pw one,\n"
               "Bank,\"https://bank.example/, https://app.bank.example/\",ann,pw one,\n";
    }
    chosenFile = csv;
    // The vault holds no logins, so the import starts from the button of the empty state.
    press(panel().emptyImportButton());
    ASSERT_TRUE(settleUntil([&] { return pane->importReview() && pane->importReview()->get_visible(); }));
    auto* sheet = pane->importReview();
    EXPECT_EQ(sheet->countLabel().get_text().raw(), "1 account ready for this profile");
    EXPECT_EQ(sheet->importButton().get_label().raw(), "import 1 account");
    std::vector<std::string> lines;
    // Collects the labels in the order they are shown and skips other widgets, so both the wording
    // and the order of the lines are checked.
    for (auto* line = sheet->summary().get_first_child(); line; line = line->get_next_sibling())
        if (auto* label = dynamic_cast<Gtk::Label*>(line)) lines.push_back(label->get_text());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "1 duplicate row removed",
                         "1 account listed several websites; it is saved for its first valid one",
                         "passkeys aren’t included in password exports.",
                     }));
    waitForFrames(GTK_WIDGET(sheet->gobj()), 3);
    saveWidgetPicture(GTK_WIDGET(sheet->gobj()), "passwords-import-review-singular");
}

// Follows an import in which one account is already saved, first trying to replace it and backing
// out, then importing only the new ones.
TEST_F(PasswordPane, ImportsAReviewedCSVAndAsksBeforeReplacing) {
    store("https://mail.example.com", "alice@example.com", "old");
    unlock();
    chosenFile = std::filesystem::path(MIRL_TESTS_DIR) / "core/passwords/fixtures/chromium.csv";
    press(panel().importButton());
    ASSERT_TRUE(settleUntil([&] { return pane->importReview() && pane->importReview()->get_visible(); }));
    EXPECT_EQ(fileRequests, 1);
    auto* sheet = pane->importReview();
    const int count = static_cast<int>(manager().review.get()->entries.size());
    ASSERT_GT(count, 0);
    EXPECT_EQ(sheet->countLabel().get_text().raw(), importReadyTitle(count));
    // The login stored above is also in the file, so this is 1, as asserted further down. While
    // replacing is off, the button offers only the others: of 5 accounts it would say 4.
    const int matching = manager().existingImportCount();
    EXPECT_EQ(sheet->replaceBox().get_visible(), matching > 0);
    EXPECT_EQ(sheet->importButton().get_label().raw(), importButtonTitle(count - matching));
    waitForFrames(GTK_WIDGET(sheet->gobj()), 3);
    saveWidgetPicture(GTK_WIDGET(sheet->gobj()), "passwords-import-review");
    // Its long lines wrap inside the sheet's 490 points.
    EXPECT_EQ(sheet->get_width(), 490);

    ASSERT_EQ(matching, 1);
    {
        sheet->replaceBox().set_active(true);
        EXPECT_EQ(sheet->importButton().get_label().raw(), importButtonTitle(count));
        press(sheet->importButton());
        // The question appears during the press itself, so no wait is needed. Nothing is imported
        // until it is answered.
        ASSERT_TRUE(sheet->confirmation());
        EXPECT_EQ(sheet->confirmation()->message(), "replace saved passwords?");
        // "cancel" leaves the sheet with replace still on.
        sheet->confirmation()->respond(1001);
        EXPECT_TRUE(sheet->replaceBox().get_active());
        EXPECT_TRUE(manager().review.get());
        sheet->replaceBox().set_active(false);
    }
    press(sheet->importButton());
    ASSERT_TRUE(settleUntil([&] { return !pane->importReview() && !manager().busy.get() && pane->statusLine().get_visible(); }));
    // The accounts that were new, plus the one stored before, which was left alone because
    // replacing was switched off again.
    EXPECT_EQ(static_cast<int>(PasswordVault::readEntries(env.logins, first).size()), count - matching + 1);
}

// The three ways out of a sheet that cancel it.
enum class SheetExit { cancelButton, escape, closeWindow };

// Takes each way out as a user would: a click on the button, an Escape key sent to the sheet, or a
// request to close the window. `cancel` is used only for the first. The sheet may be gone
// afterwards, so callers fetch it again from the pane.
void leave(Gtk::Window& sheet, Gtk::Button& cancel, SheetExit exit) {
    switch (exit) {
        case SheetExit::cancelButton:
            press(cancel);
            return;
        case SheetExit::escape:
            EXPECT_TRUE(pressWidgetKey(GTK_WIDGET(sheet.gobj()), GDK_KEY_Escape));
            return;
        case SheetExit::closeWindow:
            sheet.close();
            return;
    }
}

TEST_F(PasswordPane, EscapeOrCancelDropsTheReview) {
    unlock();
    chosenFile = std::filesystem::path(MIRL_TESTS_DIR) / "core/passwords/fixtures/firefox.csv";
    // Every round must leave the vault empty, which is also what keeps the empty state's import
    // button available to the next round.
    for (SheetExit exit : {SheetExit::cancelButton, SheetExit::escape, SheetExit::closeWindow}) {
        SCOPED_TRACE(static_cast<int>(exit));
        press(panel().emptyImportButton());
        ASSERT_TRUE(settleUntil([&] { return pane->importReview() != nullptr; }));
        leave(*pane->importReview(), pane->importReview()->cancelButton(), exit);
        ASSERT_TRUE(settleUntil([&] { return !pane->importReview(); }));
        EXPECT_FALSE(manager().review.get());
        EXPECT_TRUE(PasswordVault::readEntries(env.logins, first).empty());
    }
}

// The cancel button is left out because the editing test above already covers it.
TEST_F(PasswordPane, EscapeOrClosingTheEditorDropsTheDraft) {
    unlock();
    for (SheetExit exit : {SheetExit::escape, SheetExit::closeWindow}) {
        SCOPED_TRACE(static_cast<int>(exit));
        press(panel().emptyAddButton());
        ASSERT_TRUE(settleUntil([&] { return pane->editor() != nullptr; }));
        pane->editor()->usernameField().set_text("typed");
        leave(*pane->editor(), pane->editor()->cancelButton(), exit);
        ASSERT_TRUE(settleUntil([&] { return !pane->editor(); }));
        EXPECT_FALSE(manager().draft.get());
        EXPECT_TRUE(PasswordVault::readEntries(env.logins, first).empty());
    }
}

// Answers the question once, then leaves it open while the profile changes; a late answer must not
// be able to delete from the wrong profile.
TEST_F(PasswordPane, AsksBeforeDeletingAndForgetsTheQuestionWithTheProfile) {
    store("https://example.com", "ann", "saved");
    store("https://example.net", "bob", "saved");
    unlock();
    ASSERT_TRUE(shows({"example.com", "example.net"}));
    panel().pressRow(panel().listed()[0]);
    ASSERT_TRUE(settleUntil([&] { return panel().detail().get_visible(); }));
    press(panel().deleteButton());
    ASSERT_TRUE(pane->deleteConfirmation());
    EXPECT_EQ(pane->deleteConfirmation()->message(), "delete this saved login?");
    EXPECT_EQ(pane->deleteConfirmation()->informativeLabel().get_text().raw(), "ann\nhttps://example.com");
    // Answer 1000 is the one that deletes, while 1001 is \"cancel\" in the question about
    // replacing.
    pane->deleteConfirmation()->respond(1000);
    ASSERT_TRUE(shows({"example.net"}));

    panel().pressRow(panel().listed()[0]);
    ASSERT_TRUE(settleUntil([&] { return panel().detail().get_visible(); }));
    press(panel().deleteButton());
    ASSERT_TRUE(pane->deleteConfirmation());
    // Another profile: the question goes unanswered and nothing is deleted.
    window->selectProfile(second, false);
    ASSERT_TRUE(settleUntil([&] { return !pane->deleteConfirmation() && panel().lockedNotice().get_visible(); }));
    EXPECT_FALSE(pane->deletion());
    // Read straight from the vault, since the pane now stands on another profile and is locked.
    // The second login is the one left.
    EXPECT_EQ(PasswordVault::readEntries(env.logins, first).size(), 1u);
}

TEST_F(PasswordPane, LocksWhenTheApplicationOrTheSessionGoesAway) {
    store("https://example.com", "ann", "saved");
    unlock();
    env.desktop.applicationDidResignActive.emit();
    ASSERT_TRUE(settleUntil([&] { return panel().lockedNotice().get_visible(); }));

    // While the owner is asked, leaving the application only clears a copied password.
    manager().unlock();
    // Settling lets the request reach the owner check, where it stays open until answered.
    env.settle();
    ASSERT_TRUE(manager().authenticating.get());
    env.desktop.applicationDidResignActive.emit();
    EXPECT_TRUE(manager().authenticating.get());
    owner.answer(OwnerAuthentication::Outcome::success);
    ASSERT_TRUE(settleUntil([&] { return manager().unlocked.get(); }));

    for (auto* signal : {&env.desktop.sessionDidResignActive, &env.desktop.screensDidSleep}) {
        // The first round starts unlocked from the step above; the second has been locked by the
        // first and must unlock again, or its signal would prove nothing.
        if (!manager().unlocked.get()) unlock();
        signal->emit();
        ASSERT_TRUE(settleUntil([&] { return panel().lockedNotice().get_visible(); }));
    }
    // Leaving the pane locks too.
    unlock();
    gtkWindow.set_visible(false);
    // Checked without a wait: hiding the window has to lock at once.
    EXPECT_FALSE(manager().unlocked.get());
}

// Creating the profile also switches the window to it, which is why the manager turns private
// without a separate selection.
TEST_F(PasswordPane, APrivateProfileShowsItsNoticeWithoutUnlock) {
    window->createProfile("hidden", "🕶", true);
    ASSERT_TRUE(settleUntil([&] { return manager().privateMode(); }));
    ASSERT_TRUE(settleUntil([&] {
        return panel().noticeTitle().get_text().raw() == "passwords aren’t available in private mode";
    }));
    EXPECT_FALSE(panel().unlockButton().get_visible());
    EXPECT_FALSE(panel().importButton().get_visible());
    // Asks for mapped and not visible, because a field inside a hidden parent still counts as
    // visible itself.
    EXPECT_FALSE(panel().searchField().get_mapped());
    picture("passwords-private");
}

TEST_F(PasswordPane, TheSwitchesWriteTheSharedPreferences) {
    EXPECT_TRUE(pane->savePasswordsSwitch().get_active());
    // An absent value counts as on: the switch below is active although nothing has been stored
    // yet.
    EXPECT_FALSE(app.preferences().autofillPasswords.has_value());
    EXPECT_TRUE(pane->autofillSwitch().get_active());
    pane->autofillSwitch().set_active(false);
    EXPECT_EQ(app.preferences().autofillPasswords, false);
    pane->autofillSwitch().set_active(true);
    // On again is stored as on, not as absent.
    EXPECT_EQ(app.preferences().autofillPasswords, true);
    pane->savePasswordsSwitch().set_active(false);
    EXPECT_FALSE(app.preferences().savePasswords);
}

// The opposite direction of the test above: preferences change first and the switches follow.
TEST_F(PasswordPane, TheSwitchesFollowThePreferencesWrittenElsewhere) {
    auto preferences = app.preferences();
    preferences.savePasswords = false;
    preferences.autofillPasswords = false;
    app.setPreferences(preferences);
    EXPECT_TRUE(settleUntil([&] { return !pane->savePasswordsSwitch().get_active(); }));
    EXPECT_TRUE(settleUntil([&] { return !pane->autofillSwitch().get_active(); }));
    // Following them wrote nothing back.
    EXPECT_FALSE(app.preferences().savePasswords);
    // A switch that reacted to being set from outside by writing its own state could overwrite the
    // other value, so both are read again.
    EXPECT_EQ(app.preferences().autofillPasswords, false);
    preferences.savePasswords = true;
    preferences.autofillPasswords = true;
    app.setPreferences(preferences);
    EXPECT_TRUE(settleUntil([&] { return pane->savePasswordsSwitch().get_active() && pane->autofillSwitch().get_active(); }));
}

// The settings window's passwords section, with the desktop's own owner check: the test session
// has no agent to ask, so unlocking ends without the logins and says so.
class SettingsPasswordsSection : public WindowTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
};

TEST_F(SettingsPasswordsSection, ShowsTheLockedPaneAndStaysLockedWithoutAnAgent) {
    MirlSettingsWindow settings;
    settings.showSection(*window, windowActions(*window), "general");
    // The section is created only when it is first shown, so it does not exist while another one
    // is open.
    EXPECT_FALSE(settings.passwords());
    settings.showSection(*window, windowActions(*window), "passwords");
    ASSERT_TRUE(settings.passwords());
    settings.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return settings.passwords()->get_mapped(); }, 60));
    auto& pane = *settings.passwords();
    EXPECT_TRUE(pane.panel().lockedNotice().get_visible());
    waitForFrames(GTK_WIDGET(settings.gobj()), 3);
    saveWindowPicture(GTK_WIDGET(settings.gobj()), "settings-passwords");

    // The section's own pane, with the desktop's check in place of the environment's.
    PolkitOwnerAuthentication polkit;
    // No clipboard and no file chooser are given, as this pane is only asked to unlock. The owner
    // check is declared before it and so outlives it.
    PasswordSettingsView withPolkit(*window, {app.passwords(), polkit, nullptr, {}});
    withPolkit.manager().unlock();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            env.settle();
            return !withPolkit.manager().authenticating.get();
        },
        60));
    // What matters is that ending without an owner's consent never unlocks. The message is
    // compared only if there is one.
    EXPECT_FALSE(withPolkit.manager().unlocked.get());
    if (withPolkit.manager().error.get()) {
        EXPECT_EQ(withPolkit.manager().error.get(), "couldn’t unlock passwords. try again.");
    }
    settings.set_visible(false);
}

// Uses no fixture and therefore initialises GTK itself. It works on the display's real clipboard,
// so it replaces whatever was there.
TEST(GdkPasswordClipboardTest, ClearsOnlyWhatItWroteAndMarksItSecret) {
    ASSERT_TRUE(gtk_init_check()) << "no display";
    GdkClipboard* system = gdk_display_get_clipboard(gdk_display_get_default());
    GdkPasswordClipboard clipboard(system);
    clipboard.writeConcealed("hunter2");
    EXPECT_TRUE(clipboard.holdsWrittenText());
    // The formats belong to the clipboard and describe its present content, so they are inspected
    // before it is cleared.
    GdkContentFormats* formats = gdk_clipboard_get_formats(system);
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8"));
    EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, GdkPasswordClipboard::secretHintType));
    clipboard.clear();
    EXPECT_FALSE(clipboard.holdsWrittenText());
    // No content provider is left, so the text is really withdrawn and not just forgotten by the
    // wrapper.
    EXPECT_EQ(gdk_clipboard_get_content(system), nullptr);

    // Someone copied since: their text stays.
    clipboard.writeConcealed("hunter2");
    // Setting the text directly replaces the wrapper's content behind its back, as another copy in
    // the meantime would. The clear that follows must notice this and do nothing.
    gdk_clipboard_set_text(system, "someone else's");
    EXPECT_FALSE(clipboard.holdsWrittenText());
    clipboard.clear();
    EXPECT_NE(gdk_clipboard_get_content(system), nullptr);
}

}  // namespace
}  // namespace mirl::test
