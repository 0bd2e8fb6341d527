#include <gtest/gtest.h>

#include <limits>

#include "CoordinatedFixture.h"
#include "core/app/BrowserWindowCoordinator.h"
#include "core/app/ScriptValues.h"
#include "core/app/Scripting.h"
#include "core/model/BrowserPage.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "support/FakeWebPage.h"
#include "support/FakeWindowHost.h"

using namespace mirl;
using namespace mirl::test::fixtures;

namespace {

// The scripting model over a started application whose windows have no screen.
struct Scripted : CoordinatedApplication {
    Scripting scripting;

    Scripted() { scripting.setCoordinator(*coordinator); }

    BrowserWindowState& newWindow() {
        auto& state = *coordinator->newWindow(std::nullopt, std::nullopt, false);
        state.dismissOmnibar();
        return state;
    }
    test::FakeNativeWindow& native(const BrowserWindowState& state) { return host.find(state)->native; }
    void makeKey(BrowserWindowState& state) { host.present(state); }
    void allowJavaScript(bool allowed) {
        auto preferences = app->preferences();
        preferences.allowsScriptJavaScript = allowed;
        app->setPreferences(preferences);
    }
    static test::FakeWebPage& page(BrowserTab& tab) { return static_cast<test::FakeWebPage&>(*tab.webView()); }
    std::string address(const std::shared_ptr<BrowserTab>& tab) {
        return tab && tab->url.get() ? tab->url.get()->absoluteString() : "";
    }
};

ScriptError commandError(Scripting& scripting, std::string_view name, Scripting::CommandArguments arguments = {}) {
    try {
        scripting.browserCommand(name, arguments);
    } catch (const ScriptError& error) {
        return error;
    }
    return ScriptError(0, "no error");
}

ScriptError makeError(Scripting& scripting, std::string_view code, std::optional<std::string> url = std::nullopt) {
    try {
        scripting.make(code, url, nullptr);
    } catch (const ScriptError& error) {
        return error;
    }
    return ScriptError(0, "no error");
}

}  // namespace

// Before the launch has handed over the windows' owner nothing answers but with "not ready".
TEST(Scripting, BeforeTheLaunchEveryCommandIsNotReady) {
    Scripting scripting;
    EXPECT_TRUE(scripting.windows().empty());
    auto error = commandError(scripting, "reload");
    EXPECT_EQ(error.number(), -1712);
    EXPECT_STREQ(error.what(), "mirl is not ready");
    error = commandError(scripting, "open location");
    EXPECT_EQ(error.number(), -1712);
    error = makeError(scripting, "cwin");
    EXPECT_EQ(error.number(), -1712);
    EXPECT_STREQ(error.what(), "");
    std::optional<std::string> refusal;
    scripting.runJavaScript("1 + 2", {}, [&](Scripting::JavaScriptAnswer answer) { refusal = answer.error; });
    EXPECT_EQ(refusal, "mirl is not ready");
}

// Windows are listed in the application's order, not the stacking order, and only while their
// native window exists; ids are matched exactly.
TEST(Scripting, WindowsFollowTheModelOrderAndIdsMatchExactly) {
    Scripted s;
    auto& first = s.newWindow();
    auto& second = s.newWindow();
    s.makeKey(second);
    auto windows = s.scripting.windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].get(), &first);
    EXPECT_EQ(windows[1].get(), &second);

    const std::string id = first.id.toString();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(s.scripting.window(id).get(), &first);
    std::string lower = id;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(s.scripting.window(lower), nullptr);

    auto tab = Scripting::activeTab(first);
    ASSERT_TRUE(tab);
    EXPECT_EQ(Scripting::tab(first, tab->id.toString()), tab);
    EXPECT_EQ(Scripting::tab(second, tab->id.toString()), nullptr);

    s.native(first).text = "a title";
    EXPECT_EQ(Scripting::name(first), "a title");
    first.setNativeWindow(nullptr);
    EXPECT_EQ(Scripting::name(first), "mirl");
    EXPECT_EQ(s.scripting.windows().size(), 1u);
    EXPECT_EQ(s.scripting.window(id), nullptr);
    auto bounds = Scripting::bounds(first);
    EXPECT_EQ(bounds, (std::array<std::int64_t, 4>{0, 0, 0, 0}));
    first.setNativeWindow(&s.native(first));
}

// Bounds read as the window's size at the origin; a write sets the size within 1 to 20000
// points both ways, grown to the window's least size, and ignores anything else.
TEST(Scripting, BoundsWritesWithinTheLimitsSetTheSize) {
    Scripted s;
    auto& window = s.newWindow();
    auto& native = s.native(window);
    EXPECT_EQ(Scripting::bounds(window), (std::array<std::int64_t, 4>{0, 0, 800, 600}));
    const auto big = std::numeric_limits<std::int64_t>::max(), small = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::vector<std::int64_t> written;
        double width, height;
    } cases[] = {
        {{100, 100, 100, 500}, 800, 600},  // no width
        {{0, 0, 20001, 500}, 800, 600},    // too wide
        {{0, 0, 500, 20001}, 800, 600},    // too tall
        {{0, 0, 500}, 800, 600},           // three items
        {{small, 0, big, 10}, 800, 600},   // a width beyond 64 bits
        {{500, 0, 0, 500}, 800, 600},      // right of its left edge
        {{10, 20, 1010, 720}, 1000, 700},  // taken
        {{0, 0, 20000, 20000}, 20000, 20000},
        {{0, 0, 50, 50}, 400, 300},  // grown to the least size
    };
    for (const auto& c : cases) {
        native.frame = NativeWindow::Size{800, 600};
        Scripting::setBounds(window, c.written);
        EXPECT_EQ(native.frame->width, c.width) << c.written.size() << " " << c.written[0];
        EXPECT_EQ(native.frame->height, c.height) << c.written.size() << " " << c.written[0];
    }
}

// The open commands choose (or make) their window before they look at the address, which must
// be a web address; no text opens the new-tab page with the address bar.
TEST(Scripting, OpenLocationResolvesTheTextToAWebAddress) {
    Scripted s;
    auto& window = s.newWindow();
    s.makeKey(window);
    struct Case {
        std::string text;
        std::string opened;  // empty: refused
    } cases[] = {
        {"example.com", "https://example.com"},
        {"localhost:8080", "http://localhost:8080"},
        {"HTTPS://example.net/x", "HTTPS://example.net/x"},
        {"https://example.org/a?b", "https://example.org/a?b"},
        {"two words", "https://www.google.com/search?q="},
        {"ftp://example.com/file", ""},
        {"mailto:someone@example.com", ""},
        {"mirl://history", ""},
        {"javascript:alert(1)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Scripting::CommandArguments arguments;
        arguments.direct = c.text;
        if (c.opened.empty()) {
            auto error = commandError(s.scripting, "open location", arguments);
            EXPECT_EQ(error.number(), -1708) << c.text;
            EXPECT_STREQ(error.what(), "use an HTTP or HTTPS URL") << c.text;
            continue;
        }
        std::shared_ptr<BrowserTab> tab;
        EXPECT_NO_THROW(tab = s.scripting.browserCommand("open tab", arguments)) << c.text;
        ASSERT_TRUE(tab) << c.text;
        if (c.text == "two words") {
            EXPECT_EQ(s.address(tab).rfind(c.opened, 0), 0u) << s.address(tab);
            EXPECT_NE(s.address(tab).find("words"), std::string::npos) << s.address(tab);
        } else {
            EXPECT_EQ(s.address(tab), c.opened);
        }
        EXPECT_EQ(window.selectedTab(), tab);
    }
    // No text: the new-tab page, with the address bar open for typing.
    auto tab = s.scripting.browserCommand("open location", {});
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->url.get());
    EXPECT_TRUE(window.omnibar.visible.get());
}

TEST(Scripting, OpenLocationWithoutAWindowMakesOneThatStaysWhenTheAddressFails) {
    Scripted s;
    ASSERT_TRUE(s.app->windows->empty());
    Scripting::CommandArguments arguments;
    arguments.direct = std::string("ftp://example.com/");
    EXPECT_EQ(commandError(s.scripting, "open location", arguments).number(), -1708);
    EXPECT_EQ(s.app->windows->size(), 1u);
}

// Making a tab opens it in the window given as its place, else in the active one; a window
// ignores its address; other classes are refused.
TEST(Scripting, MakeOpensTabsWhereTheyArePlacedAndWindowsPlain) {
    Scripted s;
    auto& first = s.newWindow();
    auto& second = s.newWindow();
    s.makeKey(second);
    auto placed = s.scripting.make("ctab", "https://a.example/", s.scripting.window(first.id.toString()));
    ASSERT_TRUE(placed.tab);
    EXPECT_EQ(BrowserWindowState::owner(*placed.tab), &first);
    EXPECT_EQ(s.address(placed.tab), "https://a.example/");
    auto active = s.scripting.make("ctab", "b.example", nullptr);
    ASSERT_TRUE(active.tab);
    EXPECT_EQ(BrowserWindowState::owner(*active.tab), &second);
    EXPECT_FALSE(second.omnibar.visible.get());

    auto made = s.scripting.make("cwin", "https://c.example/", nullptr);
    ASSERT_TRUE(made.window);
    EXPECT_EQ(s.app->windows->size(), 3u);
    for (const auto& tab : made.window->tabs()) EXPECT_FALSE(tab->url.get());

    auto error = makeError(s.scripting, "xxxx");
    EXPECT_EQ(error.number(), -2710);
    EXPECT_EQ(makeError(s.scripting, "ctab", "ftp://x.example/").number(), -1708);
}

// An address past the address limit is refused before it reaches a tab, whichever command
// brings it.
TEST(Scripting, AnAddressPastTheLimitIsRefused) {
    Scripted s;
    auto& window = s.newWindow();
    s.makeKey(window);
    const std::string huge = "https://a.example/#" + std::string(10'000'000, 'a');
    auto error = makeError(s.scripting, "ctab", huge);
    EXPECT_EQ(error.number(), -1708);
    EXPECT_STREQ(error.what(), "use a URL of at most 2 MB");
    Scripting::CommandArguments arguments;
    arguments.direct = huge;
    EXPECT_STREQ(commandError(s.scripting, "open location", arguments).what(), "use a URL of at most 2 MB");
    auto tab = window.openTab(*Url::parse("https://b.example/"));
    s.scripting.setURL(*tab, huge);
    EXPECT_EQ(s.address(tab), "https://b.example/");
    for (const auto& open : window.tabs()) EXPECT_LE(s.address(open).size(), addressByteLimit);
}

// "close" closes a window given directly; the other commands then act on the active window's
// selected tab; a command of another name fails.
TEST(Scripting, CommandsFindTheirTarget) {
    Scripted s;
    auto& window = s.newWindow();
    s.makeKey(window);
    auto tab = window.openTab(*Url::parse("https://a.example/"));
    auto other = window.openTab(*Url::parse("https://b.example/"));
    auto& page = Scripted::page(*other);

    Scripting::CommandArguments onWindow;
    onWindow.direct = s.scripting.window(window.id.toString());
    auto reloads = [&] { return page.reloads + page.loads.size(); };
    const auto before = reloads();
    s.scripting.browserCommand("reload", onWindow);
    EXPECT_EQ(reloads(), before + 1);
    EXPECT_EQ(s.native(window).closes, 0);

    Scripting::CommandArguments onTab;
    onTab.tab = tab;
    s.scripting.browserCommand("select", onTab);
    EXPECT_EQ(window.selectedTab(), tab);
    EXPECT_GE(s.native(window).frontOrders, 1);

    s.scripting.browserCommand("close", onWindow);
    EXPECT_EQ(s.native(window).closes, 1);

    auto error = commandError(s.scripting, "print", onTab);
    EXPECT_EQ(error.number(), -1708);
    EXPECT_STREQ(error.what(), "unsupported browser command");
    // A tab that has left its window is no target: nothing happens and nothing fails.
    window.requestCloseTab(*tab);
    s.launch.env.settle();
    EXPECT_NO_THROW(s.scripting.browserCommand("select", onTab));
}

// Property writes that do not fit change nothing and never fail.
TEST(Scripting, InvalidPropertyWritesAreIgnored) {
    Scripted s;
    auto& first = s.newWindow();
    auto& second = s.newWindow();
    auto tab = first.openTab(*Url::parse("https://a.example/"));
    auto selected = second.selectedTab();
    Scripting::setActiveTab(second, tab);
    EXPECT_EQ(second.selectedTab(), selected);
    Scripting::setActiveTab(second, nullptr);
    EXPECT_EQ(second.selectedTab(), selected);

    s.scripting.setURL(*tab, "javascript:alert(1)");
    s.scripting.setURL(*tab, "ftp://example.com/");
    EXPECT_EQ(s.address(tab), "https://a.example/");
    s.scripting.setURL(*tab, "example.org");
    EXPECT_EQ(s.address(tab), "https://example.org");

    // No media: muting does nothing and the tab reads as not muted.
    s.scripting.setMuted(*tab, true);
    EXPECT_FALSE(Scripting::muted(*tab));

    auto page = first.openTab();
    page->showBuiltInPage(BrowserPage::history);
    EXPECT_EQ(Scripting::url(*page), address(BrowserPage::history));
}

// A script runs in the page's own world of the tab, once the user allows it, and only in a
// live web page within the length limit.
TEST(Scripting, JavaScriptRunsOnlyWhereAllowed) {
    Scripted s;
    auto& window = s.newWindow();
    s.makeKey(window);
    auto tab = window.openTab(*Url::parse("https://a.example/"));
    // A script that waits for the page answers later: the answer outlives this call.
    auto run = [&](const std::string& script, Scripting::JavaScriptTarget target = {}) {
        auto answer = std::make_shared<std::optional<Scripting::JavaScriptAnswer>>();
        s.scripting.runJavaScript(script, target,
                                  [answer](Scripting::JavaScriptAnswer a) { *answer = std::move(a); });
        return *answer;
    };
    auto refused = run("1 + 2");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, "enable JavaScript from D-Bus scripts in advanced settings");

    s.allowJavaScript(true);
    auto& page = Scripted::page(*tab);
    const auto before = page.scripts.size();
    EXPECT_FALSE(run(std::string(scriptJavaScriptLimit, ' ')));  // waits for the page
    ASSERT_EQ(page.scripts.size(), before + 1);
    EXPECT_EQ(page.scripts.back().world, ScriptWorld::page);
    EXPECT_EQ(run(std::string(scriptJavaScriptLimit + 1, ' '))->error, "choose a live web tab and a script under 100 KB");
    // 50,000 characters of three bytes each are 150,000 bytes.
    std::string wide;
    for (int i = 0; i < 50000; ++i) wide += "\u20ac";
    EXPECT_TRUE(run(wide)->error);

    Scripting::JavaScriptTarget notATab;
    notATab.named = true;
    EXPECT_EQ(run("1", notATab)->error, "choose a live web tab");

    std::optional<Scripting::JavaScriptAnswer> answer;
    Scripting::JavaScriptTarget named{tab, true};
    s.scripting.runJavaScript("1 + 2", named, [&](Scripting::JavaScriptAnswer a) { answer = std::move(a); });
    page.scripts.back().done(ScriptResult{JsonValue(3), std::nullopt});
    ASSERT_TRUE(answer && answer->value);
    EXPECT_EQ(*answer->value, JsonValue(3));

    // A page that goes before it answers still gets the call answered.
    answer.reset();
    s.scripting.runJavaScript("1", named, [&](Scripting::JavaScriptAnswer a) { answer = std::move(a); });
    page.scripts.clear();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->error);

    tab->showBuiltInPage(BrowserPage::history);
    EXPECT_EQ(run("1", named)->error, "choose a live web tab and a script under 100 KB");
}

// Results as the bus carries them.
TEST(ScriptValues, ResultsConvertToBusValues) {
    struct Case {
        JsonValue value;
        const char* printed;
    } cases[] = {
        {JsonValue(), "objectpath '/'"},
        {JsonValue(true), "true"},
        {JsonValue(3), "3"},
        {JsonValue(0.5), "0.5"},
        {JsonValue(2147483648.0), "2147483648.0"},
        {JsonValue(std::int64_t(2147483648)), "2147483648.0"},
        {JsonValue(std::int64_t(-2147483648)), "-2147483648"},
        {JsonValue(4.0), "4"},
        {JsonValue("text"), "'text'"},
        {parseJson(R"([1,[2,null]])"), "[<1>, <[<2>, <objectpath '/'>]>]"},
        {parseJson(R"({"b":1,"a":"x"})"), "{'a': <'x'>, 'b': <1>}"},
    };
    for (const auto& c : cases) {
        auto variant = scriptResultVariant(c.value);
        GCharHandle printed(g_variant_print(variant.get(), TRUE));
        EXPECT_STREQ(printed.get(), c.printed) << writeJson(c.value);
    }
}

// Lists nested 40 deep come back as lists as deep as the bus carries them (64 containers, two of
// them the reply's own), then as nothing; so do objects.
TEST(ScriptValues, NestingStopsBelowTheDepthLimit) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "[";
    for (int i = 0; i < 40; ++i) text += "]";
    auto variant = scriptResultVariant(parseJson(text));
    std::vector<GVariantHandle> held;
    GVariant* level = variant.get();
    int lists = 0;
    while (g_variant_is_of_type(level, G_VARIANT_TYPE("av"))) {
        ++lists;
        if (g_variant_n_children(level) == 0) break;
        held.emplace_back(g_variant_get_child_value(level, 0));
        held.emplace_back(g_variant_get_variant(held.back().get()));
        level = held.back().get();
    }
    EXPECT_EQ(lists, 30);
    EXPECT_TRUE(g_variant_is_of_type(level, G_VARIANT_TYPE_OBJECT_PATH));

    // Every level of an object takes three containers.
    std::string objects;
    for (int i = 0; i < 40; ++i) objects += "{\"k\":";
    objects += "1";
    for (int i = 0; i < 40; ++i) objects += "}";
    auto records = scriptResultVariant(parseJson(objects));
    GCharHandle printed(g_variant_print(records.get(), FALSE));
    const std::string shown = printed.get();
    std::size_t levels = 0;
    for (std::size_t at = shown.find("{'k'"); at != std::string::npos; at = shown.find("{'k'", at + 1)) ++levels;
    EXPECT_EQ(levels, 20u);
    EXPECT_NE(shown.find("objectpath '/'"), std::string::npos);
}
