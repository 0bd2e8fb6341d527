/*
 * Runs developer menu actions on a small page and checks what the user is then shown. The
 * fixture's constructor registers the page, each test opens it in a tab, and activate() waits for
 * the action to be enabled before running it. The inspector test reads the window's error at once,
 * while the source test polls the top-level windows for a title.
 */
#include <gtest/gtest.h>

#include "core/app/MenuCommands.h"
#include "gui/page/ShellPageFixture.h"
#include "web/WebKitAdapter.h"

using namespace mirl;

namespace {

constexpr const char* sourcePage =
    R"(<html><head><title>source</title></head><body><p id="marker">written by the page</p>
<script>document.getElementById('marker').dataset.later = 'added by its script';</script></body></html>)";

class DevelopMenuTest : public test::ShellPageTest {
protected:
    DevelopMenuTest() { pages_["/source"] = sourcePage; }

    void setDeveloperMenu(bool on) {
        auto preferences = app.preferences();
        preferences.developerMenu = on;
        app.setPreferences(preferences);
    }
    // Runs a menu action once the menus have taken in the window and its tab.
    void activate(const char* action) {
        ASSERT_TRUE(test::runMainLoopUntil([&] {
            auto found = gtkApp->lookup_action(action);
            return found && found->get_enabled();
        }))
            << action;
        gtkApp->activate_action(action);
    }
    // The tab must already have its web view, and that must be a WebKitPage, since the cast is
    // static.
    WebKitWebView* viewOf(BrowserTab& tab) { return static_cast<WebKitPage*>(tab.existingWebView().get())->view(); }
};

// A shown top-level window titled so, other than the browser's.
Gtk::Window* windowTitled(const std::string& title) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_visible() && window->get_title().raw() == title) return window;
    return nullptr;
}

}  // namespace

TEST_F(DevelopMenuTest, APageThatCannotBeInspectedSaysSoInTheWindow) {
    setDeveloperMenu(false);
    auto tab = openPage("/source", "source");
    ASSERT_TRUE(tab);
    activate("inspector");
    EXPECT_EQ(state().error.get(), std::optional<std::string>(inspectorUnavailableText));
    // The condition is never true, so the main loop runs for the whole 0.5 limit and an inspector
    // that opens late would still be caught below.
    test::runMainLoopUntil([] { return false; }, 0.5);
    EXPECT_FALSE(WebKitAdapter::inspectorWebView(viewOf(*tab)));
}

TEST_F(DevelopMenuTest, ViewPageSourceShowsThePageAsItIsNow) {
    auto tab = openPage("/source", "source");
    ASSERT_TRUE(tab);
    // The menu acts on the selected tab.
    state().selectTab(*tab);
    // With no such window beforehand, the one found later comes from the action.
    ASSERT_FALSE(windowTitled("source · source"));
    activate("source");
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowTitled("source · source")); }, 60));
    // The text is the document now, with what its script changed.
    auto* text = dynamic_cast<Gtk::TextView*>(
        dynamic_cast<Gtk::ScrolledWindow*>(shown->get_child())->get_child());
    ASSERT_TRUE(text);
    const std::string source = text->get_buffer()->get_text();
    EXPECT_NE(source.find("written by the page"), std::string::npos) << source;
    // The served script writes dataset.later with single quotes, so this double-quoted attribute
    // can match only the document as serialized after the script ran, not the text first sent.
    EXPECT_NE(source.find("data-later=\"added by its script\""), std::string::npos) << source;
    shown->close();
}
