/*
 * Drives the bookmarks, history, about and settings pages, the bookmark editor and the History
 * menu in a shell window, and checks what then stands in the profile, the window state and, in
 * places, the session file. A test seeds the profile or opens web pages from the local server,
 * shows a library page with openLibraryPage, acts on it by pointer, keys or direct calls, and
 * waits with runMainLoopUntil for the effect. Most effects arrive through the main loop, so a
 * check made straight after an action stands for something that must happen at once. Work queued
 * on the test's background queue needs background.runAll() inside the wait.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/settings.h>

#include <filesystem>

#include "LibraryPageFixture.h"
#include "core/app/Appearance.h"
#include "core/base/AtomicFile.h"
#include "core/library/BookmarkArchive.h"
#include "core/library/window/FavoritesPageController.h"
#include "core/library/window/HistoryPageController.h"
#include "core/ui/AboutLinks.h"
#include "core/windows/WindowPalette.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/library/AboutPage.h"
#include "gui/library/BookmarkEditor.h"
#include "gui/library/FavoritesView.h"
#include "gui/library/HistoryView.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/settings/SettingsView.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sites/IconButton.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/WindowRootView.h"
#include "support/gui/MenuBarItems.h"

namespace mirl::test {
namespace {

// Clicks a button as its user would, without the pointer.
void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
void press(Gtk::Button* button) { press(*button); }

class LibraryPagesTest : public LibraryPageTest {
protected:
    // The titles are what the tests wait for after opening these paths and what they later find in
    // the editor's name field and in the History menu, so changing one here means changing those
    // expectations too.
    LibraryPagesTest() {
        pages_["/one"] = "<html><head><title>one</title></head><body>one</body></html>";
        pages_["/two"] = "<html><head><title>two</title></head><body>two</body></html>";
    }

    // Looked up again on each call, so a check after an update reads the current profile. The
    // result is dereferenced unchecked: the profile under profileID has to exist.
    const Profile& profile() { return *app.profile(profileID); }
    // Null both before a presenter exists and while the presenter has no editor open, so that one
    // poll of editor() serves for waiting until it opens and for waiting until it is gone.
    BookmarkEditor* editor() {
        auto* presenter = window().bookmarkEditor();
        return presenter ? presenter->editor() : nullptr;
    }
    // The session file once it holds, or no longer holds, `text`; the file writes a slash
    // escaped, as "\/".
    bool sessionFile(const std::string& text, bool holds) {
        // The folder is the test's own, so what other runs or the user's session saved cannot
        // answer for this one.
        auto file = folder / "data" / "mirl" / "session.json";
        std::string written;
        for (char c : text) written += c == '/' ? std::string("\\/") : std::string(1, c);
        // Each poll first runs the queued background work and then reads the file anew, so a save
        // that is still waiting in the queue gets its chance before the file is judged.
        return runMainLoopUntil([&] {
            background.runAll();
            // A missing file is no answer even when `holds` is false: text counts as gone only
            // from a file that was really written.
            if (!std::filesystem::exists(file)) return false;
            return (readFile(file).find(written) != std::string::npos) == holds;
        });
    }
    // Finds the first visible toplevel of the given type, or null. Hidden ones are passed over, so
    // a dialog that was dismissed but not yet destroyed already counts as closed for a test that
    // polls for null.
    template <class Window>
    Window* toplevel() {
        for (auto* window : Gtk::Window::list_toplevels())
            if (auto* found = dynamic_cast<Window*>(window); found && found->get_visible()) return found;
        return nullptr;
    }
    // Moves the pointer over the widget's centre until the widget itself saw it there: a window
    // the window manager is still framing or placing, or a list still moving its rows, is not
    // where its place read a moment before says, and a press aimed by that lands elsewhere.
    void aimAt(Gtk::Widget& widget) {
        // Where the widget itself last saw the pointer, in its own coordinates; empty until an
        // event of the current round arrives.
        std::optional<std::pair<double, double>> seen;
        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([&](double x, double y) { seen = {x, y}; });
        motion->signal_motion().connect([&](double x, double y) { seen = {x, y}; });
        widget.add_controller(motion);
        // Within 3 pixels of the centre in both directions. For a widget 100 by 40 the centre is
        // (50, 20): a pointer seen at (51, 20) is there, one seen at (54, 20) is not, and aiming
        // goes on.
        auto there = [&] {
            return seen && std::abs(seen->first - widget.get_width() / 2.0) < 3 &&
                   std::abs(seen->second - widget.get_height() / 2.0) < 3;
        };
        for (int step = 0; step < 20 && !there(); ++step) {
            // Forgets the round before, so that the wait below ends on an event this move caused
            // and not on an old position.
            seen.reset();
            // The centre is computed again in each round because the widget may have moved since
            // the last one.
            auto centre = XPointer::centreOf(widget);
            // Odd rounds aim one pixel lower. A pointer sent to the place it already has makes no
            // motion event, and the widget would then report nothing however long the wait.
            XPointer::move({centre.first, centre.second + step % 2});
            XPointer::settle();
            runMainLoopUntil([&] { return seen.has_value(); }, 2);
        }
        // The handlers write to `seen`, a local of this call, so the controller must be off the
        // widget before the method returns.
        widget.remove_controller(motion);
        EXPECT_TRUE(there()) << "the pointer is not over " << widget.get_name();
    }
    // Clicks the widget's centre and waits until the widget took the release.
    void clickWidget(Gtk::Widget& widget, bool control = false, bool shift = false) {
        // Aiming comes before the counting controller and the modifiers, so no key is held during
        // the rounds of pointer moves.
        aimAt(widget);
        int released = 0;
        auto events = Gtk::EventControllerLegacy::create();
        // In the capture phase the widget sees the release on its way down, before a child such as
        // a button can claim it and keep it from bubbling back up.
        events->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        // Only counts the release and returns false, so the event travels on and the click has its
        // normal effect.
        events->signal_event().connect(
            [&](const Glib::RefPtr<const Gdk::Event>& event) {
                if (event->get_event_type() == Gdk::Event::Type::BUTTON_RELEASE) ++released;
                return false;
            },
            false);
        // The click may take the widget away (a button that opens a new tab closes the page).
        GtkWidget* target = GTK_WIDGET(g_object_ref(widget.gobj()));
        // Adding a controller takes over the reference it is given. The extra one taken here is
        // for the widget, while `events` keeps its own and stays usable after the click.
        gtk_widget_add_controller(target, GTK_EVENT_CONTROLLER(g_object_ref(events->gobj())));
        if (control) XPointer::control(true);
        if (shift) XPointer::shift(true);
        XPointer::click();
        EXPECT_TRUE(runMainLoopUntil([&] { return released > 0; }));
        // Modifiers are let go only after the release was seen; earlier, the click could be read
        // as a plain one. Left held, they would change the keys and clicks that follow.
        if (control) XPointer::control(false);
        if (shift) XPointer::shift(false);
        XPointer::settle();
        // A widget destroyed by the click has already dropped its controllers, and removing one it
        // no longer has would be an error in GTK. On a widget that lives on, the controller must
        // go, since it writes to the local `released`.
        if (gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(events->gobj())) == target)
            gtk_widget_remove_controller(target, GTK_EVENT_CONTROLLER(events->gobj()));
        // Gives back the reference that kept the widget's memory valid through the click and the
        // check above.
        g_object_unref(target);
    }
};

// Two rounds on one page: the first saves a new bookmark by keyboard alone, the second finds it
// already saved, shows it with its edited title and folder, and leaves the count at one.
TEST_F(LibraryPagesTest, CtrlDSavesThePageOnceAndShowsItsBookmarkAgain) {
    auto tab = openPage("/one", "one");
    XPointer::typeKey(XK_d, true);
    ASSERT_TRUE(runMainLoopUntil([&] { return editor() && editor()->get_visible(); }));
    EXPECT_EQ(std::string(editor()->heading().get_text()), "save bookmark");
    EXPECT_EQ(editor()->fieldCount(), 3);
    EXPECT_EQ(std::string(editor()->nameField().get_text()), "one");
    EXPECT_EQ(std::string(editor()->addressField().get_text()), server.url("/one"));
    // An entry's keyboard focus is on the text inside it.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto* focus = editor()->get_focus();
        return focus && (focus == &editor()->addressField() || focus->is_ancestor(editor()->addressField()));
    }));
    XPointer::typeKey(XK_Return);
    // Waits for the editor and the draft in the window state both to go: a draft left behind would
    // mean that the editor was closed without finishing the save.
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor() && !state().bookmarkDraft.get(); }));
    ASSERT_EQ(profile().favorites.size(), 1u);
    EXPECT_EQ(profile().favorites[0].title, "one");
    ASSERT_TRUE(state().feedback.notice.get());
    EXPECT_EQ(state().feedback.notice.get()->text, "favorited");
    EXPECT_TRUE(sessionFile(server.url("/one"), true));

    // Again: the editor shows the bookmark's own title and folder, and saving adds nothing.
    state().library.saveBookmarkFolder(std::nullopt, "reading");
    // The folder saved on the line before is the only one, so front() is it.
    Uuid folder = profile().bookmarkFolders->front().id;
    state().updateProfile(profileID, [&](Profile& p) {
        p.favorites[0].title = "my one";
        p.favorites[0].folderID = folder;
    });
    // Without a window manager the browser window gets the keys back only from a click; the
    // command is the one Ctrl+D runs.
    state().library.bookmarkCurrentPage(tab.get(), std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return editor() && editor()->get_visible(); }));
    EXPECT_EQ(std::string(editor()->nameField().get_text()), "my one");
    // Position 1 is the single folder made above, which means that the picker lists one other
    // entry ahead of it.
    EXPECT_EQ(editor()->folderPicker().get_selected(), 1u);
    editor()->save();
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor(); }));
    EXPECT_EQ(profile().favorites.size(), 1u);
    EXPECT_EQ(profile().favorites[0].folderID, folder);
}

// Two kinds of bad address: one of nothing but blanks disables the save button, while one with a
// space inside is turned down when saving. Neither leaves a bookmark in the profile.
TEST_F(LibraryPagesTest, TheEditorRefusesABadAddressAndEscapeCancels) {
    auto tab = openPage("/one", "one");
    state().library.bookmarkCurrentPage(tab.get(), std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return editor() && editor()->get_visible(); }));
    editor()->addressField().set_text("   ");
    EXPECT_FALSE(editor()->saveButton().get_sensitive());
    editor()->addressField().set_text("exa mple.com");
    // Called directly, and refused on the spot: the editor has to be still open on the next line,
    // with its error set, without the main loop running in between.
    editor()->save();
    ASSERT_TRUE(editor());
    EXPECT_EQ(std::string(editor()->errorLabel().get_text()),
              "enter a valid website address and choose an existing folder");
    EXPECT_TRUE(profile().favorites.empty());
    XPointer::typeKey(XK_Escape);
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor() && !state().bookmarkDraft.get(); }));
    EXPECT_TRUE(profile().favorites.empty());
}

TEST_F(LibraryPagesTest, ClosingTheEditorsWindowCancelsTheBookmark) {
    auto tab = openPage("/one", "one");
    state().library.bookmarkCurrentPage(tab.get(), std::nullopt);
    ASSERT_TRUE(runMainLoopUntil([&] { return editor() && editor()->get_visible(); }));
    editor()->nameField().set_text("not kept");
    // Asks the window to close as its title bar would, so the editor's own close handling runs.
    // Destroying it here would skip that and prove nothing about the draft.
    gtk_window_close(GTK_WINDOW(editor()->gobj()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !editor() && !state().bookmarkDraft.get(); }));
    EXPECT_TRUE(profile().favorites.empty());
}

TEST_F(LibraryPagesTest, ASplitBookmarkEditsFourFields) {
    auto left = openPage("/one", "one");
    auto right = openPage("/two", "two");
    // Both tabs must be loaded before they are shown side by side, as the bookmark takes its two
    // addresses from them; the right one is checked below against the second page.
    state().split.show(*left, *right);
    state().split.saveAsBookmark();
    ASSERT_TRUE(runMainLoopUntil([&] { return editor() && editor()->get_visible(); }));
    EXPECT_EQ(std::string(editor()->heading().get_text()), "save split view");
    EXPECT_EQ(editor()->fieldCount(), 4);
    ASSERT_TRUE(editor()->rightAddressField());
    EXPECT_EQ(std::string(editor()->rightAddressField()->get_text()), server.url("/two"));
    // Lets the new window draw a few frames first, so that the picture shows its finished layout.
    waitForFrames(GTK_WIDGET(editor()->gobj()), 5);
    saveWidgetPicture(GTK_WIDGET(editor()->gobj()), "split-bookmark-editor");
    // The left address is still good here, so the error shows that the right one is checked as
    // well.
    editor()->rightAddressField()->set_text("");
    editor()->save();
    EXPECT_EQ(std::string(editor()->errorLabel().get_text()),
              "enter valid addresses for both pages and choose an existing folder");
    editor()->cancel();
}

TEST_F(LibraryPagesTest, ThePaletteOffersToSaveTheBookmark) {
    openPage("/one", "one");
    state().showOmnibar(false, ">");
    bool offered = false;
    // The title ends in the single character "…", not in three dots; a row spelled with dots would
    // not match.
    for (const auto& row : paletteCommandRows(state())) offered = offered || row.title == "save bookmark…";
    EXPECT_TRUE(offered);
}

// Takes one bookmark through a folder's whole life: the folder is made, filled, shown, renamed and
// deleted, and the bookmark outlives it.
TEST_F(LibraryPagesTest, FoldersMadeRenamedAndDeletedFromTheBar) {
    auto tab = openPage("/one", "one");
    state().library.saveBookmark("one", server.url("/one"), std::nullopt, profileID, std::nullopt, 0.5);
    auto* page = openLibraryPage<FavoritesView>(BrowserPage::favorites);
    ASSERT_TRUE(page);
    EXPECT_EQ(std::string(page->countLabel().get_text()), "1 bookmark");

    // Answers the name prompt that is open or about to open, and returns once it is gone. An
    // ASSERT that fails in here leaves only the lambda, not the test, so the test's own checks
    // after each call still run.
    auto answerPrompt = [&](const std::string& name) {
        Gtk::MessageDialog* prompt = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (prompt = toplevel<Gtk::MessageDialog>()) != nullptr; }));
        // Relies on the entry being the last child of the dialog's message area; a widget added
        // after it would make the cast give null.
        auto* field = dynamic_cast<Gtk::Entry*>(prompt->get_message_area()->get_last_child());
        ASSERT_TRUE(field);
        field->set_text(name);
        // 1000 is the response that accepts the name: the folder is made, and later renamed, after
        // it.
        prompt->response(1000);
        ASSERT_TRUE(runMainLoopUntil([&] { return !toplevel<Gtk::MessageDialog>(); }));
    };
    press(page->folderBar().newFolderButton());
    answerPrompt("  reading  ");
    ASSERT_TRUE(profile().bookmarkFolders);
    ASSERT_EQ(profile().bookmarkFolders->size(), 1u);
    // The blanks typed around the name are trimmed before it is stored.
    EXPECT_EQ(profile().bookmarkFolders->front().name, "reading");
    Uuid folder = profile().bookmarkFolders->front().id;
    // Making a folder does not switch the page to it; the page still shows no particular folder.
    EXPECT_FALSE(page->controller().folderID());

    page->controller().moveBookmark(profile().favorites[0].id, folder);
    page->folderBar().folderMenu().get_menu_model();
    // Does what choosing the folder in the menu does: activates the bar's action with the folder's
    // id as its string argument. It returns false when no such action is found from the bar.
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(page->folderBar().gobj()), "folder-bar.show", "s",
                                           folder.toString().c_str()));
    ASSERT_TRUE(runMainLoopUntil([&] { return page->controller().folderID() == folder; }));
    EXPECT_TRUE(page->folderBar().renameButton().get_visible());
    // The folder now shown holds the bookmark moved into it above; had the move failed, the count
    // would not be one.
    EXPECT_EQ(std::string(page->countLabel().get_text()), "1 bookmark");
    screenshotIfAsked("bookmarks-folder");

    press(page->folderBar().renameButton());
    answerPrompt("later");
    EXPECT_EQ(profile().bookmarkFolders->front().name, "later");
    // Renaming keeps the id, which is what ties bookmarks to their folder.
    EXPECT_EQ(profile().bookmarkFolders->front().id, folder);

    // Takes effect within the press, with no prompt to answer. The bookmark stays but loses its
    // folder, and the page, whose folder is gone, returns to showing all bookmarks.
    press(page->folderBar().deleteButton());
    EXPECT_TRUE(profile().bookmarkFolders->empty());
    EXPECT_FALSE(profile().favorites[0].folderID);
    EXPECT_FALSE(page->controller().folderID());
    EXPECT_EQ(std::string(page->countLabel().get_text()), "1 bookmark");
}

// Whether `widget` lies wholly inside `container`, as laid out.
bool liesInside(Gtk::Widget& widget, Gtk::Widget& container) {
    graphene_rect_t bounds;
    // The bounds come in the container's coordinates. Where GTK cannot relate the two widgets
    // there are none, and the answer is no.
    if (!gtk_widget_compute_bounds(widget.gobj(), container.gobj(), &bounds)) return false;
    // Compares left and right edges only, with half a pixel of slack for fractional layout: in a
    // container 700 wide a right edge at 700.4 is inside, one at 701 is not.
    return bounds.origin.x >= 0 && bounds.origin.x + bounds.size.width <= container.get_width() + 0.5;
}

TEST_F(LibraryPagesTest, AUsersLongTextsStayInsideTheirViews) {
    // Long names without a space are the hardest to fit: nothing wraps them between words.
    const std::string folderName(80, 'W');
    const std::string title(200, 't');
    const std::string profileName = "a profile whose name runs on and on and on";
    state().updateProfile(profileID, [&](Profile& p) { p.name = profileName; });
    state().library.saveBookmarkFolder(std::nullopt, folderName);
    const Uuid folderID = profile().bookmarkFolders->front().id;
    state().library.saveBookmark(title, server.url("/one"), folderID, profileID, std::nullopt, 0.5);
    auto* page = openLibraryPage<FavoritesView>(BrowserPage::favorites);
    ASSERT_TRUE(page);
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(page->folderBar().gobj()), "folder-bar.show", "s",
                                           folderID.toString().c_str()));
    ASSERT_TRUE(runMainLoopUntil([&] { return page->controller().folderID() == folderID; }));
    auto& bar = page->folderBar();
    ASSERT_TRUE(runMainLoopUntil([&] { return bar.newFolderButton().get_width() > 0; }));
    screenshotIfAsked("long-folder-name");
    // The bar asks for no more room than a narrow window has, whatever the name.
    int minimum = 0, natural = 0, ignored = 0;
    // The -1 asks for the width with no height given. Both baselines go to `ignored`, as they mean
    // nothing horizontally.
    bar.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    EXPECT_LE(minimum, 700);
    // Laid out within the bar once the layout settles, and never past it.
    for (Gtk::Widget* button :
         {static_cast<Gtk::Widget*>(&bar.renameButton()), static_cast<Gtk::Widget*>(&bar.deleteButton()),
          static_cast<Gtk::Widget*>(&bar.newFolderButton())})
        EXPECT_TRUE(runMainLoopUntil([&] { return liesInside(*button, bar); })) << button->get_name();

    auto& controls = window().sidebarDock().sidebar().controls();
    EXPECT_TRUE(runMainLoopUntil([&] {
        // A button not yet laid out has no width and could pass as inside, so a real width is
        // required first.
        return controls.extensionsButton().get_width() > 0 &&
               liesInside(controls.extensionsButton(), controls);
    }));

    // The first call names the bookmark to delete, the second puts up the alert about it, so they
    // have to come in this order.
    page->controller().requestDeletion(profile().favorites[0]);
    page->confirmDeletion();
    DestructiveAlert* alert = nullptr;
    ASSERT_TRUE(
        runMainLoopUntil([&] { return (alert = toplevel<DestructiveAlert>()) && alert->get_width() > 0; }));
    screenshotIfAsked("long-bookmark-alert");
    EXPECT_LE(alert->get_width(), 600) << "the alert is wider than an alert may be";
    // 1001 is the answer that declines: the bookmark is still there at the end.
    alert->respond(1001);
    ASSERT_TRUE(runMainLoopUntil([&] { return !toplevel<DestructiveAlert>(); }));
    EXPECT_EQ(profile().favorites.size(), 1u);
}

TEST_F(LibraryPagesTest, ABookmarkOpensInANewTab) {
    state().library.saveBookmark("two", server.url("/two"), std::nullopt, profileID, std::nullopt, 0.5);
    auto* page = openLibraryPage<FavoritesView>(BrowserPage::favorites);
    ASSERT_TRUE(page);
    auto* row = dynamic_cast<Gtk::Box*>(page->row(profile().favorites[0].id));
    ASSERT_TRUE(row);
    // The row's second child is the button that opens the bookmark, so a change in the row's order
    // of children must be followed here.
    auto* open = dynamic_cast<Gtk::Button*>(row->get_first_child()->get_next_sibling());
    ASSERT_TRUE(open);
    auto before = state().tabs().size();
    clickWidget(*open);
    ASSERT_TRUE(runMainLoopUntil([&] { return state().tabs().size() == before + 1; }));
    auto tab = state().selectedTab();
    EXPECT_TRUE(waitForPage(*tab, "two"));
}

TEST_F(LibraryPagesTest, AnExportIntoAFolderNoOneMayWriteSetsTheWindowsError) {
    state().library.saveBookmark("one", server.url("/one"), std::nullopt, profileID, std::nullopt, 0.5);
    auto* page = openLibraryPage<FavoritesView>(BrowserPage::favorites);
    ASSERT_TRUE(page);
    auto good = folder / BookmarkArchive::proposedFileName;
    // An export that works comes first: it shows that the error below comes from the place written
    // to and not from exporting as such.
    page->exportTo(good);
    EXPECT_FALSE(state().error.get());
    EXPECT_EQ(decodeBookmarkArchive(readFile(good)).bookmarks.size(), 1u);
    // The kernel lets no one create files in /proc, root included. A folder made read-only by its
    // permissions would not stop a test run as root.
    page->exportTo(std::filesystem::path("/proc") / BookmarkArchive::proposedFileName);
    ASSERT_TRUE(state().error.get());
    EXPECT_NE(state().error.get()->find("/proc"), std::string::npos) << *state().error.get();
}

// The labels under `widget` whose tooltips are asked for when they show.
void collectTooltipLabels(Gtk::Widget& widget, std::vector<Gtk::Label*>& found) {
    // Depth first, and `widget` itself is looked at as well, so a bare label can be passed in too.
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_has_tooltip()) found.push_back(label);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectTooltipLabels(*child, found);
}

TEST_F(LibraryPagesTest, AHistoryRowShowsItsWholeHostInATooltip) {
    Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    std::vector<Visit> visits{*makeVisit("one", server.url("/one"), now.addingSeconds(-60))};
    state().updateProfile(profileID, [&](Profile& p) { p.history = visits; });
    auto* page = openLibraryPage<HistoryView>(BrowserPage::history);
    ASSERT_TRUE(page);
    ASSERT_TRUE(runMainLoopUntil([&] { return page->visitRow(visits[0].id) != nullptr; }));
    std::vector<Gtk::Label*> labels;
    collectTooltipLabels(*page->visitRow(visits[0].id), labels);
    ASSERT_EQ(labels.size(), 1u);
    auto* host = labels.front();
    EXPECT_EQ(host->get_text(), "127.0.0.1");
    // Made when it shows, not each time the row is bound.
    EXPECT_TRUE(host->get_tooltip_text().empty());
    GObject* tooltip = G_OBJECT(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean shows = FALSE;
    // Asks the label for its tooltip as GTK does after the pointer has rested on it, at point (1,
    // 1) and not from the keyboard, which spares the wait for a hover. The handler's answer lands
    // in `shows`.
    g_signal_emit_by_name(host->gobj(), "query-tooltip", 1, 1, FALSE, tooltip, &shows);
    EXPECT_TRUE(shows);
    g_object_unref(tooltip);
}

TEST_F(LibraryPagesTest, TheHistoryPageSelectsAndDeletesVisits) {
    Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    std::vector<Visit> visits;
    // The ages are seconds before now. The last visit is a whole day older than the first, so it
    // stands under another day's heading.
    for (auto [address, title, age] : {std::tuple{"/one", "one", 60.0},
                                       {"/two", "two", 120.0},
                                       {"/one?again", "one again", 180.0},
                                       {"/two?old", "old two", 86400.0 + 60}})
        visits.push_back(*makeVisit(title, server.url(address), now.addingSeconds(-age)));
    state().updateProfile(profileID, [&](Profile& p) { p.history = visits; });
    auto* page = openLibraryPage<HistoryView>(BrowserPage::history);
    ASSERT_TRUE(page);
    // Waits for the oldest row, so that the newer ones above it can be expected to be there for
    // the clicks below.
    ASSERT_TRUE(runMainLoopUntil([&] { return page->visitRow(visits[3].id) != nullptr; }));
    EXPECT_EQ(page->presentation().sections->size(), 2u);
    // Quick clicks on one row are single clicks here, not a double click that opens the visit.
    auto settings = Gtk::Settings::get_default();
    int doubleClickTime = settings->property_gtk_double_click_time();
    settings->property_gtk_double_click_time() = 1;
    screenshotIfAsked("history-page");

    clickWidget(*page->visitRow(visits[0].id));
    // With Control held the click adds to the selection, leaving row 1 between the two unselected.
    clickWidget(*page->visitRow(visits[2].id), true);
    EXPECT_EQ(page->controller().selection().ids, (std::set<Uuid>{visits[0].id, visits[2].id}));
    clickWidget(*page->visitRow(visits[1].id), false, true);
    // Shift replaces the selection by a range: had row 1 merely been added to rows 0 and 2, there
    // would be three.
    EXPECT_EQ(page->controller().selection().ids.size(), 2u);
    clickWidget(*page->visitRow(visits[0].id));
    clickWidget(*page->visitRow(visits[1].id), false, true);
    // The plain click made row 0 the range's start, so the range to row 1 is exactly these two,
    // which the button's "delete 2" then counts.
    EXPECT_EQ(page->controller().selection().ids, (std::set<Uuid>{visits[0].id, visits[1].id}));
    EXPECT_TRUE(page->deleteButton().get_visible());
    EXPECT_EQ(std::string(page->deleteButton().get_label()), "delete 2");

    XPointer::typeKey(XK_Delete);
    DestructiveAlert* alert = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (alert = toplevel<DestructiveAlert>()) != nullptr; }));
    EXPECT_EQ(alert->message(), "delete 2 visits?");
    EXPECT_EQ(std::string(alert->button(0).get_label()), "delete visits");
    // 1000 confirms the deletion; of the four visits, two remain.
    alert->respond(1000);
    ASSERT_TRUE(runMainLoopUntil([&] { return profile().history.size() == 2; }));
    EXPECT_TRUE(sessionFile(visits[0].id.toString(), false));
    // The kept visit must still be in the file, so a file that was emptied or cut short would not
    // pass for a deletion.
    EXPECT_TRUE(sessionFile(visits[2].id.toString(), true));
    EXPECT_TRUE(page->controller().selection().empty());

    // Escape clears a selection.
    ASSERT_TRUE(runMainLoopUntil([&] { return page->visitRow(visits[2].id) != nullptr; }));
    clickWidget(*page->visitRow(visits[2].id));
    EXPECT_FALSE(page->controller().selection().empty());
    XPointer::typeKey(XK_Escape);
    ASSERT_TRUE(runMainLoopUntil([&] { return page->controller().selection().empty(); }));

    // A double click opens the visit in a new tab; the page goes while its list has the keyboard.
    settings->property_gtk_double_click_time() = doubleClickTime;
    auto before = state().tabs().size();
    // Aims once and then clicks twice in a row. clickWidget would wait for events between the
    // clicks, which could then fall too far apart for a double click.
    aimAt(*page->visitRow(visits[2].id));
    XPointer::click();
    XPointer::click();
    ASSERT_TRUE(runMainLoopUntil([&] { return state().tabs().size() == before + 1; }));
    EXPECT_EQ(state().selectedTab()->url.get()->absoluteString(), server.url("/one?again"));
}

// Ctrl+Y from a page opens the history with the keyboard in its search field: what the user types
// next searches the visits.
TEST_F(LibraryPagesTest, CtrlYOpensTheHistoryWithTheKeysInItsSearchField) {
    openPage("/one", "one", true);
    XPointer::typeKey(XK_y, true);
    HistoryView* page = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (page = libraryPage<HistoryView>()) && page->get_mapped(); }));
    auto searchHasFocus = [&] {
        // The focus sits on the text widget inside the search field, so a focus anywhere within
        // the field counts.
        Gtk::Widget* focus = window().get_focus();
        return focus && (focus == &page->searchField() || focus->is_ancestor(page->searchField()));
    };
    ASSERT_TRUE(runMainLoopUntil(searchHasFocus));
    XPointer::typeText("two");
    ASSERT_TRUE(runMainLoopUntil([&] { return page->searchField().get_text() == "two"; }))
        << page->searchField().get_text();
    screenshotIfAsked("history-search-focused");

    // Back on the history's tab from another one, the search field has the keys again.
    openPage("/two", "two", true);
    // `page` is fetched again after this, since leaving the history may have replaced the view it
    // pointed to.
    state().openPage(BrowserPage::history);
    ASSERT_TRUE(runMainLoopUntil([&] { return (page = libraryPage<HistoryView>()) && page->get_mapped(); }));
    EXPECT_TRUE(runMainLoopUntil(searchHasFocus));
}

// The History menu as its user opens it with the real pointer: from the first menu that F10 opens,
// by moving onto its title, or from the bar a lone Alt shows, by a click on its title. It lists the
// pages just visited, stays open while another page is visited meanwhile (and lists it when next
// opened), and choosing one of them goes there and gives the keys back to the window.
// Runs under the window manager.
class HistoryMenuTest : public LibraryPagesTest {};

TEST_F(HistoryMenuTest, OpensWithThePointerAndGoesToARecentPage) {
    openPage("/one", "one");
    openPage("/two", "two");
    // Visits are recorded some time after a page has loaded, and the menu can list only what the
    // history already holds.
    ASSERT_TRUE(runMainLoopUntil([&] { return profile().history.size() >= 2; }));
    GtkWidget* native = GTK_WIDGET(window().gobj());
    // The item is searched for on each call and not kept, so it stays right if the bar builds its
    // items anew.
    auto historyItem = [&] {
        for (GtkWidget* item = firstBarItem(native); item; item = gtk_widget_get_next_sibling(item))
            if (Glib::ustring(labelTextIn(item)).lowercase() == "history") return item;
        return static_cast<GtkWidget*>(nullptr);
    };
    // The open menu only if it hangs from the History title; null when another title's menu is
    // open, as just after F10.
    auto historyMenu = [&]() -> GtkWidget* {
        auto* menu = openBarMenu(native);
        return menu && gtk_widget_get_parent(menu) == historyItem() ? menu : nullptr;
    };
    // The order of the passes matters: the second expects to find the visit that the first one
    // made while its menu was open.
    for (const bool fromF10 : {true, false}) {
        SCOPED_TRACE(fromF10 ? "F10, then onto the title" : "Alt, then a click on the title");
        ASSERT_TRUE(
            runMainLoopUntil([&] { return window().is_active() && XPointer::holdsKeyboard(window()); }, 10));
        if (fromF10) {
            XPointer::typeKey(XK_F10);
        } else {
            XPointer::alt(true);
            XPointer::alt(false);
        }
        // The title's centre is read next, so the bar must be shown and the item have a real
        // width, or the pointer would go to a wrong place.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto* item = historyItem();
                return window().get_show_menubar() && item && gtk_widget_get_mapped(item) &&
                       gtk_widget_get_width(item) > 0;
            },
            10));
        auto title = XPointer::centreOf(*Glib::wrap(historyItem()));
        if (fromF10) {
            // F10 opens the bar's first menu; the History menu takes its place under the pointer.
            ASSERT_TRUE(runMainLoopUntil([&] { return openBarMenu(native) != nullptr; }));
            // Glides along the bar from the first title, since an open menu gives way to the next
            // as the pointer enters that title.
            XPointer::glide(XPointer::centreOf(*Glib::wrap(firstBarItem(native))), title);
        } else {
            XPointer::move(title);
            XPointer::settle();
            XPointer::click();
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return historyMenu() && shownMenuEntry(historyMenu(), "one"); }))
            << (openBarMenu(native) ? testing::PrintToString(shownMenuTexts(openBarMenu(native)))
                                    : "no menu open");
        // The second time, it lists the page visited while it was open the first time.
        auto texts = shownMenuTexts(historyMenu());
        // First there is only "/two"; the second time "/two?later" is listed with it, the server
        // having given both the title "two".
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "two"), fromF10 ? 1 : 2)
            << testing::PrintToString(texts);
        screenshotIfAsked(fromF10 ? "history-menu-f10" : "history-menu");

        // A visit made while the menu is open leaves it open; its menu lists it from its next opening.
        auto before = profile().history.size();
        state().openTab(Url::parse(server.url("/two?later")), profileID, false, nullptr, false);
        ASSERT_TRUE(runMainLoopUntil([&] { return profile().history.size() > before; }));
        // Waits for the menus to be refreshed once more. Checked earlier, the menu could be open
        // merely because nothing had touched it yet.
        const int refreshes = shell->menus().refreshCount();
        ASSERT_TRUE(runMainLoopUntil([&] { return shell->menus().refreshCount() > refreshes; }));
        ASSERT_TRUE(historyMenu());

        GtkWidget* entry = shownMenuEntry(historyMenu(), "one");
        ASSERT_TRUE(entry);
        // Moves from the title down to the entry in small steps, as a hand would, so the pointer
        // stays on the menu on its way.
        XPointer::glide(title, XPointer::centreOf(*Glib::wrap(entry)));
        XPointer::click();
        // Choosing an entry has to close the menu and also hide the bar again, which the second
        // pass needs in order to begin from the same state.
        ASSERT_TRUE(runMainLoopUntil([&] { return !openBarMenu(native) && !window().get_show_menubar(); }));
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto tab = state().selectedTab();
            return tab && tab->url.get() && tab->url.get()->absoluteString() == server.url("/one");
        }));
    }
}

TEST_F(LibraryPagesTest, AHundredThousandVisitsOpenAndSearch) {
    Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    std::vector<Visit> visits;
    visits.reserve(100'000);
    // The path holds n, so every address is distinct across 311 sites. At 37 seconds apart,
    // 100,000 visits reach back about 43 days, some 2,300 to a day, which gives the page many full
    // sections.
    for (int n = 0; n < 100'000; ++n) {
        Visit visit;
        visit.title = "page " + std::to_string(n % 997) + " of site " + std::to_string(n % 311);
        visit.address = "https://site" + std::to_string(n % 311) + ".example/" + std::to_string(n);
        visit.date = now.addingSeconds(-37.0 * n);
        visits.push_back(std::move(visit));
    }
    visits[54'321].title = "the one needle";
    // Taken before the list is moved into the profile, after which `visits` may no longer be read.
    const Uuid needle = visits[54'321].id;
    state().updateProfile(profileID, [&](Profile& p) { p.history = std::move(visits); });
    auto* page = openLibraryPage<HistoryView>(BrowserPage::history);
    ASSERT_TRUE(page);
    // The page's workers run on the test's background queue.
    auto settled = [&](const std::function<bool()>& done) {
        return runMainLoopUntil([&] {
            background.runAll();
            return done();
        });
    };
    // The newest days show at once, before the workers have done anything, their rows taking no
    // input until the whole history is ready.
    ASSERT_TRUE(runMainLoopUntil([&] { return page->visitRow(profile().history.front().id) != nullptr; }));
    EXPECT_TRUE(page->presentation().isPreparing.get());
    EXPECT_FALSE(page->visitRow(profile().history.front().id)->is_sensitive());
    // The newest visits show, and the page settles with every visit listed.
    ASSERT_TRUE(settled([&] { return page->visitRow(profile().history.front().id) != nullptr; }))
        << page->presentation().listItems->size() << " listed, preparing "
        << page->presentation().isPreparing.get() << ", " << page->boundRows().size() << " rows bound";
    ASSERT_TRUE(settled([&] { return !page->presentation().isBusy(); }));
    EXPECT_EQ(page->presentation().ordered->size(), 100'000u);
    ASSERT_TRUE(runMainLoopUntil([&] { return page->visitRow(profile().history.front().id) != nullptr; }));
    EXPECT_TRUE(page->visitRow(profile().history.front().id)->is_sensitive());

    page->searchField().set_text("needle");
    ASSERT_TRUE(settled([&] { return !page->presentation().isBusy() && page->visitRow(needle); }));
    // No generated title or address contains "needle", so the one renamed visit is the whole
    // result.
    EXPECT_EQ(page->presentation().ordered.get(), std::vector<Uuid>{needle});
    page->searchField().set_text("");
    // Checked without a wait: clearing the search must bring back the full order at once, not
    // through the workers.
    EXPECT_EQ(page->presentation().ordered->size(), 100'000u);
}

TEST_F(LibraryPagesTest, AnAboutPageLinkOpensATabInTheSameWindow) {
    auto* page = openLibraryPage<AboutPage>(BrowserPage::about);
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->contents().updatesButton().get_sensitive());
    screenshotIfAsked("about-page");
    auto before = state().tabs().size();
    ASSERT_FALSE(page->contents().links().empty());
    // The second link is the one that leads to the site's own address, as the check on the
    // selected tab shows.
    press(page->contents().links()[1]);
    ASSERT_EQ(state().tabs().size(), before + 1);
    EXPECT_EQ(app.windows->size(), 1u);
    EXPECT_EQ(state().selectedTab()->url.get(), aboutSiteURL());
    // A tile opens its page.
    state().openPage(BrowserPage::about);
    ASSERT_TRUE(runMainLoopUntil([&] { return (page = libraryPage<AboutPage>()) != nullptr; }));
    for (const auto& [shown, tile] : page->contents().tiles())
        if (shown == BrowserPage::history) press(tile);
    EXPECT_EQ(state().selectedTab()->page.get(), BrowserPage::history);
}

TEST_F(LibraryPagesTest, TheAboutPagesTilesFollowTheAIFeaturesSwitch) {
    auto* page = openLibraryPage<AboutPage>(BrowserPage::about);
    ASSERT_TRUE(page);
    // Reads the tiles anew on each call, since the switch changes which ones the page has.
    auto showsAsk = [&] {
        for (const auto& [shown, tile] : page->contents().tiles())
            if (shown == BrowserPage::ask) return true;
        return false;
    };
    EXPECT_TRUE(showsAsk());
    auto preferences = app.preferences();
    preferences.aiFeaturesEnabled = false;
    app.setPreferences(preferences);
    EXPECT_TRUE(runMainLoopUntil([&] { return !showsAsk(); }, 10));
    preferences.aiFeaturesEnabled = true;
    app.setPreferences(preferences);
    EXPECT_TRUE(runMainLoopUntil([&] { return showsAsk(); }, 10));
}

// A tab on a settings page (restored from a session, say) hosts the settings at that page's
// section, in the browser window; asking for the page again brings the settings window instead.
TEST_F(LibraryPagesTest, ATabOnASettingsPageShowsTheSettingsAtItsSection) {
    struct Case {
        BrowserPage page;
        const char* section;
    };
    const Case cases[] = {{BrowserPage::settings, "general"},
                          {BrowserPage::extensions, "extensions"},
                          {BrowserPage::profiles, "profiles"}};
    window().present();
    for (const auto& c : cases) {
        SavedTab saved;
        saved.page = c.page;
        saved.title = title(c.page);
        // The tab goes into the profile first and is then made live from the same saved record,
        // the way a restored one begins.
        state().updateProfile(profileID, [&](Profile& p) { p.tabs.push_back(saved); });
        state().selectTab(*state().makeTab(saved, profileID));
        SettingsView* view = nullptr;
        // The page that showed before gives way once the window has followed the selection.
        ASSERT_TRUE(runMainLoopUntil([&] {
            // The section is compared too, because the view of the case before may still be
            // showing: without that, the "general" page would end the wait for "extensions".
            return (view = libraryPage<SettingsView>()) && view->get_mapped() &&
                   view->root().state().section == c.section;
        })) << c.section;
        EXPECT_TRUE(view->pane());
        EXPECT_EQ(view->headingTitle().get_text().raw(), c.section);
    }
    screenshotIfAsked("settings-tab");
    // Leaving for a web page takes the settings view away.
    openPage("/one", "one");
    EXPECT_TRUE(runMainLoopUntil([&] { return !libraryPage<SettingsView>(); }));
}

// For looking, not asserting: with MIRL_SCREENSHOTS set to a folder, saves the library pages in
// the light and the dark appearance there.
TEST_F(LibraryPagesTest, ScreenshotScene) {
    if (!g_getenv("MIRL_SCREENSHOTS")) GTEST_SKIP() << "MIRL_SCREENSHOTS is not set";
    Date now = Date::fromSystemTime(std::chrono::system_clock::now());
    std::vector<Visit> visits;
    auto add = [&](const std::string& title, const std::string& path, double age) {
        visits.push_back(*makeVisit(title, server.url(path), now.addingSeconds(-age)));
    };
    // One address visited several times with another visit in between, an overlong title, a visit
    // with no title at all and two from the day before give the picture the varied rows a real
    // history has.
    add("Quarterly report — team wiki", "/wiki/report", 60);
    add("Quarterly report — team wiki", "/wiki/report", 300);
    add("Weather in Lisbon", "/weather", 420);
    add("Quarterly report — team wiki", "/wiki/report", 600);
    add("Release notes 4.2", "/notes", 3 * 3600);
    add("A long article about trains, timetables and the people who make them run on time", "/trains",
        3 * 3600 + 90);
    add("Recipe: lemon tart", "/tart", 86400 + 3600);
    add("", "/untitled?session=1", 86400 + 3700);
    state().updateProfile(profileID, [&](Profile& p) { p.history = visits; });
    auto left = openPage("/one", "one");
    auto right = openPage("/two", "two");
    state().library.saveBookmark("one", server.url("/one"), std::nullopt, profileID, std::nullopt, 0.5);
    state().library.saveBookmarkFolder(std::nullopt, "reading list");
    Uuid folder = profile().bookmarkFolders->front().id;
    state().library.saveBookmark("Release notes 4.2", server.url("/notes"), folder, profileID, std::nullopt,
                                 0.5);
    state().library.saveBookmark("Weather in Lisbon", server.url("/weather"), folder, profileID, std::nullopt,
                                 0.5);
    // The second address makes this a split bookmark, with 0.4 in place of the plain bookmarks'
    // 0.5.
    state().library.saveBookmark("one + two", server.url("/one"), folder, profileID, server.url("/two"), 0.4);

    for (const char* scheme : {"light", "dark"}) {
        // Set before the pages are opened, so each picture of this round is taken in the one
        // appearance its suffix names.
        defaults.setString(appearanceChoiceKey, scheme);
        const std::string suffix = std::string("-") + scheme;
        auto* history = openLibraryPage<HistoryView>(BrowserPage::history);
        ASSERT_TRUE(history);
        ASSERT_TRUE(runMainLoopUntil([&] { return history->visitRow(visits[4].id) != nullptr; }));
        // Selects the row standing for visit 4, "Release notes 4.2". A list item may be something
        // other than a visit, and its summary is asked whether it holds the id, so kind and id are
        // both tested. The result is dereferenced at once, which is why the row is waited for
        // above.
        history->controller().select(
            *[&] {
                for (const auto& item : history->presentation().listItems.get())
                    if (item.kind == HistoryPresentation::ListItem::Kind::visit &&
                        item.summary.holds(visits[4].id))
                        return &item.summary;
                return static_cast<const HistoryPresentation::Summary*>(nullptr);
            }(),
            false, false, false);
        screenshotIfAsked("history-page" + suffix);

        auto* bookmarks = openLibraryPage<FavoritesView>(BrowserPage::favorites);
        ASSERT_TRUE(bookmarks);
        bookmarks->controller().showFolder(folder);
        screenshotIfAsked("bookmarks-folder" + suffix);

        state().selectTab(*left);
        state().split.show(*left, *right);
        state().split.saveAsBookmark();
        ASSERT_TRUE(runMainLoopUntil([&] { return editor() && editor()->get_visible(); }));
        // The editor is a window of its own, drawn apart from the screen.
        waitForFrames(GTK_WIDGET(editor()->gobj()), 5);
        saveWidgetPicture(GTK_WIDGET(editor()->gobj()), "split-bookmark-editor" + suffix);
        editor()->cancel();
        ASSERT_TRUE(runMainLoopUntil([&] { return !editor(); }));
        // Ends the split so that the dark round starts from single pages as the light one did.
        state().split.end();

        openLibraryPage<AboutPage>(BrowserPage::about);
        screenshotIfAsked("about-page" + suffix);
    }
}

}  // namespace
}  // namespace mirl::test
