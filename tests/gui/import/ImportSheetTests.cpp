/*
 * Drives the browser import from the settings window's row to the finished profile. Browser data
 * is laid down in the session's data and config folders, the sheet is worked through its widgets,
 * and the outcome is checked in the sheet's model, the profiles and a loopback page. Widgets are
 * looked up by help text and pressed by signal, while waitFor turns the main loop and runs the
 * queued background reads between steps. One fixture writes a small Chromium by hand; the one
 * derived from it copies whole browser profiles into place and also checks that each step is drawn
 * and can be clicked. Browser files and the keyring password have to be in place before the sheet
 * reads them.
 */
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "core/base/AtomicFile.h"
#include "core/base/JsonValue.h"
#include "core/base/RgbaColor.h"
#include "core/import/BrowserDatabases.h"
#include "core/import/ImportFiles.h"
#include "core/import/ImportFixtures.h"
#include "core/profiles/ProfileRuntime.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/import/ProfileImportView.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/settings/SettingsView.h"
#include "platform/ChromiumCookieKey.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

namespace fs = std::filesystem;

// A control by its help text, shown and under `root`.
Gtk::Widget* findHelp(Gtk::Widget& root, const std::string& help) {
    // A hidden widget ends the search for its whole subtree. This is the widget's own flag, not
    // proof that it is on screen, so callers that need it drawn also ask get_mapped().
    if (!root.get_visible()) return nullptr;
    // The text has to match exactly. The walk goes depth first, so a parent is found before a
    // child with the same help, and an earlier sibling before a later one.
    if (root.get_tooltip_text().raw() == help) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findHelp(*child, help)) return found;
    return nullptr;
}

// Presses a widget without a pointer. In GTK 4 a check button is no Gtk::Button and has no
// "clicked" signal, so its state is flipped instead; a second click undoes the first. Anything
// else passed here must have that signal. Emitting it ignores sensitivity, so callers wait for
// get_sensitive() themselves where a row or button can be off.
void click(Gtk::Widget& widget) {
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&widget)) {
        check->set_active(!check->get_active());
        return;
    }
    g_signal_emit_by_name(widget.gobj(), "clicked");
}

// Finds the sheet among the toolkit's top-level windows, since the settings window opens it and
// hands nothing back. Hidden sheets don't count, the last visible one wins, and null means none is
// open. The result is borrowed and lasts only as long as the window does.
ProfileImportView* openSheet() {
    ProfileImportView* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        // The list hands out a reference of its own with each item, so every pass has to give it
        // back below, whether or not the window is a sheet.
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        // Glib::wrap gives back the C++ object already bound to the GTK window, so the cast can
        // tell an import sheet from any other window.
        if (auto* sheet = dynamic_cast<ProfileImportView*>(Glib::wrap(window)); sheet && sheet->get_visible())
            found = sheet;
        g_object_unref(window);
    }
    return found;
}

// Chromium counts microseconds from 1601, which is 11644473600 seconds before the Unix epoch.
// 1705526400 becomes 13350000000 seconds and so "13350000000000000". Such values are past 2^53,
// where a double no longer holds every integer, but whole seconds still come out exact.
std::string chromiumTime(double unixSeconds) {
    return std::to_string(static_cast<long long>((unixSeconds + 11644473600.0) * 1'000'000));
}

// SetUp stores this in the secret service and writeChromium encrypts the "v11" cookie with it.
// Both have to use the same value, or unlocking wouldn't bring the third cookie.
constexpr const char* cookieKey = "the-fixtures-password";

// A Chromium of this computer, as its desktop file and its data folder in the session's home
// leave it: history, a bookmark, a named profile, three cookies (plain, "v10" and "v11", the
// last under the password in the session's secret service) and a saved session with a pinned tab
// of `pinnedAddress`. The cookies are for 127.0.0.1, so the loopback server's pages get them.
void writeChromium(const std::string& pinnedAddress) {
    // Both variables must be set by the session the test runs in: a path can't be built from the
    // null that getenv returns for a missing one.
    fs::path data = std::getenv("XDG_DATA_HOME");
    fs::path config = std::getenv("XDG_CONFIG_HOME");
    writeBytes(
        data / "applications" / "chromium.desktop",
        "[Desktop Entry]\nType=Application\nName=Chromium\nExec=/bin/true %u\nIcon=chromium\n"
        "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\nCategories=Network;WebBrowser;\n");
    auto folder = config / "chromium" / "Default";
    fs::create_directories(folder);
    // Two addresses with different visit times; the test expects exactly these two in the new
    // profile's history.
    makeDatabase(folder / "History",
                 "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                 "last_visit_time INTEGER);"
                 "INSERT INTO urls VALUES(1,'https://history.test/one','One',3," +
                     chromiumTime(1'705'526'400) +
                     ");INSERT INTO urls VALUES(2,'https://history.test/two','Two',1," +
                     chromiumTime(1'705'000'000) + ");");
    writeBytes(folder / "Bookmarks",
               R"({"roots":{"bookmark_bar":{"children":[{"url":"https://bookmark.test/","name":"Kept"}]}}})");
    // The sheet takes its suggested name for the new profile from here, and the test later finds
    // the profile in session.json by it.
    writeBytes(folder / "Preferences", R"({"profile":{"name":"Person 1"}})");
    // An expiry in 2030: a cookie already past its date would not be sent to the page.
    const std::string later = chromiumTime(1'900'000'000);
    // "peanuts" is the fixed password Chromium on Linux uses for "v10" values, so this cookie can
    // be read without the secret service. Only the "v11" one has to wait for the unlocking.
    auto v10 = *encryptChromiumCookieForTesting("ten", "127.0.0.1", "v10", "peanuts", true);
    auto v11 = *encryptChromiumCookieForTesting("eleven", "127.0.0.1", "v11", cookieKey, true);
    // The plain cookie has its text in value and an empty blob; the two protected ones have it the
    // other way round. is_httponly stays 0 because the loopback page reads document.cookie, which
    // leaves HttpOnly cookies out.
    makeDatabase(folder / "Cookies",
                 "CREATE TABLE meta(key TEXT, value TEXT); INSERT INTO meta VALUES('version','24');"
                 "CREATE TABLE cookies(name TEXT, value TEXT, host_key TEXT, path TEXT, is_secure INTEGER, "
                 "is_httponly INTEGER, expires_utc INTEGER, encrypted_value BLOB, top_frame_site_key TEXT);"
                 "INSERT INTO cookies VALUES('plain','imported','127.0.0.1','/',0,0," +
                     later + ",X'','');INSERT INTO cookies VALUES('ten','','127.0.0.1','/',0,0," + later +
                     "," + sqlBlob(v10) + ",'');INSERT INTO cookies VALUES('eleven','','127.0.0.1','/',0,0," +
                     later + "," + sqlBlob(v11) + ",'');");
    // The number 7 runs through all three commands and stands for one tab: it is what joins the
    // pinned mark to the address.
    writeBytes(
        folder / "Sessions" / "Session_13350000000000000",
        snss({snssCommand(0, ints({1, 7})), pinned(7, true), navigation(7, 0, pinnedAddress, "Pinned")}));
}

// The settings window's import row opens the sheet over a real window; the fixture's Chromium
// is listed, read and imported into a new profile.
class ImportSheetTest : public ShellPageTest {
protected:
    ImportSheetTest() {
        // The page puts its cookies into its own title, where waitForPage can see them. They are
        // sorted first, so the order the engine lists them in doesn't matter: ten, plain and
        // eleven give "eleven=eleven; plain=imported; ten=ten", and no cookies give "none".
        pages_["/cookies"] =
            "<title>waiting</title><script>document.title = document.cookie.split('; ').sort().join('; ') || "
            "'none';</script>";
        pages_["/pinned"] = "<title>pinned page</title>";
    }
    void SetUp() override {
        ShellPageTest::SetUp();
        GError* error = nullptr;
        // The item is found again by its schema and the pair application=chromium, not by its
        // label, and TearDown clears it by the same pair. A failure here ends SetUp before any
        // browser files are written, and the test body is then skipped.
        ASSERT_TRUE(secret_password_store_sync(chromiumPasswordSchema(chromiumPasswordSchemas[0]),
                                               SECRET_COLLECTION_DEFAULT, "Chromium Safe Storage", cookieKey,
                                               nullptr, &error, "application", "chromium", nullptr));
        writeChromium(server.url("/pinned"));
    }
    void TearDown() override {
        // The default collection outlives the test, so the password is taken out again and a later
        // test doesn't find it there.
        secret_password_clear_sync(chromiumPasswordSchema(chromiumPasswordSchemas[0]), nullptr, nullptr,
                                   "application", "chromium", nullptr);
        // A test that stopped halfway leaves its sheet open. It is closed while the fixture's
        // state still stands, before the base class takes that down.
        if (auto* sheet = openSheet()) sheet->sheet().close();
        settings.set_visible(false);
        // The condition is never true, so this simply turns the main loop for a moment and lets
        // the work queued by closing and hiding run.
        runMainLoopUntil([] { return false; }, 0.2);
        ShellPageTest::TearDown();
    }
    // Waits for `done`, running the background reads as they come.
    bool waitFor(const std::function<bool()>& done) {
        // The reads run before each check, so a check sees what they brought. The condition is
        // asked many times over and may assign the widget it finds, which keeps the pointer
        // current when the sheet rebuilds its rows. When the limit passes first the result is
        // false.
        return runMainLoopUntil(
            [&] {
                background.runAll();
                return done();
            },
            120);
    }
    // Pictures are taken only when MIRL_SCREENSHOTS names a folder, and no check depends on them:
    // a window that can't be rendered just leaves no picture.
    void pictureIfAsked(Gtk::Window& window, const std::string& name) {
        const char* target = g_getenv("MIRL_SCREENSHOTS");
        if (!target) return;
        // A step that has just changed needs some frames before its layout and drawing have caught
        // up with the model.
        waitForFrames(GTK_WIDGET(window.gobj()), 10);
        if (GdkTexture* texture = renderWidget(GTK_WIDGET(window.gobj()))) {
            gdk_texture_save_to_png(texture, (std::string(target) + "/" + name + ".png").c_str());
            g_object_unref(texture);
        }
    }
    MirlSettingsWindow settings;
};

// Follows the sheet's model through its steps: 1 is the options, 2 the completion. The counts are
// those of writeChromium: two history entries, one bookmark, three cookies and one pinned tab.
TEST_F(ImportSheetTest, TheSettingsRowImportsAChromiumIntoANewProfileWithItsCookiesAndPinnedTab) {
    settings.showSection(state(), windowActions(state()), "profiles");
    settings.present();
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (row = findHelp(settings, "import browsing data…")) && row->get_mapped(); }));
    click(*row);
    ProfileImportView* sheet = nullptr;
    // The sheet can be up before its list of browsers is filled, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return (sheet = openSheet()) && !sheet->sheet().browsers.empty(); }));
    Gtk::Widget* chromium = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chromium = findHelp(*sheet, "Chromium")) != nullptr; }));
    pictureIfAsked(*sheet, "import-sources");
    click(*chromium);
    // The step alone isn't enough: the counts below are read only once the model has also stopped
    // being busy.
    ASSERT_TRUE(waitFor([&] { return sheet->sheet().step == 1 && !sheet->sheet().busy; }));

    // Without the key the protected cookie is left out and said so; the key brings all three.
    auto& model = sheet->sheet();
    EXPECT_EQ(model.name, "Person 1");
    // The plain cookie and the "v10" one; the third needs the stored password.
    EXPECT_EQ(model.cookieCount(), 2u);
    auto warnings = model.warningList();
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("1 protected cookie wasn’t read"), std::string::npos)
        << warnings.front();
    Gtk::Widget* unlock = nullptr;
    ASSERT_TRUE(waitFor([&] { return (unlock = findHelp(*sheet, "unlock encrypted cookies…")) != nullptr; }));
    click(*unlock);
    ASSERT_TRUE(waitFor([&] { return model.step == 1 && !model.busy && model.cookieCount() == 3; }));

    // Cookies can only go into a new profile, so the cookies row below would stay insensitive
    // without this.
    ASSERT_TRUE(model.newProfile);
    Gtk::Widget* cookiesRow = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (cookiesRow = findHelp(*sheet, "cookies")) && cookiesRow->get_sensitive(); }));
    click(*cookiesRow);
    Gtk::Widget* tabsRow = nullptr;
    ASSERT_TRUE(waitFor([&] { return model.cookies && (tabsRow = findHelp(*sheet, "import saved tabs")); }));
    click(*tabsRow);
    // Cookies and tabs took a click each, while history and bookmarks were on from the start.
    // Clicking those two as well would have turned them off.
    ASSERT_TRUE(model.cookies && model.tabs && model.history && model.bookmarks);
    pictureIfAsked(*sheet, "import-options");
    ASSERT_TRUE(waitFor([&] { return sheet->primaryButton().get_sensitive(); }));
    click(sheet->primaryButton());
    ASSERT_TRUE(waitFor([&] { return sheet->confirmation() != nullptr; }));
    EXPECT_EQ(sheet->confirmation()->message(), "import selected data?");
    pictureIfAsked(*sheet->confirmation(), "import-confirmation");
    sheet->confirmation()->respond(1000);
    ASSERT_TRUE(waitFor([&] { return model.step == 2; }));
    EXPECT_EQ(model.completedNames, std::vector<std::string>{"Person 1"});
    pictureIfAsked(*sheet, "import-complete");

    // The new profile is in session.json with its history and bookmark.
    auto session = parseJson(readFile(folder / "data" / "mirl" / "session.json"));
    // Points into session, which therefore has to stay alive and unchanged while made is used.
    const JsonValue* made = nullptr;
    for (const auto& profile : session["profiles"].asArray())
        if (profile["name"].asString() == "Person 1") made = &profile;
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)["history"].size(), 2u);
    EXPECT_EQ((*made)["favorites"].size(), 1u);
    EXPECT_EQ((*made)["emoji"].asString(), "\U0001F331");

    // The window shows the new profile, whose saved tab opened pinned.
    auto newProfile = *Uuid::fromString((*made)["id"].asString());
    EXPECT_EQ(state().selectedProfileID.get(), newProfile);
    auto saved = state().savedTabs(newProfile);
    auto pinnedTab = std::find_if(saved.begin(), saved.end(), [](const SavedTab& t) { return t.pinned; });
    ASSERT_NE(pinnedTab, saved.end());
    EXPECT_EQ(pinnedTab->address, server.url("/pinned"));

    // The imported cookies reach a loopback page of the new profile.
    click(sheet->primaryButton());
    // On the completion step the primary button closes the sheet; the same button started the
    // import on the step before.
    ASSERT_TRUE(waitFor([] { return openSheet() == nullptr; }));
    auto tab = state().openTab(Url::parse(server.url("/cookies")), newProfile, false, nullptr, true);
    ASSERT_TRUE(waitForPage(*tab, "eleven=eleven; plain=imported; ten=ten", 30)) << tab->title.get();
}

// The recorded profiles in the source tree are only read. Tests work on the copies installFixture
// makes, so editing a copy leaves the original as it was.
const fs::path fixtures = fs::path(MIRL_TESTS_DIR) / "core/import/fixtures";

// The id is both the file's name and the one the sheet's browser list is searched for; the name
// becomes the help text of the browser's row. The http and https handlers declare the application
// able to open web links, and starting it would only run /bin/true.
void writeDesktopEntry(const std::string& id, const std::string& name) {
    writeBytes(fs::path(std::getenv("XDG_DATA_HOME")) / "applications" / (id + ".desktop"),
               "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %u\nIcon=" + id +
                   "\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n"
                   "Categories=Network;WebBrowser;\n");
}

// A fixture profile where the browser keeps its data in this session's home.
void installFixture(const std::string& fixture, const fs::path& into) {
    // The old folder has to go first: fs::copy fails on a file that already exists, and leftovers
    // of one profile would mix with the next. Only the parent is created, as the recursive copy
    // makes the last folder itself.
    fs::remove_all(into);
    fs::create_directories(into.parent_path());
    fs::copy(fixtures / fixture, into, fs::copy_options::recursive);
}

// Check buttons are named separately because they don't derive from Gtk::Button in GTK 4; toggle
// buttons do, and are covered by it.
bool isControl(Gtk::Widget& widget) {
    return dynamic_cast<Gtk::Button*>(&widget) || dynamic_cast<Gtk::CheckButton*>(&widget) ||
           dynamic_cast<Gtk::Entry*>(&widget) || dynamic_cast<Gtk::DropDown*>(&widget);
}

// Gathers widgets in tree order, a parent before its children, so a button and the label inside it
// are both listed and both checked. Empty labels are left out, since they have no size to ask for.
void collectShown(Gtk::Widget& root, std::vector<Gtk::Widget*>& out) {
    if (!root.get_visible()) return;
    auto* label = dynamic_cast<Gtk::Label*>(&root);
    if (isControl(root) || (label && !label->get_text().empty())) out.push_back(&root);
    // An entry's placeholder is hidden while it holds text.
    if (dynamic_cast<Gtk::Entry*>(&root)) return;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        collectShown(*child, out);
}

std::string describe(Gtk::Widget& widget) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) return "label “" + label->get_text() + "”";
    auto help = widget.get_tooltip_text();
    return std::string(G_OBJECT_TYPE_NAME(widget.gobj())) + " “" + help + "”";
}

// Every text and control the window shows is drawn (mapped, with a size), lies inside the
// window, and takes a click at its middle: scrolled into view first when it sits in the
// scrolling step content.
void expectEverythingDrawnAndClickable(Gtk::Window& window, const std::string& step) {
    SCOPED_TRACE(step);
    // A failed ASSERT only leaves this function; the calling test goes on to its next step.
    ASSERT_TRUE(waitForFrames(GTK_WIDGET(window.gobj()), 3));
    // The sheet takes the height its content needs, once the display has resized it.
    if (dynamic_cast<ProfileImportView*>(&window)) {
        auto needed = [&] {
            int minimum = 0, natural = 0, ignored = 0;
            // Height is asked for at the present width, because wrapping labels need more lines
            // when the window is narrow. The answer includes the child's margins while
            // get_height() leaves them out, so heldHeight adds them: 300 high with margins of 12
            // above and below counts as 324.
            window.get_child()->measure(Gtk::Orientation::VERTICAL, window.get_child()->get_width(), minimum,
                                        natural, ignored, ignored);
            return minimum;
        };
        auto* child = window.get_child();
        auto heldHeight = [&] {
            return child->get_height() + child->get_margin_top() + child->get_margin_bottom();
        };
        EXPECT_TRUE(runMainLoopUntil([&] { return heldHeight() >= needed(); }, 10))
            << "the window is " << heldHeight() << " high for content of " << needed();
    }
    std::vector<Gtk::Widget*> shown;
    collectShown(window, shown);
    ASSERT_FALSE(shown.empty());
    const double width = window.get_width(), height = window.get_height();
    for (auto* widget : shown) {
        auto what = describe(*widget);
        EXPECT_TRUE(widget->get_mapped()) << what;
        EXPECT_GT(widget->get_width(), 0) << what;
        EXPECT_GT(widget->get_height(), 0) << what;
        auto* scroller = gtk_widget_get_ancestor(widget->gobj(), GTK_TYPE_SCROLLED_WINDOW);
        if (scroller) {
            graphene_rect_t inScroller;
            // In the scroller's coordinates a widget above the view has a negative y, and one
            // below it ends past the scroller's height. Widgets wholly in view are left alone, so
            // the content moves only when it must.
            if (gtk_widget_compute_bounds(widget->gobj(), scroller, &inScroller) &&
                (inScroller.origin.y < 0 ||
                 inScroller.origin.y + inScroller.size.height > gtk_widget_get_height(scroller))) {
                auto* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
                // Moves the widget's top to the top of the view: scrolled to 100 with the widget
                // at 350, the new value is 450; with the widget at -40 it is 60. The adjustment
                // keeps the value within its range, so near the end the widget comes into view
                // lower down.
                gtk_adjustment_set_value(adjustment,
                                         gtk_adjustment_get_value(adjustment) + inScroller.origin.y);
                // The new position takes effect with the next layout. Without these frames the
                // bounds below would still be those from before the scrolling.
                waitForFrames(GTK_WIDGET(window.gobj()), 2);
            }
        }
        graphene_rect_t bounds;
        ASSERT_TRUE(gtk_widget_compute_bounds(widget->gobj(), GTK_WIDGET(window.gobj()), &bounds)) << what;
        // Half a pixel is allowed on each side for rounding in the layout: -0.3 passes, -0.8
        // doesn't.
        EXPECT_GE(bounds.origin.x, -0.5) << what;
        EXPECT_GE(bounds.origin.y, -0.5) << what;
        EXPECT_LE(bounds.origin.x + bounds.size.width, width + 0.5) << what;
        EXPECT_LE(bounds.origin.y + bounds.size.height, height + 0.5) << what;
        if (!isControl(*widget)) continue;
        // Picking gives the topmost widget at the point, often a label or icon inside the control,
        // so a descendant counts as a hit. Insensitive widgets are included because a row that is
        // switched off must still be uncovered.
        GtkWidget* hit = gtk_widget_pick(GTK_WIDGET(window.gobj()), bounds.origin.x + bounds.size.width / 2,
                                         bounds.origin.y + bounds.size.height / 2, GTK_PICK_INSENSITIVE);
        EXPECT_TRUE(hit && (hit == widget->gobj() || gtk_widget_is_ancestor(hit, widget->gobj())))
            << what << " is covered by " << (hit ? G_OBJECT_TYPE_NAME(hit) : "nothing");
    }
}

// The fixtures of Debian's chromium and firefox-esr under the names Debian gives them, with a
// long profile name in the window and in the Chromium profile.
class BrowserFixtureSheetTest : public ImportSheetTest {
protected:
    // The base class has just written its own small Chromium. Its data folder is removed and its
    // desktop file written again under a longer name, so Chromium is listed but has no profile
    // until installChromium puts one there. Firefox is in place from the start.
    void SetUp() override {
        ImportSheetTest::SetUp();
        config = std::getenv("XDG_CONFIG_HOME");
        fs::remove_all(config / "chromium");
        writeDesktopEntry("chromium", "Chromium Web Browser");
        writeDesktopEntry("firefox-esr", "Firefox ESR");
        installFixture("firefox", config / "mozilla" / "firefox");
        app.updateProfile(profileID, [](Profile& profile) { profile.name = longDestination; });
    }
    void TearDown() override {
        fs::remove_all(config / "chromium");
        fs::remove_all(config / "mozilla");
        ImportSheetTest::TearDown();
    }
    // Puts a recorded Chromium profile in place under the given name. The name goes into the JSON
    // text as it is, so it must not hold quotes or backslashes.
    void installChromium(const std::string& fixture, const std::string& profileName) {
        installFixture(fixture, config / "chromium");
        auto preferences = config / "chromium" / "Default" / "Preferences";
        auto text = readImportFile(preferences);
        auto at = text.find("\"name\":\"Your Chromium\"");
        // If the recorded profile's name ever changes, this stops here instead of leaving the old
        // name to puzzle a later check.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("\"name\":\"Your Chromium\"").size(),
                     "\"name\":\"" + profileName + "\"");
        writeBytes(preferences, text);
        // This profile's cookies were encrypted under a password of its own. Storing it with the
        // same schema and attributes replaces the one the base class stored.
        if (fixture == "chromium-keyring") {
            auto password = readImportFile(config / "chromium" / "safe-storage-password");
            GError* error = nullptr;
            ASSERT_TRUE(secret_password_store_sync(chromiumPasswordSchema(chromiumPasswordSchemas[0]),
                                                   SECRET_COLLECTION_DEFAULT, "Chromium Safe Storage",
                                                   password.c_str(), nullptr, &error, "application",
                                                   "chromium", nullptr));
        }
    }
    // Checks with EXPECT, since ASSERT can't be used in a function that returns a value.
    ProfileImportView& openFromSettings() {
        settings.showSection(state(), windowActions(state()), "profiles");
        settings.present();
        Gtk::Widget* row = nullptr;
        EXPECT_TRUE(waitFor(
            [&] { return (row = findHelp(settings, "import browsing data…")) && row->get_mapped(); }));
        click(*row);
        ProfileImportView* sheet = nullptr;
        // Both fixture browsers are listed; the machine may have installed browsers of its own.
        auto lists = [&](std::string_view id) {
            const auto& browsers = sheet->sheet().browsers;
            return std::any_of(browsers.begin(), browsers.end(),
                               [&](const ImportBrowser& browser) { return browser.id == id; });
        };
        EXPECT_TRUE(waitFor(
            [&] { return (sheet = openSheet()) && lists("chromium") && lists("firefox-esr"); }));
        return *sheet;
    }
    static constexpr const char* longDestination = "the profile of the long evenings of reading";
    static constexpr const char* longSource = "Research, reading and long evenings";
    fs::path config;
};

TEST_F(BrowserFixtureSheetTest, EveryStepDrawsEachControlWithALongBrowserAndProfileName) {
    auto& sheet = openFromSettings();
    auto& model = sheet.sheet();
    expectEverythingDrawnAndClickable(sheet, "sources");
    pictureIfAsked(sheet, "fixture-sources");
    // The width has to stay the same on the next step too, whatever the length of the names and
    // messages; it is checked again after the failure.
    EXPECT_EQ(sheet.get_child()->get_width(), 472);

    // Chromium's folder isn't there yet: reading, then the failure with its ways on.
    Gtk::Widget* chromium = findHelp(sheet, "Chromium Web Browser");
    ASSERT_TRUE(chromium);
    click(*chromium);
    // There must be no waitFor between the click and the check of the reading step: it would run
    // the queued read and carry the sheet past the state to be looked at.
    ASSERT_TRUE(model.busy);
    expectEverythingDrawnAndClickable(sheet, "reading");
    ASSERT_TRUE(waitFor([&] { return !model.busy; }));
    ASSERT_TRUE(model.error);
    EXPECT_EQ(
        *model.error,
        "No readable profiles found in Chromium Web Browser. Its data folder holds no profile. Choose its "
        "profile folder, or import a bookmarks export.");
    for (const char* control : {"choose data folder…", "choose an export…", "back", "cancel"})
        EXPECT_TRUE(waitFor([&] { return findHelp(sheet, control) != nullptr; })) << control;
    expectEverythingDrawnAndClickable(sheet, "failure");
    pictureIfAsked(sheet, "fixture-failure");
    EXPECT_EQ(sheet.get_child()->get_width(), 472);

    // With the profile in place: the options, with the long names.
    installChromium("chromium-basic", longSource);
    Gtk::Widget* back = findHelp(sheet, "back");
    ASSERT_TRUE(back);
    click(*back);
    ASSERT_TRUE(waitFor(
        [&] { return model.selectedBrowser == std::nullopt && findHelp(sheet, "Chromium Web Browser"); }));
    // Looked up anew because the pointer from before belongs to the row shown before the sheet
    // changed its step.
    ASSERT_TRUE(waitFor([&] { return (chromium = findHelp(sheet, "Chromium Web Browser")) != nullptr; }));
    click(*chromium);
    ASSERT_TRUE(waitFor([&] { return model.step == 1 && !model.busy; }));
    EXPECT_EQ(model.name, longSource);
    expectEverythingDrawnAndClickable(sheet, "options, new profile");
    pictureIfAsked(sheet, "fixture-options");

    // Into the window's own profile, the cookies row is off and says why.
    Gtk::Widget* create = findHelp(sheet, "create a new profile");
    ASSERT_TRUE(create);
    // The row starts turned on, so this click turns it off and the import would go into the
    // window's own profile. The second click below turns it on again for the rest of the test.
    click(*create);
    ASSERT_TRUE(waitFor([&] { return !model.newProfile; }));
    EXPECT_TRUE(
        waitFor([&] { return findHelp(sheet, "cookies") && !findHelp(sheet, "cookies")->get_sensitive(); }));
    expectEverythingDrawnAndClickable(sheet, "options, this profile");
    ASSERT_TRUE(waitFor([&] { return (create = findHelp(sheet, "create a new profile")) != nullptr; }));
    click(*create);
    ASSERT_TRUE(waitFor([&] { return model.newProfile; }));

    // Every row the user turns on is drawn and takes the click that turns it on.
    for (const char* row : {"cookies", "import saved tabs"}) {
        Gtk::Widget* toggle = nullptr;
        ASSERT_TRUE(waitFor([&] { return (toggle = findHelp(sheet, row)) && toggle->get_sensitive(); }))
            << row;
        click(*toggle);
    }
    ASSERT_TRUE(waitFor([&] { return model.cookies && model.tabs; }));
    expectEverythingDrawnAndClickable(sheet, "options, everything on");
    pictureIfAsked(sheet, "fixture-options-all");

    ASSERT_TRUE(waitFor([&] { return sheet.primaryButton().get_sensitive(); }));
    click(sheet.primaryButton());
    ASSERT_TRUE(waitFor([&] { return sheet.confirmation() != nullptr; }));
    expectEverythingDrawnAndClickable(*sheet.confirmation(), "confirmation");
    sheet.confirmation()->respond(1000);
    ASSERT_TRUE(waitFor([&] { return model.step == 2; }));
    expectEverythingDrawnAndClickable(sheet, "complete");
    pictureIfAsked(sheet, "fixture-complete");

    // The completion reads on the sheet: at least 4.5:1 against its background.
    std::vector<Gtk::Widget*> shown;
    collectShown(sheet, shown);
    // The label is found by how its text starts, and the whole text is compared afterwards, so a
    // shortened name fails with both texts shown.
    Gtk::Label* ready = nullptr;
    for (auto* widget : shown)
        if (auto* label = dynamic_cast<Gtk::Label*>(widget);
            label && label->get_text().raw().starts_with("ready in "))
            ready = label;
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->get_text().raw(), std::string("ready in ") + longSource);
    GdkRGBA text;
    gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(ready->gobj())), &text);
    // The background as the sheet drew it, beside its top left corner.
    GdkTexture* picture = renderWidget(GTK_WIDGET(sheet.gobj()));
    ASSERT_TRUE(picture);
    const int pictureWidth = gdk_texture_get_width(picture);
    // Four bytes for each pixel and rows without padding, which is the stride handed to the
    // download: 500 by 400 pixels take 800000 bytes.
    std::vector<guchar> pixels(static_cast<std::size_t>(pictureWidth) * gdk_texture_get_height(picture) * 4);
    gdk_texture_download(picture, pixels.data(), static_cast<gsize>(pictureWidth) * 4);
    g_object_unref(picture);
    // The pixel eight in and eight down. In a picture 500 wide that is pixel 8 * 500 + 8 = 4008,
    // at byte 16032. The order of the bytes is that of GDK's default format on a little-endian
    // machine.
    const guchar* corner = &pixels[(8 * static_cast<std::size_t>(pictureWidth) + 8) * 4];  // B, G, R, A
    const RgbaColor background{corner[2] / 255.0, corner[1] / 255.0, corner[0] / 255.0, 1};
    EXPECT_GE(contrastRatio({text.red, text.green, text.blue, 1}, background), 4.5)
        << "text " << text.red << "," << text.green << "," << text.blue << " on " << background.red << ","
        << background.green << "," << background.blue;
}

// Each profile the browsers made goes into a new profile of a real window, with as much as its
// own files hold; the cookies reach a loopback page of the new profile.
TEST_F(BrowserFixtureSheetTest, ImportsEachBrowsersProfileWithWhatItsFilesHold) {
    struct Case {
        const char* fixture;
        const char* browser;
        const char* name;
    };
    // All three go through one window and the profiles pile up, so each needs a name of its own
    // for the search by name below to find the right one.
    const Case cases[] = {
        {"chromium-basic", "Chromium Web Browser", "Chromium, basic"},
        {"chromium-keyring", "Chromium Web Browser", "Chromium, keyring"},
        {"firefox", "Firefox ESR", "default-esr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        bool chromium = std::string(c.fixture).starts_with("chromium");
        if (chromium) installChromium(c.fixture, c.name);
        auto& sheet = openFromSettings();
        auto& model = sheet.sheet();
        Gtk::Widget* row = nullptr;
        ASSERT_TRUE(waitFor([&] { return (row = findHelp(sheet, c.browser)) != nullptr; }));
        click(*row);
        ASSERT_TRUE(waitFor([&] { return model.step == 1 && !model.busy; }));
        if (std::string(c.fixture) == "chromium-keyring") {
            // All of this profile's cookies need the stored password, so none is counted until the
            // unlocking has read it again.
            EXPECT_EQ(model.cookieCount(), 0u);
            Gtk::Widget* unlock = nullptr;
            ASSERT_TRUE(
                waitFor([&] { return (unlock = findHelp(sheet, "unlock encrypted cookies…")) != nullptr; }));
            click(*unlock);
            ASSERT_TRUE(waitFor([&] { return model.step == 1 && !model.busy && model.cookieCount() > 0; }));
        }
        EXPECT_EQ(model.name, c.name);

        // What the files hold, counted with their own databases.
        fs::path profile = chromium ? config / "chromium" / "Default" : fs::path();
        // Firefox's profile folder doesn't have a fixed name as Chromium's "Default" has, so it is
        // taken from the disk. The last folder found wins, which asks that the recorded profile
        // have just one there.
        if (!chromium)
            for (const auto& entry : fs::directory_iterator(config / "mozilla" / "firefox"))
                if (entry.is_directory()) profile = entry.path();
        // Firefox also keeps pages in moz_places that were never visited, such as bookmarked ones.
        // They have no visit date and aren't history, so they are not counted.
        std::size_t history =
            chromium ? countOf(profile / "History", "SELECT count(*) FROM urls")
                     : countOf(profile / "places.sqlite",
                               "SELECT count(*) FROM moz_places WHERE last_visit_date IS NOT NULL");
        std::size_t cookies = chromium
                                  ? countOf(profile / "Cookies", "SELECT count(*) FROM cookies")
                                  : countOf(profile / "cookies.sqlite", "SELECT count(*) FROM moz_cookies");
        std::size_t bookmarks = 0;
        // Bookmarks are counted in the raw text by the type mark each address carries; folders
        // have another type. The search needs the exact spacing of the file, with one space after
        // the colon.
        if (chromium) {
            auto file = readImportFile(profile / "Bookmarks");
            for (auto at = file.find("\"type\": \"url\""); at != std::string::npos;
                 at = file.find("\"type\": \"url\"", at + 1))
                ++bookmarks;
        } else {
            // In moz_bookmarks type 1 is a bookmark; folders and separators share the table under
            // other types.
            bookmarks =
                countOf(profile / "places.sqlite", "SELECT count(*) FROM moz_bookmarks WHERE type = 1");
        }
        EXPECT_EQ(model.historyCount(), history);
        EXPECT_EQ(model.bookmarkCount(), bookmarks);
        EXPECT_EQ(model.cookieCount(), cookies);
        EXPECT_EQ(model.tabCount(), 1u);
        EXPECT_EQ(model.pinnedCount(), 1u);

        for (const char* row : {"cookies", "import saved tabs"}) {
            Gtk::Widget* toggle = nullptr;
            ASSERT_TRUE(waitFor([&] { return (toggle = findHelp(sheet, row)) && toggle->get_sensitive(); }))
                << row << ": " << model.cookieCount() << " cookies, new profile " << model.newProfile << ", "
                << (toggle ? "shown" : "not shown");
            click(*toggle);
        }
        ASSERT_TRUE(
            waitFor([&] { return model.cookies && model.tabs && sheet.primaryButton().get_sensitive(); }));
        click(sheet.primaryButton());
        ASSERT_TRUE(waitFor([&] { return sheet.confirmation() != nullptr; }));
        sheet.confirmation()->respond(1000);
        ASSERT_TRUE(waitFor([&] { return model.step == 2; }));
        click(sheet.primaryButton());
        // The sheet has to be gone before the next round, or openSheet() could find this one again
        // in place of the new one.
        ASSERT_TRUE(waitFor([] { return openSheet() == nullptr; }));

        // The new profile holds it all and opens on its start page, its pinned tab behind.
        const Profile* made = nullptr;
        for (const auto& one : app.profiles.get())
            if (one.name == c.name) made = &one;
        ASSERT_TRUE(made);
        EXPECT_EQ(made->history.size(), history);
        EXPECT_EQ(made->favorites.size(), bookmarks);
        std::set<std::string> folders;
        // A profile without bookmark folders may have no list at all; it then counts as empty and
        // the checks below fail by name.
        for (const auto& folder : made->bookmarkFolders.value_or(std::vector<BookmarkFolder>{}))
            folders.insert(folder.name);
        if (!chromium) {
            for (const char* shown : {"bookmarks toolbar", "bookmarks menu", "other bookmarks"})
                EXPECT_TRUE(folders.count(shown)) << shown;
        }
        EXPECT_TRUE(folders.count("loopback pages"));
        EXPECT_EQ(state().selectedProfileID.get(), made->id);
        auto shownTab = state().selectedTab();
        ASSERT_TRUE(shownTab);
        // The pinned tab came along but isn't the one shown: the selected tab is unpinned, and
        // exactly one saved tab is pinned.
        EXPECT_FALSE(shownTab->pinned.get());
        auto saved = state().savedTabs(made->id);
        EXPECT_EQ(std::count_if(saved.begin(), saved.end(), [](const SavedTab& t) { return t.pinned; }), 1);

        // The same three cookies are expected from every browser. The page sorts them as text,
        // which puts visit_three before visit_two.
        auto tab = state().openTab(Url::parse(server.url("/cookies")), made->id, false, nullptr, true);
        EXPECT_TRUE(waitForPage(*tab, "visit_one=yes; visit_three=yes; visit_two=yes", 30))
            << tab->title.get();
    }
}

}  // namespace
}  // namespace mirl::test
