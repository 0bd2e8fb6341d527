#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tabs/WebNotifications.h"
#include "gui/page/ShellPageFixture.h"
#include "platform/GioDesktopNotifier.h"
#include "support/MockNotificationService.h"

using namespace mirl;
using mirl::test::MockNotificationService;

namespace {

constexpr const char* notifyingPage = R"(<html><head><title>news</title></head><body><script>
window.notify = async () => {
  const permission = await Notification.requestPermission();
  if (permission !== 'granted') { document.title = 'not allowed'; return; }
  const shown = new Notification('breaking', {body: 'something happened'});
  shown.onclick = () => { document.title = 'clicked'; };
  document.title = 'shown';
};
</script></body></html>)";

// Names itself after the permission it reads as it loads, before it could ask, and then after
// what the permissions interface answers for notifications.
constexpr const char* checkingPage = R"(<html><head><script>
const read = Notification.permission;
document.title = 'reads ' + read;
navigator.permissions.query({name: 'notifications'}).then((status) => {
  document.title = 'reads ' + read + ', queries ' + status.state;
});
</script></head><body></body></html>)";

// Reads what the permissions interface answers for the location, asks for the location, reads
// again and names itself after both readings.
constexpr const char* locatingPage = R"(<html><head><title>locating</title><script>
const readLocation = async () => (await navigator.permissions.query({name: 'geolocation'})).state;
(async () => {
  const before = await readLocation();
  await new Promise((done) => navigator.geolocation.getCurrentPosition(done, done));
  document.title = 'reads ' + before + ', asks, reads ' + (await readLocation());
})();
</script></head><body></body></html>)";

// Embeds /frame of the loopback port after the "#" and names itself after both answers.
constexpr const char* framingPage = R"(<html><head><title>framing</title></head><body><script>
const heard = {};
const report = () => { if (heard.page && heard.frame) document.title = 'page ' + heard.page + ', frame ' + heard.frame; };
window.addEventListener('message', (e) => { heard.frame = e.data; report(); });
window.ask = async () => { heard.page = await Notification.requestPermission(); report(); };
const frame = document.createElement('iframe');
frame.src = 'http://127.0.0.1:' + location.hash.slice(1) + '/frame';
document.body.appendChild(frame);
</script></body></html>)";

class PageNotificationsTest : public test::ShellPageTest {
protected:
    PageNotificationsTest() {
        pages_["/news"] = notifyingPage;
        pages_["/check"] = checkingPage;
        pages_["/framing"] = framingPage;
        pages_["/locating"] = locatingPage;
    }
    // The engine's table, and so a page's reading ahead of asking, lists a site only when every
    // profile gives it the same answer: the fixture has two.
    void changeSiteInEveryProfile(const std::function<void(SiteSettings&)>& change) {
        std::vector<Uuid> ids;
        for (const auto& profile : app.profiles.get()) ids.push_back(profile.id);
        for (const auto& id : ids)
            app.updateProfile(id, [&](Profile& profile) {
                if (!profile.siteSettings) profile.siteSettings.emplace();
                change((*profile.siteSettings)[siteKey()]);
            });
    }
    void notify(BrowserTab& tab) {
        tab.existingWebView()->evaluateScript("notify(); ''", ScriptWorld::page, [](const ScriptResult&) {});
    }
};

}  // namespace

TEST_F(PageNotificationsTest, AnAllowedSitesNotificationReachesTheDesktopAndAClickReturnsToThePage) {
    MockNotificationService service;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return service.owned; }));
    changeSite([](SiteSettings& site) { site.notifications = "allow"; });
    auto tab = openPage("/news", "news");
    notify(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !service.shown.empty(); }));
    EXPECT_EQ(service.shown[0].summary, "breaking");
    EXPECT_EQ(service.shown[0].body, "127.0.0.1\nsomething happened");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "shown"; }));

    // The desktop's click comes back as the application's action.
    ASSERT_EQ(app.notifications().targets.size(), 1u);
    auto identifier = app.notifications().targets.begin()->first;
    gtkApp->activate_action("open-web-notification", Glib::Variant<Glib::ustring>::create(identifier));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "clicked"; }));
}

TEST_F(PageNotificationsTest, APageReadsItsSitesStoredChoiceBeforeItAsks) {
    MockNotificationService service;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return service.owned && app.notifications().notifier->available(); }));
    struct Case {
        std::optional<std::string> choice;
        const char* read;
    };
    // The engine turns a "denied" answer of the permissions interface into "prompt" until the page
    // has asked.
    const Case cases[] = {{"allow", "reads granted, queries granted"},
                          {"deny", "reads denied, queries prompt"},
                          {std::nullopt, "reads default, queries prompt"},
                          {"allow", "reads granted, queries granted"}};
    for (const auto& c : cases) {
        changeSiteInEveryProfile([&](SiteSettings& site) { site.notifications = c.choice; });
        auto tab = openPage("/check", c.read);
        EXPECT_EQ(tab->title.get(), c.read) << c.choice.value_or("none");
        state().closeTab(*tab);
    }
}

TEST_F(PageNotificationsTest, AnOpenPageFollowsTheStoredChoiceAndTheDesktopService) {
    auto service = std::make_unique<MockNotificationService>();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return service->owned && app.notifications().notifier->available(); }));
    auto tab = openPage("/check", "reads default, queries prompt");
    std::string read;
    auto reads = [&](const std::string& expected) {
        return test::runMainLoopUntil([&] {
            tab->existingWebView()->evaluateScript("Notification.permission", ScriptWorld::page,
                                                   [&read](const ScriptResult& result) {
                                                       if (result.value && result.value->isString())
                                                           read = result.value->asString();
                                                   });
            return read == expected;
        });
    };
    // The page's process was running before any of these.
    changeSiteInEveryProfile([](SiteSettings& site) { site.notifications = "allow"; });
    EXPECT_TRUE(reads("granted")) << read;
    changeSiteInEveryProfile([](SiteSettings& site) { site.notifications = "deny"; });
    EXPECT_TRUE(reads("denied")) << read;
    changeSiteInEveryProfile([](SiteSettings& site) { site.notifications = "allow"; });
    EXPECT_TRUE(reads("granted")) << read;
    // Without a service to deliver, an allowed site is asked about again.
    service.reset();
    EXPECT_TRUE(reads("default")) << read;
    service = std::make_unique<MockNotificationService>();
    EXPECT_TRUE(reads("granted")) << read;
    // So is every site while the notifications preference is off.
    auto preferences = app.preferences();
    preferences.webNotifications = false;
    app.setPreferences(preferences);
    EXPECT_TRUE(reads("denied")) << read;
}

// The location is given to https pages only, whatever the site's stored choice: this page is
// never told it has it and is refused when it asks. The tab answers its queries "denied", but the
// engine shows that as "prompt" until the page has asked and as "denied" once it refused a request,
// whatever the tab answers then: only a wrong "granted" would show.
TEST_F(PageNotificationsTest, APageThatCantHaveTheLocationIsNeverToldItHasIt) {
    for (const char* choice : {"allow", "ask"}) {
        changeSite([&](SiteSettings& site) { site.location = choice; });
        auto tab = openPage("/locating", "reads prompt, asks, reads denied");
        EXPECT_EQ(tab->title.get(), "reads prompt, asks, reads denied") << choice;
        state().closeTab(*tab);
    }
}

TEST_F(PageNotificationsTest, OnlyThePageItselfAsksNotAFrameOfAnotherSite) {
    // The other site's frame asks on load and tells the page what it was answered.
    test::LoopbackServer other;
    other.server.Get("/frame", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><script>Notification.requestPermission().then("
                        "(answer) => parent.postMessage(answer, '*'));</script></body></html>",
                        "text/html");
    });
    other.start();
    // With no desktop service the stored choice is not handed to the engine ahead, so both ask.
    changeSite([](SiteSettings& site) { site.notifications = "allow"; });
    auto tab = openPage("/framing#" + std::to_string(other.port()), "framing");
    auto ask = [&] {
        tab->existingWebView()->evaluateScript("ask(); ''", ScriptWorld::page, [](const ScriptResult&) {});
    };
    ask();
    auto answered = [&] { return tab->title.get() != "framing"; };
    if (!test::runMainLoopUntil(answered, 60)) {
        // WebKit now and then fails the frame's load internally on a busy machine; its user
        // would open the page again.
        std::fprintf(stderr, "the frame never answered; opening the page again\n");
        test::restartWebProcess(*tab);
        tab->reload();
        ASSERT_TRUE(test::waitForPage(*tab, "framing"));
        ask();
    }
    ASSERT_TRUE(test::runMainLoopUntil(answered));
    EXPECT_EQ(tab->title.get(), "page granted, frame denied");
}

TEST_F(PageNotificationsTest, ADeniedSiteIsToldSoAndShowsNothing) {
    changeSite([](SiteSettings& site) { site.notifications = "deny"; });
    auto tab = openPage("/news", "news");
    notify(*tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab->title.get() == "not allowed"; }));
    EXPECT_TRUE(app.notifications().targets.empty());
}

// The bus is asked without waiting for its answer, on the main thread as anywhere: the first
// question leaves the answer to come on a later turn of the main loop, and tells it once.
TEST_F(PageNotificationsTest, TheNotifierAsksTheBusWithoutWaitingForTheAnswer) {
    auto service = std::make_unique<MockNotificationService>();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return service->owned; }));
    GioDesktopNotifier notifier(G_APPLICATION(gtkApp->gobj()), "open-web-notification");
    int heard = 0;
    notifier.setAvailabilityChanged([&] { ++heard; });
    EXPECT_FALSE(notifier.available());
    EXPECT_EQ(heard, 0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return notifier.available(); }));
    EXPECT_EQ(heard, 1);
}

TEST_F(PageNotificationsTest, TheNotifierFollowsAServiceThatComesAndGoes) {
    GioDesktopNotifier notifier(G_APPLICATION(gtkApp->gobj()), "open-web-notification");
    std::vector<bool> heard;
    notifier.setAvailabilityChanged([&] { heard.push_back(notifier.available()); });
    EXPECT_FALSE(notifier.available());
    auto service = std::make_unique<MockNotificationService>();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return service->owned; }));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return notifier.available(); }));
    service.reset();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !notifier.available(); }));
    // Each change is told once, as it happens.
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}
