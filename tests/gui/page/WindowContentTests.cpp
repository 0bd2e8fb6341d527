#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <gsk/gl/gskglrenderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/monitor/ResourceMonitor.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/SplitLayout.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/omnibar/OmnibarTextField.h"
#include "gui/page/BrowserWebSurface.h"
#include "gui/page/LinkPreviewToast.h"
#include "gui/page/PageArea.h"
#include "gui/page/PageFindBar.h"
#include "gui/page/PageViewport.h"
#include "gui/page/SearchableMenu.h"
#include "gui/page/SplitDivider.h"
#include "gui/page/WebViewHost.h"
#include "gui/tabs/BackForwardMenu.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/AddressFeedback.h"
#include "gui/windows/BrowserNotificationToast.h"
#include "gui/windows/BrowserToolbar.h"
#include "gui/windows/PerformanceIndicator.h"
#include "gui/windows/SelectedTabChanges.h"
#include "gui/windows/WindowChrome.h"
#include "gui/windows/WindowRootView.h"
#include "support/GlyphInk.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MenuModelItems.h"
#include "support/ScreenCapture.h"
#include "support/WebApplication.h"
#include "support/xinput/XPointer.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

const char* page(const char* title, const char* extraHead = "") {
    static std::string text;
    text = std::string("<html><head><title>") + title + "</title>" + extraHead + "</head><body><h1>" + title +
           "</h1></body></html>";
    return text.c_str();
}

// A real window with the root view of a window state whose tabs load pages from a loopback
// server into real web views.
class WindowContentTest : public test::WebApplicationTest<> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        for (auto [path, body] : {std::pair{"/one", std::string(page("one"))}, {"/two", page("two")},
                                  {"/themed", page("themed", "<meta name=\"theme-color\" content=\"#102a4c\">")},
                                  {"/linked", "<html><head><title>linked</title></head><body style='margin:0'>"
                                              "<a href='/one' style='display:block;height:3000px'>one</a></body></html>"},
                                  {"/needles", "<html><head><title>needles</title></head><body><p>needle one</p>"
                                               "<p>a Needle two</p><p>needle three</p></body></html>"},
                                  {"/marks", "<html><head><title>marks</title><style>body{margin:0;background:#fff}"
                                             "div{position:absolute;left:20px;font:40px/50px sans-serif;color:#000}"
                                             "</style></head><body><div style='top:20px'>needle</div>"
                                             "<div style='top:120px'>needle</div><div style='top:220px'>needle</div>"
                                             "</body></html>"}}) {
            server.server.Get(path, [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "text/html");
            });
        }
        server.start();
        auto preferences = app.preferences();
        preferences.sidebarOnlyChrome = false;
        app.setPreferences(preferences);
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        root = std::make_unique<WindowRootView>(*state);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(1200, 800);
        root->installInto(*window);
        window->present();
    }

    void TearDown() override {
        window->unset_child();
        root.reset();
        state->windowWillClose();
        window->destroy();
    }

    std::shared_ptr<BrowserTab> open(const std::string& path, bool activate = true) {
        return state->openTab(Url::parse(server.url(path)), profileID, false, nullptr, activate);
    }
    bool loaded(BrowserTab& tab, const std::string& title) {
        return test::waitForPage(tab, title);
    }
    bool settle() {
        // One update of the root view and a frame of layout.
        root->update();
        return test::runMainLoopUntil([&] { return root->get_width() > 0; });
    }
    GtkWidget* widgetOf(BrowserTab& tab) { return static_cast<WebKitPage*>(tab.webView())->widget(); }
    // Pages "one" and "two" loaded side by side; their surface once laid out, null if never.
    BrowserWebSurface* splitOfTwo(std::shared_ptr<BrowserTab>& left, std::shared_ptr<BrowserTab>& right) {
        left = open("/one");
        right = open("/two");
        if (!loaded(*left, "one") || !loaded(*right, "two")) return nullptr;
        state->split.show(*left, *right);
        if (!settle()) return nullptr;
        return root->pageArea().webSurface();
    }
    // The shown toolbar button with this label. The buttons carry their labels as tooltips too,
    // the history buttons followed by their key ("back (Ctrl+[) · hold for history").
    Gtk::Widget* toolbarButton(const std::string& label) {
        std::vector<Gtk::Widget*> stack{&root->pageArea().toolbar()};
        while (!stack.empty()) {
            auto* widget = stack.back();
            stack.pop_back();
            std::string tooltip = widget->get_tooltip_text();
            bool named = tooltip == label || tooltip.starts_with(label + " (");
            if (named && widget->get_visible()) return widget;
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                stack.push_back(child);
        }
        return nullptr;
    }

    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<WindowRootView> root;
    std::unique_ptr<Gtk::Window> window;
};

}  // namespace

TEST_F(WindowContentTest, ASplitShowsBothPagesAndTheDividerMovesIt) {
    std::shared_ptr<BrowserTab> left, right;
    auto* surface = splitOfTwo(left, right);
    ASSERT_TRUE(surface);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto hosts = surface->hosts();
        return hosts.size() == 2 && hosts[0]->get_width() > 0 && hosts[1]->get_width() > 0;
    }));
    auto hosts = surface->hosts();
    EXPECT_EQ(hosts[0]->hostedWebView(), widgetOf(*left));
    EXPECT_EQ(hosts[1]->hostedWebView(), widgetOf(*right));
    EXPECT_NEAR(hosts[0]->get_width(), hosts[1]->get_width(), 1);
    EXPECT_EQ(root->pageArea().surfaceIdentity(), "split:" + left->id.toString() + ":" + right->id.toString());

    // Dragging the divider 80 points to the right moves the split one for one.
    auto* divider = surface->divider();
    ASSERT_TRUE(divider);
    double width = surface->get_width();
    divider->beginDrag();
    divider->dragBy(80);
    divider->endDrag();
    ASSERT_TRUE(state->split.browserSplit.get());
    EXPECT_NEAR(state->split.browserSplit.get()->fraction, 0.5 + 80 / (width - SplitLayout::dividerWidth),
                1e-9);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return surface->hosts()[0]->get_width() > surface->hosts()[1]->get_width(); }));
    // The web views stayed in their hosts while the divider moved.
    EXPECT_EQ(surface->hosts()[0]->hostedWebView(), widgetOf(*left));

    // A double click evens it; a drag on a split that is no longer shown changes nothing.
    divider->evenSplit();
    EXPECT_EQ(state->split.browserSplit.get()->fraction, 0.5);
    // The drag starts while the split shows; the tab opened next replaces it before the main
    // loop runs again, which may take the divider away with the split's surface.
    divider->beginDrag();
    auto third = open("/one");
    divider->dragBy(120);
    EXPECT_EQ(state->split.browserSplit.get()->fraction, 0.5);
    divider = nullptr;
    ASSERT_TRUE(loaded(*third, "one"));
    // Back to a single page: one host, the third tab's.
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* single = root->pageArea().webSurface();
        return single && single->hosts().size() == 1 && single->hosts()[0]->hostedWebView() == widgetOf(*third);
    }));
    // The pane, made before its page loaded, is named after the page's title.
    ASSERT_TRUE(settle());
    EXPECT_EQ(root->pageArea().webSurface()->paneName(third->id), "one");
}

// The split's divider and the window's own controls light under the real pointer, as every
// hovered view does, and go out when it moves on.
TEST_F(WindowContentTest, TheDividerAndTheWindowControlsLightUnderThePointer) {
    std::shared_ptr<BrowserTab> left, right;
    auto* surface = splitOfTwo(left, right);
    ASSERT_TRUE(surface);
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* divider = surface->divider();
        return divider && divider->get_width() > 0 && window->is_active();
    }));
    auto& divider = *surface->divider();
    auto& controls = root->controls();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return controls.get_mapped() && controls.get_width() > 0; }));
    auto pointAt = [](Gtk::Widget& widget) {
        test::XPointer::move(test::XPointer::centreOf(widget));
        test::XPointer::settle();
    };
    auto until = [](auto condition) { return test::runMainLoopUntil(condition, 5); };

    // The theme's close button, lit as the theme lights it.
    Gtk::Widget* close = nullptr;
    for (auto* child = controls.buttons().get_first_child(); child; child = child->get_next_sibling())
        if (child->has_css_class("close")) close = child;
    ASSERT_TRUE(close);
    auto lit = [&] { return (close->get_state_flags() & Gtk::StateFlags::PRELIGHT) != Gtk::StateFlags{}; };

    pointAt(divider);
    EXPECT_TRUE(until([&] { return divider.hovered(); }));
    EXPECT_FALSE(lit());
    pointAt(*close);
    EXPECT_TRUE(until([&] { return !divider.hovered() && lit(); }));
    pointAt(*surface->hosts()[0]);
    EXPECT_TRUE(until([&] { return !lit(); }));
    EXPECT_FALSE(divider.hovered());
}

TEST_F(WindowContentTest, TheToolbarFollowsThePage) {
    state->sidebar.sidebarVisible = false;
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->pageArea().showsToolbar(); }));
    auto find = [&](const std::string& label) { return toolbarButton(label); };
    ASSERT_TRUE(find("reload"));
    EXPECT_TRUE(find("reload")->get_sensitive());
    EXPECT_FALSE(find("back")->get_sensitive());

    tab->load(*Url::parse(server.url("/two")));
    ASSERT_TRUE(loaded(*tab, "two"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return find("back")->get_sensitive(); }));
    EXPECT_FALSE(find("forward")->get_sensitive());
    static_cast<Gtk::Button*>(find("back"))->activate();
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return find("forward")->get_sensitive(); }));
    // The site button shows plain http as not secure.
    EXPECT_TRUE(find("bookmark this page")->get_sensitive());
}

TEST_F(WindowContentTest, ThePageAreaTheToolbarAndTheContentRereadWhatTheyShowAndNothingElse) {
    state->sidebar.sidebarVisible = false;
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->pageArea().showsToolbar(); }));
    PageArea& area = root->pageArea();
    BrowserToolbar& toolbar = area.toolbar();
    auto quiet = [&] { return !area.updatePending() && !toolbar.updatePending() && !root->updatePending(); };
    ASSERT_TRUE(test::runMainLoopUntil(quiet, 10));
    const Uuid shownProfile = state->selectedProfileID.get();

    struct Change {
        const char* name;
        std::function<void()> make;
        bool page, bar, content;
    };
    const Change changes[] = {
        {"the page's progress", [&] { tab->progress = 0.5; }, true, false, false},
        {"a navigation error", [&] { tab->navigationError = std::string("gone"); }, true, false, false},
        {"the error gone", [&] { tab->navigationError = std::nullopt; }, true, false, false},
        {"the find bar", [&] { state->find.visible = true; }, true, false, false},
        {"the find bar closed", [&] { state->find.visible = false; }, true, false, false},
        {"back", [&] { tab->canGoBack = !tab->canGoBack.get(); }, false, true, false},
        {"secure", [&] { tab->secure = !tab->secure.get(); }, false, true, false},
        {"the title", [&] { tab->title = "one again"; }, true, true, false},
        {"the full-screen controls", [&] { state->chrome.fullscreenControlsVisible = true; }, false, false, true},
        {"the side chat's width", [&] { state->sideChat.width = 420; }, false, false, true},
        {"the profile's record",
         [&] { state->updateProfile(shownProfile, [](Profile& profile) { profile.name = "elsewhere"; }); }, true, true,
         true},
        {"a hovered link", [&] { tab->hoveredLink = std::string("http://127.0.0.1/x"); }, false, false, false},
        {"the tray's swipe", [&] { state->traySwipeDistance = 12; }, false, false, false},
        {"the window buttons' height", [&] { state->chrome.controlsCenterY = 20; }, false, false, false},
        {"a translation", [&] { state->translationText = std::string("hola"); }, false, false, false},
        {"a new group", [&] { state->createGroup(); }, false, false, false},
    };
    for (const auto& change : changes) {
        change.make();
        EXPECT_EQ(area.updatePending(), change.page) << change.name;
        EXPECT_EQ(toolbar.updatePending(), change.bar) << change.name;
        EXPECT_EQ(root->updatePending(), change.content) << change.name;
        ASSERT_TRUE(test::runMainLoopUntil(quiet, 10)) << change.name;
    }
    // What they heard shows.
    EXPECT_FALSE(area.showsErrorPage());
    EXPECT_EQ(area.findBar(), nullptr);
}

// A view following the selected tab hears another selection once it has landed, and of the
// selected tab only the members it names.
TEST_F(WindowContentTest, TheSelectedTabsChangesFollowTheSelectionAndOnlyTheNamedMembers) {
    auto one = open("/one");
    auto two = open("/two");
    ASSERT_TRUE(loaded(*one, "one") && loaded(*two, "two"));
    int heard = 0;
    SelectedTabChanges changes(
        SelectedTabChanges::of(*state),
        [](BrowserTab& tab) { return SelectedTabChanges::Signals{&tab.title.changed()}; }, nullptr, [&] { ++heard; });
    // Work the change handed to a later turn runs before work handed over after it.
    auto settled = [&] {
        bool reached = false;
        beforeNextFrame([&] { reached = true; });
        return test::runMainLoopUntil([&] { return reached; }, 10);
    };

    struct Step {
        const char* name;
        std::function<void()> make;
        int heard;
    };
    const Step steps[] = {
        {"the selected tab's title", [&] { two->title = "two again"; }, 1},
        {"its progress", [&] { two->progress = 0.5; }, 0},
        {"another tab's title", [&] { one->title = "one again"; }, 0},
        {"another tab selected", [&] { state->selectTab(*one); }, 1},
        {"the newly selected tab's title", [&] { one->title = "one once more"; }, 1},
        {"the tab left's title", [&] { two->title = "two once more"; }, 0},
        {"the selected tab closed", [&] { state->closeTab(*one); }, 1},
        {"the tab selected after it", [&] { two->title = "two at last"; }, 1},
    };
    for (const auto& step : steps) {
        heard = 0;
        step.make();
        ASSERT_TRUE(settled()) << step.name;
        EXPECT_EQ(heard, step.heard) << step.name;
    }
}

TEST_F(WindowContentTest, TheBackButtonIsLitUnderThePointerButNotWhileItsHistoryMenuIsUp) {
    state->sidebar.sidebarVisible = false;
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    tab->load(*Url::parse(server.url("/two")));
    ASSERT_TRUE(loaded(*tab, "two"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto* back = toolbarButton("back");
        return back && back->get_sensitive() && back->get_width() > 0 && window->is_active();
    }));
    auto& back = *toolbarButton("back");
    auto& forward = *toolbarButton("forward");
    auto lit = [](Gtk::Widget& button, bool hovered) {
        return test::runMainLoopUntil([&] { return button.has_css_class("hovered") == hovered; }, 5);
    };
    test::XPointer::move(test::XPointer::centreOf(back));
    test::XPointer::settle();
    EXPECT_TRUE(lit(back, true));
    EXPECT_FALSE(forward.has_css_class("hovered"));

    // Its history menu up, the button under the pointer is not lit; it is again once it went.
    auto* menu = showBackForwardMenu(back, *state, true);
    ASSERT_TRUE(menu);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return menu->get_mapped(); }));
    EXPECT_TRUE(lit(back, false));
    menu->popdown();
    EXPECT_TRUE(lit(back, true));

    // The pointer moved on to the forward button: the back button goes out.
    test::XPointer::move(test::XPointer::centreOf(forward));
    test::XPointer::settle();
    EXPECT_TRUE(lit(back, false));
}

TEST_F(WindowContentTest, ANewTabShowsTheStartPageUntilItHasAnAddress) {
    auto blank = state->openTab(std::nullopt, profileID, false, nullptr, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(root->pageArea().placeholderTitle(), "start page");
    EXPECT_TRUE(root->pageArea().surfaceIdentity().empty());

    blank->load(*Url::parse(server.url("/one")));
    ASSERT_TRUE(loaded(*blank, "one"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root->pageArea().surfaceIdentity().empty(); }));
    EXPECT_EQ(root->pageArea().placeholderTitle(), "");
}

TEST_F(WindowContentTest, FullScreenShowsItsOwnControlsWithTheWindowsOwnChrome) {
    ASSERT_TRUE(settle());
    EXPECT_TRUE(root->controls().get_visible());
    EXPECT_FALSE(root->fullscreenControls().get_visible());
    state->chrome.isFullscreen = true;
    state->chrome.fullscreenControlsVisible = true;
    root->update();
    EXPECT_TRUE(root->fullscreenControls().get_visible());
    EXPECT_FALSE(root->controls().get_visible());

    // With sidebar-only chrome the sidebar's header holds the controls, in full screen too:
    // none stand here, over the page.
    auto preferences = app.preferences();
    preferences.sidebarOnlyChrome = true;
    app.setPreferences(preferences);
    root->update();
    EXPECT_FALSE(root->fullscreenControls().get_visible());
    EXPECT_FALSE(root->controls().get_visible());
    state->chrome.isFullscreen = false;
    root->update();
    EXPECT_FALSE(root->controls().get_visible());
    state->chrome.isFullscreen = true;

    preferences.sidebarOnlyChrome = false;
    app.setPreferences(preferences);
    state->chrome.fullscreenControlsVisible = false;
    root->update();
    EXPECT_FALSE(root->fullscreenControls().get_visible());
}

TEST_F(WindowContentTest, APageThemeColourTintsTheChrome) {
    state->sidebar.sidebarVisible = false;
    auto plain = open("/one");
    ASSERT_TRUE(loaded(*plain, "one"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(root->pageArea().toolbar().palette().sample);
    EXPECT_FALSE(root->controls().drawsDark());
    auto themed = open("/themed");
    ASSERT_TRUE(loaded(*themed, "themed"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->pageArea().toolbar().palette().sample.has_value(); }));
    auto sample = *root->pageArea().toolbar().palette().sample;
    EXPECT_NEAR(sample.red, 0x10 / 255.0, 0.01);
    EXPECT_NEAR(sample.blue, 0x4c / 255.0, 0.01);
    EXPECT_TRUE(root->pageArea().toolbar().palette().dark);
    // The window's controls stand on the bar and take its darkness, so their idle dots stay
    // light enough to see; over the sidebar they follow the window again.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return root->controls().drawsDark(); }));
    test::waitForFrames(GTK_WIDGET(window->gobj()));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "toolbar-themed-window-controls");
    state->sidebar.sidebarVisible = true;
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !root->controls().drawsDark(); }));
}

TEST_F(WindowContentTest, TheToolbarsPerformanceIndicatorFollowsTheModesAndItsPopOverKeepsItsOwnInk) {
    state->sidebar.sidebarVisible = false;
    auto themed = open("/themed");
    ASSERT_TRUE(loaded(*themed, "themed"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->pageArea().toolbar().palette().dark; }));
    auto* indicator = root->pageArea().toolbar().performanceIndicator();
    ASSERT_TRUE(indicator);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(indicator->get_visible());

    app.makeResourceMonitor().hasInternalBattery = true;
    auto preferences = app.preferences();
    preferences.gameMode = true;
    app.setPreferences(preferences);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return indicator->get_visible() && indicator->get_width() > 0; }));
    // Right after the leading space, before the sidebar button.
    auto* sidebarButton = toolbarButton("show sidebar");
    ASSERT_TRUE(sidebarButton);
    double x = 0, y = 0, sidebarX = 0;
    indicator->translate_coordinates(root->pageArea().toolbar(), 0, 0, x, y);
    sidebarButton->translate_coordinates(root->pageArea().toolbar(), 0, 0, sidebarX, y);
    EXPECT_EQ(x, 76 + 4);
    EXPECT_EQ(sidebarX, x + 26 + 4);

    test::XPointer::move(test::XPointer::centreOf(*indicator));
    test::XPointer::settle();
    // The window's buttons keep to the bar's leading space, short of the indicator.
    {
        double controlsEnd = 0, indicatorStart = 0, ignored = 0;
        root->controls().translate_coordinates(*root, root->controls().get_width(), 0, controlsEnd, ignored);
        indicator->translate_coordinates(*root, 0, 0, indicatorStart, ignored);
        EXPECT_LE(controlsEnd, indicatorStart);
    }
    test::XPointer::click();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return indicator->popover().get_visible(); }));
    EXPECT_FALSE(indicator->powerSaverSwitch().get_sensitive());
    EXPECT_EQ(std::string(indicator->powerSaverDetail().get_text()), "off while game mode is on.");
    // The dark toolbar's light ink stays outside the pop-over, which has its own surface.
    auto ink = indicator->powerSaverDetail().get_style_context()->get_color();
    EXPECT_LT(ink.get_red(), 0.5);
    test::waitForFrames(GTK_WIDGET(indicator->popover().gobj()), 3);
    test::saveWidgetPicture(GTK_WIDGET(indicator->popover().gobj()), "toolbar-performance-popover");
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "toolbar-performance-indicator");
}

TEST_F(WindowContentTest, HidingAndShowingTheSidebarMovesTheViewport) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    state->sidebar.sidebarVisible = true;
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root->viewport().targetRect().width > 0; }));
    double shown = root->viewport().targetRect().x;
    EXPECT_EQ(shown, state->sidebar.pageLeadingInset(state->preferences()));
    EXPECT_GT(shown, 0);
    state->sidebar.sidebarVisible = false;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return root->viewport().targetRect().x == 0 && !root->viewport().moving();
    }));
    EXPECT_EQ(root->viewport().currentRect().width, root->viewport().get_width());
    state->sidebar.sidebarVisible = true;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return root->viewport().targetRect().x == shown && !root->viewport().moving();
    }));
}

TEST_F(WindowContentTest, TheNewestHostOfATabHoldsItsWebView) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    auto older = std::make_unique<WebViewHost>(*tab);
    EXPECT_EQ(older->hostedWebView(), widgetOf(*tab));
    auto newer = std::make_unique<WebViewHost>(*tab);
    EXPECT_EQ(newer->hostedWebView(), widgetOf(*tab));
    EXPECT_FALSE(older->hostedWebView());
    // The older host no longer acts; going away does not take the view from the newer one.
    older->update(0, true, std::nullopt);
    EXPECT_EQ(newer->hostedWebView(), widgetOf(*tab));
    older.reset();
    EXPECT_EQ(newer->hostedWebView(), widgetOf(*tab));
    // A view that comes back lies under the host's link preview.
    newer->showLinkPreviews(*state, state->omnibar);
    detachWebView(widgetOf(*tab));
    EXPECT_FALSE(newer->hostedWebView());
    newer->update(0, true, std::nullopt);
    EXPECT_EQ(newer->hostedWebView(), widgetOf(*tab));
    EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(newer->gobj())), widgetOf(*tab));
    EXPECT_NE(gtk_widget_get_last_child(GTK_WIDGET(newer->gobj())), widgetOf(*tab));
    newer.reset();
}

TEST(NoticeToastWidget, ANoticeAppearsAndExpiresOnItsClock) {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    BrowserFeedback feedback{queue};
    BrowserNotificationToast toast{feedback};
    Gtk::Window window;
    window.set_default_size(800, 600);
    window.set_child(toast);
    window.present();
    BrowserNotificationToast::Inputs inputs;
    inputs.topInset = 12;
    toast.update(inputs);

    feedback.post(BrowserNotice::Kind::popupBlocked, "external", "pop-up blocked from example.com",
                  std::chrono::seconds(12), "open pop-up", [] {});
    EXPECT_TRUE(toast.shown());
    EXPECT_EQ(toast.text(), "pop-up blocked from example.com");
    EXPECT_GE(toast.cardSize().width, 251);
    EXPECT_NEAR(toast.fillAlpha(), 0.532, 1e-9);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !toast.animating(); }, 30));
    test::captureScreen(window, "notice-toast");
    {
        // The dismiss cross spans about 9 points in solid strokes, not a faint dot.
        auto ink = test::glyphInk(*toast.dismissButton().get_child());
        EXPECT_GE(ink.width, 7);
        EXPECT_GE(ink.height, 7);
        EXPECT_LE(ink.width, 10);
        // Two strokes corner to corner, not a hairline.
        EXPECT_GE(ink.solid, 12);
    }

    queue.advance(std::chrono::seconds(11));
    EXPECT_TRUE(toast.shown());
    queue.advance(std::chrono::seconds(1));
    EXPECT_FALSE(feedback.notice.get());
    EXPECT_FALSE(toast.shown());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !toast.animating() && toast.text().empty(); }, 30));

    // With the top bar shown, the toast leaves every notice to the address field.
    inputs.topBarVisible = true;
    toast.update(inputs);
    feedback.post(BrowserNotice::Kind::info, "info", "hello");
    EXPECT_FALSE(toast.shown());
    window.unset_child();
}

// Leaves the window with a split and a toast on screen for scripts/screenshot-content.
TEST_F(WindowContentTest, ScreenshotScene) {
    const char* target = std::getenv("MIRL_SCREENSHOT");
    if (!target) GTEST_SKIP() << "only for scripts/screenshot-content";
    // With the sidebar's place kept and no top bar, the notice floats as a card.
    state->sidebar.sidebarVisible = true;
    auto left = open("/themed");
    auto right = open("/two");
    ASSERT_TRUE(loaded(*left, "themed"));
    ASSERT_TRUE(loaded(*right, "two"));
    state->split.show(*left, *right);
    state->split.setFraction(0.6);
    state->feedback.post(BrowserNotice::Kind::popupBlocked, "external", "pop-up blocked from example.com",
                         std::chrono::seconds(60), "open pop-up", [] {});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root->toast().animating(); }, 30));
    // Some frames for the pages to paint.
    int frames = 0;
    window->add_tick_callback([&frames](const Glib::RefPtr<Gdk::FrameClock>&) { return ++frames < 90; });
    test::runMainLoopUntil([&] { return frames >= 90; }, 30);
    std::string command = std::string("xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '") + target + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

namespace {

bool pressKey(Gtk::Widget& widget, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    gboolean handled = FALSE;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !handled; ++i) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &handled);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

}  // namespace

TEST_F(WindowContentTest, TheFindBarCountsAndStepsThroughMatches) {
    auto tab = open("/needles");
    ASSERT_TRUE(loaded(*tab, "needles"));
    // What the find command does.
    state->find.visible = true;
    state->find.focusID = Uuid::make();
    ASSERT_TRUE(settle());
    auto* bar = root->pageArea().findBar();
    ASSERT_TRUE(bar);
    auto& entry = bar->field().entry();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return entry.has_focus(); }));
    EXPECT_FALSE(bar->status().get_visible());

    auto status = [&] { return std::string(bar->status().get_text()); };
    entry.set_text("needle");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return status() == "1 of 3"; })) << status();
    EXPECT_EQ(tab->finder.query.get(), "needle");

    struct Step {
        guint key;
        GdkModifierType state;
        const char* expected;
    };
    const Step steps[] = {{GDK_KEY_Return, GdkModifierType(0), "2 of 3"},
                          {GDK_KEY_Down, GdkModifierType(0), "3 of 3"},
                          {GDK_KEY_Return, GdkModifierType(0), "1 of 3"},
                          {GDK_KEY_Return, GDK_SHIFT_MASK, "3 of 3"},
                          {GDK_KEY_Up, GdkModifierType(0), "2 of 3"}};
    for (const auto& step : steps) {
        ASSERT_TRUE(pressKey(entry, step.key, step.state));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return status() == step.expected; }))
            << step.expected << " " << status();
    }

    // Matching case leaves two matches; the search goes on from "Needle two", the match shown,
    // to the second of them. A text that is nowhere shows "no matches".
    tab->finder.caseSensitive = true;
    bar->update();
    tab->finder.find(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return status() == "2 of 2"; })) << status();
    entry.set_text("haystack");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return status() == "no matches"; })) << status();
    EXPECT_TRUE(bar->status().has_css_class("no-matches"));

    // Escape closes the bar; the query stays with the tab for next time.
    ASSERT_TRUE(pressKey(entry, GDK_KEY_Escape));
    EXPECT_FALSE(state->find.visible.get());
    ASSERT_TRUE(settle());
    EXPECT_EQ(root->pageArea().findBar(), nullptr);
    EXPECT_EQ(tab->finder.query.get(), "haystack");
    EXPECT_EQ(tab->finder.count.get(), std::nullopt);
}

// The current match must stand out and every other match be marked: the engine's own colour for
// the current match is a pale grey once the page has lost the keyboard to the find field.
TEST_F(WindowContentTest, FindInPageShowsTheCurrentMatchStronglyAndMarksTheOthers) {
    auto tab = open("/marks");
    ASSERT_TRUE(loaded(*tab, "marks"));
    state->find.visible = true;
    state->find.focusID = Uuid::make();
    ASSERT_TRUE(settle());
    auto* bar = root->pageArea().findBar();
    ASSERT_TRUE(bar);
    bar->field().entry().set_text("needle");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::string(bar->status().get_text()) == "1 of 3"; }));
    GtkWidget* view = widgetOf(*tab);

    // Pixels of each word's line box: how many are the strong yellow, how many any other
    // colour than the page's black on white.
    struct Ink {
        int strong = 0;
        int coloured = 0;
    };
    auto inks = [&](const test::WidgetPixels& pixels) {
        std::array<Ink, 3> found;
        for (int word = 0; word < 3; ++word)
            for (int y = 22 + 100 * word; y < 68 + 100 * word && y < pixels.height; ++y)
                for (int x = 20; x < 170 && x < pixels.width; ++x) {
                    auto [r, g, b, a] = pixels.at(x, y);
                    if (r > 230 && g > 180 && g < 225 && b < 90) ++found[word].strong;
                    if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++found[word].coloured;
                }
        return found;
    };
    std::array<Ink, 3> seen;
    const bool marked = test::runMainLoopUntil([&] {
        test::waitForFrames(view, 2);
        seen = inks(test::widgetPixels(view));
        return seen[0].strong > 200 && seen[1].coloured > 200 && seen[2].coloured > 200;
    }, 30);
    test::saveWidgetPicture(view, "find-marks");
    ASSERT_TRUE(marked) << seen[0].strong << " " << seen[1].coloured << " " << seen[2].coloured;
    // Only the current match has the strong colour.
    EXPECT_LT(seen[1].strong, seen[0].strong / 4);
    EXPECT_LT(seen[2].strong, seen[0].strong / 4);

    // The next step moves the strong colour to the second word; the first stays marked.
    ASSERT_TRUE(pressKey(bar->field().entry(), GDK_KEY_Return));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::string(bar->status().get_text()) == "2 of 3"; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        test::waitForFrames(view, 2);
        seen = inks(test::widgetPixels(view));
        return seen[1].strong > 200 && seen[0].strong < seen[1].strong / 4 && seen[0].coloured > 200;
    }, 30)) << seen[0].strong << " " << seen[0].coloured << " " << seen[1].strong;
}

namespace {

// Moves the real pointer, through the X server, to a point of `view`, and clicks button
// `click` there when one is given.
void pointerAt(GtkWidget* view, double px, double py, int click = 0) {
    test::XPointer::move(test::XPointer::at(*Glib::wrap(view), px, py));
    if (click) test::XPointer::click(click);
    test::XPointer::settle();
}

// Waits until a page's web view shows at a usable size.
bool viewShown(GtkWidget* view) {
    return test::runMainLoopUntil([&] { return gtk_widget_get_width(view) > 200 && gtk_widget_get_mapped(view); });
}

GtkWidget* findPopoverMenu(GtkWidget* widget) {
    if (GTK_IS_POPOVER_MENU(widget) && gtk_widget_get_visible(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findPopoverMenu(child)) return found;
    return nullptr;
}

// The labels and actions of a popover's menu, sections flattened, submenus left closed.
std::vector<std::pair<std::string, std::string>> menuItems(GtkWidget* popover) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& item : test::menuModelItems(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover))))
        if (item.depth == 0 && !item.label.empty()) out.emplace_back(item.label, item.action);
    return out;
}

}  // namespace

TEST_F(WindowContentTest, ThePageContextMenuOffersTheBrowsersItems) {
    auto tab = open("/linked");
    ASSERT_TRUE(loaded(*tab, "linked"));
    ASSERT_TRUE(settle());
    GtkWidget* view = widgetOf(*tab);
    ASSERT_TRUE(viewShown(view));
    // A real right click on the link, through the X server.
    pointerAt(view, 100, 100, 3);
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (popover = findPopoverMenu(view)) != nullptr; }, 60));
    auto items = menuItems(popover);
    std::vector<std::string> labels;
    std::string openInTab;
    for (const auto& [label, action] : items) {
        labels.push_back(label);
        if (label == "open link in new tab") openInTab = action;
    }
    for (const char* ours : {"open link in new tab", "open link in new window", "copy link", "download linked file"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), ours), labels.end()) << ours;
    // The engine's own link items are gone, and the page group is left out on a link.
    for (const char* gone : {"Open Link in New _Window", "Open Link in New Window", "Copy Link", "_Reload", "reload"})
        EXPECT_EQ(std::find(labels.begin(), labels.end(), gone), labels.end()) << gone;
    ASSERT_FALSE(openInTab.empty());

    std::size_t before = state->tabs().size();
    // The menu's actions belong to the popover that shows it.
    ASSERT_TRUE(gtk_widget_activate_action(popover, openInTab.c_str(), nullptr)) << openInTab;
    gtk_popover_popdown(GTK_POPOVER(popover));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == before + 1; }));
    auto opened = state->selectedTab();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(loaded(*opened, "one"));
    EXPECT_EQ(opened->url.get()->absoluteString(), server.url("/one"));
}

TEST_F(WindowContentTest, ThePageContextMenuCanBeSearched) {
    auto tab = open("/linked");
    ASSERT_TRUE(loaded(*tab, "linked"));
    ASSERT_TRUE(settle());
    GtkWidget* view = widgetOf(*tab);
    ASSERT_TRUE(viewShown(view));
    pointerAt(view, 120, 120, 3);
    GtkWidget* popover = nullptr;
    MenuSearchSession* session = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            popover = findPopoverMenu(view);
            session = popover ? menuSearchSessionOf(GTK_POPOVER_MENU(popover)) : nullptr;
            return session != nullptr;
        },
        60));
    EXPECT_TRUE(gtk_widget_has_css_class(popover, "mirl-plain-menu"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return session->fieldFocused(); }, 10));
    test::captureScreen(*window, "page-menu-search");
    auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& item : menuItems(popover)) out.push_back(item.first);
        return out;
    };
    session->field().set_text("Tab open");
    EXPECT_EQ(labels(), std::vector<std::string>{"open link in new tab"});

    // Return runs it: the link opens in a new tab, and the menu closes with its items back.
    std::size_t before = state->tabs().size();
    EXPECT_TRUE(session->handleCommand(MenuSearchSession::Command::enter));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state->tabs().size() == before + 1; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !menuSearchSessionOf(GTK_POPOVER_MENU(popover)); }, 10));
    EXPECT_FALSE(gtk_widget_get_visible(popover));
    ASSERT_TRUE(loaded(*state->selectedTab(), "one"));
}

namespace {

LinkPreviewToast* linkPreviewOf(Gtk::Widget& widget) {
    if (auto* toast = dynamic_cast<LinkPreviewToast*>(&widget)) return toast;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = linkPreviewOf(*child)) return found;
    return nullptr;
}

}  // namespace

TEST_F(WindowContentTest, TheLinkPreviewShowsWhereTheHoveredLinkLeads) {
    auto tab = open("/linked");
    ASSERT_TRUE(loaded(*tab, "linked"));
    ASSERT_TRUE(settle());
    GtkWidget* view = widgetOf(*tab);
    ASSERT_TRUE(viewShown(view));
    auto* toast = linkPreviewOf(*root);
    ASSERT_TRUE(toast);
    EXPECT_FALSE(toast->isShowing());
    EXPECT_FALSE(toast->get_can_target());

    // The pointer in the middle of the page rests on the link.
    auto moveTo = [&](double px, double py) { pointerAt(view, px, py); };
    const std::string link = server.url("/one");
    moveTo(gtk_widget_get_width(view) / 2.0, 200);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast->isShowing(); }, 60));
    EXPECT_EQ(toast->text(), link);
    EXPECT_FALSE(toast->onRight());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast->capsule().get_width() > 0; }, 10));
    EXPECT_LE(toast->capsule().get_width(), 420);

    // Ctrl held says how a click opens it; letting go shows the link again.
    test::XPointer::control(true);
    bool heldShown =
        test::runMainLoopUntil([&] { return toast->text() == "open " + link + " in a new tab"; }, 10);
    test::XPointer::control(false);
    EXPECT_TRUE(heldShown) << toast->text();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast->text() == link; }, 10)) << toast->text();
    toast->setHeldModifiers({true, true, false, false});
    EXPECT_EQ(toast->text(), "open " + link + " in a new window");
    toast->setHeldModifiers({});

    // The pointer over the capsule's place sends it to the other side, and back when it leaves.
    moveTo(20, gtk_widget_get_height(view) - 14);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return toast->onRight(); }, 10));
    test::captureScreen(*window, "link-preview");
    moveTo(gtk_widget_get_width(view) / 2.0, 200);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !toast->onRight(); }, 10));

    // The address bar editor hides it; switching the preview off clears the link.
    state->omnibar.visible = true;
    EXPECT_FALSE(toast->isShowing());
    state->omnibar.visible = false;
    EXPECT_TRUE(toast->isShowing());
    auto preferences = app.preferences();
    preferences.showLinkPreview = false;
    app.setPreferences(preferences);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->hoveredLink.get(); }, 10));
    EXPECT_FALSE(toast->isShowing());
}

namespace {

// Whether a picture shows more than one colour: a page with a heading on it, not a blank.
bool showsSomething(const Glib::RefPtr<Gdk::Texture>& picture) {
    if (!picture) return false;
    const int width = picture->get_width(), height = picture->get_height();
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(picture->gobj(), pixels.data(), static_cast<gsize>(width) * 4);
    for (std::size_t i = 4; i < pixels.size(); i += 4)
        if (std::memcmp(&pixels[i], &pixels[0], 4) != 0) return true;
    return false;
}

}  // namespace

TEST_F(WindowContentTest, ASettledPageKeepsAPictureThatCoversTheSidebarTransition) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    state->sidebar.sidebarVisible = true;
    ASSERT_TRUE(settle());
    auto& viewport = root->viewport();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return viewport.keptPicture() && !viewport.moving(); }));
    auto picture = viewport.keptPicture();
    EXPECT_EQ(picture->get_width(), static_cast<int>(std::round(viewport.targetRect().width)));
    EXPECT_EQ(picture->get_height(), static_cast<int>(std::round(viewport.targetRect().height)));
    EXPECT_TRUE(showsSomething(picture));
    if (const char* folder = std::getenv("MIRL_SCREENSHOTS"))
        gdk_texture_save_to_png(picture->gobj(), (std::string(folder) + "/page-picture.png").c_str());

    // The toggle shows the kept picture at once; it has faded by the end of the motion.
    state->sidebar.sidebarVisible = false;
    root->update();
    EXPECT_TRUE(viewport.pictureShowing());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !viewport.moving() && !viewport.pictureShowing(); }));
    // Still again at the new size, the page gets a new picture of that size.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return viewport.keptPicture() && viewport.keptPicture()->get_width() ==
                                             static_cast<int>(std::round(viewport.targetRect().width));
    }));
}

TEST_F(WindowContentTest, ANavigationDropsTheKeptPicture) {
    auto tab = open("/one");
    ASSERT_TRUE(loaded(*tab, "one"));
    ASSERT_TRUE(settle());
    auto& viewport = root->viewport();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return viewport.keptPicture() != nullptr; }));
    // A navigation: the picture is dropped, and the new page, once still, gets its own.
    tab->load(Url::parse(server.url("/two")).value());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return viewport.keptPicture() == nullptr; }));
    ASSERT_TRUE(loaded(*tab, "two"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return viewport.keptPicture() != nullptr; }));

}

namespace {

// Whether a node or any node under it is of this kind.
bool holdsNodeOf(GskRenderNode* node, GskRenderNodeType type) {
    if (!node) return false;
    const GskRenderNodeType kind = gsk_render_node_get_node_type(node);
    if (kind == type) return true;
    switch (kind) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            if (holdsNodeOf(gsk_container_node_get_child(node, i), type)) return true;
        return false;
    case GSK_TRANSFORM_NODE: return holdsNodeOf(gsk_transform_node_get_child(node), type);
    case GSK_OPACITY_NODE: return holdsNodeOf(gsk_opacity_node_get_child(node), type);
    case GSK_COLOR_MATRIX_NODE: return holdsNodeOf(gsk_color_matrix_node_get_child(node), type);
    case GSK_REPEAT_NODE: return holdsNodeOf(gsk_repeat_node_get_child(node), type);
    case GSK_CLIP_NODE: return holdsNodeOf(gsk_clip_node_get_child(node), type);
    case GSK_ROUNDED_CLIP_NODE: return holdsNodeOf(gsk_rounded_clip_node_get_child(node), type);
    case GSK_SHADOW_NODE: return holdsNodeOf(gsk_shadow_node_get_child(node), type);
    case GSK_DEBUG_NODE: return holdsNodeOf(gsk_debug_node_get_child(node), type);
    case GSK_BLUR_NODE: return holdsNodeOf(gsk_blur_node_get_child(node), type);
    case GSK_BLEND_NODE:
        return holdsNodeOf(gsk_blend_node_get_bottom_child(node), type) ||
               holdsNodeOf(gsk_blend_node_get_top_child(node), type);
    case GSK_CROSS_FADE_NODE:
        return holdsNodeOf(gsk_cross_fade_node_get_start_child(node), type) ||
               holdsNodeOf(gsk_cross_fade_node_get_end_child(node), type);
    default: return false;
    }
}

// The colour nodes of a tree at least `width` × `height` large.
int largeColors(GskRenderNode* node, float width, float height) {
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_COLOR_NODE: {
        graphene_rect_t bounds;
        gsk_render_node_get_bounds(node, &bounds);
        return bounds.size.width >= width && bounds.size.height >= height ? 1 : 0;
    }
    case GSK_CONTAINER_NODE: {
        int found = 0;
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            found += largeColors(gsk_container_node_get_child(node, i), width, height);
        return found;
    }
    case GSK_TRANSFORM_NODE: return largeColors(gsk_transform_node_get_child(node), width, height);
    case GSK_CLIP_NODE: return largeColors(gsk_clip_node_get_child(node), width, height);
    case GSK_DEBUG_NODE: return largeColors(gsk_debug_node_get_child(node), width, height);
    default: return 0;
    }
}

// What a window draws, its frame included, as its render node; the caller unrefs it.
GskRenderNode* drawnWindow(GtkWidget* window) {
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GdkPaintable* image = gdk_paintable_get_current_image(paintable);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(image, snapshot, gdk_paintable_get_intrinsic_width(image),
                           gdk_paintable_get_intrinsic_height(image));
    g_object_unref(image);
    g_object_unref(paintable);
    return gtk_snapshot_free_to_node(snapshot);
}

// Such a node's pixels as a renderer draws them.
test::WidgetPixels rendered(GskRenderer* renderer, GskRenderNode* node) {
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    return test::texturePixels(gsk_renderer_render_texture(renderer, node, &bounds));
}

}  // namespace

// Without a compositor a browser window's frame is the theme's, the frame of a window with a title
// bar of its own, pixel for pixel, focused and not, light and dark, drawn by cairo and by GL, and
// none where the theme draws none (maximized, full screen); but with no inset shadow, which a
// software GL driver shades over the whole window on every frame. The frame keeps the theme's
// width, so the window's content stands where it stood.
TEST_F(WindowContentTest, AFrameWithoutACompositorIsTheThemesWithoutInsetShadows) {
    auto* browser = GTK_WIDGET(window->gobj());
    if (!gtk_widget_has_css_class(browser, "solid-csd")) GTEST_SKIP() << "the display has a compositor";
    Gtk::Window plain;
    auto* titlebar = Gtk::make_managed<Gtk::Box>();
    titlebar->set_visible(false);
    plain.set_titlebar(*titlebar);
    auto* content = Gtk::make_managed<Gtk::Box>();
    plain.set_child(*content);
    plain.set_default_size(1200, 800);
    plain.present();
    auto* reference = GTK_WIDGET(plain.gobj());
    ASSERT_TRUE(gtk_widget_has_css_class(reference, "solid-csd"));
    ASSERT_TRUE(test::waitForFrames(browser));
    ASSERT_TRUE(test::waitForFrames(reference));

    GskRenderer* cairo = gsk_cairo_renderer_new();
    ASSERT_TRUE(gsk_renderer_realize(cairo, gtk_native_get_surface(GTK_NATIVE(reference)), nullptr));
    std::vector<std::pair<const char*, GskRenderer*>> renderers{{"cairo", cairo}};
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer's full unwinding, the software GL driver's compiler registering
    // its code's unwind tables deadlocks in the unwinder: the sanitized run draws with cairo only.
    GskRenderer* gl = gsk_gl_renderer_new();
    GError* error = nullptr;
    ASSERT_TRUE(gsk_renderer_realize(gl, gtk_native_get_surface(GTK_NATIVE(reference)), &error))
        << (error ? error->message : "");
    renderers.emplace_back("GL", gl);
#endif
    auto settings = Gtk::Settings::get_default();
    const bool wasDark = settings->property_gtk_application_prefer_dark_theme().get_value();
    enum class Placement { normal, maximized, fullScreen };
    for (auto placement : {Placement::normal, Placement::maximized, Placement::fullScreen}) {
        SCOPED_TRACE(placement == Placement::normal ? "normal" : placement == Placement::maximized ? "maximized" : "full screen");
        for (auto* each : {window.get(), &plain}) {
            if (placement == Placement::maximized) each->maximize();
            if (placement == Placement::fullScreen) {
                each->unmaximize();
                each->fullscreen();
            }
        }
        auto placed = [&](Gtk::Window& each) {
            return each.is_maximized() == (placement == Placement::maximized) &&
                   each.is_fullscreen() == (placement == Placement::fullScreen);
        };
        ASSERT_TRUE(test::runMainLoopUntil([&] { return placed(*window) && placed(plain); }, 30));
        ASSERT_TRUE(test::waitForSteadyFrames(browser, [&] {
            return window->get_width() == plain.get_width() && window->get_height() == plain.get_height();
        }));

        // The content's place in the window, and the window's frame around it, are the theme's.
        graphene_rect_t ours, theirs;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(root->gobj()), browser, &ours));
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(content->gobj()), reference, &theirs));
        EXPECT_EQ(ours.origin.x, theirs.origin.x);
        EXPECT_EQ(ours.origin.y, theirs.origin.y);
        ASSERT_TRUE(gtk_widget_compute_bounds(browser, browser, &ours));
        ASSERT_TRUE(gtk_widget_compute_bounds(reference, reference, &theirs));
        EXPECT_EQ(ours.origin.x, theirs.origin.x);
        EXPECT_EQ(ours.origin.y, theirs.origin.y);
        const int frame = static_cast<int>(-theirs.origin.x);
        if (placement == Placement::normal) {
            EXPECT_GT(frame, 0) << "the theme gives the frame no width";
        }

        for (bool dark : {false, true}) {
            settings->property_gtk_application_prefer_dark_theme() = dark;
            for (bool backdrop : {false, true}) {
                SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + (backdrop ? "backdrop" : "focused"));
                for (auto* each : {browser, reference}) {
                    if (backdrop) gtk_widget_set_state_flags(each, GTK_STATE_FLAG_BACKDROP, false);
                    else gtk_widget_unset_state_flags(each, GTK_STATE_FLAG_BACKDROP);
                }
                ASSERT_TRUE(test::waitForFrames(browser));
                ASSERT_TRUE(test::waitForFrames(reference));
                GskRenderNode* ourNode = drawnWindow(browser);
                GskRenderNode* theirNode = drawnWindow(reference);
                EXPECT_FALSE(holdsNodeOf(ourNode, GSK_INSET_SHADOW_NODE));
                // Inside the frame only the opaque surface paints all of the content: the window's
                // own colour under it is left out where the frame's strips cover the rest.
                if (placement == Placement::normal) {
                    const float width = static_cast<float>(root->get_width()), height = static_cast<float>(root->get_height());
                    EXPECT_EQ(largeColors(ourNode, width, height), 1);
                    EXPECT_EQ(largeColors(theirNode, width, height), 1) << "the theme paints the window's colour";
                }
                // The reference draws the theme's rings as inset shadows where it draws them, so the
                // check above can fail.
                if (placement == Placement::normal || backdrop) {
                    EXPECT_TRUE(holdsNodeOf(theirNode, GSK_INSET_SHADOW_NODE));
                }
                for (auto [name, renderer] : renderers) {
                    SCOPED_TRACE(name);
                    const auto mine = rendered(renderer, ourNode), themes = rendered(renderer, theirNode);
                    ASSERT_EQ(mine.width, themes.width);
                    ASSERT_EQ(mine.height, themes.height);
                    int differ = 0, most = 0;
                    auto compare = [&](int x, int y) {
                        const auto a = mine.at(x, y), b = themes.at(x, y);
                        int worst = 0;
                        for (int i = 0; i < 4; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
                        if (worst > 0 && differ++ < 5)
                            ADD_FAILURE() << "(" << x << "," << y << "): " << a[0] << "," << a[1] << "," << a[2] << ","
                                          << a[3] << " against the theme's " << b[0] << "," << b[1] << "," << b[2]
                                          << "," << b[3];
                        most = std::max(most, worst);
                    };
                    // Every pixel of the frame, along each edge from the outside in to the content.
                    for (int in = 0; in < frame; ++in) {
                        for (int x = 0; x < mine.width; ++x) {
                            compare(x, in);
                            compare(x, mine.height - 1 - in);
                        }
                        for (int y = frame; y < mine.height - frame; ++y) {
                            compare(in, y);
                            compare(mine.width - 1 - in, y);
                        }
                    }
                    EXPECT_EQ(differ, 0) << "by up to " << most;
                }
                gsk_render_node_unref(ourNode);
                gsk_render_node_unref(theirNode);
            }
        }
        for (auto* each : {browser, reference}) gtk_widget_unset_state_flags(each, GTK_STATE_FLAG_BACKDROP);
        settings->property_gtk_application_prefer_dark_theme() = wasDark;
    }
    for (auto* each : {window.get(), &plain}) each->unfullscreen();
    for (auto [name, renderer] : renderers) {
        gsk_renderer_unrealize(renderer);
        g_object_unref(renderer);
    }
    plain.destroy();
}
