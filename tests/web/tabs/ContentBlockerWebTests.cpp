#include <gtest/gtest.h>

#include <atomic>

#include "core/privacy/ContentBlocker.h"
#include "core/privacy/ContentRules.h"
#include "support/WebWindowFixture.h"
#include "web/WebKitContentRuleStore.h"

namespace mirl::test {
namespace {

// Pages of one loopback server that show an image from another port of the same host, and say
// in their title whether it came.
class ContentBlockerWebTest : public WebWindowTest {
protected:
    using WebWindowTest::WebWindowTest;

    void serve() override {
        images.server.Get("/pixel.svg", [this](const httplib::Request&, httplib::Response& res) {
            ++imageRequests;
            res.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>", "image/svg+xml");
        });
        images.start();
        server.server.Get("/page", [this](const httplib::Request& request, httplib::Response& res) {
            std::string image = images.url("/pixel.svg?" + request.get_param_value("n"));
            res.set_content("<html><head><title>page</title></head><body><img src='" + image +
                                "' onload='document.title=\"loaded\"' onerror='document.title=\"blocked\"'>"
                                "</body></html>",
                            "text/html");
        });
    }

    // Loads the page afresh (its image address is new each time) and waits for its verdict.
    std::string load(BrowserTab& tab) {
        ++loads;
        tab.load(*Url::parse(server.url("/page?n=" + std::to_string(loads))));
        runMainLoopUntil([&] { return tab.title.get() == "loaded" || tab.title.get() == "blocked"; }, 180);
        return tab.title.get();
    }

    LoopbackServer images;
    std::atomic<int> imageRequests{0};
    int loads = 0;
};

TEST_F(ContentBlockerWebTest, AListedHostLoadsItsDocumentsButNoneOfItsImagesUnlessAllowedOrOff) {
    // The blocker's shipped list names the loopback host, compiled into a real store.
    WebKitContentRuleStore store(folder / "cache" / "mirl" / "ContentRules");
    ContentBlocker::Services services;
    services.store = &store;
    services.builtInList = [] { return std::optional<std::string>("127.0.0.1\n"); };
    ContentBlocker blocker(std::move(services));
    bool ready = false;
    blocker.start([&] { ready = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return ready && !blocker.ruleLists->empty(); }, 120)) << blocker.error->value_or("");
    auto identifier = contentRuleListIdentifier(std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(std::filesystem::exists(store.folder() / ("ContentRuleList-" + identifier)));
    EXPECT_EQ(std::filesystem::status(store.folder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    app.blocker().ruleLists = blocker.ruleLists.get();
    auto tab = window->openTab(Url::parse(server.url("/page?n=0")), std::nullopt, false, nullptr, true);
    ASSERT_TRUE(tab);
    showSelected();
    EXPECT_EQ(load(*tab), "blocked");
    EXPECT_EQ(imageRequests.load(), 0);

    // The site allowed: its pages load everything.
    app.updateProfile(profileID, [](Profile& p) { p.allowedSites = {"127.0.0.1"}; });
    window->reloadContentRules();
    EXPECT_EQ(load(*tab), "loaded");
    EXPECT_EQ(imageRequests.load(), 1);

    // The blocker off for the profile.
    app.updateProfile(profileID, [](Profile& p) {
        p.allowedSites.clear();
        p.blockerEnabled = false;
    });
    window->reloadContentRules();
    EXPECT_EQ(load(*tab), "loaded");
    EXPECT_EQ(imageRequests.load(), 2);

    // And on again.
    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    window->reloadContentRules();
    EXPECT_EQ(load(*tab), "blocked");
    EXPECT_EQ(imageRequests.load(), 2);

    // A second start finds the compiled list instead of compiling it again.
    ContentBlocker::Services again;
    again.store = &store;
    again.builtInList = [] { return std::optional<std::string>("127.0.0.1\n"); };
    ContentBlocker later(std::move(again));
    bool laterReady = false;
    later.start([&] { laterReady = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return laterReady; }, 60));
    EXPECT_EQ(later.ruleLists->size(), 1u) << "published by the time it is ready";
}

// A real rule store in a folder of its own, made before the application that compiles into it.
struct FirstStartRuleStore {
    TempDir cache;
    WebKitContentRuleStore store{cache.path() / "ContentRules"};
    std::function<void()> firstFrameDrawn;
};

// The application's own blocker on a first start: nothing compiled yet, and the compile waits
// for the window's first frame.
class FirstStartBlockerWebTest : protected FirstStartRuleStore, public ContentBlockerWebTest {
protected:
    FirstStartBlockerWebTest() : ContentBlockerWebTest(options(*this)) {}

    static BrowserApplication::Options options(FirstStartRuleStore& rules) {
        ContentBlocker::Services services;
        services.store = &rules.store;
        services.builtInList = [] { return std::optional<std::string>("127.0.0.1\n"); };
        BrowserApplication::Options options;
        options.blocker = std::make_unique<ContentBlocker>(std::move(services));
        options.afterFirstFrame = [&rules](std::function<void()> next) {
            rules.firstFrameDrawn = std::move(next);
        };
        return options;
    }
};

TEST_F(FirstStartBlockerWebTest, APageOpenedBeforeTheListsAreCompiledLoadsFiltered) {
    app.updateProfile(profileID, [](Profile& p) { p.blockerEnabled = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return app.ready.get() && firstFrameDrawn; }, 60));
    auto tab = window->openTab(Url::parse(server.url("/page?n=0")), std::nullopt, false, nullptr, true);
    ASSERT_TRUE(tab);
    showSelected();
    // Until the compile starts and ends the address stays with the tab: the engine has nothing.
    EXPECT_TRUE(app.blocker().ruleLists->empty());
    ASSERT_TRUE(tab->existingWebView());
    EXPECT_EQ(tab->existingWebView()->address(), "");
    firstFrameDrawn();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return tab->title.get() == "loaded" || tab->title.get() == "blocked"; }, 180));
    EXPECT_EQ(tab->title.get(), "blocked");
    EXPECT_EQ(imageRequests.load(), 0);
    EXPECT_EQ(app.blocker().ruleLists->size(), 1u);
}

}  // namespace
}  // namespace mirl::test
