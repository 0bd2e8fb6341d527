#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/ai/SideChatAccess.h"
#include "core/base/Desktop.h"
#include "core/passwords/AuthenticationContext.h"
#include "support/FakePasswordSaving.h"

using namespace mirl;

namespace {

using Outcome = OwnerAuthentication::Outcome;

// An owner check whose answer comes only when the test gives it, even after it was called off,
// as a system prompt's reply can arrive late.
class LateOwnerCheck : public OwnerAuthentication {
public:
    void evaluate(Purpose, const std::string&, std::shared_ptr<AuthenticationContext> check,
                  std::function<void(Result)> done) override {
        context = std::move(check);
        pending = std::move(done);
    }
    std::shared_ptr<AuthenticationContext> context;
    std::function<void(Result)> pending;
};

struct Lock {
    test::HeldOwnerCheck owner;
    Desktop desktop;
    int locks = 0;
    SideChatAccess access{&owner, &desktop, [this] { ++locks; }};
    std::vector<bool> answers;

    void ask(bool required = true) {
        access.unlock(required, [this](bool shown) { answers.push_back(shown); });
    }
};

}  // namespace

TEST(SideChatAccess, WhenNotRequiredTheChatShowsWithoutAPromptAndStaysLocked) {
    Lock lock;
    lock.ask(false);
    EXPECT_EQ(lock.answers, std::vector<bool>{true});
    EXPECT_TRUE(lock.owner.purposes.empty());
    EXPECT_FALSE(lock.access.unlocked.get());
}

TEST(SideChatAccess, CallersWhileThePromptIsOpenShareItAndAnUnlockHoldsUntilLocked) {
    Lock lock;
    lock.ask();
    lock.ask();
    ASSERT_EQ(lock.owner.purposes, std::vector{OwnerAuthentication::Purpose::unlockSideChat});
    EXPECT_EQ(lock.owner.reasons[0], "unlock side chat in mirl");
    EXPECT_TRUE(lock.access.authenticating.get());
    EXPECT_TRUE(lock.answers.empty());
    lock.owner.answer(Outcome::success);
    EXPECT_EQ(lock.answers, (std::vector<bool>{true, true}));
    EXPECT_TRUE(lock.access.unlocked.get());
    EXPECT_FALSE(lock.access.authenticating.get());

    // Reopening needs no prompt, whatever the setting says.
    lock.ask();
    lock.ask(false);
    EXPECT_EQ(lock.owner.purposes.size(), 1u);
    EXPECT_EQ(lock.answers.size(), 4u);
}

TEST(SideChatAccess, ACancelledPromptSaysNothingAndAFailedOneSaysTryAgain) {
    struct Case {
        Outcome outcome;
        std::optional<std::string> error;
    };
    for (const Case& c : {Case{Outcome::cancelled, std::nullopt}, Case{Outcome::failed, SideChatAccess::failureText}}) {
        Lock lock;
        lock.ask();
        lock.owner.answer(c.outcome, "the agent's own words");
        EXPECT_EQ(lock.answers, std::vector<bool>{false});
        EXPECT_EQ(lock.access.error.get(), c.error);
        EXPECT_FALSE(lock.access.unlocked.get());
        EXPECT_FALSE(lock.access.authenticating.get());
        // Asking again clears the text while the new prompt runs.
        lock.ask();
        EXPECT_EQ(lock.access.error.get(), std::nullopt);
        EXPECT_TRUE(lock.access.authenticating.get());
    }
}

TEST(SideChatAccess, SleepOrAnotherUserLocksAndDismissesAnOpenPrompt) {
    for (bool sleep : {true, false}) {
        Lock lock;
        lock.ask();
        lock.ask();
        auto prompt = lock.owner.context;
        if (sleep)
            lock.desktop.screensDidSleep.emit();
        else
            lock.desktop.sessionDidResignActive.emit();
        EXPECT_EQ(lock.answers, (std::vector<bool>{false, false}));
        EXPECT_FALSE(prompt->isValid()) << "the prompt is dismissed";
        EXPECT_FALSE(lock.access.authenticating.get());
        EXPECT_EQ(lock.access.error.get(), std::nullopt);
        EXPECT_EQ(lock.locks, 1);

        lock.ask();
        lock.owner.answer(Outcome::success);
        ASSERT_TRUE(lock.access.unlocked.get());
        lock.desktop.screensDidSleep.emit();
        EXPECT_FALSE(lock.access.unlocked.get()) << "an unlocked lock locks again";
    }
}

TEST(SideChatAccess, AnAnswerAfterALockIsDropped) {
    LateOwnerCheck owner;
    int locks = 0;
    SideChatAccess access(&owner, nullptr, [&] { ++locks; });
    std::vector<bool> answers;
    access.unlock(true, [&](bool shown) { answers.push_back(shown); });
    access.lock();
    EXPECT_EQ(answers, std::vector<bool>{false});
    owner.pending({Outcome::success, {}});
    EXPECT_FALSE(access.unlocked.get());
    EXPECT_FALSE(access.authenticating.get());
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(locks, 1);
}

TEST(SideChatAccess, WithoutAnOwnerCheckUnlockingFailsWithTheText) {
    SideChatAccess access(nullptr, nullptr, [] {});
    std::optional<bool> shown;
    access.unlock(true, [&](bool answer) { shown = answer; });
    EXPECT_EQ(shown, false);
    EXPECT_EQ(access.error.get(), std::string(SideChatAccess::failureText));
}
