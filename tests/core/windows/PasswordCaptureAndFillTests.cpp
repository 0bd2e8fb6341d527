#include <gtest/gtest.h>

#include "core/passwords/CredentialScripts.h"
#include "core/passwords/PasswordVault.h"
#include "support/WindowFixture.h"

using namespace mirl;

namespace {

constexpr const char* target = "0123456789abcdef0123456789abcdef";

// The selected tab on a secure page of example.com, whose password script the test plays.
class PasswordCaptureAndFill : public test::WindowTest {
protected:
    void SetUp() override {
        test::WindowTest::SetUp();
        tab = showPages(1)[0];
        tab->activate();
        finishLoading(*tab);
        pageOf(*tab).onlySecureContent = true;
        sender.mainFrame = true;
        sender.origin = "https://example.com";
    }

    void post(JsonValue body) {
        window->handlePasswordMessage(*tab, body, sender);
        env.settle();
    }
    void saveLogin(const std::string& username, const std::string& password) {
        PasswordOffer login;
        login.profileID = first;
        login.origin = "https://example.com";
        login.username = username;
        login.password = password;
        PasswordVault::write(env.logins, login, false);
    }
    // The fill scripts the page was asked to run, answered `filled`.
    int answerFills(bool filled) {
        int count = 0;
        auto& page = pageOf(*tab);
        for (std::size_t i = 0; i < page.asyncScripts.size(); ++i) {
            if (page.asyncScripts[i].first != *credentialsFillScript() || !page.asyncAnswers[i]) continue;
            ++count;
            ScriptResult result;
            result.value = JsonValue(filled);
            std::exchange(page.asyncAnswers[i], nullptr)(result);
        }
        env.settle();
        return count;
    }
    void fill(const std::string& username) {
        window->fillSavedPassword(*tab, username, "https://example.com", tab->currentNavigation.id,
                                  std::string(target));
        env.settle();
    }

    std::shared_ptr<BrowserTab> tab;
    ScriptMessageSender sender;
};

}  // namespace

TEST_F(PasswordCaptureAndFill, APasswordStepTakesTheUsernameRememberedWithin300Seconds) {
    post(JsonValue::object({{"action", "remember-username"}, {"username", "ada"}}));
    env.clock.advance(std::chrono::seconds(299));
    post(JsonValue::object({{"username", ""}, {"password", "secret"}}));
    ASSERT_TRUE(window->passwords.passwordOffer.get());
    EXPECT_EQ(window->passwords.passwordOffer.get()->username, "ada");
    EXPECT_EQ(window->passwords.passwordOffer.get()->origin, "https://example.com");

    window->passwords.passwordOffer = std::nullopt;
    env.clock.advance(std::chrono::seconds(1));
    post(JsonValue::object({{"username", ""}, {"password", "secret"}}));
    EXPECT_FALSE(window->passwords.passwordOffer.get());
}

TEST_F(PasswordCaptureAndFill, TheSavedPasswordOffersNothingAndAnotherOneAnOffer) {
    saveLogin("ada", "secret");
    post(JsonValue::object({{"username", "ada"}, {"password", "secret"}}));
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    post(JsonValue::object({{"username", "ada"}, {"password", "changed"}}));
    ASSERT_TRUE(window->passwords.passwordOffer.get());
    EXPECT_EQ(window->passwords.passwordOffer.get()->password, "changed");
    EXPECT_EQ(window->passwords.passwordOffer.get()->title, "");
    EXPECT_EQ(window->passwords.passwordOffer.get()->notes, "");
}

TEST_F(PasswordCaptureAndFill, TheSameLoginFilledAgainWithin300SecondsAsksOnce) {
    saveLogin("ada", "secret");
    fill("ada");
    ASSERT_EQ(env.owner.purposes.size(), 1u);
    env.owner.answer(OwnerAuthentication::Outcome::success);
    env.settle();
    EXPECT_EQ(answerFills(true), 1);
    // The secret goes only into the fill's arguments, and what is remembered holds none.
    ASSERT_TRUE(tab->approvedPasswordFill);
    EXPECT_EQ(tab->approvedPasswordFill->username, "ada");

    env.clock.advance(std::chrono::seconds(299));
    fill("ada");
    EXPECT_EQ(env.owner.purposes.size(), 1u);
    EXPECT_EQ(answerFills(true), 1);

    // Once the application was left, the next fill asks again.
    env.desktop.applicationDidResignActive.emit();
    fill("ada");
    EXPECT_EQ(env.owner.purposes.size(), 2u);
}

TEST_F(PasswordCaptureAndFill, AFailedCheckSaysSoAndACancelledOneSaysNothing) {
    saveLogin("ada", "secret");
    fill("ada");
    env.owner.answer(OwnerAuthentication::Outcome::cancelled);
    env.settle();
    EXPECT_FALSE(window->error.get());
    EXPECT_EQ(answerFills(true), 0);

    fill("ada");
    env.owner.answer(OwnerAuthentication::Outcome::failed, "no agent");
    env.settle();
    EXPECT_EQ(window->error.get(), std::optional<std::string>("couldn’t fill this password. try again."));
    EXPECT_EQ(answerFills(true), 0);
}

TEST_F(PasswordCaptureAndFill, AWindowNotKeyAgainWithinASecondFillsNothing) {
    saveLogin("ada", "secret");
    fill("ada");
    native.key = false;
    env.owner.answer(OwnerAuthentication::Outcome::success);
    env.settle();
    env.mainQueue.advance(std::chrono::milliseconds(1100));
    env.settle();
    native.key = true;
    env.settle();
    EXPECT_EQ(answerFills(true), 0);
    EXPECT_FALSE(window->error.get());
    EXPECT_FALSE(window->passwords.passwordAuthentication);
}

TEST_F(PasswordCaptureAndFill, AFormChangedSinceTheOfferSaysToFocusItAgain) {
    saveLogin("ada", "secret");
    fill("ada");
    env.owner.answer(OwnerAuthentication::Outcome::success);
    env.settle();
    EXPECT_EQ(answerFills(false), 1);
    EXPECT_EQ(window->error.get(),
              std::optional<std::string>("the login form changed. focus it again to fill."));
}

TEST_F(PasswordCaptureAndFill, ASecondFillWhileOneAuthenticatesIsRefused) {
    saveLogin("ada", "secret");
    saveLogin("bob", "other");
    fill("ada");
    fill("bob");
    EXPECT_EQ(env.owner.purposes.size(), 1u);
}
