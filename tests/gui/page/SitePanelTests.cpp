/*
 * Opens the site settings panel from its button in a real browser window and checks what it shows,
 * what it stores for the site and when it closes. Pages come from a loopback server, and each test
 * opens its page before the panel, because the panel's session belongs to the tab selected at that
 * time. Changes reach the panel through the main loop, so nearly every check waits for a state
 * instead of reading it once. Results are read from the panel's widgets, from the profile's stored
 * record through `stored()`, and from the page's title or capture state.
 */
#include <gdk/gdkkeysyms.h>
#include <gdkmm/display.h>
#include <gdkmm/surface.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/app/Appearance.h"
#include "core/privacy/window/SiteSettingsSession.h"
#include "core/tabs/WebNotifications.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/privacy/SiteControls.h"
#include "gui/privacy/SiteSettingsPanel.h"
#include "gui/privacy/SiteSettingsView.h"
#include "gui/sidebar/SidebarHeader.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/windows/BrowserToolbar.h"
#include "gui/windows/WindowRootView.h"
#include "support/MockNotificationService.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

// A page that asks for the camera when told to, and one that sets a cookie.
class SitePanelTest : public ShellPageTest {
protected:
    // Fills the page map in the constructor because `SetUp` registers the routes from it; a page
    // added later would not be served.
    SitePanelTest() {
        pages_["/plain"] = "<html><head><title>plain</title></head><body>plain</body></html>";
        // The script only defines `ask()`, so the page does not reach for the camera while it
        // loads and a test can turn on the mock devices first. The outcome is written to the
        // title, where the test can wait for it.
        pages_["/camera"] =
            "<html><head><title>camera</title><script>function ask() {"
            "navigator.mediaDevices.getUserMedia({video: true}).then(() => document.title = 'granted',"
            "(e) => document.title = 'refused ' + e.name); }</script></head><body>camera</body></html>";
        // Keeps the stream on `window` so that a later script can stop its tracks, and leaves the
        // title alone so that a title change cannot be what updates the panel.
        pages_["/quiet-camera"] =
            "<html><head><title>quiet camera</title><script>function ask() {"
            "navigator.mediaDevices.getUserMedia({video: true}).then((s) => window.stream = s); }"
            "</script></head><body>quiet camera</body></html>";
        pages_["/cookie"] =
            "<html><head><title>cookie</title><script>document.cookie = 'kept=1; max-age=600; path=/';"
            "</script></head><body>cookie</body></html>";
    }

    SiteSettingsPanel& panel() { return *window().sitePanel(); }
    // Presses the site button in charge, as the user does.
    void pressSiteButton() {
        // The button can be in the toolbar or in the sidebar's header, so the controller is asked
        // each time. The assertions leave only this helper; a caller notices a failure through its
        // own wait for the panel.
        auto& controller = state().sitePanelController;
        Gtk::Widget* button = controller.effectiveSource() == SiteSettingsSource::toolbar
                                  ? window().rootView().pageArea().toolbar().siteButton()
                                  : window().sidebarDock().sidebar().header().siteButton();
        ASSERT_TRUE(button);
        ASSERT_TRUE(runMainLoopUntil([&] { return button->get_mapped(); }));
        gtk_widget_activate(button->gobj());
    }
    // The view belongs to the panel, so the reference is good only while this opening lasts; after
    // closing the panel, call this again for a new one.
    SiteSettingsView& openPanel() {
        pressSiteButton();
        EXPECT_TRUE(runMainLoopUntil([&] { return panel().shown() && panel().popover().get_mapped(); }));
        return *panel().view();
    }
    // Searches depth first below `root`, which is not tested itself. A row matches when it has the
    // wanted type and its first child is a label with exactly this title; a row with another
    // layout is passed over, but its children are still searched.
    template <class Row>
    Row* row(Gtk::Widget& root, const std::string& title) {
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = dynamic_cast<Row*>(child)) {
                auto* label = dynamic_cast<Gtk::Label*>(found->get_first_child());
                if (label && std::string(label->get_text()) == title) return found;
            }
            if (auto* deeper = row<Row>(*child, title)) return deeper;
        }
        return nullptr;
    }
    // Matches the whole text and ignores visibility, so a hidden label is found too. Where being
    // shown matters, test `get_visible()` on the label as well.
    Gtk::Label* label(Gtk::Widget& root, const std::string& text) {
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            auto* found = dynamic_cast<Gtk::Label*>(child);
            if (found && std::string(found->get_text()) == text) return found;
            if (auto* deeper = label(*child, text)) return deeper;
        }
        return nullptr;
    }
    Gtk::Button* button(Gtk::Widget& root, const std::string& text) {
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            auto* found = dynamic_cast<Gtk::Button*>(child);
            if (found && std::string(found->get_label()) == text) return found;
            if (auto* deeper = button(*child, text)) return deeper;
        }
        return nullptr;
    }
    // Needs the tab's web view, so call it after `openPage`, and before the page calls `ask()`.
    // WebKit's mock devices let the capture tests run on a machine without a camera.
    void mockCamera(BrowserTab& tab) {
        auto* view = static_cast<WebKitPage*>(tab.existingWebView().get())->view();
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    }
    // Returns a copy of the site's record, or nothing both when the profile has no site settings
    // at all and when it has none for this site. Call it again after a change to see the new
    // values.
    std::optional<SiteSettings> stored() {
        const auto& settings = app.profile(profileID)->siteSettings;
        if (!settings || !settings->contains(siteKey())) return std::nullopt;
        return settings->at(siteKey());
    }
    void picture(const std::string& name) {
        // Lets a few frames pass so the picture shows the state just set and not the drawing
        // before it.
        waitForFrames(GTK_WIDGET(panel().view()->gobj()), 3);
        saveWidgetPicture(GTK_WIDGET(panel().view()->gobj()), name);
        screenshotIfAsked(name + "-screen");
    }
};

TEST_F(SitePanelTest, TheSiteButtonOpensThePanelUnderItAndEscapeClosesIt) {
    openPage("/plain", "plain");
    auto& view = openPanel();
    // The title keeps the port, since the server's port is not the default one for http.
    EXPECT_EQ(std::string(view.titleLabel().get_text()), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(view.connectionLabel().get_text(), "connection is not encrypted");
    EXPECT_EQ(std::string(view.profileLabel().get_text()), app.profile(profileID)->name);
    EXPECT_TRUE(label(view, "privacy") && label(view, "permissions"));
    EXPECT_TRUE(label(view, "this website · this profile"));
    // The size is only reached once GTK has laid out the popover, so it is waited for.
    EXPECT_TRUE(runMainLoopUntil([&] { return view.get_width() == 340 && view.get_height() == 480; }))
        << view.get_width() << "×" << view.get_height();

    // Its frame hangs 8 points under the button in charge, from its left edge.
    Gtk::Widget* anchor = state().sitePanelController.effectiveSource() == SiteSettingsSource::toolbar
                              ? window().rootView().pageArea().toolbar().siteButton()
                              : window().sidebarDock().sidebar().header().siteButton();
    graphene_rect_t bounds;
    // Measures the button in the root view's coordinates, the space the panel's frame is compared
    // in.
    ASSERT_TRUE(gtk_widget_compute_bounds(anchor->gobj(), GTK_WIDGET(window().rootView().gobj()), &bounds));
    EXPECT_DOUBLE_EQ(panel().frame().y, bounds.origin.y + bounds.size.height + 8);
    // The left edge is kept at least 12 points into the window: a button at x = 4 gives 12, one at
    // x = 60 gives 60. Downwards, a button at y = 10 and 28 high puts the frame at 10 + 28 + 8 =
    // 46.
    EXPECT_DOUBLE_EQ(panel().frame().x, std::max<double>(bounds.origin.x, 12));
    picture("site-panel-light");

    XPointer::typeKey(GDK_KEY_Escape);
    EXPECT_TRUE(
        runMainLoopUntil([&] { return !state().sitePanelController.visible.get() && !panel().shown(); }));
    EXPECT_FALSE(state().sitePanelController.trigger);
}

// The session's window manager composites nothing, as on many desktops: the panel's window
// ends at its card's one-point edge, so no see-through rim shows black around it.
TEST_F(SitePanelTest, WithoutACompositorTheCardFillsThePanelsWindow) {
    openPage("/plain", "plain");
    auto& view = openPanel();
    // A precondition of the test: with a compositor running, the size check below would not
    // describe the solid style.
    ASSERT_FALSE(view.get_display()->is_composited());
    EXPECT_TRUE(panel().popover().has_css_class("mirl-solid"));
    auto surface = panel().popover().get_surface();
    ASSERT_TRUE(surface);
    // Two extra points allow for one point of edge on each side, so a card of 340 by 480 may have
    // a surface of at most 342 by 482. The surface takes its size after mapping, hence the wait.
    EXPECT_TRUE(runMainLoopUntil([&] {
        return surface->get_width() <= view.get_width() + 2 && surface->get_height() <= view.get_height() + 2;
    })) << surface->get_width() << "×" << surface->get_height() << " around " << view.get_width() << "×"
        << view.get_height();
    picture("site-panel-without-compositor");
}

TEST_F(SitePanelTest, APageWithoutASiteGetsTheShortPanel) {
    // A blank page has no host to keep settings for, which is what selects the short form of the
    // panel.
    auto tab = state().openTab(Url::parse("about:blank"), profileID, false, nullptr, true);
    window().present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window().is_active(); }));
    auto& view = openPanel();
    EXPECT_EQ(view.titleLabel().get_text(), "no website selected");
    EXPECT_TRUE(label(view, "open a website to manage permissions"));
    EXPECT_FALSE(label(view, "privacy"));
    // The short panel is 156 points high, against 480 for a page with a site.
    EXPECT_TRUE(runMainLoopUntil([&] { return view.get_height() == 156; })) << view.get_height();
    picture("site-panel-no-site");
}

TEST_F(SitePanelTest, ThePanelSaysWhenTheDesktopShowsNoNotifications) {
    // Stores "allow" before the panel opens, so the test can show that the notice is about the
    // desktop and does not alter the choice.
    changeSite([](SiteSettings& site) { site.notifications = "allow"; });
    openPage("/plain", "plain");
    {
        // The block ends this view's scope along with its panel; the second opening below fetches
        // its own.
        auto& view = openPanel();
        EXPECT_TRUE(view.notificationsUnavailableLabel().get_visible());
        EXPECT_EQ(std::string(view.notificationsUnavailableLabel().get_text()),
                  "this desktop shows no notifications");
        picture("site-panel-no-notifications");
        XPointer::typeKey(GDK_KEY_Escape);
        ASSERT_TRUE(runMainLoopUntil([&] { return !panel().shown(); }));
    }
    // The site's choice stays what it was.
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->notifications, "allow");

    auto service = std::make_unique<MockNotificationService>();
    // Two things must happen before the panel is opened again: the mock takes its place on the
    // bus, and the application's notifier hears of it.
    ASSERT_TRUE(runMainLoopUntil([&] { return service->owned && app.notifications().notifier->available(); }));
    auto& view = openPanel();
    EXPECT_FALSE(view.notificationsUnavailableLabel().get_visible());
    XPointer::typeKey(GDK_KEY_Escape);
    ASSERT_TRUE(runMainLoopUntil([&] { return !panel().shown(); }));
    // The service goes while the application still hears of it.
    service.reset();
    ASSERT_TRUE(runMainLoopUntil([&] { return !app.notifications().notifier->available(); }));
}

TEST_F(SitePanelTest, ADeniedCameraIsStoredAndThePageIsRefusedWithoutBeingAsked) {
    auto tab = openPage("/camera", "camera");
    mockCamera(*tab);
    auto& view = openPanel();
    auto* camera = row<SiteControlPicker>(view, "camera");
    ASSERT_TRUE(camera);
    // Emits the picker's own signal with the index of the choice, which runs the same handler as a
    // pick without opening its menu.
    camera->button().signalChosen().emit(2);  // "deny"
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->camera, "deny");
    EXPECT_EQ(stored()->microphone, "ask");  // the rest as a new record has it

    // The trailing '' gives the script a string value. The camera promise is not waited for here;
    // its result arrives later in the page's title.
    pageValue(*tab, "ask(); ''");
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->title.get() == "refused NotAllowedError"; }))
        << tab->title.get();
    // The refusal comes from the stored choice alone, so no question may be attached to the
    // window.
    EXPECT_FALSE(window().hasAttachedSheet());
}

TEST_F(SitePanelTest, ALiveCameraIsMutedAndResumedFromThePanel) {
    // The permission is stored in advance so that the capture starts without a prompt.
    changeSite([](SiteSettings& site) { site.camera = "allow"; });
    auto tab = openPage("/camera", "camera");
    mockCamera(*tab);
    pageValue(*tab, "ask(); ''");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->title.get() == "granted"; })) << tab->title.get();
    // The title reports the page's promise, while the capture state is reported by the web view.
    // Neither implies that the other has already arrived, so both are waited for.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return tab->existingWebView()->captureState(WebPage::CaptureDevice::camera) ==
               WebPage::CaptureState::active;
    }));
    auto& view = openPanel();
    ASSERT_TRUE(runMainLoopUntil([&] { return label(view, "camera is active") && button(view, "mute"); }));
    gtk_widget_activate(GTK_WIDGET(button(view, "mute")->gobj()));
    // Checks the web view and the panel together: a panel that changed its words without muting
    // the capture would not pass, nor would a muted capture with stale words.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return tab->existingWebView()->captureState(WebPage::CaptureDevice::camera) ==
                   WebPage::CaptureState::muted &&
               label(view, "camera is muted") && button(view, "unmute");
    }));
    gtk_widget_activate(GTK_WIDGET(button(view, "unmute")->gobj()));
    ASSERT_TRUE(runMainLoopUntil([&] {
        return tab->existingWebView()->captureState(WebPage::CaptureDevice::camera) ==
                   WebPage::CaptureState::active &&
               label(view, "camera is active");
    }));
}

TEST_F(SitePanelTest, ACaptureThatStartsAndStopsWhileThePanelIsOpenShowsAtOnce) {
    changeSite([](SiteSettings& site) { site.camera = "allow"; });
    auto tab = openPage("/quiet-camera", "quiet camera");
    mockCamera(*tab);
    auto& view = openPanel();
    // A starting point: without it, a label already there would make the wait below pass without
    // any update.
    EXPECT_FALSE(label(view, "camera is active"));
    // The page's title and address stay as they are: only the capture itself tells the panel.
    pageValue(*tab, "ask(); ''");
    ASSERT_TRUE(runMainLoopUntil([&] { return label(view, "camera is active") && button(view, "mute"); }));
    // Stopping the tracks ends the capture from the page's side, with no press in the panel.
    pageValue(*tab, "window.stream.getTracks().forEach((t) => t.stop()); ''");
    EXPECT_TRUE(runMainLoopUntil([&] { return !label(view, "camera is active"); }));
    EXPECT_EQ(tab->title.get(), "quiet camera");
}

TEST_F(SitePanelTest, AnotherTabClosesThePanelAndAStaleViewWritesNothing) {
    auto first = openPage("/plain", "plain");
    auto second = openPage("/camera", "camera");
    auto& view = openPanel();
    // Taken while the second tab is selected, so that it can be tried after the panel has closed.
    auto session = view.session();
    state().selectTab(*first);
    EXPECT_TRUE(runMainLoopUntil([&] { return !panel().shown(); }));
    EXPECT_FALSE(state().sitePanelController.visible.get());
    EXPECT_FALSE(session->isCurrent());
    // Both pages are on the same server and so share one site key. A write that got through would
    // therefore show up in `stored()`, which stays empty.
    session->updateSiteSetting([](SiteSettings& s) { s.camera = "deny"; });
    EXPECT_FALSE(stored());
}

// The card follows its site in its profile, its tab's connection and load and the preferences;
// the panel, whether its session is current and where its site button is. A page's title or
// progress, a hovered link and the window's other parts leave both alone.
TEST_F(SitePanelTest, ThePanelAndItsCardUpdateForWhatTheyShowAndForNothingElse) {
    auto tab = openPage("/plain", "plain");
    auto& view = openPanel();
    // Waits until neither the card nor the panel has an update pending. It must run between
    // changes, or a flag left from one row would be counted for the next.
    auto settled = [&] {
        return runMainLoopUntil([&] { return !view.updatePending() && !panel().updatePending(); }, 10);
    };
    ASSERT_TRUE(settled());
    // `card` and `panel` tell whether the change must schedule an update of each. "connection",
    // for example, has true and false: the card shows it, while the panel's place and session do
    // not depend on it.
    struct Change {
        const char* name;
        std::function<void()> make;
        bool card;
        bool panel;
    };
    auto& sidebar = state().sidebar;
    // The rows run in order on one open panel, so their effects add up. The two sidebar rows flip
    // the same value and leave it as it was.
    const Change changes[] = {
        {"preferences", [&] {
             auto preferences = app.preferences();
             preferences.savePasswords = !preferences.savePasswords;
             app.setPreferences(preferences);
         }, true, true},
        {"site settings", [&] { changeSite([](SiteSettings& site) { site.camera = "deny"; }); }, true, true},
        {"connection", [&] { tab->secure = !tab->secure.get(); }, true, false},
        {"load starts", [&] { tab->loading = true; }, true, true},
        {"load ends", [&] { tab->loading = false; }, true, true},
        {"pointer over the sidebar", [&] { sidebar.hoveredSidebar = !sidebar.hoveredSidebar.get(); }, false, true},
        {"pointer off the sidebar", [&] { sidebar.hoveredSidebar = !sidebar.hoveredSidebar.get(); }, false, true},
        {"title", [&] { tab->title = "retitled"; }, false, false},
        {"progress", [&] { tab->progress = 0.5; }, false, false},
        {"hovered link", [&] { tab->hoveredLink = std::string("http://127.0.0.1/x"); }, false, false},
        {"back", [&] { tab->canGoBack = !tab->canGoBack.get(); }, false, false},
        {"window error", [&] { state().error = std::string("gone"); }, false, false},
        {"sidebar extensions", [&] { sidebar.extensionsVisible = !sidebar.extensionsVisible.get(); }, false, false},
        {"window's change", [&] { state().objectWillChange.emit(); }, false, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false, false},
    };
    for (const auto& change : changes) {
        change.make();
        // The flags are read before the main loop runs again, because the pending update is
        // carried out and cleared there.
        EXPECT_EQ(view.updatePending(), change.card) << change.name;
        EXPECT_EQ(panel().updatePending(), change.panel) << change.name;
        ASSERT_TRUE(settled()) << change.name;
        // A panel closed by one row would leave the later rows checking a view no longer in use,
        // so the test stops at once.
        ASSERT_TRUE(panel().shown()) << change.name;
    }
    // What the card heard shows.
    auto* camera = row<SiteControlPicker>(view, "camera");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->button().shownTitle(), "deny");
    // Another site's address ends the session, which closes the panel.
    tab->url = Url::parse("http://localhost:" + std::to_string(server.port()) + "/plain");
    EXPECT_TRUE(panel().updatePending());
    EXPECT_TRUE(runMainLoopUntil([&] { return !panel().shown(); }));
}

TEST_F(SitePanelTest, ClearingTheSitesDataCountsItsCookiesAgain) {
    auto tab = openPage("/cookie", "cookie");
    auto& view = openPanel();
    // The count is filled in after the panel opens, so the test waits for the page's one cookie to
    // be counted.
    ASSERT_TRUE(runMainLoopUntil([&] { return view.cookieCountLabel().get_text() == "1 saved"; }))
        << view.cookieCountLabel().get_text();
    EXPECT_EQ(view.clearButton().get_label(), "clear data…");
    // Only asks the question; the data stays until `confirm()` is called.
    view.requestClearing();
    ASSERT_TRUE(view.confirmationShown());
    EXPECT_EQ(view.confirmationTitle().get_text(), "clear website data?");
    // The message names the host without its port, unlike the panel's title, as cookies are shared
    // between the ports of a host.
    EXPECT_EQ(
        std::string(view.confirmationMessage().get_text()),
        "this can sign you out of 127.0.0.1 and its subdomains in " + app.profile(profileID)->name + ".");
    picture("site-panel-clear-confirmation");
    view.confirm();
    // Waits for the end of clearing, the new count and the button's usual label together, since
    // any one of them alone could be true midway.
    EXPECT_TRUE(runMainLoopUntil([&] {
        return !view.clearing() && view.cookieCountLabel().get_text() == "0 saved" &&
               view.clearButton().get_label() == "clear data…";
    })) << view.cookieCountLabel().get_text();
    // The profile is marked busy only while its data is being cleared, and a mark left behind
    // would outlast the work.
    EXPECT_FALSE(app.busyProfileIDs->count(profileID));
}

TEST_F(SitePanelTest, PicturesInTheDarkScheme) {
    openPage("/plain", "plain");
    // Set before opening, so that the panel is in the dark scheme from its first frame; the choice
    // is put back to "system" after the picture.
    defaults.setString(appearanceChoiceKey, "dark");
    auto& view = openPanel();
    EXPECT_TRUE(view.get_mapped());
    picture("site-panel-dark");
    defaults.setString(appearanceChoiceKey, "system");
}

}  // namespace
}  // namespace mirl::test
