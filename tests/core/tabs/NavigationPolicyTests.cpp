/*
 * Runs navigation requests through the decision functions and compares each result with a table of
 * expected values. A request and a context describing the tab go in, and a decision comes out
 * whose fields say whether to load, cancel or download, what follows, and how the tab's
 * bookkeeping changes. decideNavigation is tested with rules that hold for any frame,
 * decideMainFrameNavigation with those that need the main frame. The last test covers the address
 * helpers, which turn one parsed address into a site key, a display text and a secure origin. The
 * tests share helpers but no mutable state.
 */
#include <gtest/gtest.h>

#include "core/addresses/AddressRules.h"
#include "core/base/SiteOriginKey.h"
#include "core/base/UrlValue.h"
#include "core/tabs/NavigationPolicy.h"

using namespace mirl;

namespace {

using FollowUp = NavigationDecision::FollowUp;
using Target = NavigationTarget;
using Type = NavigationType;

// Builds a request from an address alone: by default it is of type other, stays in its frame, and
// has no modifiers, no method and no download. The address is always set, even when empty, which
// matters because an empty address is allowed as about:blank while a NavigationAction without one
// is cancelled. Arguments are positional, so a case that needs a method must also spell out type,
// target and keys.
NavigationAction action(std::string address, Type type = Type::other, Target target = Target::frame,
                        ModifierKeys keys = {}, std::optional<std::string> method = std::nullopt,
                        bool download = false) {
    NavigationAction out;
    out.address = std::move(address);
    out.type = type;
    out.target = target;
    out.modifiers = keys;
    out.method = std::move(method);
    out.shouldPerformDownload = download;
    return out;
}

// Modifiers left out of the braces keep their defaults. Designated initializers must follow the
// declaration order of the struct, so reordering the fields of ModifierKeys can stop these
// constants from compiling.
constexpr ModifierKeys command{.command = true};
constexpr ModifierKeys commandShift{.command = true, .shift = true};
constexpr ModifierKeys commandOption{.command = true, .option = true};
constexpr ModifierKeys commandOptionShift{.command = true, .option = true, .shift = true};
constexpr ModifierKeys commandControl{.command = true, .control = true};
constexpr ModifierKeys optionShift{.option = true, .shift = true};

}  // namespace

// Command is required for anything but an in-place load: option with shift alone stays in place.
// Option outranks shift, so command, option and shift together give a new window and not a
// foreground tab. Adding control to command brings the click back to in place.
TEST(LinkDisposition, FollowsTheModifierKeys) {
    const std::pair<ModifierKeys, LinkDisposition> cases[] = {
        {{}, LinkDisposition::inPlace},
        {command, LinkDisposition::backgroundTab},
        {commandShift, LinkDisposition::foregroundTab},
        {commandOption, LinkDisposition::newWindow},
        {commandOptionShift, LinkDisposition::newWindow},
        {commandControl, LinkDisposition::inPlace},
        {optionShift, LinkDisposition::inPlace},
    };
    // The failure message prints the modifiers in the order command, option, shift, control, which
    // identifies the row since the cases have no names.
    for (const auto& [keys, disposition] : cases)
        EXPECT_EQ(linkDisposition(keys), disposition)
            << keys.command << keys.option << keys.shift << keys.control;
}

TEST(NavigationPolicy, DecidesWhereANavigationOfAnyFrameGoes) {
    struct Case {
        const char* name;
        NavigationAction action;
        NavigationContext context;
        NavigationPolicy policy;
        FollowUp followUp;
        // Defaults to inPlace so that only the rows expecting openLink spell it out. The loop
        // compares it for every row, so a decision that opens no link must leave its disposition
        // at inPlace.
        LinkDisposition disposition = LinkDisposition::inPlace;
    };
    // The unmodified context stands for an ordinary tab: it owns its page and has a window, which
    // is why a command-click here opens a link. The contexts below each start from the same
    // defaults.
    NavigationContext plain;
    NavigationContext groups;
    groups.linkTabGroups = true;
    NavigationContext notOwned;
    notOwned.ownsPage = false;
    // Tab groups are switched on here as well, so the command-click row shows that without a
    // window the click loads in place even with that preference set.
    NavigationContext windowless;
    windowless.hasWindow = false;
    windowless.linkTabGroups = true;
    using P = NavigationPolicy;
    const Case cases[] = {
        {"a page the tab does not own", action("https://a.test/"), notOwned, P::cancel, FollowUp::none},
        {"a request without an address", NavigationAction{}, plain, P::cancel, FollowUp::none},
        {"a plain load", action("https://a.test/"), plain, P::allow, FollowUp::none},
        {"an empty address is about:blank", action(""), plain, P::allow, FollowUp::none},
        {"a mail link", action("mailto:a@b.test", Type::linkActivated), plain, P::cancel,
         FollowUp::openExternally},
        {"another application's scheme", action("zoommtg://x"), plain, P::cancel, FollowUp::openExternally},
        // Whichever frame asks, local files and inline documents stay with the browser.
        {"a file address", action("file:///etc/hosts"), plain, P::cancel, FollowUp::none},
        {"a data address", action("data:text/html,hi"), plain, P::cancel, FollowUp::none},
        {"a data address for a new window", action("data:text/html,hi", Type::other, Target::newWindow),
         plain, P::cancel, FollowUp::none},
        {"command-click", action("http://a.test/", Type::linkActivated, Target::frame, command), plain,
         P::cancel, FollowUp::openLink, LinkDisposition::backgroundTab},
        {"command-shift-click", action("https://a.test/", Type::linkActivated, Target::frame, commandShift),
         plain, P::cancel, FollowUp::openLink, LinkDisposition::foregroundTab},
        {"command-option-click", action("https://a.test/", Type::linkActivated, Target::frame, commandOption),
         plain, P::cancel, FollowUp::openLink, LinkDisposition::newWindow},
        {"command-click on a link for a new window",
         action("https://a.test/", Type::linkActivated, Target::newWindow, command), plain, P::cancel,
         FollowUp::openLink, LinkDisposition::backgroundTab},
        {"command-control-click is a plain click",
         action("https://a.test/", Type::linkActivated, Target::frame, commandControl), plain, P::allow,
         FollowUp::none},
        {"command-click posting a form",
         action("https://a.test/", Type::linkActivated, Target::frame, command, "POST"), plain, P::allow,
         FollowUp::none},
        {"command-click with a lower-case get",
         action("https://a.test/", Type::linkActivated, Target::frame, command, "get"), plain, P::allow,
         FollowUp::none},
        {"command-click on a blob",
         action("blob:https://a.test/1", Type::linkActivated, Target::frame, command), plain, P::allow,
         FollowUp::none},
        {"a form submission with command held",
         action("https://a.test/", Type::formSubmitted, Target::frame, command), plain, P::allow,
         FollowUp::none},
        {"command-click without a window",
         action("https://a.test/", Type::linkActivated, Target::frame, command), windowless, P::allow,
         FollowUp::none},
        // Which frame a plain click loads in is not known yet: the main frame decides it.
        {"a plain click with tab groups", action("https://a.test/", Type::linkActivated), groups, P::allow,
         FollowUp::none},
        {"a download", action("https://a.test/f.zip", Type::linkActivated, Target::frame, {}, "GET", true),
         groups, P::download, FollowUp::none},
        {"a command-click download",
         action("https://a.test/f.zip", Type::linkActivated, Target::frame, command, "GET", true), plain,
         P::download, FollowUp::none},
        {"a new window", action("https://a.test/", Type::other, Target::newWindow), plain, P::allow,
         FollowUp::none},
        {"an extension page", action("webkit-extension://id/page.html"), plain, P::allow, FollowUp::none},
        {"an upper-case scheme", action("HTTPS://a.test/"), plain, P::allow, FollowUp::none},
        {"an address the engine keeps as written", action("https://a.test/?a[]=1|2"), plain, P::allow,
         FollowUp::none},
    };
    for (const auto& c : cases) {
        auto decision = decideNavigation(c.action, c.context);
        EXPECT_EQ(decision.policy, c.policy) << c.name;
        EXPECT_EQ(decision.followUp, c.followUp) << c.name;
        EXPECT_EQ(decision.disposition, c.disposition) << c.name;
    }
    // The table compares no addresses, so this separate check proves that the empty address is
    // really replaced in the decision and not just let through.
    EXPECT_EQ(decideNavigation(action(""), plain).target, "about:blank");
}

// A plain link opens a tab when the preference is on, the tab has a window, the request is a link
// click without a posting method, and the address is a web page. Failing any one of these gives a
// normal load in the same frame.
TEST(NavigationPolicy, TheMainFrameOpensPlainLinksInATabWithTabGroups) {
    struct Case {
        const char* name;
        NavigationAction action;
        bool linkTabGroups;
        bool hasWindow;
        bool opensTab;
    };
    // The first row meets every condition and each later row breaks exactly one. The form post
    // keeps Type::linkActivated, so it is the POST method alone that rules it out.
    const Case cases[] = {
        {"a plain click", action("https://a.test/", Type::linkActivated), true, true, true},
        {"without the preference", action("https://a.test/", Type::linkActivated), false, true, false},
        {"without a window", action("https://a.test/", Type::linkActivated), true, false, false},
        {"a form post", action("https://a.test/", Type::linkActivated, Target::frame, {}, "POST"), true, true,
         false},
        {"a script's navigation", action("https://a.test/"), true, true, false},
        {"an extension page", action("webkit-extension://id/p", Type::linkActivated), true, true, false},
    };
    // A fresh context for each row keeps one row's settings from leaking into the next.
    for (const auto& c : cases) {
        NavigationContext context;
        context.linkTabGroups = c.linkTabGroups;
        context.hasWindow = c.hasWindow;
        auto decision = decideMainFrameNavigation(c.action, context);
        EXPECT_EQ(decision.opensTab, c.opensTab) << c.name;
        // Opening a tab and cancelling go together: if the load were allowed as well, the link
        // would open twice, once in the new tab and once in place.
        EXPECT_EQ(decision.policy, c.opensTab ? NavigationPolicy::cancel : NavigationPolicy::allow) << c.name;
    }
    // The main frame decision must keep the results of the general one: a page the tab does not
    // own is still cancelled, and an empty address still becomes about:blank.
    NavigationContext notOwned;
    notOwned.ownsPage = false;
    EXPECT_EQ(decideMainFrameNavigation(action("https://a.test/"), notOwned).policy,
              NavigationPolicy::cancel);
    EXPECT_EQ(decideMainFrameNavigation(action(""), NavigationContext{}).target, "about:blank");
}

TEST(NavigationPolicy, KeepsTheMainFramesBookkeeping) {
    NavigationContext context;
    context.pageAddress = "https://a.test/now";
    context.hasOpenerReturnTrail = true;
    struct Case {
        const char* name;
        NavigationAction action;
        // Has three states. True marks a reload and false a user action that is not one, while
        // nullopt, expected for Type::other, makes no statement either way.
        std::optional<bool> reloadRequested;
        bool leavesReturnPath;
        bool sleepEligible;
    };
    // The return path is left by going to a different address, but not by a reload or a
    // back/forward move, even though the latter row has a different address. Sleep eligibility is
    // separate: the POST, the blob and the extension page lose it, whatever they do to the return
    // path.
    const Case cases[] = {
        {"a link elsewhere", action("https://a.test/next", Type::linkActivated), false, true, true},
        {"a link to the page shown", action("https://a.test/now", Type::linkActivated), false, false, true},
        {"a reload", action("https://a.test/now", Type::reload), true, false, true},
        {"a back/forward move", action("https://a.test/old", Type::backForward), false, false, true},
        {"a script's navigation", action("https://a.test/next", Type::other), std::nullopt, true, true},
        {"a form post", action("https://a.test/next", Type::formSubmitted, Target::frame, {}, "POST"), false,
         true, false},
        {"a blob", action("blob:https://a.test/1", Type::other), std::nullopt, true, false},
        {"an extension page", action("webkit-extension://id/p", Type::other), std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        auto decision = decideMainFrameNavigation(c.action, context);
        EXPECT_EQ(decision.reloadRequested, c.reloadRequested) << c.name;
        EXPECT_EQ(decision.leavesOpenerReturnPath, c.leavesReturnPath) << c.name;
        EXPECT_EQ(decision.sleepEligible, c.sleepEligible) << c.name;
    }
    // Set after the loop so that the table runs without it. The same link as in the first row,
    // which left the return path there, must now keep it.
    context.restoringOpenerHistory = true;
    EXPECT_FALSE(decideMainFrameNavigation(action("https://a.test/next", Type::linkActivated), context)
                     .leavesOpenerReturnPath);
}

// The pending login is kept while the origin matches, so the path may change freely but scheme and
// host may not.
TEST(NavigationPolicy, AKeptLoginNameSurvivesOnlyOnItsOrigin) {
    NavigationContext context;
    context.pendingLoginOrigin = "https://login.test";
    auto clears = [&](const char* address) {
        return decideMainFrameNavigation(action(address), context).clearsPendingLogin;
    };
    EXPECT_FALSE(clears("https://login.test/step2"));
    EXPECT_FALSE(clears("https://LOGIN.test:443/x"));
    EXPECT_TRUE(clears("http://login.test/step2"));
    EXPECT_TRUE(clears("https://other.test/"));
}

// The three results follow different rules. The site key is normalized, the display text keeps the
// case and port as written, and the secure origin equals the site key for https and is absent
// otherwise.
TEST(AddressRules, SiteKeysDisplayAddressesAndSecureOrigins) {
    struct Case {
        const char* address;
        std::optional<std::string> siteKey;
        std::string display;
        std::optional<std::string> secure;
    };
    const Case cases[] = {
        {"https://www.example.com/", "https://www.example.com", "example.com", "https://www.example.com"},
        {"http://example.com:80/a?b=1#c", "http://example.com", "example.com:80/a?b=1#c", std::nullopt},
        {"https://Example.COM:8443/p", "https://example.com:8443", "Example.COM:8443/p",
         "https://example.com:8443"},
        {"http://a.test:443/", "http://a.test:443", "a.test:443", std::nullopt},
        {"https://user:pw@a.test/", std::nullopt, "a.test", std::nullopt},
        {"https://WWW.a.test/", "https://www.a.test", "WWW.a.test", "https://www.a.test"},
        {"file:///etc/hosts", std::nullopt, "file:///etc/hosts", std::nullopt},
        {"about:blank", std::nullopt, "about:blank", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.address);
        // Stops the whole test on a failed parse, because the checks below dereference the
        // optional.
        ASSERT_TRUE(url) << c.address;
        EXPECT_EQ(siteOriginKey(*url), c.siteKey) << c.address;
        EXPECT_EQ(displayAddress(url), c.display) << c.address;
        EXPECT_EQ(secureOrigin(*url), c.secure) << c.address;
    }
    // With no address at all the display text is the prompt, so callers can pass an empty
    // optional.
    EXPECT_EQ(displayAddress(std::nullopt), "search or surf...");
}
