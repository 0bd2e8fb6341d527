#include <gtest/gtest.h>

#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"
#include "core/passwords/PasswordVault.h"
#include "platform/SecretKeychain.h"
#include "platform/SecretLoginKeyring.h"
#include "support/PasswordFakes.h"
#include "support/TestEnvironment.h"

using namespace mirl;

// Runs against the session's real secret service (a throw-away gnome-keyring).
TEST(ProfileDeletionKeychain, DeletingAProfileRemovesItsSavedPasswordsAndNoOthers) {
    test::TestEnvironment env;
    SecretKeychain keychain;
    SecretLoginKeyring logins;
    BrowserApplication app(
        BrowserEnvironment{env.mainQueue, env.clock, env.background, keychain, logins, env.owner, env.defaults, env.dataStores,
                           env.pages, env.topLevelDomains, env.desktop,
                           AppPaths(env.home / "data", env.home / "cache", env.home / "config")});
    env.settle();
    auto gone = app.profiles.get()[0].id;
    auto kept = app.profiles.get()[1].id;
    auto save = [&](const Uuid& profile, const std::string& username, const std::string& password) {
        PasswordVault::write(logins, test::passwordOffer(profile, "https://example.com", username, password),
                             false);
    };
    save(gone, "alice@example.com", "one");
    save(gone, "bob@example.com", "two");
    save(kept, "alice@example.com", "stays");

    std::optional<std::string> failure;
    bool finished = false;
    app.deleteProfile(gone, [&](std::exception_ptr error) {
        finished = true;
        if (!error) return;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    env.settle();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(failure) << *failure;
    EXPECT_TRUE(logins.items(PasswordVault::service(gone)).empty());
    EXPECT_EQ(PasswordVault::readSecret(logins, kept, "https://example.com", "alice@example.com").password, "stays");
    EXPECT_EQ(readFile(env.dataDirectory() / "pending-profile-deletions.json"), "[]");
    logins.removeAll(PasswordVault::service(kept));
}
