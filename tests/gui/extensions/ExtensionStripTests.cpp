#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <X11/keysym.h>

#include <fstream>

#include "core/app/ExtensionTabCalls.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionStorage.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/sidebar/ExtensionStrip.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/ExtensionCommandKeys.h"
#include "gui/extensions/ExtensionPopupPanel.h"
#include "gui/page/SearchableMenu.h"
#include "gui/sidebar/ExtensionStripView.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "platform/GLibMainQueue.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/MenuModelItems.h"
#include "support/AccessibleNames.h"
#include "support/PlantedNativeHost.h"
#include "support/ScreenCapture.h"
#include "support/TempDir.h"
#include "support/WebApplication.h"
#include "support/WebViewScript.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitPage.h"
#include "web/extensions/WebKitExtensionRuntime.h"

using namespace mirl;
namespace fs = std::filesystem;

namespace {

const bool keptAccessibleProperties = test::keepAccessibleProperties();

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A square PNG of one colour.
void writeIcon(const fs::path& file, guint32 rgba, int size) {
    fs::create_directories(file.parent_path());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    gdk_pixbuf_fill(pixbuf, rgba);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

GLibMainQueue& extensionQueue() {
    static GLibMainQueue queue;
    return queue;
}

// A question the browser asked in a window, with the way to answer it.
struct AskedQuestion {
    BrowserWindowState* window = nullptr;
    InstallConfirmation question;
    std::function<void(bool)> answer;
};

// `asked`, where given, takes the questions the windows ask.
BrowserApplication::Options withExtensions(std::vector<AskedQuestion>* asked = nullptr) {
    BrowserApplication::Options options;
    options.extensionRuntime = [](const Uuid&, std::shared_ptr<WebsiteDataStore> dataStore) {
        return std::make_unique<WebKitExtensionRuntime>(std::move(dataStore), extensionQueue());
    };
    if (asked)
        options.confirmExtensionInstall = [asked](BrowserWindowState& window,
                                                  const InstallConfirmation& question,
                                                  std::function<void(bool)> answer) {
            asked->push_back({&window, question, std::move(answer)});
            return true;
        };
    return options;
}

// A click as the button's gesture ends it.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
    if (std::string(root.get_name()) == name) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findNamed(*child, name)) return found;
    return nullptr;
}

class ExtensionStripTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><title>website</title>", "text/html");
        });
        server.start();
        SavedTab saved;
        saved.address = server.url("/page");
        state = web.app.openWindow(web.profileID, std::nullopt, false);
        state->tabStrip.workspaces[web.profileID].tabs = {saved};
        state->tabStrip.workspaces[web.profileID].selectedTab = saved.id;
        state->restoreProfileTabs(web.profileID);
        shown = std::make_unique<MirlBrowserWindow>(*state);
        shown->present();
        state->sidebar.extensionsVisible = true;
    }

    void TearDown() override {
        shown->destroy();
        shown.reset();
        state->windowWillClose();
    }

    ExtensionManager& manager() { return web.app.runtime(web.profileID)->extensions(); }
    ExtensionStripView& strip() {
        auto* dock = dynamic_cast<SidebarDock*>(findNamed(*shown, "mirl-sidebar-dock"));
        return dock->sidebar().extensionStrip();
    }

    // Installs an unpacked extension written by the test, as the user would choose its folder.
    Uuid install(const fs::path& folder) {
        std::optional<std::exception_ptr> done;
        manager().installFolder(folder, std::nullopt, std::nullopt, false,
                                [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return done.has_value(); }));
        EXPECT_FALSE(done.value_or(nullptr));
        const auto& extensions = web.app.profile(web.profileID)->extensions;
        return extensions.empty() ? Uuid() : extensions.back().id;
    }
    fs::path simple(const std::string& name) {
        auto folder = temp / name;
        write(folder / "manifest.json",
              R"({"manifest_version": 3, "name": ")" + name + R"(", "version": "1"})");
        return folder;
    }

    // The selected tab's view once its page shows and the extensions have made `entries`
    // entries of its context menu; none when that doesn't come.
    GtkWidget* pageWithMenuEntries(std::size_t entries) {
        auto tab = state->selectedTab();
        if (!test::runMainLoopUntil([&] { return tab->title.get() == "website" && !tab->loading.get(); }))
            return nullptr;
        GtkWidget* view = static_cast<WebKitPage*>(tab->webView())->widget();
        const bool ready =
            test::runMainLoopUntil([&] { return gtk_widget_get_width(view) > 200 && gtk_widget_get_mapped(view); }) &&
            test::runMainLoopUntil(
                [&] { return manager().menuItems(MenuContext{server.url("/page")}).size() == entries; });
        return ready ? view : nullptr;
    }

    std::vector<Uuid> order() {
        std::vector<Uuid> ids;
        for (const auto& record : web.app.profile(web.profileID)->extensions) ids.push_back(record.id);
        return ids;
    }

    std::vector<AskedQuestion> asked;
    test::TempDir temp;
    test::WebApplication<> web{withExtensions(&asked)};
    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> shown;
};

}  // namespace

// The strip shows each extension with its icon and the badge its background sets; a click runs
// an action without a pop-up in the background, and opens the pop-up of one that has it, whose
// page reaches its background; a second click closes it, and so does its close button.
TEST_F(ExtensionStripTest, ButtonsShowIconsAndBadgesAndRunActionsOrOpenPopUps) {
    auto counterFolder = temp / "counter";
    write(counterFolder / "manifest.json", R"({"manifest_version": 3, "name": "Counter", "version": "1",
        "action": {"default_popup": "popup.html", "default_icon": {"16": "icons/16.png", "32": "icons/32.png"}},
        "background": {"service_worker": "bg.js"}})");
    writeIcon(counterFolder / "icons" / "16.png", 0x2a7de1ff, 16);
    writeIcon(counterFolder / "icons" / "32.png", 0x2a7de1ff, 32);
    write(counterFolder / "bg.js",
          "chrome.action.setBadgeBackgroundColor({color: '#d33'});\n"
          "chrome.action.setBadgeText({text: '12'});\n"
          "chrome.runtime.onMessage.addListener((m, s, reply) => { reply('hello ' + m); });\n");
    write(counterFolder / "popup.html",
          "<!DOCTYPE html><html><head><title>popup</title><script src=\"popup.js\"></script></head>"
          "<body style=\"margin:0\"><div style=\"width:220px;height:120px\">counter</div></body></html>");
    write(counterFolder / "popup.js",
          "chrome.runtime.sendMessage('popup').then((r) => { document.title = r; });");

    auto clickerFolder = temp / "clicker";
    write(clickerFolder / "manifest.json", R"({"manifest_version": 3, "name": "Clicker", "version": "1",
        "action": {}, "icons": {"48": "icon.png"}, "background": {"page": "bg.html"}})");
    writeIcon(clickerFolder / "icon.png", 0x3fa34dff, 48);
    write(clickerFolder / "bg.html", "<!DOCTYPE html><script src=\"bg.js\"></script>");
    write(clickerFolder / "bg.js",
          "chrome.action.onClicked.addListener((tab) => chrome.action.setBadgeText({text: tab.title}));");

    auto counter = install(counterFolder);
    auto clicker = install(clickerFolder);
    auto plain = install(simple("Plain"));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* button = strip().buttonOf(counter);
        return strip().rowExtensions() == std::vector<Uuid>{counter, clicker, plain} && button &&
               button->badgeText() == "12";
    }));
    EXPECT_TRUE(strip().buttonOf(counter)->showsIcon());
    EXPECT_TRUE(strip().buttonOf(clicker)->showsIcon());
    EXPECT_FALSE(strip().buttonOf(plain)->showsIcon());
    // Each icon shows at 18 pixels, whatever its file's size (16, 32 and 48 here).
    for (const auto& id : {counter, clicker}) {
        auto* overlay = dynamic_cast<Gtk::Overlay*>(strip().buttonOf(id)->get_child());
        auto* face = overlay ? overlay->get_child() : nullptr;
        auto* icon = face ? face->get_first_child() : nullptr;
        ASSERT_TRUE(icon);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return icon->get_width() > 0; }));
        EXPECT_EQ(icon->get_width(), 18);
        EXPECT_EQ(icon->get_height(), 18);
    }
    EXPECT_FALSE(strip().placeholder().get_visible());
    EXPECT_FALSE(strip().overflowToggle().get_visible());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab()->title.get() == "website"; }));

    click(*strip().buttonOf(clicker));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(clicker)->badgeText() == "website"; }));
    EXPECT_FALSE(strip().popupPanel());

    click(*strip().buttonOf(counter));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() != nullptr; }));
    auto* panel = strip().popupPanel();
    EXPECT_EQ(panel->get_parent(), strip().buttonOf(counter));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        const char* title = webkit_web_view_get_title(panel->webView());
        return title && std::string(title) == "hello popup";
    }));
    // The page asks for its own size, which the monitor holds.
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            return panel->contentSize() == PopupSize{220, 120};
        },
        30))
        << panel->contentSize().width << " × " << panel->contentSize().height;
    EXPECT_TRUE(test::runMainLoopUntil([&] { return panel->get_mapped(); }, 30))
        << panel->get_visible() << " " << strip().buttonOf(counter)->get_mapped();
    test::captureScreen(*shown, "extension-strip-popup");
    // The pop-over draws in a surface of its own: its picture too, for looking.
    if (const char* folder = g_getenv("MIRL_SCREENSHOTS");
        folder && test::waitForFrames(GTK_WIDGET(panel->gobj()), 5))
        if (GdkTexture* picture = test::renderWidget(GTK_WIDGET(panel->gobj()))) {
            gdk_texture_save_to_png(picture, (std::string(folder) + "/extension-popup.png").c_str());
            g_object_unref(picture);
        }

    click(*strip().buttonOf(counter));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() == nullptr; }));
    EXPECT_FALSE(manager().popup.get());

    click(*strip().buttonOf(counter));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() != nullptr; }));
    click(strip().popupPanel()->closeButton());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() == nullptr; }));

    // Turning the extension off takes its button and its pop-up away.
    click(*strip().buttonOf(counter));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() != nullptr; }));
    manager().setEnabled(*web.app.profile(web.profileID)->extensions.begin(), false);
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return strip().popupPanel() == nullptr &&
               strip().rowExtensions() == std::vector<Uuid>{clicker, plain};
    }));
}

// What fits the row stands in it, the rest in the grid the toggle opens; a drag's drop saves the
// order it showed, and "move to first pinned slot" moves an extension to the front.
TEST_F(ExtensionStripTest, TheOverflowGridAndReordering) {
    EXPECT_TRUE(strip().placeholder().get_visible());
    EXPECT_EQ(strip().placeholder().get_text(), "no installed extensions");
    std::vector<Uuid> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(install(simple("E" + std::to_string(i))));
    const double width = state->preferences().sidebarWidth;
    const auto fits = ExtensionStrip::layout(ids.size(), width, 0).rowCount;
    ASSERT_LT(fits, ids.size());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return strip().rowExtensions().size() + strip().gridExtensions().size() == ids.size(); }));
    EXPECT_EQ(
        strip().rowExtensions(),
        std::vector<Uuid>(ids.begin(), ids.begin() + static_cast<long>(strip().rowExtensions().size())));
    EXPECT_TRUE(strip().overflowToggle().get_visible());
    EXPECT_FALSE(strip().overflowOpen());
    click(strip().overflowToggle());
    EXPECT_TRUE(strip().overflowOpen());
    EXPECT_EQ(strip().overflowToggle().get_tooltip_text(), "hide other extensions");
    // The grid opens to its end, and shows the extensions the row can't hold.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().extensionOverflowProgress() == 1; }));
    ASSERT_FALSE(strip().gridExtensions().empty());
    auto* inGrid = strip().buttonOf(strip().gridExtensions().front());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return inGrid->get_mapped() && inGrid->get_height() > 0; }));
    test::captureScreen(*shown, "extension-strip-overflow");

    // E0 dragged over E2 lands after it; the drop saves that order.
    strip().extensionDragBegan(ids[0]);
    strip().extensionDragEntered(ids[2]);
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto row = strip().rowExtensions();
        return row.size() >= 3 && row[0] == ids[1] && row[1] == ids[2] && row[2] == ids[0];
    }));
    EXPECT_EQ(order(), ids);
    EXPECT_TRUE(strip().extensionDropped());
    strip().extensionDragEnded();
    std::vector<Uuid> dropped = ids;
    std::rotate(dropped.begin(), dropped.begin() + 1, dropped.begin() + 3);
    EXPECT_EQ(order(), dropped);

    // A drag that ends without a drop leaves the order.
    strip().extensionDragBegan(ids[5]);
    strip().extensionDragEntered(ids[1]);
    strip().extensionDragEnded();
    EXPECT_EQ(order(), dropped);
    EXPECT_FALSE(strip().extensionDropped());

    strip().activate_action("strip.first-slot", Glib::Variant<int>::create(8));
    EXPECT_EQ(order().front(), ids[8]);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().rowExtensions().front() == ids[8]; }));

    // The grid closes to its end; hiding the extensions stops clicks at once and the strip
    // shrinks away.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().extensionOverflowProgress() == 1; }));
    click(strip().overflowToggle());
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return strip().extensionOverflowProgress() == 0 && !strip().moving(); }));
    state->sidebar.extensionsVisible = false;
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !strip().get_can_target(); }));
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return strip().extensionProgress() == 0 && !strip().get_visible(); }));
    state->sidebar.extensionsVisible = true;
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return strip().extensionProgress() == 1 && strip().get_can_target(); }));
}

// The extensions' command keys become the application's keys where no other action holds them:
// pressing one tells the extension's background the command with the window's tab, and an
// action command opens the action's pop-up.
TEST_F(ExtensionStripTest, CommandKeysReachTheirExtensions) {
    static int made = 0;
    auto gtkApp = Gtk::Application::create("app.quorvel.mirl.commandkeystest.t" + std::to_string(++made),
                                           Gio::Application::Flags::NON_UNIQUE);
    gtkApp->register_application();
    // Another action holds Alt+Shift+X already.
    auto other = Gio::SimpleAction::create("other");
    gtkApp->add_action(other);
    gtkApp->set_accels_for_action("app.other", {"<Alt><Shift>x"});
    ExtensionCommandKeys keys(gtkApp, web.app);

    auto folder = temp / "commanded";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Commanded", "version": "1",
        "action": {"default_popup": "popup.html"}, "background": {"service_worker": "bg.js"},
        "commands": {"mark": {"suggested_key": {"default": "Alt+Shift+U"}, "description": "Mark"},
                     "held": {"suggested_key": {"default": "Alt+Shift+X"}, "description": "Held"},
                     "_execute_action": {"suggested_key": {"default": "Alt+Shift+P"}}}})");
    write(folder / "popup.html", "<!DOCTYPE html><title>popup</title>");
    write(folder / "bg.js", R"(
chrome.commands.onCommand.addListener((command, tab) => {
  chrome.action.setTitle({title: command + ' ' + new URL(tab.url).pathname});
});
chrome.action.setTitle({title: 'listening'});
)");
    Uuid id = install(folder);
    auto title = [&] {
        return manager().contexts->count(id) ? manager().contexts->at(id).action.title() : "";
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return title() == "listening"; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return keys.bound().count("<Alt><Shift>u") > 0; }));
    EXPECT_EQ(keys.bound(), (std::set<std::string>{"<Alt><Shift>p", "<Alt><Shift>u"}));
    EXPECT_EQ(gtkApp->get_actions_for_accel("<Alt><Shift>u"),
              std::vector<Glib::ustring>{"app.extensionKey('<Alt><Shift>u')"});
    // The key another action holds stays that action's.
    EXPECT_EQ(gtkApp->get_actions_for_accel("<Alt><Shift>x"), std::vector<Glib::ustring>{"app.other"});

    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab()->title.get() == "website"; }));
    gtkApp->activate_action("extensionKey", Glib::Variant<Glib::ustring>::create("<Alt><Shift>u"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title() == "mark /page"; })) << title();
    gtkApp->activate_action("extensionKey", Glib::Variant<Glib::ustring>::create("<Alt><Shift>p"));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() != nullptr; }));
    EXPECT_EQ(title(), "mark /page");

    // Once the extension is turned off, so are its keys.
    manager().setEnabled(web.app.profile(web.profileID)->extensions.front(), false);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return keys.bound().empty(); }));
    EXPECT_TRUE(gtkApp->get_actions_for_accel("<Alt><Shift>u").empty());
}

// An extension sees its profile's tabs in the real window and runs a script in the page its
// grant covers, which retitles it; a tab it has no grant for refuses its script, and the tab it
// opened it can close again.
TEST_F(ExtensionStripTest, AnExtensionFindsItsTabsAndScriptsTheGrantedOnes) {
    auto folder = temp / "scripter";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Scripter", "version": "1",
        "action": {}, "permissions": ["tabs", "scripting"], "host_permissions": ["http://127.0.0.1/*"],
        "background": {"service_worker": "bg.js"}})");
    write(folder / "bg.js", R"(
const heard = [];
chrome.tabs.onCreated.addListener((tab) => heard.push('created ' + tab.url));
chrome.tabs.onRemoved.addListener((id, info) => heard.push('removed ' + info.isWindowClosing));
let clicks = 0;
chrome.action.onClicked.addListener(async (clicked) => {
  // A second click tells what the tabs' events said.
  if (++clicks === 2) return chrome.action.setTitle({title: 'heard: ' + heard.join(', ')});
  let report;
  try {
    const [tab] = await chrome.tabs.query({active: true, currentWindow: true});
    const [{result}] = await chrome.scripting.executeScript(
        {target: {tabId: tab.id}, func: (word) => { document.title = word; return location.pathname; },
         args: ['scripted']});
    const other = await chrome.tabs.create({url: 'about:blank', active: false});
    let refused = 'ran';
    try {
      await chrome.scripting.executeScript({target: {tabId: other.id}, func: () => 1});
    } catch (error) {
      refused = error.message;
    }
    const before = (await chrome.tabs.query({})).length;
    await chrome.tabs.remove(other.id);
    const windows = await chrome.windows.getAll({populate: true});
    report = [new URL(tab.url).pathname, result, before, windows.length, clicked.id === tab.id, refused].join(' | ');
  } catch (error) {
    report = 'failed: ' + error.message;
  }
  await chrome.action.setTitle({title: report});
});
)");
    auto id = install(folder);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(id) != nullptr; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab()->title.get() == "website"; }));
    click(*strip().buttonOf(id));
    const std::string expected =
        "/page | /page | 2 | 1 | true | Cannot access contents of the page. Extension manifest must request "
        "permission to access the respective host.";
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto found = manager().contexts->find(id);
        if (found == manager().contexts->end()) return false;
        auto title = found->second.action.title();
        return title.starts_with("/") || title.starts_with("failed");
    }));
    EXPECT_EQ(manager().contexts->at(id).action.title(), expected);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab()->title.get() == "scripted"; }));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == 1; }));
    click(*strip().buttonOf(id));
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return manager().contexts->at(id).action.title() == "heard: created about:blank, removed false";
    })) << manager().contexts->at(id).action.title();
}

// An extension hears a tab's loads start and end, and the badge it gives one tab shows while
// that tab is in front; another tab shows the badge for every tab.
TEST_F(ExtensionStripTest, ATabsOwnBadgeFollowsItsLoadsWhileItIsInFront) {
    auto folder = temp / "loads";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Loads", "version": "1",
        "action": {}, "permissions": ["tabs"], "background": {"service_worker": "bg.js"}})");
    write(folder / "bg.js", R"(
const seen = {};
chrome.tabs.onUpdated.addListener((id, changes) => {
  if (!changes.status) return;
  // The last two, as a tab already open may first report where it stands.
  seen[id] = (seen[id] || []).concat([changes.status]).slice(-2);
  chrome.action.setBadgeText({tabId: id, text: seen[id].join(' ')});
});
chrome.action.setBadgeText({text: 'all'});
)");
    auto id = install(folder);
    // The badge for every tab; the tab in front may already show its own, when the extension
    // started while that tab was still loading and heard it finish.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto found = manager().contexts->find(id);
        return strip().buttonOf(id) && found != manager().contexts->end() &&
               found->second.action.badgeText() == "all";
    }));
    auto first = state->selectedTab();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return first->title.get() == "website" && !first->loading.get(); }));

    first->reload();
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return strip().buttonOf(id)->badgeText() == "loading complete";
    })) << strip().buttonOf(id)->badgeText();
    // A new tab that loads nothing has no badge of its own.
    auto second = state->openTab(std::nullopt);
    ASSERT_TRUE(second);
    state->selectTab(*second);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(id)->badgeText() == "all"; }))
        << strip().buttonOf(id)->badgeText();
    state->selectTab(*first);
    EXPECT_TRUE(
        test::runMainLoopUntil([&] { return strip().buttonOf(id)->badgeText() == "loading complete"; }));
}

// The pop-up grows and shrinks with its page after it opened, and draws in the browser's light
// or dark appearance as the desktop switches.
TEST_F(ExtensionStripTest, APopUpFollowsItsPagesSizeAndTheAppearance) {
    auto folder = temp / "sizing";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Sizing", "version": "1",
        "action": {"default_popup": "popup.html"}})");
    write(folder / "popup.html",
          "<!DOCTYPE html><html><head><title>popup</title></head><body style=\"margin:0\">"
          "<div id=\"box\" style=\"width:200px;height:100px\">sizing</div></body></html>");
    auto id = install(folder);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(id) != nullptr; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab()->title.get() == "website"; }));
    click(*strip().buttonOf(id));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() != nullptr; }));
    auto* panel = strip().popupPanel();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return panel->contentSize() == PopupSize{200, 100};
        },
        30))
        << panel->contentSize().width << " × " << panel->contentSize().height;

    auto setHeight = [&](int height) {
        std::string script =
            "document.getElementById('box').style.height = '" + std::to_string(height) + "px';";
        webkit_web_view_evaluate_javascript(panel->webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    };
    setHeight(300);
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            return panel->contentSize() == PopupSize{200, 300};
        },
        30))
        << panel->contentSize().width << " × " << panel->contentSize().height;
    setHeight(150);
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] {
            return panel->contentSize() == PopupSize{200, 150};
        },
        30))
        << panel->contentSize().width << " × " << panel->contentSize().height;

    auto& appearance = MirlAppearance::shared();
    const ColorScheme before = appearance.systemScheme.get();
    appearance.updateSystemScheme(ColorScheme::dark);
    EXPECT_TRUE(panel->has_css_class("mirl-dark"));
    EXPECT_FALSE(panel->has_css_class("mirl-light"));
    appearance.updateSystemScheme(ColorScheme::light);
    EXPECT_TRUE(panel->has_css_class("mirl-light"));
    EXPECT_FALSE(panel->has_css_class("mirl-dark"));
    appearance.updateSystemScheme(before);
}

// An extension sizes and focuses its window; a size below 1 or a place JSON can't hold is an
// invalid frame, and a window that isn't there is named.
TEST_F(ExtensionStripTest, AnExtensionSizesAndFocusesItsWindow) {
    auto folder = temp / "sizer";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Sizer", "version": "1",
        "action": {}, "background": {"service_worker": "bg.js"}})");
    write(folder / "bg.js", R"(
chrome.action.onClicked.addListener(async () => {
  const results = [];
  try {
    const current = await chrome.windows.getCurrent();
    const updated = await chrome.windows.update(current.id, {width: 900, height: 700, focused: true});
    results.push(updated.id === current.id, updated.state);
    for (const info of [{width: 0}, {left: NaN}]) {
      try { await chrome.windows.update(current.id, info); results.push('updated'); }
      catch (error) { results.push(error.message); }
    }
    try { await chrome.windows.update(999, {}); results.push('updated'); }
    catch (error) { results.push(error.message); }
  } catch (error) {
    results.push('failed: ' + error.message);
  }
  chrome.action.setTitle({title: results.join(' | ')});
});
)");
    auto id = install(folder);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(id) != nullptr; }));
    click(*strip().buttonOf(id));
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto found = manager().contexts->find(id);
        return found != manager().contexts->end() &&
               found->second.action.title().find(" | ") != std::string::npos;
    }));
    EXPECT_EQ(manager().contexts->at(id).action.title(),
              "true | normal | invalid window frame | invalid window frame | No window with id: 999.");
    int width = 0, height = 0;
    shown->get_default_size(width, height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 700);
}

// An extension's pop-up asks for more access while the user uses it: the question comes in the
// window, "deny" grants nothing and "allow" all that was asked.
TEST_F(ExtensionStripTest, APermissionRequestAsksInTheWindowAndGrantsAllOrNothing) {
    auto folder = temp / "asker";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Asker", "version": "1",
        "action": {"default_popup": "popup.html"}, "optional_permissions": ["tabs"],
        "optional_host_permissions": ["http://127.0.0.1/*"]})");
    write(folder / "popup.html", "<!DOCTYPE html><title>popup</title><p>asking</p>");
    auto id = install(folder);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(id) != nullptr; }));
    asked.clear();
    click(*strip().buttonOf(id));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* panel = strip().popupPanel();
        const char* title = panel ? webkit_web_view_get_title(panel->webView()) : nullptr;
        return title && std::string(title) == "popup";
    }));
    // The browser's own call into the page counts as the user's use of it; the answer lands in
    // `result`.
    auto request = [&](std::optional<std::string>& result) {
        webkit_web_view_call_async_javascript_function(
            strip().popupPanel()->webView(),
            "return String(await chrome.permissions.request("
            "{permissions: ['tabs'], origins: ['http://127.0.0.1/*']}));",
            -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* done, gpointer data) {
                auto value =
                    GObjectRef<JSCValue>::adopt(webkit_web_view_call_async_javascript_function_finish(
                        WEBKIT_WEB_VIEW(object), done, nullptr));
                GCharHandle text(value ? jsc_value_to_string(value.get()) : nullptr);
                *static_cast<std::optional<std::string>*>(data) = text ? text.get() : "failed";
            },
            &result);
    };
    auto granted = [&] {
        for (const auto& stored : web.app.profile(web.profileID)->extensions)
            if (stored.id == id) return std::make_pair(stored.permissions, stored.hosts);
        return std::make_pair(std::vector<std::string>{"none"}, std::vector<std::string>{});
    };
    const auto before = granted();

    std::optional<std::string> denied;
    request(denied);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0].window, state.get());
    EXPECT_EQ(asked[0].question.message, "allow Asker access?");
    EXPECT_EQ(asked[0].question.buttons, (std::vector<std::string>{"allow", "deny"}));
    asked[0].answer(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return denied.has_value(); }));
    EXPECT_EQ(*denied, "false");
    EXPECT_EQ(granted(), before);

    std::optional<std::string> allowed;
    request(allowed);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return asked.size() == 2; }));
    asked[1].answer(true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return allowed.has_value(); }));
    EXPECT_EQ(*allowed, "true");
    auto after = granted();
    EXPECT_NE(std::find(after.first.begin(), after.first.end(), "tabs"), after.first.end());
    EXPECT_NE(std::find(after.second.begin(), after.second.end(), "http://127.0.0.1/*"), after.second.end());
}

// A user-script manager installed into the window's profile registers a script that runs in the
// window's tab after its next load, asks the manager's worker through the browser and retitles
// the page with the answer.
TEST_F(ExtensionStripTest, AnInstalledManagersUserScriptRetitlesTheWindowsTab) {
    auto folder = temp / "manager";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Manager", "version": "1",
        "action": {}, "permissions": ["userScripts"], "host_permissions": ["http://127.0.0.1/*"],
        "background": {"service_worker": "bg.js"}})");
    write(folder / "bg.js", R"(
chrome.runtime.onUserScriptMessage.addListener((message, sender, sendResponse) => {
  sendResponse('answered ' + message + ' from ' + new URL(sender.url).pathname);
});
(async () => {
  let outcome = 'registered';
  try {
    await chrome.userScripts.configureWorld({messaging: true});
    await chrome.userScripts.register([{id: 'retitle', matches: ['http://127.0.0.1/*'], js: [{code:
      "chrome.runtime.sendMessage('hello').then((a) => { document.title = a; }," +
      " (e) => { document.title = 'failed: ' + e.message; });"}]}]);
  } catch (error) {
    outcome = 'failed: ' + error.message;
  }
  chrome.action.setTitle({title: outcome});
})();
)");
    auto id = install(folder);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto found = manager().contexts->find(id);
        return found != manager().contexts->end() && (found->second.action.title() == "registered" ||
                                                      found->second.action.title().starts_with("failed"));
    }));
    ASSERT_EQ(manager().contexts->at(id).action.title(), "registered");
    auto tab = state->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get(); }));
    tab->reload();
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return tab->title.get().starts_with("answered") || tab->title.get().starts_with("failed");
    })) << tab->title.get();
    EXPECT_EQ(tab->title.get(), "answered hello from /page");
}

namespace {

class RestoredExtensionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    test::TempDir temp;
    test::WebApplication<> web{withExtensions()};
    test::LoopbackServer server;
};

}  // namespace

// An extension of the profile, restored from its original folder as the window opens, retitles
// the window's page from its content script with its service worker's reply: the refusal of
// a native host whose manifests lie where browsers look for them, and the platform. The planted
// host never runs.
TEST_F(RestoredExtensionTest, ItsContentScriptRetitlesThePageWithItsWorkersReply) {
    server.server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><title>website</title>", "text/html");
    });
    server.start();
    auto marker = test::plantNativeHost(temp.path());

    InstalledExtension restored;
    restored.name = "asking";
    restored.hosts = {"http://127.0.0.1/*"};
    restored.permissions = {"nativeMessaging"};
    restored.status = "installed · compatibility unverified";
    auto original =
        ExtensionStorage{web.app.directory()}.recordFolder(web.profileID, restored.id) / "original";
    write(original / "manifest.json", R"({"manifest_version": 3, "name": "asking", "version": "1",
        "permissions": ["nativeMessaging"], "background": {"service_worker": "bg.js"},
        "content_scripts": [{"matches": ["<all_urls>"], "js": ["cs.js"]}]})");
    write(original / "bg.js", R"(
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  (async () => {
    let refusal = 'no refusal';
    try { await chrome.runtime.sendNativeMessage('org.example.echo', {text: 'hi'}); }
    catch (error) { refusal = error.message; }
    const info = await chrome.runtime.getPlatformInfo();
    sendResponse(refusal + ' / ' + info.os);
  })();
  return true;
});
)");
    write(original / "cs.js", R"(
chrome.runtime.sendMessage('title').then((answer) => { document.title = answer; },
                                         (error) => { document.title = 'failed: ' + error.message; });
)");
    web.app.updateProfile(web.profileID, [&](Profile& profile) { profile.extensions.push_back(restored); });

    SavedTab saved;
    saved.address = server.url("/page");
    auto state = web.app.openWindow(web.profileID, std::nullopt, false);
    state->tabStrip.workspaces[web.profileID].tabs = {saved};
    state->tabStrip.workspaces[web.profileID].selectedTab = saved.id;
    state->restoreProfileTabs(web.profileID);
    auto shown = std::make_unique<MirlBrowserWindow>(*state);
    shown->present();

    EXPECT_TRUE(test::runMainLoopUntil([&] {
        auto tab = state->selectedTab();
        return tab &&
               (tab->title.get().find(" / ") != std::string::npos || tab->title.get().starts_with("failed"));
    })) << state->selectedTab()->title.get();
    EXPECT_EQ(state->selectedTab()->title.get(),
              "mirl does not allow arbitrary native messaging hosts / linux");
    EXPECT_FALSE(fs::exists(marker));
    test::captureScreen(*shown, "extension-restored-retitles");

    shown->destroy();
    shown.reset();
    state->windowWillClose();
}

// Extensions nobody here wrote, as Debian packages them (the bootstrap installs them): each one's
// pop-up fills itself in in the strip's panel, and its options page opens in a new selected tab
// of the window and renders there.
TEST_F(ExtensionStripTest, PackagedExtensionsShowTheirPopUpsAndOptionsPages) {
    struct Case {
        const char* folder;
        const char* name;
        // The background's condition for having started: its pop-up asks about the tabs it
        // learned of while starting, and answers an empty panel for a tab it didn't yet.
        const char* backgroundReady;
        // Page scripts' conditions for the pop-up and the options page having filled themselves in.
        const char* popupReady;
        const char* optionsReady;
    };
    const Case cases[] = {
        // The pop-up is see-through until its background answered its port and it drew a few
        // frames; the dashboard shows its settings once the background loaded its lists.
        {"/usr/share/chromium/extensions/ublock-origin", "ublock-origin",
         "return typeof self.µBlock === 'object' && typeof µBlock.supportStats.allReadyAfter === 'string'",
         "return !document.body.classList.contains('loading') && "
         "document.getElementById('switch').getBoundingClientRect().width > 20 && "
         "document.body.innerText.includes('Blocked on this page')",
         "const pane = document.getElementById('iframe').contentDocument;"
         "return !document.body.classList.contains('notReady') && !!pane && !!pane.body && "
         "pane.body.innerText.includes('Appearance')"},
        // No KeePassXC runs here: the pop-up tells it can't reach it.
        {"/usr/share/chromium/extensions/keepassxc-browser", "keepassxc-browser",
         "return typeof page === 'object' && typeof page.settings === 'object' && "
         "Object.keys(page.tabs).length > 0",
         "return getComputedStyle(document.getElementById('initial-state')).display === 'none' && "
         "document.body.innerText.includes('Cannot connect to KeePassXC.')",
         "return document.body.innerText.includes('General Settings')"},
        // Its pop-up shows the profile's mode and asks its background's window about the tab; its
        // options page offers its colours.
        {"/usr/share/webext/proxy-switcher", "proxy-switcher", "return typeof tabs === 'object' && typeof icon === 'function'",
         "return document.querySelector('#toolbar span').textContent.length > 0",
         "return !!document.getElementById('save') && document.getElementById('manual-proxy').value !== ''"},
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->selectedTab()->title.get() == "website"; }));
    for (const auto& c : cases) {
        ASSERT_TRUE(fs::exists(fs::path(c.folder) / "manifest.json"))
            << c.folder << " is missing: scripts/bootstrap installs it";
        // A copy with its links resolved: Debian links some files to shared packages.
        auto copy = temp / "chosen" / c.name;
        fs::create_directories(copy.parent_path());
        fs::copy(fs::canonical(c.folder), copy, fs::copy_options::recursive);
        Uuid id = install(copy);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(id) != nullptr; })) << c.name;
        auto* engine = static_cast<WebKitExtensionRuntime*>(web.app.extensionRuntime(web.profileID));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return engine->backgroundView(id) != nullptr; })) << c.name;
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] { return test::runInView(engine->backgroundView(id), c.backgroundReady) == "true"; }))
            << c.name;

        click(*strip().buttonOf(id));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() != nullptr; })) << c.name;
        WebKitWebView* popup = strip().popupPanel()->webView();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return test::runInView(popup, c.popupReady) == "true"; }))
            << c.name << ": " << test::runInView(popup, "return document.body.innerText");
        // The pop-up reaches its background's window.
        const char* reached =
            "try { const bg = await chrome.runtime.getBackgroundPage(); "
            "return bg !== window && bg.location.href.startsWith(chrome.runtime.getURL('')); } "
            "catch (e) { return e.message; }";
        EXPECT_EQ(test::runInView(popup, reached), "true") << c.name;
        // The pop-over draws in a surface of its own: its picture, for looking.
        auto* panel = strip().popupPanel();
        if (const char* folder = g_getenv("MIRL_SCREENSHOTS");
            folder && test::waitForFrames(GTK_WIDGET(panel->gobj()), 60))
            if (GdkTexture* picture = test::renderWidget(GTK_WIDGET(panel->gobj()))) {
                gdk_texture_save_to_png(
                    picture, (std::string(folder) + "/extension-popup-" + c.name + ".png").c_str());
                g_object_unref(picture);
            }
        click(*strip().buttonOf(id));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return strip().popupPanel() == nullptr; }));

        std::size_t tabs = state->tabs().size();
        manager().openOptionsPage(id);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == tabs + 1; })) << c.name;
        auto tab = state->selectedTab();
        ASSERT_TRUE(tab);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->existingWebView() != nullptr; }));
        WebKitWebView* options = static_cast<WebKitPage*>(tab->existingWebView().get())->view();
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            return test::runInView(options, c.optionsReady) == "true";
        })) << c.name
            << ": " << test::runInView(options, "return location.href + ' ' + document.body.innerText");
        // The options page in its tab reaches its background's window, as the pop-up does.
        EXPECT_EQ(test::runInView(options, reached), "true") << c.name;
        if (g_getenv("MIRL_SCREENSHOTS")) test::waitForFrames(GTK_WIDGET(shown->gobj()), 60);
        test::captureScreen(*shown, std::string("extension-options-") + c.name);
    }
}

namespace {

GtkWidget* findPopoverMenu(GtkWidget* widget) {
    if (GTK_IS_POPOVER_MENU(widget) && gtk_widget_get_visible(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findPopoverMenu(child)) return found;
    return nullptr;
}

}  // namespace

// The extensions' items join the page's context menu, opened by a real right click: one
// extension's single item as it is, another's several under its name, each in the contexts and on
// the pages it asked for; choosing one tells its background what was clicked and in which tab.
TEST_F(ExtensionStripTest, ExtensionMenuItemsJoinThePagesContextMenu) {
    auto several = temp / "several";
    write(several / "manifest.json", R"({"manifest_version": 3, "name": "Several", "version": "1",
        "action": {}, "permissions": ["contextMenus"], "background": {"service_worker": "bg.js"}})");
    write(several / "bg.js", R"(
chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.create({id: 'hello', title: 'Say hello'});
  chrome.contextMenus.create({id: 'mark', title: 'Mark it', type: 'checkbox'});
  chrome.contextMenus.create({id: 'link', title: 'Only on links', contexts: ['link']});
  chrome.contextMenus.create({id: 'elsewhere', title: 'Only elsewhere',
      documentUrlPatterns: ['https://elsewhere.test/*']});
  chrome.action.setTitle({title: 'made'});
});
chrome.contextMenus.onClicked.addListener((info, tab) => {
  chrome.action.setTitle({title: [info.menuItemId, new URL(info.pageUrl).pathname, String(info.checked),
      new URL(tab.url).pathname, typeof tab.id].join(' ')});
});
)");
    auto single = temp / "single";
    write(single / "manifest.json", R"({"manifest_version": 2, "name": "Single", "version": "1",
        "browser_action": {}, "permissions": ["menus"], "background": {"scripts": ["bg.js"]}})");
    write(single / "bg.js", R"(
chrome.menus.create({title: 'Just one', contexts: ['all'],
    onclick: (info) => chrome.browserAction.setTitle({title: 'heard ' + info.menuItemId})});
)");
    auto first = install(several);
    auto second = install(single);
    auto title = [&] { return manager().contexts->at(first).action.title(); };
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return manager().contexts->count(first) && title() == "made"; }));
    // Both backgrounds have made their items.
    GtkWidget* view = pageWithMenuEntries(2);
    ASSERT_TRUE(view);

    test::XPointer::move(test::XPointer::at(*Glib::wrap(view), 120, 120));
    test::XPointer::click(3);
    test::XPointer::settle();
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (popover = findPopoverMenu(view)) != nullptr; }, 60));
    std::vector<std::string> paths;
    std::map<std::string, std::string> actions;
    for (const auto& item :
         test::menuModelItems(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)))) {
        if (item.path.starts_with("Several") || item.path.starts_with("Just one")) paths.push_back(item.path);
        actions[item.path] = item.action;
    }
    EXPECT_EQ(paths,
              (std::vector<std::string>{"Several", "Several/Say hello", "Several/Mark it", "Just one"}));

    ASSERT_FALSE(actions["Several/Mark it"].empty());
    ASSERT_TRUE(gtk_widget_activate_action(popover, actions["Several/Mark it"].c_str(), nullptr));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title() == "mark /page true /page number"; })) << title();
    ASSERT_TRUE(gtk_widget_activate_action(popover, actions["Just one"].c_str(), nullptr));
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return manager().contexts->at(second).action.title() == "heard 1";
    })) << manager().contexts->at(second).action.title();
    gtk_popover_popdown(GTK_POPOVER(popover));
    // The checkbox turned.
    auto menus = manager().menuItems(MenuContext{server.url("/page")});
    ASSERT_EQ(menus.size(), 2u);
    ASSERT_EQ(menus[0].items.size(), 2u);
    EXPECT_TRUE(menus[0].items[1].checked);
    EXPECT_EQ(menus[0].name, "Several");
}

namespace {

// The rows of a shown menu that draw an image beside their title, in the order shown.
void collectIconRows(GtkWidget* widget, std::vector<GtkWidget*>& rows) {
    if (gtk_widget_has_css_class(widget, "mirl-menu-icon-row") && gtk_widget_get_parent(widget)) rows.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectIconRows(child, rows);
}

std::vector<GtkWidget*> iconRowsOf(GtkWidget* popover) {
    std::vector<GtkWidget*> rows;
    collectIconRows(popover, rows);
    return rows;
}

// The toolkit's own row titled `title` in a shown menu, visible or not.
GtkWidget* toolkitRowTitled(GtkWidget* widget, const std::string& title) {
    if (g_str_equal(G_OBJECT_TYPE_NAME(widget), "GtkModelButton")) {
        char* text = nullptr;
        g_object_get(widget, "text", &text, nullptr);
        std::string shown = text ? text : "";
        g_free(text);
        if (shown == title) return widget;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = toolkitRowTitled(child, title)) return found;
    return nullptr;
}

std::string rowTitle(GtkWidget* row) {
    for (GtkWidget* child = gtk_widget_get_first_child(gtk_widget_get_first_child(row)); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_LABEL(child)) return gtk_label_get_text(GTK_LABEL(child));
    return {};
}

// The image beside a row's title, as the pixels of its texture.
GdkTexture* rowIcon(GtkWidget* row) {
    GtkWidget* image = gtk_widget_get_first_child(gtk_widget_get_first_child(row));
    if (!image || !GTK_IS_IMAGE(image) || !gtk_widget_get_visible(image)) return nullptr;
    GdkPaintable* paintable = gtk_image_get_paintable(GTK_IMAGE(image));
    return paintable && GDK_IS_TEXTURE(paintable) ? GDK_TEXTURE(paintable) : nullptr;
}

guint32 centrePixel(GdkTexture* texture) {
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<std::size_t>(width * height * 4));
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width * 4));
    const guchar* p = &pixels[static_cast<std::size_t>(((height / 2) * width + width / 2) * 4)];
    // Downloads are B, G, R, A in memory on this machine's byte order.
    return (guint32(p[2]) << 24) | (guint32(p[1]) << 16) | (guint32(p[0]) << 8) | p[3];
}

}  // namespace

// Each extension's entry in the page's context menu shows the extension's icon beside its title,
// from the file its action shows in the strip that fits 16 points: the entry under its name with
// several items, and the one item of another. Choosing an entry by the pointer or by the keys
// reaches the extension, its submenu opens by the keys, and the engine's own items still work.
TEST_F(ExtensionStripTest, ExtensionEntriesInThePagesContextMenuShowTheExtensionsIcon) {
    auto several = temp / "several";
    write(several / "manifest.json", R"({"manifest_version": 3, "name": "Several", "version": "1",
        "action": {"default_icon": {"16": "16.png", "32": "32.png"}}, "permissions": ["contextMenus"],
        "background": {"service_worker": "bg.js"}})");
    writeIcon(several / "16.png", 0xd4342aff, 16);
    writeIcon(several / "32.png", 0x2ad434ff, 32);
    write(several / "bg.js", R"(
chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.create({id: 'hello', title: 'Say hello'});
  chrome.contextMenus.create({id: 'mark', title: 'Mark it', type: 'checkbox'});
  chrome.action.setTitle({title: 'made'});
});
chrome.contextMenus.onClicked.addListener((info) => chrome.action.setTitle({title: 'clicked ' + info.menuItemId}));
)");
    auto single = temp / "single";
    write(single / "manifest.json", R"({"manifest_version": 2, "name": "Single", "version": "1",
        "browser_action": {}, "icons": {"48": "48.png"}, "permissions": ["menus"],
        "background": {"scripts": ["bg.js"]}})");
    writeIcon(single / "48.png", 0x2a53d4ff, 48);
    write(single / "bg.js", R"(
chrome.menus.create({id: 'one', title: 'Just one', contexts: ['all']});
let heard = 0;
chrome.menus.onClicked.addListener((info) =>
    chrome.browserAction.setTitle({title: 'heard ' + info.menuItemId + ' ' + (++heard)}));
)");
    auto first = install(several);
    auto second = install(single);
    auto title = [&](const Uuid& id) { return manager().contexts->at(id).action.title(); };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return manager().contexts->count(first) && title(first) == "made"; }));
    auto tab = state->selectedTab();
    GtkWidget* view = pageWithMenuEntries(2);
    ASSERT_TRUE(view);

    // Opens the menu by a right click; its rows with an image once the menu shows them.
    GtkWidget* popover = nullptr;
    auto openMenu = [&] {
        popover = nullptr;
        auto shows = [&] {
            if (!(popover = findPopoverMenu(view))) return false;
            auto rows = iconRowsOf(popover);
            return rows.size() == 2 && gtk_widget_get_mapped(rows[1]) && gtk_widget_get_width(rows[1]) > 0;
        };
        // Now and then the first right click after an item was chosen by the keys never reaches
        // the window: the window manager, which focuses a window on a right press, keeps it. A
        // bare engine view in a plain window loses the same click under it, and none without a
        // window manager or without that binding; the user clicks again, and so does the test.
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            test::XPointer::move(test::XPointer::at(*Glib::wrap(view), 120 + attempt * 10, 120));
            test::XPointer::click(3);
            test::XPointer::settle();
            shown = test::runMainLoopUntil(shows, 10);
        }
        EXPECT_TRUE(shown);
        // The menu settles where it shows (its rows change once after it opens) before the
        // pointer aims at a row.
        if (shown) {
            EXPECT_TRUE(test::waitForFrames(popover, 4));
        }
        return shown ? iconRowsOf(popover) : std::vector<GtkWidget*>{};
    };
    auto closed = [&] { return findPopoverMenu(view) == nullptr; };

    auto rows = openMenu();
    ASSERT_EQ(rows.size(), 2u);
    // Titled as the toolkit's rows they stand for, which hide; the extension under its name
    // first, then the other's one item.
    EXPECT_EQ(rowTitle(rows[0]), "several");
    EXPECT_EQ(rowTitle(rows[1]), "just one");
    for (const char* hidden : {"several", "just one"}) {
        GtkWidget* toolkitRow = toolkitRowTitled(popover, hidden);
        ASSERT_TRUE(toolkitRow) << hidden;
        EXPECT_FALSE(gtk_widget_get_visible(toolkitRow)) << hidden;
    }
    // The icon is the file that fits 16 pixels at this scale (the red one), drawn at 16 points;
    // an extension with only a larger file shows that one, scaled down.
    const int scale = gtk_widget_get_scale_factor(view);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        GdkTexture* icon = rowIcon(rows[i]);
        ASSERT_TRUE(icon) << i;
        GtkWidget* image = gtk_widget_get_first_child(gtk_widget_get_first_child(rows[i]));
        EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(image)), 16);
        EXPECT_EQ(gtk_widget_get_width(image), 16) << i;
        EXPECT_EQ(centrePixel(icon), i == 1 ? 0x2a53d4ffu : scale > 1 ? 0x2ad434ffu : 0xd4342affu) << i;
    }
    // Menu rows to assistive technology, named by their titles; the one with a submenu says so.
    for (GtkWidget* row : rows)
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(row)), GTK_ACCESSIBLE_ROLE_MENU_ITEM);
    EXPECT_EQ(test::accessibleProperty(rows[0], GTK_ACCESSIBLE_PROPERTY_LABEL), "several");
    EXPECT_EQ(test::accessibleProperty(rows[1], GTK_ACCESSIBLE_PROPERTY_LABEL), "just one");
    for (bool opens : {true, false}) {
        char* differs = gtk_test_accessible_check_property(GTK_ACCESSIBLE(rows[opens ? 0 : 1]),
                                                           GTK_ACCESSIBLE_PROPERTY_HAS_POPUP, gboolean(opens));
        EXPECT_FALSE(differs) << differs;
        g_free(differs);
    }
    if (g_getenv("MIRL_SCREENSHOTS") && test::waitForFrames(popover, 4))
        test::saveWidgetPicture(popover, std::string("extension-context-menu-") +
                                             (g_getenv("GSK_RENDERER") ? g_getenv("GSK_RENDERER") : "default"));

    // By the pointer: the single item's row.
    test::XPointer::move(test::XPointer::centreOf(*Glib::wrap(rows[1])));
    test::XPointer::settle();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_state_flags(rows[1]) & GTK_STATE_FLAG_SELECTED; }));
    test::XPointer::click(1);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(second) == "heard one 1"; })) << title(second);
    EXPECT_TRUE(test::runMainLoopUntil(closed));

    // By the pointer: the submenu opens in place, and its item reaches the extension.
    rows = openMenu();
    ASSERT_EQ(rows.size(), 2u);
    test::XPointer::move(test::XPointer::centreOf(*Glib::wrap(rows[0])));
    test::XPointer::click(1);
    auto submenuShown = [&](const char* name) {
        char* visible = nullptr;
        g_object_get(popover, "visible-submenu", &visible, nullptr);
        std::string shownName = visible ? visible : "";
        g_free(visible);
        return shownName == name;
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return submenuShown("several"); }));
    GtkWidget* hello = toolkitRowTitled(popover, "say hello");
    ASSERT_TRUE(hello);
    // The submenu's page slides in; it is chosen from where it ends.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        GtkWidget* stack = gtk_widget_get_ancestor(hello, GTK_TYPE_STACK);
        return gtk_widget_get_mapped(hello) && stack && !gtk_stack_get_transition_running(GTK_STACK(stack));
    }));
    if (g_getenv("MIRL_SCREENSHOTS") && test::waitForFrames(popover, 30))
        test::saveWidgetPicture(popover, std::string("extension-context-submenu-") +
                                             (g_getenv("GSK_RENDERER") ? g_getenv("GSK_RENDERER") : "default"));
    test::XPointer::move(test::XPointer::centreOf(*Glib::wrap(hello)));
    test::XPointer::click(1);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(first) == "clicked hello"; })) << title(first);
    EXPECT_TRUE(test::runMainLoopUntil(closed));

    // By the keys, without the search row: the arrows move between the rows (and on to the
    // engine's), Return chooses, the arrow towards a submenu opens it, the way back returns to
    // the row.
    auto preferences = web.app.preferences();
    preferences.searchableContextMenus = false;
    web.app.setPreferences(preferences);
    rows = openMenu();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(gtk_widget_grab_focus(rows[0]));
    test::XPointer::typeKey(XK_Down);
    test::XPointer::settle();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_has_focus(rows[1]); }));
    test::XPointer::typeKey(XK_Up);
    test::XPointer::typeKey(XK_Up);
    test::XPointer::settle();
    GtkWidget* focus = nullptr;
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        focus = gtk_root_get_focus(gtk_widget_get_root(popover));
        return focus && focus != rows[0] && focus != rows[1];
    }));
    if (focus) {
        EXPECT_TRUE(gtk_widget_get_visible(focus) && gtk_widget_get_mapped(focus));
    }
    ASSERT_TRUE(gtk_widget_grab_focus(rows[0]));
    test::XPointer::typeKey(XK_Right);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return submenuShown("several"); }));
    // The keys are on the submenu's way back, which leads to the row again.
    test::XPointer::typeKey(XK_Return);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return submenuShown("main"); }));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_has_focus(rows[0]); }));
    ASSERT_TRUE(gtk_widget_grab_focus(rows[1]));
    test::XPointer::typeKey(XK_Return);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(second) == "heard one 2"; })) << title(second);
    EXPECT_TRUE(test::runMainLoopUntil(closed));
    rows = openMenu();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(gtk_widget_grab_focus(rows[0]));
    test::XPointer::typeKey(XK_Return);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return submenuShown("several"); }));
    GtkWidget* mark = toolkitRowTitled(popover, "mark it");
    ASSERT_TRUE(mark);
    ASSERT_TRUE(gtk_widget_grab_focus(mark));
    test::XPointer::typeKey(XK_Return);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(first) == "clicked mark"; })) << title(first);
    EXPECT_TRUE(test::runMainLoopUntil(closed));

    // By the keys, in the search row: what is typed finds the entry by its title, shown then in
    // the toolkit's row, and Return chooses it; with the text gone, the icons come back.
    preferences.searchableContextMenus = true;
    web.app.setPreferences(preferences);
    openMenu();
    ASSERT_TRUE(popover);
    auto* session = menuSearchSessionOf(GTK_POPOVER_MENU(popover));
    ASSERT_TRUE(session);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session->fieldFocused(); }));
    // The arrows' highlight on an entry shows on its row (Up starts at the last item).
    test::XPointer::typeKey(XK_Up);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session->highlightedTitle() == "just one"; }));
    rows = iconRowsOf(popover);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(session->highlightedRow(), rows[1]);
    EXPECT_TRUE(gtk_widget_has_css_class(rows[1], "mirl-menu-highlight"));
    test::XPointer::typeText("say");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return iconRowsOf(popover).empty(); }));
    test::XPointer::typeKey(XK_BackSpace);
    test::XPointer::typeKey(XK_BackSpace);
    test::XPointer::typeKey(XK_BackSpace);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return iconRowsOf(popover).size() == 2; }));
    test::XPointer::typeText("just");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        GtkWidget* row = toolkitRowTitled(popover, "just one");
        return row && gtk_widget_get_visible(row);
    }));
    test::XPointer::typeKey(XK_Return);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(second) == "heard one 3"; })) << title(second);
    EXPECT_TRUE(test::runMainLoopUntil(closed));

    // The engine's items beside them still run: reload loads the page again.
    WebKitWebView* page = static_cast<WebKitPage*>(tab->webView())->view();
    ASSERT_EQ(test::runInView(page, "document.title = 'changed'; return document.title"), "changed");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "changed"; }));
    rows = openMenu();
    ASSERT_EQ(rows.size(), 2u);
    GtkWidget* reload = toolkitRowTitled(popover, "reload");
    ASSERT_TRUE(reload);
    ASSERT_TRUE(gtk_widget_get_visible(reload));
    test::XPointer::move(test::XPointer::centreOf(*Glib::wrap(reload)));
    test::XPointer::click(1);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "website"; })) << tab->title.get();
    EXPECT_TRUE(test::runMainLoopUntil(closed));
}

// A check item as an extension's one entry shows its mark beside its icon while it is chosen;
// an extension without an icon file shows the puzzle piece the strip shows for it.
TEST_F(ExtensionStripTest, AnExtensionsCheckEntryShowsItsMarkWhileChosen) {
    auto folder = temp / "checker";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Checker", "version": "1",
        "action": {"default_icon": "16.png"}, "permissions": ["contextMenus"],
        "background": {"service_worker": "bg.js"}})");
    writeIcon(folder / "16.png", 0xd4342aff, 16);
    write(folder / "bg.js", R"(
chrome.runtime.onInstalled.addListener(() => {
  chrome.contextMenus.create({id: 'watch', title: 'Watch this page', type: 'checkbox'});
});
chrome.contextMenus.onClicked.addListener((info) => chrome.action.setTitle({title: 'watch ' + info.checked}));
)");
    auto id = install(folder);
    auto plain = temp / "plain";
    write(plain / "manifest.json", R"({"manifest_version": 3, "name": "Plain", "version": "1",
        "permissions": ["contextMenus"], "background": {"service_worker": "bg.js"}})");
    write(plain / "bg.js", R"(
chrome.runtime.onInstalled.addListener(() => chrome.contextMenus.create({id: 'p', title: 'Plain one'}));
)");
    install(plain);
    GtkWidget* view = pageWithMenuEntries(2);
    ASSERT_TRUE(view);
    auto markOf = [](GtkWidget* row) { return gtk_widget_get_last_child(gtk_widget_get_first_child(row)); };
    for (bool checked : {false, true}) {
        test::XPointer::move(test::XPointer::at(*Glib::wrap(view), 120, 120));
        test::XPointer::click(3);
        test::XPointer::settle();
        GtkWidget* popover = nullptr;
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return (popover = findPopoverMenu(view)) != nullptr && iconRowsOf(popover).size() == 2; }, 60));
        GtkWidget* row = iconRowsOf(popover)[0];
        EXPECT_EQ(rowTitle(row), "watch this page");
        EXPECT_TRUE(rowIcon(row));
        GtkWidget* other = iconRowsOf(popover)[1];
        EXPECT_EQ(rowTitle(other), "plain one");
        auto* symbol = dynamic_cast<TarnveldIcon*>(
            Glib::wrap(gtk_widget_get_first_child(gtk_widget_get_first_child(other))));
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->icon(), MirlIcon::extensionPuzzle);
        EXPECT_FALSE(gtk_widget_get_visible(markOf(other)));
        EXPECT_EQ(gtk_widget_get_visible(markOf(row)), checked) << checked;
        if (checked) {
            if (g_getenv("MIRL_SCREENSHOTS") && test::waitForFrames(popover, 4))
                test::saveWidgetPicture(popover, "extension-context-menu-check");
            gtk_popover_popdown(GTK_POPOVER(popover));
            break;
        }
        g_signal_emit_by_name(row, "clicked");
        EXPECT_TRUE(test::runMainLoopUntil([&] { return manager().contexts->at(id).action.title() == "watch true"; }))
            << manager().contexts->at(id).action.title();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return findPopoverMenu(view) == nullptr; }));
    }
}

// Opening the page's context menu tells each extension with "menus" that it opened: which of its
// items show and where; the page's address only to one that may read the page; closing it tells
// them it closed. The items an extension changes then show the next time the menu opens.
TEST_F(ExtensionStripTest, ThePagesContextMenuOpeningReachesTheMenusListeners) {
    auto shower = temp / "shower";
    write(shower / "manifest.json", R"({"manifest_version": 2, "name": "Shower", "version": "1",
        "browser_action": {}, "permissions": ["menus", "<all_urls>"], "background": {"scripts": ["bg.js"]}})");
    write(shower / "bg.js", R"(
chrome.menus.create({id: 'one', title: 'Just one', contexts: ['all']});
let opened = 0;
chrome.menus.onShown.addListener(async (info, tab) => {
  ++opened;
  chrome.menus.update('one', {title: 'Opened ' + opened});
  await chrome.menus.refresh();
  chrome.browserAction.setTitle({title: ['shown', opened, info.menuIds.join(','), info.contexts.join(','),
      info.pageUrl, typeof tab.id].join(' ')});
});
)");
    auto quiet = temp / "quiet";
    write(quiet / "manifest.json", R"({"manifest_version": 2, "name": "Quiet", "version": "1",
        "browser_action": {}, "permissions": ["menus"], "background": {"scripts": ["bg.js"]}})");
    write(quiet / "bg.js", R"(
chrome.browserAction.setTitle({title: 'listening'});
chrome.menus.onShown.addListener((info, tab) => chrome.browserAction.setTitle({title: ['shown',
    info.menuIds.length, info.contexts.join(','), String(info.pageUrl), String(tab.url)].join(' ')}));
chrome.menus.onHidden.addListener((...args) => chrome.browserAction.setTitle({title: 'hidden ' + args.length}));
)");
    auto first = install(shower);
    auto second = install(quiet);
    auto title = [&](const Uuid& id) {
        return manager().contexts->count(id) ? manager().contexts->at(id).action.title() : std::string();
    };
    GtkWidget* view = pageWithMenuEntries(1);
    ASSERT_TRUE(view);
    // The one without items listens once its background has started.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return title(second) == "listening"; }));

    auto openMenu = [&] {
        GtkWidget* popover = nullptr;
        auto shows = [&] { return (popover = findPopoverMenu(view)) && iconRowsOf(popover).size() == 1; };
        // As above: a right click the window manager keeps is clicked again.
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            test::XPointer::move(test::XPointer::at(*Glib::wrap(view), 120 + attempt * 10, 120));
            test::XPointer::click(3);
            test::XPointer::settle();
            shown = test::runMainLoopUntil(shows, 10);
        }
        EXPECT_TRUE(shown);
        return shown ? popover : nullptr;
    };
    GtkWidget* popover = openMenu();
    ASSERT_TRUE(popover);
    EXPECT_EQ(rowTitle(iconRowsOf(popover)[0]), "just one");
    const std::string page = server.url("/page");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(first) == "shown 1 one all,page " + page + " number"; }))
        << title(first);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(second) == "shown 0 all,page undefined undefined"; }))
        << title(second);

    test::XPointer::typeKey(XK_Escape);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return findPopoverMenu(view) == nullptr; }));
    // The menu closed: the listener hears it, with nothing more.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(second) == "hidden 0"; })) << title(second);
    popover = openMenu();
    ASSERT_TRUE(popover);
    EXPECT_EQ(rowTitle(iconRowsOf(popover)[0]), "opened 1");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return title(first) == "shown 2 one all,page " + page + " number"; }))
        << title(first);
}

// A version 2 page action's button is greyed on a tab until the extension shows it there, and a
// click then reaches it.
TEST_F(ExtensionStripTest, APageActionsButtonWorksOnlyOnTheTabsItWasShownOn) {
    auto folder = temp / "pager";
    write(folder / "manifest.json", R"({"manifest_version": 2, "name": "Pager", "version": "1",
        "page_action": {}, "permissions": ["tabs"], "background": {"scripts": ["bg.js"]}})");
    write(folder / "bg.js", R"(
chrome.tabs.onUpdated.addListener(async (tabId, change) => {
  if (change.title !== 'show me') return;
  await chrome.pageAction.show(tabId);
  chrome.pageAction.setTitle({tabId, title: 'shown ' + await chrome.pageAction.isShown({tabId})});
});
chrome.pageAction.onClicked.addListener((tab) => chrome.pageAction.setTitle({tabId: tab.id, title: 'clicked'}));
chrome.pageAction.setTitle({title: 'listening'});
)");
    auto id = install(folder);
    auto tab = state->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "website" && !tab->loading.get(); }));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return manager().contexts->count(id) && manager().contexts->at(id).action.title() == "listening"; }));
    auto* button = strip().buttonOf(id);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->get_sensitive());

    WebKitWebView* page = static_cast<WebKitPage*>(tab->webView())->view();
    ASSERT_EQ(test::runInView(page, "document.title = 'show me'; return document.title"), "show me");
    std::optional<std::int64_t> number;
    if (auto* calls = ExtensionTabCalls::of(web.app)) number = calls->tabNumber(tab->id);
    ASSERT_TRUE(number);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return manager().contexts->at(id).action.title(number) == "shown true"; }))
        << manager().contexts->at(id).action.title(number);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return strip().buttonOf(id) && strip().buttonOf(id)->get_sensitive(); }));
    click(*strip().buttonOf(id));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return manager().contexts->at(id).action.title(number) == "clicked"; }))
        << manager().contexts->at(id).action.title(number);
}

namespace {

// The texture the button's icon shows; none for the puzzle piece.
GdkTexture* buttonIcon(ExtensionStripButton& button) {
    auto* overlay = dynamic_cast<Gtk::Overlay*>(button.get_child());
    auto* face = overlay ? overlay->get_child() : nullptr;
    auto* image = face ? dynamic_cast<Gtk::Image*>(face->get_first_child()) : nullptr;
    GdkPaintable* paintable = image ? gtk_image_get_paintable(image->gobj()) : nullptr;
    return paintable && GDK_IS_TEXTURE(paintable) ? GDK_TEXTURE(paintable) : nullptr;
}

}  // namespace

// An icon the background draws on an offscreen canvas shows in its button: of the sizes it
// gives, the one nearest the strip's 18 pixels, in the drawing's own colours; an icon it draws
// for the tab in front takes its place there.
TEST_F(ExtensionStripTest, AnIconTheExtensionDrawsShowsInItsButton) {
    auto folder = temp / "drawer";
    write(folder / "manifest.json", R"({"manifest_version": 3, "name": "Drawer", "version": "1",
        "action": {}, "background": {"service_worker": "bg.js"}})");
    write(folder / "bg.js", R"(
const drawn = (size, colour) => {
  const context = new OffscreenCanvas(size, size).getContext('2d');
  context.fillStyle = colour;
  context.fillRect(0, 0, size, size);
  return context.getImageData(0, 0, size, size);
};
chrome.action.onClicked.addListener((tab) =>
  chrome.action.setIcon({tabId: tab.id, imageData: drawn(24, '#20c040')}).then(
    () => chrome.action.setTitle({tabId: tab.id, title: 'drawn for the tab'})));
chrome.action.setIcon({imageData: {16: drawn(16, '#d02030'), 32: drawn(32, '#2040d0')}}).then(
  () => chrome.action.setTitle({title: 'drawn'}), (error) => chrome.action.setTitle({title: error.message}));
)");
    auto id = install(folder);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return manager().contexts->count(id) && manager().contexts->at(id).action.title() != "Drawer";
    }));
    ASSERT_EQ(manager().contexts->at(id).action.title(), "drawn");
    ASSERT_EQ(strip().get_scale_factor(), 1);
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return strip().buttonOf(id) && strip().buttonOf(id)->showsIcon(); }));
    GdkTexture* icon = buttonIcon(*strip().buttonOf(id));
    ASSERT_TRUE(icon);
    EXPECT_EQ(gdk_texture_get_width(icon), 16);
    EXPECT_EQ(centrePixel(icon), 0xd02030ffu);

    auto tab = state->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "website" && !tab->loading.get(); }));
    std::optional<std::int64_t> number;
    if (auto* calls = ExtensionTabCalls::of(web.app)) number = calls->tabNumber(tab->id);
    ASSERT_TRUE(number);
    click(*strip().buttonOf(id));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return manager().contexts->at(id).action.title(number) == "drawn for the tab"; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        GdkTexture* shown = strip().buttonOf(id) ? buttonIcon(*strip().buttonOf(id)) : nullptr;
        return shown && gdk_texture_get_width(shown) == 24;
    }));
    EXPECT_EQ(centrePixel(buttonIcon(*strip().buttonOf(id))), 0x20c040ffu);
    // Every other tab keeps the icon for all of them.
    EXPECT_EQ(manager().contexts->at(id).action.iconImages(*number + 1000).begin()->first, 16);
}
