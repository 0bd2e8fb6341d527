/*
 * Checks the answers to a page that asks for a new window and to a page that asks to close itself.
 * Both tests feed tables of plain request values to a decision function, with no tab or window
 * involved. A new-window row also states whether the pending context-menu address is used up,
 * which is decided separately from the answer.
 */
#include <gtest/gtest.h>

#include "core/tabs/PopupPolicy.h"

using namespace mirl;

TEST(PopupPolicyTest, NewWindowRequests) {
    using A = NewWindowAnswer;
    struct Case {
        const char* what;
        NewWindowRequest request;
        NewWindowAnswer answer;
        bool consumed;
    };
    // Sets only the address and the user flag. The plain rows rely on the other defaults, which
    // must include a window and no target frame, or even a click would be refused.
    auto request = [](std::optional<std::string> address, bool user) {
        NewWindowRequest r;
        r.address = std::move(address);
        r.userInitiated = user;
        return r;
    };
    // The request isn't marked as the user's, so a row that opens something does so because its
    // address equals the pending menu address.
    auto withMenu = [&](std::string address, std::string menu) {
        auto r = request(address, false);
        r.contextMenuWindowURL = menu;
        return r;
    };
    auto allowedSite = request("https://b.test/", false);
    allowedSite.automaticPopupsAllowed = true;
    auto mainFrameMail = request("mailto:a@b.test", false);
    mainFrameMail.fromMainFrame = true;
    auto targeted = request("https://b.test/", true);
    targeted.hasTargetFrame = true;
    auto windowless = request("https://b.test/", true);
    windowless.hasWindow = false;
    // A pending menu address is consumed by the next request even when it doesn't match: c.test is
    // refused while b.test was pending, and b.test is used up all the same. Mail links go outside
    // for a click, for the main frame's script or for the menu, but not for a sub-frame's script.
    // A click doesn't help file, data or javascript addresses.
    const Case cases[] = {
        {"a click", request("https://b.test/", true), A::openTab, false},
        {"a timer", request("https://b.test/", false), A::refuse, false},
        {"a timer on an allowed site", allowedSite, A::openTab, false},
        {"an empty address from a click", request("", true), A::openTab, false},
        {"about:blank from a click", request("about:blank", true), A::openTab, false},
        {"the context menu's link", withMenu("https://b.test/", "https://b.test/"), A::openPopupWindow, true},
        {"another link while the menu's is pending", withMenu("https://c.test/", "https://b.test/"),
         A::refuse, true},
        {"a mail link from a click", request("mailto:a@b.test", true), A::openExternally, false},
        {"a mail link from the main frame's script", mainFrameMail, A::openExternally, false},
        {"a mail link from a sub-frame's script", request("mailto:a@b.test", false), A::refuse, false},
        {"the context menu's mail link", withMenu("mailto:a@b.test", "mailto:a@b.test"), A::openExternally,
         true},
        {"a file from a click", request("file:///etc/passwd", true), A::refuse, false},
        {"data from a click", request("data:text/html,hi", true), A::refuse, false},
        {"javascript from a click", request("javascript:alert(1)", true), A::refuse, false},
        {"a frame target", targeted, A::refuse, false},
        {"no window", windowless, A::refuse, false},
    };
    for (const auto& c : cases) {
        auto decision = decideNewWindow(c.request);
        EXPECT_EQ(decision.answer, c.answer) << c.what;
        EXPECT_EQ(decision.consumeContextMenuURL, c.consumed) << c.what;
    }
}

TEST(PopupPolicyTest, PagesClosingThemselves) {
    using A = PageCloseAnswer;
    struct Case {
        PageCloseRequest request;
        PageCloseAnswer answer;
    };
    // The first row is the one that closes the window. Changing its fifth value from 1 to 2, its
    // sixth to true or its fourth to false closes just the tab. With the fourth already false,
    // clearing any one of the first three values makes the request ignored.
    const Case cases[] = {
        {{true, true, true, true, 1, false}, A::closeWindow},
        {{true, true, true, true, 2, false}, A::closeTab},
        {{true, true, true, true, 1, true}, A::closeTab},
        {{true, true, true, false, 1, false}, A::closeTab},
        {{true, false, true, false, 1, false}, A::ignore},
        {{false, true, true, false, 1, false}, A::ignore},
        {{true, true, false, false, 1, false}, A::ignore},
    };
    for (const auto& c : cases) EXPECT_EQ(decidePageClose(c.request), c.answer);
}
