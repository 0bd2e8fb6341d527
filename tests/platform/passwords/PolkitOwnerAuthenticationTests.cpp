#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/passwords/AuthenticationContext.h"
#include "platform/PolkitOwnerAuthentication.h"
#include "support/MainLoop.h"
#include "support/MockPolkitAuthority.h"

namespace mirl {
namespace {

// Polkit answers on the system bus, where a machine's own authority grants root everything;
// these checks ask the test session's bus instead, on which no authority or agent runs.
[[maybe_unused]] const bool polkitOnTheSessionBus = [] {
    if (const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        g_setenv("DBUS_SYSTEM_BUS_ADDRESS", session, TRUE);
    return true;
}();

TEST(PolkitOwnerAuthentication, WithoutAnAgentToAskTheCheckFailsAndSaysWhy) {
    PolkitOwnerAuthentication owner;
    std::optional<OwnerAuthentication::Result> result;
    owner.evaluate(OwnerAuthentication::Purpose::savePassword, "save a password in mirl", std::make_shared<AuthenticationContext>(),
                   [&](OwnerAuthentication::Result answer) { result = answer; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }, 60));
    // No test session runs an authentication agent: nobody can have said yes.
    EXPECT_NE(result->outcome, OwnerAuthentication::Outcome::success);
    if (result->outcome == OwnerAuthentication::Outcome::failed) {
        EXPECT_FALSE(result->message.empty());
    }
}

using MockAuthority = test::MockPolkitAuthority;

TEST(PolkitOwnerAuthentication, TheAuthoritysAnswerIsTheChecksOutcome) {
    using Outcome = OwnerAuthentication::Outcome;
    struct Case {
        const char* name;
        MockAuthority::Answer answer;
        Outcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"authorized", {true, false, false}, Outcome::success, ""},
        {"refused", {false, false, false}, Outcome::failed, "your password wasn\u2019t accepted."},
        {"dismissed", {false, false, true}, Outcome::cancelled, ""},
        {"no agent to ask", {false, true, false}, Outcome::failed,
         "your password can\u2019t be checked here: no polkit authentication agent answered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MockAuthority authority(c.answer);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return authority.owned; }, 30));
        PolkitOwnerAuthentication owner;
        std::optional<OwnerAuthentication::Result> result;
        owner.evaluate(OwnerAuthentication::Purpose::unlockPasswords, "unlock your mirl passwords",
                       std::make_shared<AuthenticationContext>(),
                       [&](OwnerAuthentication::Result answer) { result = answer; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }, 30));
        EXPECT_EQ(result->outcome, c.outcome);
        EXPECT_EQ(result->message, c.message);
        EXPECT_EQ(authority.actions, std::vector<std::string>{"app.quorvel.mirl.unlock-passwords"});
    }
}

TEST(PolkitOwnerAuthentication, ACheckCalledOffAnswersCancelledOnce) {
    PolkitOwnerAuthentication owner;
    auto context = std::make_shared<AuthenticationContext>();
    int answers = 0;
    std::optional<OwnerAuthentication::Result> result;
    context->invalidate();
    owner.evaluate(OwnerAuthentication::Purpose::savePassword, "save a password in mirl", context, [&](OwnerAuthentication::Result answer) {
        ++answers;
        result = answer;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, OwnerAuthentication::Outcome::cancelled);

    auto running = std::make_shared<AuthenticationContext>();
    std::optional<OwnerAuthentication::Result> second;
    owner.evaluate(OwnerAuthentication::Purpose::savePassword, "save a password in mirl", running, [&](OwnerAuthentication::Result answer) {
        ++answers;
        second = answer;
    });
    if (!second) {
        running->invalidate();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->outcome, OwnerAuthentication::Outcome::cancelled);
    }
    EXPECT_EQ(answers, 2);
}

TEST(PolkitOwnerAuthentication, EachPurposeAsksForItsOwnActionAndNeverKeepsTheApproval) {
    std::ifstream file(std::string(MIRL_TESTS_DIR) + "/../resources/polkit/app.quorvel.mirl.policy");
    std::string policy((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(policy.empty());
    // The approval's lifetime is the program's own: polkit must ask every time.
    EXPECT_EQ(policy.find("_keep"), std::string::npos);
    const struct {
        OwnerAuthentication::Purpose purpose;
        const char* action;
    } cases[] = {
        {OwnerAuthentication::Purpose::savePassword, "app.quorvel.mirl.save-password"},
        {OwnerAuthentication::Purpose::fillPassword, "app.quorvel.mirl.fill-password"},
        {OwnerAuthentication::Purpose::unlockPasswords, "app.quorvel.mirl.unlock-passwords"},
        {OwnerAuthentication::Purpose::unlockSideChat, "app.quorvel.mirl.unlock-side-chat"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(PolkitOwnerAuthentication::actionID(c.purpose), c.action);
        EXPECT_NE(policy.find(std::string("<action id=\"") + c.action + "\">"), std::string::npos) << c.action;
    }
}

}  // namespace
}  // namespace mirl
