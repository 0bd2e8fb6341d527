/*
 * Drives the saved-login card in a real GTK window, over a WebKit page that holds a login form
 * served on loopback. The fixture saves two logins and builds the window's model, root view and
 * window on top of each other; focusedLoginPage() then opens a tab, focuses the username field and
 * waits for the card. Tests act on the page through scripts and read it back as text with
 * pageText(), while the card is judged by its widgets and by the offer held in the window's state.
 * Page, layout and fades advance only on the main loop, so their results are awaited; an
 * expectation placed directly after a change demands that the effect is there at once.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cmath>
#include <string>

#include "core/passwords/PasswordVault.h"
#include "core/passwords/tab/TabPasswords.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/page/PageArea.h"
#include "gui/passwords/PasswordSuggestionCard.h"
#include "gui/windows/WindowRootView.h"
#include "support/FakeNativeWindow.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackTlsPages.h"
#include "support/MainLoop.h"
#include "support/PasswordFakes.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"
#include "web/WebKitPage.h"

using namespace mirl;

namespace {

// The tests' scripts reach the fields as document.forms[0].user and .pass, so the form must stay
// first and keep these names.
const char* loginPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>login</title></head>"
    "<body style='margin:0;font:16px sans-serif'><form method='post' action='/session' "
    "style='position:absolute;left:160px;top:140px'>"
    "<p><input name='user' autocomplete='username' style='width:260px;height:28px'></p>"
    "<p><input name='pass' type='password' style='width:260px;height:28px'></p>"
    "<button type='submit'>sign in</button></form></body></html>";

// The login page with room to scroll below it.
std::string tallLoginPage() {
    std::string page = loginPage;
    // The form is positioned absolutely and adds no height in the flow, so this block alone makes
    // the page scroll. The title stays "login", which lets focusedLoginPage() wait for the same
    // text on both paths.
    page.insert(page.find("</body>"), "<div style='height:3000px'></div>");
    return page;
}

// The first widget under `root` whose accessible label (its tooltip) is `label`.
Gtk::Widget* find(Gtk::Widget& root, const std::string& label) {
    // Tests the root itself before descending, depth first; the label must match exactly, and null
    // means that no widget has it.
    if (root.get_tooltip_text().raw() == label) return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = find(*child, label)) return found;
    return nullptr;
}

}  // namespace

// A real window of the real model, its selected tab on a login page of a loopback HTTPS server,
// with two logins saved for it.
class PasswordSuggestionCardTest
    : public test::WebApplicationTest<test::ManualBackgroundQueue, SystemClock, GLibMainQueue,
                                      test::LoopbackTlsPageFactory> {
protected:
    static void SetUpTestSuite() {
        // gtk_init_check() returns false without a display, where gtk_init() would end the whole
        // process.
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        background.runsAtOnce = true;
        // The server calls its handlers on its own threads, so they build their answers from
        // constant text and touch no fixture state.
        server.server.Get("/login", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(loginPage, "text/html");
        });
        server.server.Get("/tall", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(tallLoginPage(), "text/html");
        });
        server.start();
        origin = "https://" + server.host();
        // Only the first element names std::pair; the list's type, a pair of const char*, is
        // deduced from it and the second braces convert to that. The tests count on ada being row
        // 0 and bob row 1.
        for (auto [username, password] : {std::pair{"ada", "correct horse"}, {"bob", "battery staple"}})
            PasswordVault::write(logins, test::passwordOffer(profileID, origin, username, password), false);
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        root = std::make_unique<WindowRootView>(*state);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(900, 640);
        root->installInto(*window);
        window->present();
        // Set before the window is handed over, so the state finds it holding the keyboard from
        // the start.
        native.key = true;
        state->setNativeWindow(&native);
    }

    // Undoes SetUp from the outside in: the fake window is detached, the view leaves the GTK
    // window and goes before the state it was built on is told to close. destroy() is needed
    // because GTK keeps its own reference to a toplevel.
    void TearDown() override {
        state->setNativeWindow(nullptr);
        window->unset_child();
        root.reset();
        state->windowWillClose();
        window->destroy();
    }

    // Runs the script in the page's own world and turns the main loop until the answer comes, as
    // the callback writes to locals of this call. The tab must already have its web view. Any
    // result but a string gives empty text, so scripts run for their effect end in ''. The wait
    // uses EXPECT because gtest's ASSERT cannot stand in a function that returns a value.
    std::string pageText(BrowserTab& tab, const std::string& script) {
        bool answered = false;
        std::string text;
        tab.existingWebView()->evaluateScript(script, ScriptWorld::page, [&](const ScriptResult& result) {
            if (result.value && result.value->isString()) text = result.value->asString();
            answered = true;
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return answered; }));
        return text;
    }

    // The login page, loaded and its username field focused, with the card showing.
    std::shared_ptr<BrowserTab> focusedLoginPage(const std::string& path = "/login") {
        auto tab = state->openTab(Url::parse(server.url(path)), profileID, false, nullptr, true);
        EXPECT_TRUE(test::waitForPage(*tab, "login"));
        // A widget outside a window cannot take GTK focus, so the root view takes in the new tab
        // first. The widget then needs that focus as well as the page's own focus() on the field.
        root->update();
        gtk_widget_grab_focus(static_cast<WebKitPage*>(tab->webView())->widget());
        pageText(*tab, "document.forms[0].user.focus(), ''");
        EXPECT_TRUE(test::runMainLoopUntil([&] { return overlay().showing() && card().get_width() > 0; }));
        return tab;
    }

    PasswordSuggestionOverlay& overlay() { return root->pageArea().passwordSuggestions(); }
    // In the page area's coordinates. An empty rectangle stands for bounds that cannot be
    // computed, so callers wait for a height above zero before they use the origin.
    graphene_rect_t cardBounds() {
        graphene_rect_t bounds{};
        if (!gtk_widget_compute_bounds(GTK_WIDGET(card().gobj()), GTK_WIDGET(root->pageArea().gobj()),
                                       &bounds))
            return graphene_rect_t{};
        return bounds;
    }
    // GtkSettings belongs to the display and outlives a test, so a test that turns animations off
    // turns them on again.
    static void setAnimations(bool on) {
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on ? TRUE : FALSE, nullptr);
    }
    PasswordSuggestionCard& card() { return overlay().card(); }

    test::HttpsLoopbackServer server;
    std::string origin;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<WindowRootView> root;
    std::unique_ptr<Gtk::Window> window;
    // Given to the state by address, and destroyed before it as the last member declared; hence
    // the detaching in TearDown.
    test::FakeNativeWindow native;
};

TEST_F(PasswordSuggestionCardTest, SitsRightUnderTheFocusedLoginField) {
    auto tab = focusedLoginPage();
    ASSERT_TRUE(tab);
    EXPECT_EQ(card().usernames(), (std::vector<std::string>{"ada", "bob"}));

    // The field's box as the page lays it out, in the page area through the web view's place.
    auto* view = static_cast<WebKitPage*>(tab->webView())->widget();
    graphene_rect_t viewBounds, cardBounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(view, GTK_WIDGET(root->pageArea().gobj()), &viewBounds));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return gtk_widget_compute_bounds(GTK_WIDGET(card().gobj()), GTK_WIDGET(root->pageArea().gobj()),
                                         &cardBounds) &&
               cardBounds.size.height > 0;
    }));
    const std::string box = pageText(*tab,
                                     "(() => { const r = document.forms[0].user.getBoundingClientRect();"
                                     " return [r.left, r.bottom, r.width].join(' '); })()");
    double left = 0, bottom = 0, width = 0;
    // Fewer than three numbers, as from an empty answer, stops the test before the comparisons.
    ASSERT_EQ(std::sscanf(box.c_str(), "%lf %lf %lf", &left, &bottom, &width), 3) << box;
    // The page's CSS pixels are compared one to one with GTK's, which holds at a page zoom of 1;
    // the tolerance leaves room for rounding. The card starts 6 pixels below the field's bottom
    // edge.
    EXPECT_NEAR(cardBounds.origin.x, viewBounds.origin.x + left, 1.5);
    EXPECT_NEAR(cardBounds.origin.y, viewBounds.origin.y + bottom + 6, 1.5);
    // At least 280 wide; a header, a footer and two rows high.
    EXPECT_NEAR(cardBounds.size.width, std::max(280.0, width), 1.5);
    // 148 with both logins listed; another login saved in SetUp would change it.
    EXPECT_NEAR(cardBounds.size.height, 32 + 32 + 2 * 42, 1.5);
    test::waitForFrames(GTK_WIDGET(window->gobj()), 3);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "passwords-suggestion-card");

    // Typing narrows the rows.
    pageText(*tab,
             "(() => { const f = document.forms[0].user; f.value = 'bo';"
             " f.dispatchEvent(new InputEvent('input', {bubbles: true})); return ''; })()");
    // Setting value from a script fires no input event, so the script sends one itself. "bo"
    // begins bob and not ada.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return card().usernames() == std::vector<std::string>{"bob"}; }));
}

TEST_F(PasswordSuggestionCardTest, ARowFillsAfterTheOwnersCheckAndTheCloseButtonDismisses) {
    auto tab = focusedLoginPage();
    ASSERT_TRUE(tab);
    auto* row = find(card(), "fill login for bob");
    ASSERT_TRUE(row);
    // Emits the button's signal directly, so neither the pointer nor the row's place on screen
    // matters.
    g_signal_emit_by_name(row->gobj(), "clicked");
    ASSERT_TRUE(owner.pending);
    // The check takes the offer away: the card goes.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !overlay().showing(); }));
    owner.answer(OwnerAuthentication::Outcome::success);
    // The fill reaches the page asynchronously, so the field is asked again on every turn; each
    // question runs the main loop inside this wait.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return pageText(*tab, "document.forms[0].pass.value") == "battery staple"; }));
    // Read without a further wait: the username has to be filled no later than the password.
    EXPECT_EQ(pageText(*tab, "document.forms[0].user.value"), "bob");

    // Focused again, the card comes back; its close button ends the offer.
    pageText(*tab,
             "document.forms[0].pass.focus(), document.forms[0].user.value = '', "
             "document.forms[0].user.focus(), ''");
    // focus() on a field that already has it fires no event, so the script goes through the
    // password field first. It also empties the username, so that the filled "bob" does not narrow
    // the rows.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay().showing(); }));
    auto* close = find(card(), "dismiss saved logins");
    ASSERT_TRUE(close);
    g_signal_emit_by_name(close->gobj(), "clicked");
    EXPECT_FALSE(state->passwords.passwordFillOffer.get());
    EXPECT_FALSE(overlay().showing());
}

TEST_F(PasswordSuggestionCardTest, TheFindBarHidesTheCard) {
    auto tab = focusedLoginPage();
    ASSERT_TRUE(tab);
    // Nothing focuses the field again below, so the card has to come back by itself once the bar
    // closes.
    state->find.visible = true;
    EXPECT_FALSE(overlay().showing());
    state->find.visible = false;
    EXPECT_TRUE(overlay().showing());
}

TEST_F(PasswordSuggestionCardTest, FollowsTheFieldWhenThePageScrolls) {
    auto tab = focusedLoginPage("/tall");
    ASSERT_TRUE(tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return cardBounds().size.height > 0; }));
    const double top = cardBounds().origin.y;
    pageText(*tab, "window.scrollBy(0, 60), ''");
    // Scrolling down by 60 moves the field, and the card with it, up by 60: a card at 200 belongs
    // at 140.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::abs(cardBounds().origin.y - (top - 60)) < 1.5; }))
        << cardBounds().origin.y;

    // Scrolled out of the view the field loses its card, not its offer; back in view it has it again.
    pageText(*tab, "window.scrollTo(0, 600), ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !overlay().showing(); }));
    EXPECT_TRUE(state->passwords.passwordFillOffer.get());
    pageText(*tab, "window.scrollTo(0, 0), ''");
    // scrollTo() is absolute, so going to 0 undoes the first 60 as well and the card must return
    // to its first place.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return overlay().showing() && std::abs(cardBounds().origin.y - top) < 1.5; }));
}

TEST_F(PasswordSuggestionCardTest, TheCardFadesOutTakingNoClicksAndWithoutAnimationsGoesAtOnce) {
    setAnimations(true);
    auto tab = focusedLoginPage();
    ASSERT_TRUE(tab);
    state->passwords.passwordFillOffer = std::nullopt;
    // During the fade showing() is already false while the widget is still visible; it gives up
    // being a target so that clicks pass to what lies beneath.
    EXPECT_FALSE(overlay().showing());
    EXPECT_TRUE(card().disappearing());
    EXPECT_TRUE(card().get_visible());
    EXPECT_FALSE(card().get_can_target());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !card().get_visible(); }));
    EXPECT_FALSE(card().animating());

    setAnimations(false);
    pageText(*tab, "document.forms[0].pass.focus(), document.forms[0].user.focus(), ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay().showing(); }));
    // The same card was made untargetable by the fade before, so showing it again must restore
    // this.
    EXPECT_TRUE(card().get_can_target());
    state->passwords.passwordFillOffer = std::nullopt;
    EXPECT_FALSE(card().get_visible());
    setAnimations(true);
}

TEST_F(PasswordSuggestionCardTest, AHoveredRowAndTheKeyboardsRowAreBothLit) {
    auto tab = focusedLoginPage();
    ASSERT_TRUE(tab);
    // Looks the row up anew on each call, so no pointer to a replaced row is kept; a missing row
    // counts as unlit.
    auto lit = [&](const char* username) {
        auto* row = find(card(), std::string("fill login for ") + username);
        return row && row->has_css_class("highlighted");
    };
    TabPasswords::of(*tab)->suggestions.selection = 0;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return lit("ada"); }));
    EXPECT_FALSE(lit("bob"));

    auto* bob = find(card(), "fill login for bob");
    ASSERT_TRUE(bob);
    GtkEventController* motion = nullptr;
    // The returned list and each item fetched from it carry a reference to release. The motion
    // controller stays valid afterwards because the row owns it.
    GListModel* controllers = gtk_widget_observe_controllers(bob->gobj());
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_MOTION(controller)) motion = controller;
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_TRUE(motion);
    // The coordinates pass through C varargs, so they must be written as doubles; a plain 10 would
    // be read wrongly.
    g_signal_emit_by_name(motion, "enter", 10.0, 10.0);
    EXPECT_TRUE(lit("ada"));
    EXPECT_TRUE(lit("bob"));
    g_signal_emit_by_name(motion, "leave");
    EXPECT_TRUE(lit("ada"));
    EXPECT_FALSE(lit("bob"));
}

// For looking, not asserting: with MIRL_SCREENSHOTS set to a folder, saves the card under its
// field with the keyboard's row, in the light and the dark appearance there.
TEST_F(PasswordSuggestionCardTest, ScreenshotScene) {
    if (!g_getenv("MIRL_SCREENSHOTS")) GTEST_SKIP() << "MIRL_SCREENSHOTS is not set";
    auto tab = focusedLoginPage();
    ASSERT_TRUE(tab);
    TabPasswords::of(*tab)->suggestions.selection = 1;
    // Waits out the fade-in, so that the pictures show the card at full strength.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !card().animating(); }));
    for (const bool dark : {false, true}) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
                     nullptr);
        test::waitForFrames(GTK_WIDGET(window->gobj()), 5);
        test::saveWindowPicture(GTK_WIDGET(window->gobj()),
                                std::string("passwords-suggestion-card-") + (dark ? "dark" : "light"));
    }
    // The theme preference is shared by the whole process, so it goes back to light for the tests
    // that follow.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}
