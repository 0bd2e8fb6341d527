/*
 * Checks web notifications from the permission decision to delivery and clicks. The first tests
 * call the free functions that work out a site's permission, the table shared with the engine, and
 * the cut texts. The fixture tests then drive a tab as its page would: asking opens a sheet whose
 * answer is stored per origin, and showing passes through the service to a recording notifier. The
 * service keeps a target for each shown notification, which links a later click to the tab and to
 * the navigation that created it. Time comes from the fixture's clock, so the rate limit is tested
 * without waiting.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/tabs/WebNotifications.h"
#include "support/FakeDialogSheets.h"
#include "support/RecordingNotifier.h"
#include "support/TabFixture.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

using test::RecordingNotifier;

// Joins the host, the fake sheets and the service, so that a tab's request reaches a sheet and a
// recorded delivery without a desktop.
class WebNotificationsTest : public test::TabTest {
protected:
    WebNotificationsTest() : service(clock) {
        host.sheets = &sheets;
        host.notificationService = &service;
        service.notifier = &notifier;
    }
    void store(const std::string& origin, std::optional<std::string> value) {
        auto& settings = host.profiles[profileID].siteSettings;
        // Settings are optional in a profile and must exist before an origin can be written.
        if (!settings) settings.emplace();
        (*settings)[origin].notifications = std::move(value);
    }
    std::optional<std::string> stored(const std::string& origin) {
        const auto& settings = host.profiles[profileID].siteSettings;
        // Reads without creating an entry, so looking up an origin does not change what a later
        // check sees. An origin that has settings but no notification choice gives nullopt as
        // well.
        if (!settings || !settings->count(origin)) return std::nullopt;
        return settings->at(origin).notifications;
    }
    // Asks as the engine does; the page's answers land in `answers`.
    void ask(BrowserTab& tab) {
        tab.requestNotificationPermission(tab.existingWebView().get(), [this](bool granted) { answers.push_back(granted); });
    }
    // Returns whether the notification was accepted. The current web view is passed along as the
    // sender.
    bool show(BrowserTab& tab, const std::string& id, const std::string& title = "hi", const std::string& body = "") {
        return tab.showNotification(tab.existingWebView().get(), id, title, body, false);
    }

    test::FakeDialogSheets sheets;
    // Declared before service, which holds a pointer to it, so it is destroyed after the service.
    RecordingNotifier notifier;
    WebNotifications service;
    std::vector<bool> answers;
};

}  // namespace

TEST(WebNotificationPermission, TheSwitchAndPrivateProfilesDenyElseTheSitesChoice) {
    Profile profile;
    profile.siteSettings.emplace();
    (*profile.siteSettings)["https://a.test"].notifications = "allow";
    (*profile.siteSettings)["https://b.test"].notifications = "deny";
    (*profile.siteSettings)["https://c.test"].notifications = "maybe";
    BrowserPreferences on;
    EXPECT_EQ(notificationPermissionState(on, &profile, "https://a.test"), "granted");
    EXPECT_EQ(notificationPermissionState(on, &profile, "https://b.test"), "denied");
    // A stored word other than the two known choices counts as undecided, the same as an origin
    // with no entry.
    EXPECT_EQ(notificationPermissionState(on, &profile, "https://c.test"), "default");
    EXPECT_EQ(notificationPermissionState(on, &profile, "https://d.test"), "default");
    // Without a profile the answer is a refusal, not the undecided state.
    EXPECT_EQ(notificationPermissionState(on, nullptr, "https://a.test"), "denied");
    BrowserPreferences off;
    off.webNotifications = false;
    EXPECT_EQ(notificationPermissionState(off, &profile, "https://a.test"), "denied");
    // Private mode outranks the stored "allow" that gave "granted" above.
    profile.privateMode = true;
    EXPECT_EQ(notificationPermissionState(on, &profile, "https://a.test"), "denied");
}

TEST(WebNotificationPermission, TheEnginesSharedTableListsOnlyWhatEveryProfileAnswersAlike) {
    auto profileWith = [](std::map<std::string, std::string> choices, bool privateMode = false) {
        Profile profile;
        profile.privateMode = privateMode;
        profile.siteSettings.emplace();
        for (const auto& [origin, choice] : choices) (*profile.siteSettings)[origin].notifications = choice;
        return profile;
    };
    BrowserPreferences on;
    BrowserPreferences off;
    off.webNotifications = false;
    using Table = std::map<std::string, bool>;
    const Profile work = profileWith({{"https://a.test", "allow"}, {"https://b.test", "deny"}, {"https://c.test", "allow"}});
    const Profile home = profileWith({{"https://a.test", "allow"}, {"https://b.test", "deny"}});
    const Profile hidden = profileWith({}, true);
    struct Case {
        const char* name;
        // A reference, so on and off must outlive the table of cases.
        const BrowserPreferences& preferences;
        std::vector<Profile> profiles;
        bool deliverable;
        Table expected;
    };
    // An origin is listed only when the profiles agree on the result. Without delivery the allowed
    // origins drop out while b.test stays refused. A private profile refuses everything, so it
    // contradicts the "allow" for a.test but agrees on b.test, although it has no entry for it.
    // With the switch off, the stored origins are listed as refused, whatever was chosen.
    const Case cases[] = {
        {"one profile", on, {work}, true, {{"https://a.test", true}, {"https://b.test", false}, {"https://c.test", true}}},
        // c.test is allowed in one profile and unasked in the other: each page asks.
        {"profiles differ", on, {work, home}, true, {{"https://a.test", true}, {"https://b.test", false}}},
        {"nothing to deliver with", on, {work}, false, {{"https://b.test", false}}},
        {"a private window is open", on, {work, hidden}, true, {{"https://b.test", false}}},
        {"the switch is off", off, {work}, true,
         {{"https://a.test", false}, {"https://b.test", false}, {"https://c.test", false}}},
        {"no profiles", on, {}, true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharedNotificationPermissions(c.preferences, c.profiles, c.deliverable), c.expected) << c.name;
}

TEST(WebNotificationPermission, TheTextsAreCutAndTheSiteIsNamed) {
    // 250 letters are cut to 200 for the title and 1500 to 1000 for the body. The subtitle is the
    // host without scheme or port, and true as the last argument gives content without sound.
    auto content = notificationContent(std::string(250, 't'), std::string(1500, 'b'), "https://a.test:8443", true);
    EXPECT_EQ(content.title, std::string(200, 't'));
    EXPECT_EQ(content.body, std::string(1000, 'b'));
    EXPECT_EQ(content.subtitle, "a.test");
    EXPECT_FALSE(content.sound);
    // A cut never splits a character with its marks.
    std::string accented;
    // Each round adds one letter and its two-byte mark, three bytes that count as one character.
    // The 201 characters are cut to 200, which is 600 bytes.
    for (int i = 0; i < 201; ++i) accented += "e\xCC\x81";
    EXPECT_EQ(notificationContent(accented, "", "https://a.test", false).title.size(), 200u * 3);
    EXPECT_EQ(notificationIdentifier(Uuid::fromString("6F2C1A3E-8B4D-4E5F-9A0B-1C2D3E4F5A6B").value(), "7"),
              "web.6F2C1A3E-8B4D-4E5F-9A0B-1C2D3E4F5A6B.7");
}

TEST_F(WebNotificationsTest, AllowIsKeptWhetherOrNotTheDesktopCanDeliver) {
    auto tab = openTab("https://a.test/");
    ask(*tab);
    ASSERT_TRUE(sheets.showing());
    EXPECT_EQ(sheets.shown.back().title, "allow notifications from a.test?");
    EXPECT_EQ(sheets.shown.back().firstButton, "allow");
    EXPECT_EQ(sheets.shown.back().secondButton, "don’t allow");
    // A second request while the question is up is answered at once.
    ask(*tab);
    // Only the second request has been answered so far; the first stays open until the sheet is.
    EXPECT_EQ(answers, std::vector<bool>{false});
    // No notification server: the page can't have what it asked for, but the site keeps the
    // user's choice.
    notifier.there = false;
    sheets.answer(sheetResponse::first);
    // The first request is now answered too, with false although allow was pressed, because the
    // notifier is not there.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(stored("https://a.test"), "allow");

    auto other = openTab("https://b.test/");
    notifier.there = true;
    ask(*other);
    sheets.answer(sheetResponse::first);
    EXPECT_EQ(answers.back(), true);
    EXPECT_EQ(stored("https://b.test"), "allow");
    // Decided: no question.
    auto questions = sheets.shown.size();
    ask(*tab);
    EXPECT_EQ(sheets.shown.size(), questions);
    // The kept choice takes effect as soon as delivery is possible again: the tab that was told
    // false now gets true.
    EXPECT_EQ(answers.back(), true);
}

TEST_F(WebNotificationsTest, DontAllowStoresDenyAndAStalePageStoresNothing) {
    auto tab = openTab("https://a.test/");
    ask(*tab);
    sheets.answer(sheetResponse::second);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(stored("https://a.test"), "deny");

    auto other = openTab("https://b.test/");
    ask(*other);
    // The page changes while the question for b.test is still up. Pressing allow must then be
    // stored neither for the site that asked nor for the one now shown.
    other->load(*Url::parse("https://c.test/"));
    page(*other).finishLoad(other->currentNavigation.handle, "https://c.test/", "c");
    sheets.answer(sheetResponse::first);
    EXPECT_FALSE(stored("https://b.test"));
    EXPECT_FALSE(stored("https://c.test"));

    // A background tab, a window that is not key or an insecure page is never asked.
    auto background = openTab("https://d.test/", false);
    auto before = sheets.shown.size();
    ask(*background);
    // Lowered just for this request and raised again, so that the next one is turned down for its
    // address and not for the window.
    host.keyWindow = false;
    ask(*other);
    host.keyWindow = true;
    auto plain = openTab("http://e.test/");
    ask(*plain);
    EXPECT_EQ(sheets.shown.size(), before);
    // One false for the pressed refusal, one for the page that went away, and three for the
    // requests that showed no sheet. A request is answered even when no question is put.
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, false}));
}

TEST_F(WebNotificationsTest, FiveAMinutePerTabThenOneMoreOnceTheOldestIsAMinuteOld) {
    store("https://a.test", "allow");
    auto tab = openTab("https://a.test/");
    // Shown at seconds 0 to 4, with the clock at 5 when the loop ends.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(show(*tab, std::to_string(i)));
        clock.advance(1s);
    }
    EXPECT_FALSE(show(*tab, "5"));
    EXPECT_EQ(notifier.delivered.size(), 5u);
    // Brings the clock to 60, when the one from second 0 is exactly a minute old and stops
    // counting. The refused "5" must not have used a place, or "6" would be refused too. After
    // "6", the times 1, 2, 3, 4 and 60 fill the limit again.
    clock.advance(55s);
    EXPECT_TRUE(show(*tab, "6"));
    EXPECT_FALSE(show(*tab, "7"));
    EXPECT_EQ(notifier.delivered.back().first, notificationIdentifier(tab->id, "6"));
    EXPECT_EQ(notifier.delivered.back().second.subtitle, "a.test");

    // Without permission, nothing reaches the desktop.
    auto denied = openTab("https://b.test/");
    EXPECT_FALSE(show(*denied, "1"));
    // The five from the loop and "6"; refused ones never reach the notifier.
    EXPECT_EQ(notifier.delivered.size(), 6u);
}

TEST_F(WebNotificationsTest, AClickRevealsTheTabAndReachesThePageOnlyWhileItShowsTheSamePage) {
    store("https://a.test", "allow");
    auto tab = openTab("https://a.test/");
    ASSERT_TRUE(show(*tab, "42"));
    std::vector<std::string> clicked;
    auto click = [&](BrowserTab&, const std::string& id) { clicked.push_back(id); };
    service.activate(notificationIdentifier(tab->id, "42"), click);
    EXPECT_EQ(clicked, std::vector<std::string>{"42"});
    EXPECT_EQ(host.revealed.size(), 1u);

    // The new page is on the same site, but it is another navigation. A click still brings the tab
    // forward, while the callback stays at one call, since the new page does not know the id.
    tab->load(*Url::parse("https://a.test/next"));
    page(*tab).finishLoad(tab->currentNavigation.handle, "https://a.test/next", "next");
    service.activate(notificationIdentifier(tab->id, "42"), click);
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(host.revealed.size(), 2u);

    // Closed by the page: withdrawn, and a click does nothing.
    tab->closeNotification(tab->existingWebView().get(), "42");
    EXPECT_EQ(notifier.withdrawn, std::vector<std::string>{notificationIdentifier(tab->id, "42")});
    // The target went with the withdrawal, so the count of reveals stays at 2.
    service.activate(notificationIdentifier(tab->id, "42"), click);
    EXPECT_EQ(host.revealed.size(), 2u);
}

TEST_F(WebNotificationsTest, ForgettingAProfileWithdrawsItsNotificationsAndManyTargetsStartOver) {
    store("https://a.test", "allow");
    auto tab = openTab("https://a.test/");
    ASSERT_TRUE(show(*tab, "1"));
    service.forgetProfile(profileID);
    EXPECT_EQ(notifier.withdrawn, std::vector<std::string>{notificationIdentifier(tab->id, "1")});
    EXPECT_TRUE(service.targets.empty());

    // Fills the targets directly, as showing this many would hit the rate limit. With 201 entries
    // present, the next shown notification clears the old ones and leaves its own.
    for (int i = 0; i < 201; ++i)
        service.targets["web.old." + std::to_string(i)] = {profileID, tab->id, tab->weakHandle(),
                                                           tab->currentNavigation.id};
    ASSERT_TRUE(show(*tab, "2"));
    EXPECT_EQ(service.targets.size(), 1u);
    EXPECT_TRUE(service.targets.count(notificationIdentifier(tab->id, "2")));
}
