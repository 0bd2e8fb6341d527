#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/search/ExternalAppLinks.h"

namespace mirl {
namespace {

using P = ExternalAppLinkPolicy;

ExternalAppLinkPreference choice(P policy) { return {"Mail", "/usr/share/applications/mail.desktop", policy}; }

TEST(ExternalAppLinkPolicies, SiteAndAppChoicesCombine) {
    struct Case {
        std::optional<P> site, app, expected;
    };
    const std::optional<P> none;
    const Case cases[] = {
        {none, none, P::ask},          {none, P::ask, P::ask},          {none, P::allow, P::allow},
        {none, P::block, P::block},    {P::ask, none, P::ask},          {P::ask, P::allow, P::ask},
        {P::ask, P::block, P::block},  {P::allow, none, P::allow},      {P::allow, P::ask, P::ask},
        {P::allow, P::allow, P::allow}, {P::block, P::allow, P::block}, {P::inherit, P::inherit, P::ask},
        {P::allow, P::inherit, P::allow},
    };
    for (const auto& c : cases) {
        Profile profile;
        BrowserPreferences preferences;
        if (c.site) {
            SiteSettings site;
            site.externalAppLinks = c.site;
            profile.siteSettings.emplace();
            (*profile.siteSettings)["https://example.com"] = site;
        }
        if (c.app) preferences.externalAppLinks = ExternalAppLinkPreferences{{"bundle:mail", choice(*c.app)}};
        EXPECT_EQ(effectiveExternalAppLinkPolicy(std::string("bundle:mail"), std::string("https://example.com"),
                                                 profile, preferences),
                  c.expected);
    }
}

TEST(ExternalAppLinkPolicies, PrivateProfilesReadTheirOwnChoicesFirstButAppWideBlocksAndAsksHold) {
    Profile secret;
    secret.privateMode = true;
    BrowserPreferences preferences;
    preferences.externalAppLinks = ExternalAppLinkPreferences{{"bundle:mail", choice(P::ask)}};
    secret.externalAppLinks = ExternalAppLinkPreferences{{"bundle:mail", choice(P::allow)}};
    EXPECT_EQ(externalAppLinkPreference("bundle:mail", secret, preferences)->policy, P::allow);
    EXPECT_EQ(effectiveExternalAppLinkPolicy(std::string("bundle:mail"), std::nullopt, secret, preferences), P::ask);
    (*preferences.externalAppLinks)["bundle:mail"].policy = P::block;
    EXPECT_EQ(effectiveExternalAppLinkPolicy(std::string("bundle:mail"), std::nullopt, secret, preferences), P::block);

    Profile regular;
    regular.externalAppLinks = ExternalAppLinkPreferences{{"bundle:mail", choice(P::allow)}, {"bundle:chat", choice(P::allow)}};
    preferences.externalAppLinks = ExternalAppLinkPreferences{{"bundle:mail", choice(P::ask)}};
    EXPECT_EQ(externalAppLinkPreference("bundle:mail", regular, preferences)->policy, P::ask);
    auto all = externalAppLinkPreferences(regular, preferences);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all["bundle:mail"].policy, P::ask);  // app-wide wins for a regular profile
    EXPECT_EQ(externalAppLinkPreferences(secret, preferences)["bundle:mail"].policy, P::allow);

    setExternalAppLinkPreference(choice(P::block), "bundle:new", secret, preferences);
    EXPECT_TRUE(secret.externalAppLinks->contains("bundle:new"));
    EXPECT_FALSE(preferences.externalAppLinks->contains("bundle:new"));
    setExternalAppLinkPreference(choice(P::block), "bundle:new", regular, preferences);
    EXPECT_TRUE(preferences.externalAppLinks->contains("bundle:new"));
}

TEST(ExternalAppLinkAlert, AsksWithTheSiteAndApplication) {
    auto alert = externalAppLinkAlert(std::string("Mail"), std::string("HTTPS://example.com"), "mailto", false);
    EXPECT_EQ(alert.message, "example.com wants to open Mail");
    EXPECT_EQ(alert.suppressionTitle, "always open Mail");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"open Mail", "cancel"}));
    EXPECT_EQ(externalAppLinkAlert(std::string("Mail"), std::nullopt, "mailto", true).message,
              "this page wants to open Mail");
    auto none = externalAppLinkAlert(std::nullopt, std::nullopt, "ZOOMMTG", false);
    EXPECT_EQ(none.message, "no app can open this link");
    EXPECT_EQ(none.informativeText, "install an app that handles zoommtg links, then try again.");
    EXPECT_FALSE(none.suppressionTitle);
    EXPECT_EQ(externalAppKey({"org.example.Mail", "Mail", "/x.desktop"}), "bundle:org.example.Mail");
    EXPECT_EQ(externalAppKey({"", "Mail", "/x.desktop"}), "path:/x.desktop");
}

class FakeApplications final : public ExternalApplications {
public:
    std::optional<ExternalApplication> application = ExternalApplication{"org.example.Mail", "Mail", "/m.desktop"};
    std::vector<std::string> opened;
    std::optional<std::string> failure;
    std::optional<ExternalApplication> applicationFor(const std::string&) const override { return application; }
    void open(const std::string& link, const ExternalApplication&,
              std::function<void(std::optional<std::string>)> done) override {
        opened.push_back(link);
        done(failure);
    }
};

class FakeWindow final : public ExternalAppLinkWindow {
public:
    ExternalLinkTabFacts current;
    Profile profile;
    BrowserPreferences preferences;
    struct Shown {
        ExternalAppLinkAlert alert;
        std::function<bool()> stillCurrent;
        std::function<void(bool, bool)> answer;
    };
    std::vector<Shown> alerts;
    std::optional<std::string> error;

    FakeWindow() { current.pageAddress = Url::parse("https://example.com/page"); }
    ExternalLinkTabFacts facts() const override { return current; }
    ExternalAppLinkPolicy effectivePolicy(const std::optional<std::string>& app,
                                          const std::optional<std::string>& site) const override {
        return effectiveExternalAppLinkPolicy(app, site, profile, preferences);
    }
    std::optional<ExternalAppLinkPreference> preference(const std::string& key) const override {
        return externalAppLinkPreference(key, profile, preferences);
    }
    void setPreference(const ExternalAppLinkPreference& p, const std::string& key) override {
        setExternalAppLinkPreference(p, key, profile, preferences);
    }
    void presentAlert(const ExternalAppLinkAlert& alert, std::function<bool()> stillCurrent,
                      std::function<void(bool, bool)> answer) override {
        alerts.push_back({alert, std::move(stillCurrent), std::move(answer)});
    }
    void setError(const std::string& text) override { error = text; }
};

class Links : public ::testing::Test {
protected:
    ExternalLinkRequest click(std::string link = "mailto:a@example.com") {
        return {std::move(link), Url::parse("https://example.com/page"), true, true};
    }
    FakeApplications applications;
    FakeWindow window;
    ExternalAppLinks links{applications, window};
};

TEST_F(Links, AsksRecordsTheAppAndOpensWhenConfirmed) {
    links.decide(click());
    ASSERT_EQ(window.alerts.size(), 1u);
    EXPECT_EQ(window.alerts[0].alert.message, "example.com wants to open Mail");
    EXPECT_EQ(window.preferences.externalAppLinks->at("bundle:org.example.Mail").policy, P::inherit);
    EXPECT_TRUE(links.pending());
    links.decide(click());  // ignored while asking, not queued
    EXPECT_EQ(window.alerts.size(), 1u);
    window.alerts[0].answer(true, true);
    EXPECT_FALSE(links.pending());
    EXPECT_EQ(applications.opened, (std::vector<std::string>{"mailto:a@example.com"}));
    EXPECT_EQ(window.preferences.externalAppLinks->at("bundle:org.example.Mail").policy, P::allow);
    links.decide(click());  // now allowed: opens without asking
    EXPECT_EQ(applications.opened.size(), 2u);
    EXPECT_EQ(window.alerts.size(), 1u);
}

TEST_F(Links, CancelStoresNothingAndAStaleAnswerOpensNothing) {
    links.decide(click());
    window.alerts[0].answer(false, true);
    EXPECT_TRUE(applications.opened.empty());
    EXPECT_EQ(window.preferences.externalAppLinks->at("bundle:org.example.Mail").policy, P::inherit);
    links.decide(click());
    window.current.navigationID = Uuid::make();  // the tab navigated meanwhile
    EXPECT_FALSE(window.alerts[1].stillCurrent());
    window.alerts[1].answer(true, false);
    EXPECT_TRUE(applications.opened.empty());
}

TEST_F(Links, TheGateDropsRequestsSilently) {
    struct Case {
        const char* name;
        std::function<void(ExternalLinkRequest&, ExternalLinkTabFacts&)> change;
    };
    const Case cases[] = {
        {"browser scheme", [](auto& r, auto&) { r.link = "HTTPS://example.com"; }},
        {"data", [](auto& r, auto&) { r.link = "Data:text/plain,x"; }},
        {"no scheme", [](auto& r, auto&) { r.link = "example"; }},
        {"disposed", [](auto&, auto& f) { f.disposed = true; }},
        {"background tab", [](auto&, auto& f) { f.shown = false; }},
        {"hidden window", [](auto&, auto& f) { f.windowVisible = false; }},
        {"other profile", [](auto&, auto& f) { f.windowShowsTabProfile = false; }},
        {"cross-site frame", [](auto& r, auto&) {
             r.userInitiated = false;
             r.mainFrame = false;
             r.source = Url::parse("https://ads.example.net/");
         }},
        {"unknown frame", [](auto& r, auto&) {
             r.userInitiated = false;
             r.mainFrame = std::nullopt;
             r.source = Url::parse("https://ads.example.net/");
         }},
    };
    for (const auto& c : cases) {
        FakeWindow w;
        ExternalAppLinks l{applications, w};
        auto request = click();
        c.change(request, w.current);
        l.decide(request);
        EXPECT_TRUE(w.alerts.empty()) << c.name;
        EXPECT_FALSE(w.preferences.externalAppLinks) << c.name;
    }
}

TEST_F(Links, SameSiteFramesAndClicksPassAndAutomaticRepeatsAskOnce) {
    ExternalLinkRequest frame{"zoommtg:join", Url::parse("https://example.com/frame"), false, false};
    links.decide(frame);
    ASSERT_EQ(window.alerts.size(), 1u);
    window.alerts[0].answer(false, false);
    links.decide(frame);  // the same navigation asking again on its own
    EXPECT_EQ(window.alerts.size(), 1u);
    links.decide(click("zoommtg:join"));  // a click asks again
    EXPECT_EQ(window.alerts.size(), 2u);
    ExternalLinkRequest clickedFrame{"zoommtg:x", Url::parse("https://ads.example.net/"), true, false};
    window.alerts[1].answer(false, false);
    links.decide(clickedFrame);
    EXPECT_EQ(window.alerts.size(), 3u);
    EXPECT_EQ(window.alerts[2].alert.message, "ads.example.net wants to open Mail");
}

TEST_F(Links, BlocksOwnAppAndReportsFailures) {
    applications.application = ExternalApplication{std::string(browserApplicationID), "mirl", "/mirl.desktop"};
    links.decide(click());
    EXPECT_TRUE(window.alerts.empty());

    applications.application = ExternalApplication{"org.example.Mail", "Mail", "/m.desktop"};
    window.preferences.externalAppLinks = ExternalAppLinkPreferences{{"bundle:org.example.Mail", choice(P::allow)}};
    applications.failure = "failed";
    links.decide(click());
    EXPECT_EQ(window.error, "couldn’t open Mail. open the app, then try the link again.");

    window.preferences.externalAppLinks = ExternalAppLinkPreferences{{"bundle:org.example.Mail", choice(P::block)}};
    links.decide(click("mailto:b@example.com"));
    EXPECT_TRUE(window.alerts.empty());
}

TEST_F(Links, WithoutAnApplicationTellsSo) {
    applications.application.reset();
    SiteSettings site;
    site.externalAppLinks = P::allow;
    window.profile.siteSettings.emplace();
    (*window.profile.siteSettings)["https://example.com"] = site;
    links.decide(click("zoommtg:join"));
    ASSERT_EQ(window.alerts.size(), 1u);
    EXPECT_EQ(window.alerts[0].alert.message, "no app can open this link");
    window.alerts[0].answer(true, false);
    EXPECT_TRUE(applications.opened.empty());
}

}  // namespace
}  // namespace mirl
