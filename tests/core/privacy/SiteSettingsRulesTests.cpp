/*
 * Checks the rules behind the site settings panel as plain functions: title, connection label,
 * cookie count, texts, zoom, blocker row, defaults and capture rows. Several tests loop over a
 * table of local Case structs and stream the input into the failure message, so that a failing row
 * can be told from its neighbours. Profiles are plain values built on the spot and passed by
 * pointer, with null for a profile that is gone. The tests share no state beyond the cookie helper
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include "core/base/UrlValue.h"
#include "core/model/Profile.h"
#include "core/privacy/SiteSettingsRules.h"

using namespace mirl;

namespace {

// Only the domain differs between the cookies of the counting test, so the name has a default. Two
// cookies equal in name and path still count as two when their domains are spelled differently, as
// ".example.com" and "example.com" are.
WebsiteCookie cookie(const std::string& domain, const std::string& name = "c") {
    WebsiteCookie c;
    c.domain = domain;
    c.name = name;
    c.path = "/";
    return c;
}

}  // namespace

TEST(SiteSettingsRules, TheTitleDropsOnlyTheSchemeOfTheKey) {
    struct Case {
        std::optional<std::string> origin;
        const char* title;
    };
    const Case cases[] = {
        {"https://example.com", "example.com"}, {"http://example.com:8080", "example.com:8080"},
        {"HTTPS://Example.com", "Example.com"}, {"https://http://odd", "http://odd"},
        {std::nullopt, "no website selected"},
    };
    for (const auto& c : cases) EXPECT_EQ(siteSettingsTitle(c.origin), c.title) << c.origin.value_or("none");
}

TEST(SiteSettingsRules, TheConnectionLabelTrustsOnlyACurrentSecureHttpsTab) {
    struct Case {
        const char* address;
        bool current, secure;
        SiteConnectionLabel label;
    };
    // The scheme decides first: without https both flags are ignored. With https, either flag
    // being false is enough for the "not secure" text, while the label's second field stays true.
    // The scheme is compared as written, so "HTTPS" does not count here, although the title rule
    // accepts it.
    const Case cases[] = {
        {"https://a.test/", true, true, {"encrypted connection", true}},
        {"https://a.test/", false, true, {"some content is not secure", true}},
        {"https://a.test/", true, false, {"some content is not secure", true}},
        {"http://a.test/", true, true, {"connection is not encrypted", false}},
        {"HTTPS://a.test/", true, true, {"connection is not encrypted", false}},
        {"file:///tmp/x", true, true, {"connection is not encrypted", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(siteConnectionLabel(Url::parse(c.address), c.current, c.secure), c.label) << c.address;
    // A missing address gets the unencrypted text even with both flags true.
    EXPECT_EQ(siteConnectionLabel(std::nullopt, true, true).text, "connection is not encrypted");
}

TEST(SiteSettingsRules, ACookieCountsForItsDomainAndItsSubdomainsOnly) {
    // "ample.com" is a plain suffix of "example.com" but not a parent domain, so matching has to
    // stop at a dot. "..." and "" hold no domain name and must match no host.
    const std::vector<WebsiteCookie> cookies{
        cookie(".example.com"),
        cookie("example.com"),
        cookie("Shop.Example.COM"),
        cookie("deep.shop.example.com"),
        cookie("other.example.com"),
        cookie("ample.com"),
        cookie("..."),
        cookie(""),
        cookie("example.com."),
    };
    struct Case {
        const char* host;
        std::size_t count;
    };
    // The match runs from host up to parents, never down. For shop.example.com neither the child
    // "deep.shop.example.com" nor the sibling "other.example.com" counts. For example.com the
    // three spellings of its own name count, and the cookies of its subdomains do not. For "com"
    // nothing counts, although most of the domains end in it.
    const Case cases[] = {
        {"shop.example.com", 4},  // two for the parent, the host itself, the trailing-dot parent
        {"SHOP.example.com", 4}, {"example.com", 3}, {"elsewhere.test", 0}, {"com", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(siteCookieCount(cookies, c.host), c.count) << c.host;
}

TEST(SiteSettingsRules, TextsOfTheCookieRowAndTheConfirmations) {
    // A count that is not known shows an ellipsis, so that it cannot be mistaken for "0 saved".
    EXPECT_EQ(siteCookieCountText(std::nullopt), "…");
    EXPECT_EQ(siteCookieCountText(0), "0 saved");
    EXPECT_EQ(siteCookieCountText(12), "12 saved");
    Profile personal;
    personal.name = "personal";
    EXPECT_EQ(siteClearDataMessage("example.co.uk", &personal),
              "this can sign you out of example.co.uk and its subdomains in personal.");
    EXPECT_EQ(siteClearDataMessage("a.test", nullptr),
              "this can sign you out of a.test and its subdomains in this profile.");
    EXPECT_EQ(siteResetMessage(&personal),
              "This restores default permissions and page preferences for this website in personal.");
    EXPECT_EQ(siteResetMessage(nullptr),
              "This restores default permissions and page preferences for this website in this profile.");
    // The profile line has its own text for a missing profile, while the two messages above fall
    // back to "this profile" within their sentence.
    EXPECT_EQ(siteProfileLine(&personal), "personal");
    EXPECT_EQ(siteProfileLine(nullptr), "profile closed");
}

TEST(SiteSettingsRules, ZoomShowsAsAWholePercentage) {
    struct Case {
        double factor;
        long percent;
    };
    // The factor times 100 is rounded to the nearest whole number. 1.006 gives 100.6 and so 101,
    // 0.994 gives 99.4 and so 99, and 0.125 gives exactly 12.5, which goes up to 13. The product
    // for 1.1 can land slightly above 110 in floating point, so rounding up throughout would be
    // wrong.
    const Case cases[] = {{1.25, 125}, {0.5, 50},   {3.0, 300}, {1.006, 101},
                          {0.125, 13}, {0.994, 99}, {1.1, 110}};
    for (const auto& c : cases) EXPECT_EQ(zoomPercent(c.factor), c.percent) << c.factor;
}

TEST(SiteSettingsRules, TheBlockerRowFollowsTheProfileAndItsExceptions) {
    Profile profile;
    profile.allowedSites = {"Shop.example.com"};
    // The first field says whether blocking applies to the host, the second whether the profile's
    // blocker is on at all. An excepted host therefore gives {false, true}: not blocked now, but
    // the exception can still be taken back.
    EXPECT_EQ(blockerExceptionRow(&profile, std::string("a.test")), (BlockerExceptionRow{true, true}));
    EXPECT_EQ(blockerExceptionRow(&profile, std::string("Shop.example.com")),
              (BlockerExceptionRow{false, true}));
    // Compared as written: another letter case is not the excepted host.
    EXPECT_EQ(blockerExceptionRow(&profile, std::string("shop.example.com")),
              (BlockerExceptionRow{true, true}));
    // With the blocker off both fields are false even for a host without an exception, and a
    // missing profile gives the same row.
    profile.blockerEnabled = false;
    EXPECT_EQ(blockerExceptionRow(&profile, std::string("a.test")), (BlockerExceptionRow{false, false}));
    EXPECT_EQ(blockerExceptionRow(nullptr, std::string("a.test")), (BlockerExceptionRow{false, false}));
}

TEST(SiteSettingsRules, AFieldWithoutAValueShowsItsOwnFallback) {
    // The fallbacks differ from field to field: location is denied, notifications ask and pointer
    // lock is allowed. One common default for the permissions would break this.
    const auto shown = shownSiteSettings(SiteSettings{});
    EXPECT_TRUE(shown.savePasswords);
    EXPECT_TRUE(shown.downloads);
    EXPECT_FALSE(shown.automaticPopups);
    EXPECT_EQ(shown.location, "deny");
    EXPECT_EQ(shown.notifications, "ask");
    EXPECT_EQ(shown.pointerLock, "allow");
    SiteSettings stored;
    stored.location = "allow";
    // The stored false has to win over the fallback true, so the lookup must ask whether a value
    // is present and not whether it is true.
    stored.downloads = false;
    EXPECT_EQ(shownSiteSettings(stored).location, "allow");
    EXPECT_FALSE(shownSiteSettings(stored).downloads);
    EXPECT_EQ(sitePermissionChoices(), (std::vector<std::string>{"ask", "allow", "deny"}));
}

TEST(SiteSettingsRules, TheDefaultRecordTakesThePreferredIdentity) {
    EXPECT_EQ(defaultSiteSettings(std::nullopt).userAgent, UserAgentMode::desktop);
    auto chosen = defaultSiteSettings(UserAgentMode::chromeWindows);
    EXPECT_EQ(chosen.userAgent, UserAgentMode::chromeWindows);
    // Putting the identity back to that of a fresh record makes the two records equal, which
    // proves that the preferred identity is the one thing the default record changes.
    chosen.userAgent = SiteSettings{}.userAgent;
    EXPECT_EQ(chosen, SiteSettings{});
}

TEST(SiteSettingsRules, ALiveDeviceOffersToMuteOrResume) {
    using State = PageMedia::CaptureState;
    using Device = PageMedia::CaptureDevice;
    // A device that is not capturing has no row at all, rather than an empty one.
    EXPECT_FALSE(captureRow(Device::camera, State::none));
    // The last field is the state the button asks for, not the present one: an active camera leads
    // to muted, a muted microphone to active.
    EXPECT_EQ(captureRow(Device::camera, State::active),
              (CaptureRow{"camera is active", "mute", State::muted}));
    EXPECT_EQ(captureRow(Device::microphone, State::muted),
              (CaptureRow{"microphone is muted", "unmute", State::active}));
}
