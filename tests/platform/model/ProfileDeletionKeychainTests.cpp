#include <gtest/gtest.h>

#include "core/base/AtomicFile.h"
#include "core/app/BrowserApplication.h"
#include "core/passwords/PasswordVault.h"
#include "platform/SecretKeychain.h"
#include "support/TestEnvironment.h"

using namespace mirl;

// Runs against the session's real secret service (a throw-away gnome-keyring).
TEST(ProfileDeletionKeychain, DeletingAProfileRemovesItsSavedPasswordsAndNoOthers) {
    test::TestEnvironment env;
    SecretKeychain keychain;
    BrowserApplication app(
        BrowserEnvironment{env.mainQueue, env.clock, env.background, keychain, env.defaults, env.dataStores,
                           env.pages, env.topLevelDomains, env.desktop,
                           AppPaths(env.home / "data", env.home / "cache", env.home / "config")});
    env.settle();
    auto gone = app.profiles.get()[0].id;
    auto kept = app.profiles.get()[1].id;
    keychain.save(PasswordVault::service(gone), "alice@example.com", "one");
    keychain.save(PasswordVault::service(gone), "bob@example.com", "two");
    keychain.save(PasswordVault::service(kept), "alice@example.com", "stays");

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
    EXPECT_TRUE(keychain.accounts(PasswordVault::service(gone)).empty());
    EXPECT_EQ(keychain.read(PasswordVault::service(kept), "alice@example.com"), "stays");
    EXPECT_EQ(readFile(env.dataDirectory() / "pending-profile-deletions.json"), "[]");
    keychain.removeAll(PasswordVault::service(kept));
}
