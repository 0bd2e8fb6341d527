#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/page/ShellPageFixture.h"

// After the toolkit and the test server: the key symbols' names.
#include <X11/keysym.h>

using namespace mirl;

namespace {

// A link with a nested element, plain text, a field, and a box that keeps the wheel for itself.
constexpr const char* inputPage = R"(<html><head><title>input</title>
<style>body { margin: 0; font: 20px sans-serif; } p, div { margin: 0; height: 80px; }</style></head><body>
<p><a id="link" href="/elsewhere">go <b id="nested">there</b> now</a></p>
<p id="plain">plain text, no link</p>
<p><input id="field"></p>
<div id="wheel" style="background: #ddd"></div>
<script>
document.getElementById('wheel').addEventListener('wheel', (e) => e.preventDefault(), {passive: false});
</script></body></html>)";

class PageScriptInputTest : public test::ShellPageTest {
protected:
    PageScriptInputTest() { pages_["/input"] = inputPage; }

    // Moves the real pointer to the middle of the page element `id`.
    void pointAt(BrowserTab& tab, const std::string& id) {
        std::istringstream box(pageValue(
            tab, "(() => { const r = document.getElementById('" + id +
                     "').getBoundingClientRect(); return `${r.x + Math.min(r.width, 40) / 2} ${r.y + r.height / 2}`; })()"));
        float x = 0, y = 0;
        box >> x >> y;
        GtkWidget* view = static_cast<WebKitPage*>(tab.existingWebView().get())->widget();
        graphene_point_t inPage{x, y};
        graphene_point_t inWindow{};
        ASSERT_TRUE(gtk_widget_compute_point(view, GTK_WIDGET(window().gobj()), &inPage, &inWindow));
        test::XPointer::move(test::XPointer::at(window(), inWindow.x, inWindow.y));
        test::XPointer::settle();
    }
};

}  // namespace

// The browser's scripts report what the user does with a real pointer: the hovered link (once per
// link, not again over a part of it, cleared over plain text), and the wheel a page keeps.
TEST_F(PageScriptInputTest, TheHoveredLinkAndAClaimedWheelReachTheTab) {
    auto tab = openPage("/input", "input", true);
    std::vector<std::string> links;
    tab->hoveredLink.changed().connect([&] { links.push_back(tab->hoveredLink.get().value_or("")); });

    pointAt(*tab, "link");
    const std::string linked = server.url("/elsewhere");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->hoveredLink.get() == linked; }));
    pointAt(*tab, "nested");
    pointAt(*tab, "plain");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->hoveredLink.get().value_or("").empty(); }));
    EXPECT_EQ(links, (std::vector<std::string>{linked, ""})) << "the link was reported again over its own part";

    EXPECT_FALSE(tab->wheelClaimed());
    pointAt(*tab, "wheel");
    test::XPointer::wheel(true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->wheelClaimed(); }));
}

// Typing in a field of the page counts as the user's edit of it; a script's change does not.
TEST_F(PageScriptInputTest, TypingInThePageIsAnEdit) {
    auto tab = openPage("/input", "input", true);
    auto before = tab->pageRevision;
    pageValue(*tab, "const f = document.getElementById('field'); f.value = 'x'; "
                    "f.dispatchEvent(new Event('input', {bubbles: true})); f.focus(); ''");
    EXPECT_EQ(tab->pageRevision, before) << "a page's own event counted as the user's edit";
    test::XPointer::typeText("a");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->pageRevision != before; }));
    EXPECT_EQ(pageValue(*tab, "document.getElementById('field').value"), "xa");
}

// Web Audio that something other than the page stopped comes back on the user's next press;
// audio the page suspended itself stays suspended.
TEST_F(PageScriptInputTest, AClickBringsBackStoppedAudioButNotWhatThePageSuspended) {
    auto tab = openPage("/input", "input", true);
    auto state = [&](const char* name) { return pageValue(*tab, std::string("String(") + name + ".state)"); };
    pageValue(*tab, "window.kept = new AudioContext(); window.stopped = new AudioContext(); "
                    "for (const c of [kept, stopped]) { const o = c.createOscillator(); o.connect(c.destination); "
                    "o.start(); } ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state("kept") == "running" && state("stopped") == "running"; }))
        << state("kept") << " " << state("stopped");
    // The page suspends one; the other is stopped from outside the page (the engine's own
    // suspend, as the system would).
    pageValue(*tab, "kept.suspend(); AudioContext.prototype.__mirlSuspend.call(stopped); ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state("kept") == "suspended" && state("stopped") == "suspended"; }));
    pointAt(*tab, "plain");
    test::XPointer::click();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state("stopped") == "running"; }));
    EXPECT_EQ(state("kept"), "suspended");
    // Once the page resumed it, it is looked after again.
    pageValue(*tab, "kept.resume(); ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state("kept") == "running"; }));
    pageValue(*tab, "AudioContext.prototype.__mirlSuspend.call(kept); ''");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state("kept") == "suspended"; }));
    test::XPointer::click();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return state("kept") == "running"; }));
}
