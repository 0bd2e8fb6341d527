#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "core/base/AtomicFile.h"
#include "core/base/JsonValue.h"
#include "core/import/BrowserDatabases.h"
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
    if (!root.get_visible()) return nullptr;
    if (root.get_tooltip_text().raw() == help) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findHelp(*child, help)) return found;
    return nullptr;
}

void click(Gtk::Widget& widget) {
    if (auto* check = dynamic_cast<Gtk::CheckButton*>(&widget)) {
        check->set_active(!check->get_active());
        return;
    }
    g_signal_emit_by_name(widget.gobj(), "clicked");
}

ProfileImportView* openSheet() {
    ProfileImportView* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        if (auto* sheet = dynamic_cast<ProfileImportView*>(Glib::wrap(window)); sheet && sheet->get_visible())
            found = sheet;
        g_object_unref(window);
    }
    return found;
}

std::string chromiumTime(double unixSeconds) {
    return std::to_string(static_cast<long long>((unixSeconds + 11644473600.0) * 1'000'000));
}

constexpr const char* cookieKey = "the-fixtures-password";

// A Chromium of this computer, as its desktop file and its data folder in the session's home
// leave it: history, a bookmark, a named profile, three cookies (plain, "v10" and "v11", the
// last under the password in the session's secret service) and a saved session with a pinned tab
// of `pinnedAddress`. The cookies are for 127.0.0.1, so the loopback server's pages get them.
void writeChromium(const std::string& pinnedAddress) {
    fs::path data = std::getenv("XDG_DATA_HOME");
    fs::path config = std::getenv("XDG_CONFIG_HOME");
    writeBytes(
        data / "applications" / "chromium.desktop",
        "[Desktop Entry]\nType=Application\nName=Chromium\nExec=/bin/true %u\nIcon=chromium\n"
        "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\nCategories=Network;WebBrowser;\n");
    auto folder = config / "chromium" / "Default";
    fs::create_directories(folder);
    makeDatabase(folder / "History",
                 "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                 "last_visit_time INTEGER);"
                 "INSERT INTO urls VALUES(1,'https://history.test/one','One',3," +
                     chromiumTime(1'705'526'400) +
                     ");INSERT INTO urls VALUES(2,'https://history.test/two','Two',1," +
                     chromiumTime(1'705'000'000) + ");");
    writeBytes(folder / "Bookmarks",
               R"({"roots":{"bookmark_bar":{"children":[{"url":"https://bookmark.test/","name":"Kept"}]}}})");
    writeBytes(folder / "Preferences", R"({"profile":{"name":"Person 1"}})");
    const std::string later = chromiumTime(1'900'000'000);
    auto v10 = *encryptChromiumCookieForTesting("ten", "127.0.0.1", "v10", "peanuts", true);
    auto v11 = *encryptChromiumCookieForTesting("eleven", "127.0.0.1", "v11", cookieKey, true);
    makeDatabase(folder / "Cookies",
                 "CREATE TABLE meta(key TEXT, value TEXT); INSERT INTO meta VALUES('version','24');"
                 "CREATE TABLE cookies(name TEXT, value TEXT, host_key TEXT, path TEXT, is_secure INTEGER, "
                 "is_httponly INTEGER, expires_utc INTEGER, encrypted_value BLOB, top_frame_site_key TEXT);"
                 "INSERT INTO cookies VALUES('plain','imported','127.0.0.1','/',0,0," +
                     later + ",X'','');INSERT INTO cookies VALUES('ten','','127.0.0.1','/',0,0," + later +
                     "," + sqlBlob(v10) + ",'');INSERT INTO cookies VALUES('eleven','','127.0.0.1','/',0,0," +
                     later + "," + sqlBlob(v11) + ",'');");
    writeBytes(
        folder / "Sessions" / "Session_13350000000000000",
        snss({snssCommand(0, ints({1, 7})), pinned(7, true), navigation(7, 0, pinnedAddress, "Pinned")}));
}

// The settings window's import row opens the sheet over a real window; the fixture's Chromium
// is listed, read and imported into a new profile.
class ImportSheetTest : public ShellPageTest {
protected:
    ImportSheetTest() {
        pages_["/cookies"] =
            "<title>waiting</title><script>document.title = document.cookie.split('; ').sort().join('; ') || "
            "'none';</script>";
        pages_["/pinned"] = "<title>pinned page</title>";
    }
    void SetUp() override {
        ShellPageTest::SetUp();
        GError* error = nullptr;
        ASSERT_TRUE(secret_password_store_sync(chromiumPasswordSchema(chromiumPasswordSchemas[0]),
                                               SECRET_COLLECTION_DEFAULT, "Chromium Safe Storage", cookieKey,
                                               nullptr, &error, "application", "chromium", nullptr));
        writeChromium(server.url("/pinned"));
    }
    void TearDown() override {
        secret_password_clear_sync(chromiumPasswordSchema(chromiumPasswordSchemas[0]), nullptr, nullptr,
                                   "application", "chromium", nullptr);
        if (auto* sheet = openSheet()) sheet->sheet().close();
        settings.set_visible(false);
        runMainLoopUntil([] { return false; }, 0.2);
        ShellPageTest::TearDown();
    }
    // Waits for `done`, running the background reads as they come.
    bool waitFor(const std::function<bool()>& done) {
        return runMainLoopUntil(
            [&] {
                background.runAll();
                return done();
            },
            120);
    }
    void pictureIfAsked(Gtk::Window& window, const std::string& name) {
        const char* target = g_getenv("MIRL_SCREENSHOTS");
        if (!target) return;
        waitForFrames(GTK_WIDGET(window.gobj()), 10);
        if (GdkTexture* texture = renderWidget(GTK_WIDGET(window.gobj()))) {
            gdk_texture_save_to_png(texture, (std::string(target) + "/" + name + ".png").c_str());
            g_object_unref(texture);
        }
    }
    MirlSettingsWindow settings;
};

TEST_F(ImportSheetTest, TheSettingsRowImportsAChromiumIntoANewProfileWithItsCookiesAndPinnedTab) {
    settings.showSection(state(), "profiles");
    settings.present();
    Gtk::Widget* row = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (row = findHelp(settings, "import browsing data…")) && row->get_mapped(); }));
    click(*row);
    ProfileImportView* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = openSheet()) && !sheet->sheet().browsers.empty(); }));
    Gtk::Widget* chromium = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chromium = findHelp(*sheet, "Chromium")) != nullptr; }));
    pictureIfAsked(*sheet, "import-sources");
    click(*chromium);
    ASSERT_TRUE(waitFor([&] { return sheet->sheet().step == 1 && !sheet->sheet().busy; }));

    // Without the key the protected cookie is left out and said so; the key brings all three.
    auto& model = sheet->sheet();
    EXPECT_EQ(model.name, "Person 1");
    EXPECT_EQ(model.cookieCount(), 2u);
    auto warnings = model.warningList();
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.front().find("1 protected cookies weren’t read"), std::string::npos)
        << warnings.front();
    Gtk::Widget* unlock = nullptr;
    ASSERT_TRUE(waitFor([&] { return (unlock = findHelp(*sheet, "unlock encrypted cookies…")) != nullptr; }));
    click(*unlock);
    ASSERT_TRUE(waitFor([&] { return model.step == 1 && !model.busy && model.cookieCount() == 3; }));

    ASSERT_TRUE(model.newProfile);
    Gtk::Widget* cookiesRow = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (cookiesRow = findHelp(*sheet, "cookies")) && cookiesRow->get_sensitive(); }));
    click(*cookiesRow);
    Gtk::Widget* tabsRow = nullptr;
    ASSERT_TRUE(waitFor([&] { return model.cookies && (tabsRow = findHelp(*sheet, "import saved tabs")); }));
    click(*tabsRow);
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
    ASSERT_TRUE(waitFor([] { return openSheet() == nullptr; }));
    auto tab = state().openTab(Url::parse(server.url("/cookies")), newProfile, false, nullptr, true);
    ASSERT_TRUE(waitForPage(*tab, "eleven=eleven; plain=imported; ten=ten", 30)) << tab->title.get();
}

}  // namespace
}  // namespace mirl::test
