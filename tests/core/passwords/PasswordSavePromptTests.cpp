/*
 * Drives the save prompt from an offer to a stored login, with a vault in memory and an owner
 * check that the test answers by hand. Calling save() starts the check and leaves the prompt
 * saving; the answer then leads to a write that ends the offer, to an error that keeps it, or to
 * nothing. Because the test picks the moment of the answer, it can change settings, profile or
 * offer while the check is pending. The fixture's objects are shared by all cases of a loop, so
 * loops reset what an earlier case may have changed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/passwords/AuthenticationContext.h"
#include "core/windows/WindowPasswordSaving.h"
#include "support/FakePasswordSaving.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

// Sets up a window that shows one offer and a prompt built for that same offer. The two have to
// agree, because a prompt whose offer has been replaced on the window stores nothing.
class PasswordSavePromptTest : public WindowTest {
protected:
    PasswordSavePromptTest() {
        offer.profileID = first;
        offer.origin = "https://example.com";
        offer.username = "ada";
        offer.password = "new secret";
        offer.title = "example";
        window->passwords.passwordOffer = offer;
        prompt = makePasswordSavePrompt(window->passwordFill, offer, vault, owner);
    }
    // Looks the login up by profile, origin and username, and gives null when there is none. The
    // pointer leads into the vault's own map, so it must not be kept once the vault is replaced.
    const MemoryVault::Stored* stored() {
        auto found = vault.logins.find({first, offer.origin, offer.username});
        return found == vault.logins.end() ? nullptr : &found->second;
    }

    PasswordOffer offer;
    MemoryVault vault;
    HeldOwnerCheck owner;
    // Declared last so that it is destroyed first, while the vault and the owner check it was
    // built with still exist.
    std::unique_ptr<PasswordSavePrompt> prompt;
};

TEST_F(PasswordSavePromptTest, SavingANewLoginAsksTheOwnerThenStoresItAndEndsTheOffer) {
    prompt->appear();
    EXPECT_EQ(prompt->title(), "save this password?");
    EXPECT_EQ(prompt->primaryTitle(), "save");
    EXPECT_EQ(prompt->storageSentence(), "save after signing in successfully. stored in the local login keyring for " +
                                             app.profile(first)->name + ".");
    // The check is held until answer() is called, so the lines up to there see the prompt in the
    // middle of saving.
    prompt->save();
    EXPECT_TRUE(prompt->saving.get());
    EXPECT_EQ(prompt->primaryTitle(), "saving\u2026");
    EXPECT_EQ(owner.reasons, std::vector<std::string>{"save a password in mirl"});
    // A second press while the check runs changes nothing.
    prompt->save();
    EXPECT_EQ(owner.reasons.size(), 1u);
    owner.answer(OwnerAuthentication::Outcome::success);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->password, "new secret");
    EXPECT_EQ(stored()->title, "example");
    // The vault notes one flag for each save: false for a new login, true for an update. A single
    // entry also shows that the second press led to no second write.
    EXPECT_EQ(vault.saves, std::vector<bool>{false});
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    EXPECT_FALSE(prompt->saving.get());
    // The check's context is spent once the save is done and cannot serve for another one.
    EXPECT_FALSE(owner.context->isValid());
}

TEST_F(PasswordSavePromptTest, AnUpdateKeepsTheStoredTitleAndNotes) {
    // Stored after the prompt was built but before appear(), so the wording cannot have been
    // settled when the prompt was made.
    vault.logins[{first, offer.origin, offer.username}] = {"old secret", "work account", "the blue one"};
    prompt->appear();
    EXPECT_EQ(prompt->title(), "update this password?");
    EXPECT_EQ(prompt->primaryTitle(), "update");
    prompt->save();
    owner.answer(OwnerAuthentication::Outcome::success);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->password, "new secret");
    // The offer's own title is "example"; on an update the stored one wins and only the password
    // changes.
    EXPECT_EQ(stored()->title, "work account");
    EXPECT_EQ(stored()->notes, "the blue one");
    EXPECT_EQ(vault.saves, std::vector<bool>{true});
    EXPECT_FALSE(window->passwords.passwordOffer.get());
}

TEST_F(PasswordSavePromptTest, FailuresKeepTheOfferAndSayTryAgainButCancellingSaysNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        OwnerAuthentication::Outcome outcome;
        // Whether the window shows the failure text. Cancelling is the user's own choice, so it is
        // the one outcome here without a message.
        bool reported;
    };
    const Case cases[] = {
        {"cancelled", [] {}, OwnerAuthentication::Outcome::cancelled, false},
        {"check failed", [] {}, OwnerAuthentication::Outcome::failed, true},
        {"keyring refused the save", [this] { vault.saveError = "locked"; },
         OwnerAuthentication::Outcome::success, true},
        // A listing that fails never blanks the stored title: nothing is saved.
        {"listing failed",
         [this] {
             vault.logins[{first, offer.origin, offer.username}] = {"old", "kept title", "kept notes"};
             vault.entriesError = "keyring gone";
         },
         OwnerAuthentication::Outcome::success, true},
        {"notes unreadable",
         [this] {
             vault.logins[{first, offer.origin, offer.username}] = {"old", "kept title", "kept notes"};
             vault.notesError = "keyring gone";
         },
         OwnerAuthentication::Outcome::success, true},
    };
    for (const auto& c : cases) {
        // The vault and the error are cleared before arrange() plants the next failure. The offer
        // is not put back, because each case has to leave it on the window, and the next one
        // relies on that.
        vault = MemoryVault{};
        window->error = std::nullopt;
        c.arrange();
        prompt = makePasswordSavePrompt(window->passwordFill, offer, vault, owner);
        prompt->appear();
        prompt->save();
        owner.answer(c.outcome);
        EXPECT_FALSE(prompt->saving.get()) << c.name;
        EXPECT_FALSE(prompt->checkRunning()) << c.name;
        ASSERT_TRUE(window->passwords.passwordOffer.get()) << c.name;
        EXPECT_EQ(window->error.get(), c.reported ? std::optional<std::string>(PasswordSavePrompt::failureText)
                                                  : std::nullopt)
            << c.name;
        // Cases without an arranged login normally skip this. Had a failed save been written after
        // all, the password would be "new secret" and the check would fail.
        if (const auto* login = stored()) {
            EXPECT_EQ(login->password, "old") << c.name;
        }
    }
}

TEST_F(PasswordSavePromptTest, NothingIsStoredWhenTheOfferIsNoLongerWanted) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // Each change withdraws one condition after the save has started. The other offer keeps the
    // same profile, so the profile alone is not enough to recognise an offer.
    const Case cases[] = {
        {"preference off", [this] { setPreferences([](BrowserPreferences& p) { p.savePasswords = false; }); }},
        {"site marked never",
         [this] {
             app.updateProfile(first, [&](Profile& p) {
                 p.siteSettings = std::map<std::string, SiteSettings>{};
                 (*p.siteSettings)[offer.origin].savePasswords = false;
             });
         }},
        {"another offer", [this] { window->passwords.passwordOffer = PasswordOffer{.profileID = first}; }},
        {"other profile shown", [this] { window->selectedProfileID = second; }},
    };
    for (const auto& c : cases) {
        // Puts back all four things the cases change, so each begins with a save that would
        // succeed.
        setPreferences([](BrowserPreferences& p) { p.savePasswords = true; });
        app.updateProfile(first, [](Profile& p) { p.siteSettings.reset(); });
        window->selectedProfileID = first;
        window->passwords.passwordOffer = offer;
        prompt = makePasswordSavePrompt(window->passwordFill, offer, vault, owner);
        prompt->save();
        // Proves that the save really started, so an empty vault afterwards comes from the change
        // and not from a refusal at the outset.
        ASSERT_TRUE(prompt->saving.get()) << c.name;
        c.change();
        owner.answer(OwnerAuthentication::Outcome::success);
        EXPECT_FALSE(stored()) << c.name;
        EXPECT_FALSE(prompt->saving.get()) << c.name;
        // A save that is no longer wanted is dropped silently, unlike a failed one, which sets an
        // error.
        EXPECT_FALSE(window->error.get()) << c.name;
    }
}

TEST_F(PasswordSavePromptTest, LeavingCallsTheCheckOffAndAPrivateProfileNeverStarts) {
    prompt->save();
    // Keeps its own hold on the context, so its validity can still be asked after the prompt is
    // gone.
    auto context = owner.context;
    ASSERT_TRUE(context && context->isValid());
    // The user closes the prompt while the check is up.
    prompt->dismiss();
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    // Destroying the prompt must leave no check that could still be answered, or a late success
    // would reach an object that no longer exists.
    prompt.reset();
    EXPECT_FALSE(context->isValid());
    EXPECT_FALSE(stored());
    EXPECT_FALSE(window->error.get());

    app.updateProfile(first, [](Profile& p) { p.privateMode = true; });
    window->passwords.passwordOffer = offer;
    prompt = makePasswordSavePrompt(window->passwordFill, offer, vault, owner);
    prompt->save();
    EXPECT_FALSE(prompt->saving.get());
    // The one reason comes from the first save above. For a private profile the owner isn't even
    // asked.
    EXPECT_EQ(owner.reasons.size(), 1u);
}

TEST_F(PasswordSavePromptTest, NeverForThisWebsiteEndsTheOfferAndMarksTheSite) {
    // Works without an owner check, since it stores no password.
    prompt->neverForThisWebsite();
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    const auto& sites = app.profile(first)->siteSettings;
    ASSERT_TRUE(sites);
    // The mark is an explicit false under the offer's origin, the same setting that makes a
    // pending save give up in the test of unwanted offers.
    EXPECT_EQ(sites->at(offer.origin).savePasswords, false);
}

}  // namespace
}  // namespace mirl::test
