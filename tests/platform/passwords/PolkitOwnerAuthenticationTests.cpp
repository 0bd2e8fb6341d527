#include <gtest/gtest.h>

#include <optional>

#include "core/passwords/AuthenticationContext.h"
#include "platform/PolkitOwnerAuthentication.h"
#include "support/MainLoop.h"

namespace mirl {
namespace {

TEST(PolkitOwnerAuthentication, WithoutAnAgentToAskTheCheckFailsAndSaysWhy) {
    PolkitOwnerAuthentication owner;
    std::optional<OwnerAuthentication::Result> result;
    owner.evaluate("save a password in mirl", std::make_shared<AuthenticationContext>(),
                   [&](OwnerAuthentication::Result answer) { result = answer; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }, 60));
    // No test session runs an authentication agent: nobody can have said yes.
    EXPECT_NE(result->outcome, OwnerAuthentication::Outcome::success);
    if (result->outcome == OwnerAuthentication::Outcome::failed) EXPECT_FALSE(result->message.empty());
}

TEST(PolkitOwnerAuthentication, ACheckCalledOffAnswersCancelledOnce) {
    PolkitOwnerAuthentication owner;
    auto context = std::make_shared<AuthenticationContext>();
    int answers = 0;
    std::optional<OwnerAuthentication::Result> result;
    context->invalidate();
    owner.evaluate("save a password in mirl", context, [&](OwnerAuthentication::Result answer) {
        ++answers;
        result = answer;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, OwnerAuthentication::Outcome::cancelled);

    auto running = std::make_shared<AuthenticationContext>();
    std::optional<OwnerAuthentication::Result> second;
    owner.evaluate("save a password in mirl", running, [&](OwnerAuthentication::Result answer) {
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

}  // namespace
}  // namespace mirl
