#include <gtest/gtest.h>

#include "core/base/Uuid.h"
#include "platform/SecretKeychain.h"

using namespace mirl;

// Runs against the session's real secret service (a throw-away gnome-keyring).
class SecretKeychainTest : public ::testing::Test {
protected:
    SecretKeychain keychain;
    std::string service = "app.quorvel.mirl.test." + Uuid::make().toString();
    void TearDown() override { keychain.removeAll(service); }
};

TEST_F(SecretKeychainTest, SavesReadsUpdatesAndRemoves) {
    EXPECT_FALSE(keychain.read(service, "alice"));
    keychain.save(service, "alice", "first");
    EXPECT_EQ(keychain.read(service, "alice"), "first");
    keychain.save(service, "alice", "second");  // update in place, no duplicate
    EXPECT_EQ(keychain.read(service, "alice"), "second");
    EXPECT_EQ(keychain.accounts(service), std::vector<std::string>{"alice"});
    keychain.remove(service, "alice");
    EXPECT_FALSE(keychain.read(service, "alice"));
    EXPECT_NO_THROW(keychain.remove(service, "alice"));  // removing what is gone is fine
}

TEST_F(SecretKeychainTest, KeepsBinarySecretsWhole) {
    std::string secret("\0\x01\xFFkey\n\0", 8);
    keychain.save(service, "binary", secret);
    EXPECT_EQ(keychain.read(service, "binary"), secret);
}

TEST_F(SecretKeychainTest, ServicesAreSeparateAndRemoveAllClearsOnlyOne) {
    std::string other = service + ".other";
    keychain.save(service, "b", "1");
    keychain.save(service, "a", "2");
    keychain.save(service, "c", "3");
    keychain.save(other, "a", "other");
    EXPECT_EQ(keychain.accounts(service), (std::vector<std::string>{"a", "b", "c"}));
    keychain.removeAll(service);
    EXPECT_TRUE(keychain.accounts(service).empty());
    EXPECT_EQ(keychain.read(other, "a"), "other");
    keychain.removeAll(other);
}

TEST_F(SecretKeychainTest, APrefixOfAServiceIsAnotherService) {
    keychain.save(service + "x", "a", "1");
    EXPECT_TRUE(keychain.accounts(service).empty());
    keychain.removeAll(service);
    EXPECT_EQ(keychain.read(service + "x", "a"), "1");
    keychain.removeAll(service + "x");
}
