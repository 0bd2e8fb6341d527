/*
 * Checks where a choice about links to an external application is stored and which choice is read
 * back. The tests write and remove choices through functions that take the window, while
 * sharedPolicy and ownPolicy look straight into the application's preferences and a profile's
 * record, which separates the stored value from the one in effect. Regular profiles share the
 * preferences; a private profile has its own entries, which come before the shared ones.
 */
#include <gtest/gtest.h>

#include "core/windows/TabExternalAppLinks.h"
#include "support/WindowFixture.h"

using namespace mirl;

class ExternalAppLinkChoices : public test::WindowTest {
protected:
    Uuid addProfile(bool privateMode) {
        Profile profile;
        profile.name = privateMode ? "secret" : "work";
        profile.privateMode = privateMode;
        app.profiles.modify([&](auto& all) { all.push_back(profile); });
        return profile.id;
    }
    static ExternalAppLinkPreference mail(ExternalAppLinkPolicy policy) { return {"Mail", "/apps/mail.desktop", policy}; }
    // Gives nullopt both when there is no map at all and when the map lacks the key, so a match
    // with a policy also shows that an entry exists.
    std::optional<ExternalAppLinkPolicy> sharedPolicy() const {
        const auto& shared = app.preferences().externalAppLinks;
        if (!shared || !shared->contains(key)) return std::nullopt;
        return shared->at(key).policy;
    }
    // The profile is dereferenced without a check, so the id has to name one in the application's
    // list.
    std::optional<ExternalAppLinkPolicy> ownPolicy(const Uuid& profileID) const {
        const auto& own = app.profile(profileID)->externalAppLinks;
        if (!own || !own->contains(key)) return std::nullopt;
        return own->at(key).policy;
    }
    const std::string key = "bundle:org.example.Mail";
};

TEST_F(ExternalAppLinkChoices, ARegularProfilesChoiceIsAppWideAndAPrivateOneStaysInTheProfile) {
    const Uuid secret = addProfile(true);
    setExternalAppLinkPreference(*window, mail(ExternalAppLinkPolicy::allow), key, first);
    EXPECT_EQ(sharedPolicy(), ExternalAppLinkPolicy::allow);
    // The choice was made through first, yet second reads it as well.
    EXPECT_EQ(externalAppLinkPreference(*window, key, second)->policy, ExternalAppLinkPolicy::allow);

    setExternalAppLinkPreference(*window, mail(ExternalAppLinkPolicy::block), key, secret);
    EXPECT_EQ(ownPolicy(secret), ExternalAppLinkPolicy::block);
    EXPECT_EQ(sharedPolicy(), ExternalAppLinkPolicy::allow);
    EXPECT_EQ(externalAppLinkPreference(*window, key, secret)->policy, ExternalAppLinkPolicy::block);
    EXPECT_EQ(externalAppLinkPreference(*window, key, first)->policy, ExternalAppLinkPolicy::allow);
}

TEST_F(ExternalAppLinkChoices, ForgettingInARegularWindowClearsEveryRegularProfile) {
    const Uuid secret = addProfile(true);
    setExternalAppLinkPreference(*window, mail(ExternalAppLinkPolicy::allow), key, first);
    // Own choices of regular profiles are only read as a fallback, and cleared with the app-wide one.
    for (const Uuid& id : {first, second, secret})
        window->updateProfile(id, [&](Profile& p) { p.externalAppLinks = {{{key, mail(ExternalAppLinkPolicy::ask)}}}; });
    // The removal takes no profile, so the selected one decides how far it reaches.
    window->selectedProfileID = first;
    removeExternalAppLinkPreference(*window, key);
    EXPECT_FALSE(sharedPolicy());
    EXPECT_FALSE(ownPolicy(first));
    EXPECT_FALSE(ownPolicy(second));
    EXPECT_EQ(ownPolicy(secret), ExternalAppLinkPolicy::ask);
    // Empty although the private profile still has its entry, because a regular profile is
    // selected.
    EXPECT_TRUE(externalAppLinkPreferences(*window).empty());
}

TEST_F(ExternalAppLinkChoices, ForgettingInAPrivateWindowLeavesTheAppWideChoiceShowing) {
    const Uuid secret = addProfile(true);
    setExternalAppLinkPreference(*window, mail(ExternalAppLinkPolicy::block), key, first);
    setExternalAppLinkPreference(*window, mail(ExternalAppLinkPolicy::allow), key, secret);
    // With the private profile selected, the removal reaches only its own entry. The policy in
    // effect goes from its allow back to the shared block.
    window->selectedProfileID = secret;
    EXPECT_EQ(externalAppLinkPreferences(*window).at(key).policy, ExternalAppLinkPolicy::allow);
    removeExternalAppLinkPreference(*window, key);
    EXPECT_FALSE(ownPolicy(secret));
    EXPECT_EQ(sharedPolicy(), ExternalAppLinkPolicy::block);
    EXPECT_EQ(externalAppLinkPreferences(*window).at(key).policy, ExternalAppLinkPolicy::block);
}
