#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/passwords/PasswordVault.h"
#include "platform/SecretLoginKeyring.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/PasswordFakes.h"

namespace mirl {
namespace {

using Kind = PasswordVaultError::Kind;

// Runs against the test session's real secret service (a throw-away gnome-keyring).
class SecretLoginKeyringTest : public ::testing::Test,
                               protected test::ManualQueuesPasswordVault<SecretLoginKeyring> {
protected:
    const Uuid profile = Uuid::make();
    const std::string service = PasswordVault::service(profile);

    ~SecretLoginKeyringTest() override { keyring.removeAll(service); }

    PasswordOffer login(std::string username, std::string password, std::string title = "", std::string notes = "") {
        return test::passwordOffer(profile, "https://example.com", std::move(username), std::move(password),
                                   std::move(title), std::move(notes));
    }
    std::optional<PasswordVaultError> save(const PasswordOffer& offer, bool replacing) {
        std::optional<PasswordVaultError> result;
        vault.save(offer, replacing, [&](std::optional<PasswordVaultError> error) { result = std::move(error); });
        settle();
        return result;
    }
    std::vector<PasswordEntry> entries() {
        VaultAnswer<std::vector<PasswordEntry>> result;
        vault.entries(profile, [&](VaultAnswer<std::vector<PasswordEntry>> answer) { result = std::move(answer); });
        settle();
        EXPECT_FALSE(result.error) << result.error->what();
        // The secret service answers in no fixed order.
        auto listed = result.value.value_or(std::vector<PasswordEntry>{});
        std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.account < b.account; });
        return listed;
    }
    std::vector<std::string> usernames() {
        std::vector<std::string> names;
        vault.usernames("https://example.com", profile, [&](std::vector<std::string> found) { names = std::move(found); });
        settle();
        std::sort(names.begin(), names.end());
        return names;
    }
    VaultAnswer<PasswordSecret> secret(const std::string& username) {
        VaultAnswer<PasswordSecret> result;
        vault.secret(profile, "https://example.com", username,
                     [&](VaultAnswer<PasswordSecret> answer) { result = std::move(answer); });
        settle();
        return result;
    }
    // An item another program wrote with only the service and account attributes.
    void storeForeign(const std::string& account, const std::string& password) {
        static const SecretSchema schema = {
            SecretLoginKeyring::schemaName,
            SECRET_SCHEMA_NONE,
            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        GError* error = nullptr;
        ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "someone else", password.c_str(),
                                               nullptr, &error, "service", service.c_str(), "account",
                                               account.c_str(), nullptr));
        ASSERT_FALSE(error);
    }
};

TEST_F(SecretLoginKeyringTest, EveryOperationOfTheVaultRoundTrips) {
    std::vector<Uuid> changes;
    vault.changed.connect([&](const Uuid& id) { changes.push_back(id); });
    ASSERT_FALSE(save(login("alice", "first", "Mail", "a note"), false));
    ASSERT_FALSE(save(login("bob", "second"), false));
    EXPECT_EQ(entries(), (std::vector<PasswordEntry>{
                             {"https://example.com\nalice", "https://example.com", "alice", "Mail"},
                             {"https://example.com\nbob", "https://example.com", "bob", ""}}));
    EXPECT_EQ(usernames(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(secret("alice").value, (PasswordSecret{"first", "a note"}));
    std::optional<bool> found, missing;
    vault.contains(profile, "https://example.com", "alice", [&](bool answer) { found = answer; });
    vault.contains(profile, "https://example.com", "nobody", [&](bool answer) { missing = answer; });
    settle();
    EXPECT_EQ(found, true);
    EXPECT_EQ(missing, false);

    ASSERT_FALSE(save(login("alice", "changed", "Post"), true));
    EXPECT_EQ(secret("alice").value, (PasswordSecret{"changed", ""}));
    EXPECT_EQ(entries().at(0).title, "Post");

    std::optional<std::optional<PasswordVaultError>> removed;
    vault.remove(entries().at(1), profile, [&](std::optional<PasswordVaultError> error) { removed = std::move(error); });
    settle();
    ASSERT_TRUE(removed);
    EXPECT_FALSE(*removed);
    EXPECT_EQ(usernames(), std::vector<std::string>{"alice"});
    EXPECT_EQ(secret("bob").error->kind(), Kind::notFound);

    std::optional<std::optional<PasswordVaultError>> cleared;
    vault.deleteAll(profile, [&](std::optional<PasswordVaultError> error) { cleared = std::move(error); });
    settle();
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(*cleared);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(changes.size(), 5u);
}

TEST_F(SecretLoginKeyringTest, ADuplicateNewLoginStoresNothing) {
    ASSERT_FALSE(save(login("alice", "first"), false));
    auto refused = save(login("alice", "second"), false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::duplicateItem);
    EXPECT_EQ(keyring.items(service).size(), 1u);
    EXPECT_EQ(secret("alice").value->password, "first");
}

TEST_F(SecretLoginKeyringTest, AnItemWithoutTheMarkerIsReadAndReplacedNotDoubled) {
    storeForeign("https://example.com\nalice", "legacy");
    EXPECT_EQ(secret("alice").value, (PasswordSecret{"legacy", ""}));
    ASSERT_FALSE(save(login("alice", "fresh", "", "now with notes"), true));
    auto items = keyring.items(service);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].marker, std::string(PasswordVault::itemMarker));
    EXPECT_EQ(items[0].label, "mirl · https://example.com");
    EXPECT_EQ(secret("alice").value, (PasswordSecret{"fresh", "now with notes"}));
    // Not replacing, the older item still counts as the saved login.
    storeForeign("https://example.com\nbob", "legacy");
    EXPECT_EQ(save(login("bob", "other"), false)->kind(), Kind::duplicateItem);
    EXPECT_EQ(keyring.items(service).size(), 2u);
}

// What a kill leaves between the two steps of replacing an item of another form: the new item
// beside the older one. The login reads as the new one, and the next save removes the older.
TEST_F(SecretLoginKeyringTest, AnOlderItemBesideItsReplacementReadsAsTheReplacement) {
    storeForeign("https://example.com\nalice", "legacy");
    keyring.add(service, "https://example.com\nalice", std::string(PasswordVault::itemMarker), "mirl · Mail",
                R"({"password":"fresh","notes":"n"})");
    ASSERT_EQ(keyring.items(service).size(), 2u);
    EXPECT_EQ(secret("alice").value, (PasswordSecret{"fresh", "n"}));
    EXPECT_EQ(entries(), (std::vector<PasswordEntry>{
                             {"https://example.com\nalice", "https://example.com", "alice", "Mail"}}));
    ASSERT_FALSE(save(login("alice", "later", "Post"), true));
    auto items = keyring.items(service);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].marker, std::string(PasswordVault::itemMarker));
    EXPECT_EQ(items[0].label, "mirl · Post");
    EXPECT_EQ(secret("alice").value, (PasswordSecret{"later", ""}));
}

TEST_F(SecretLoginKeyringTest, AForeignItemWhoseUsernameHoldsATabIsNeverListedOrOffered) {
    storeForeign("https://example.com\nev\til", "stolen?");
    storeForeign("https://example.com\u202E\nmallory", "x");
    ASSERT_FALSE(save(login("alice", "pw"), false));
    EXPECT_EQ(keyring.items(service).size(), 3u);
    auto listed = entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].username, "alice");
    EXPECT_EQ(usernames(), std::vector<std::string>{"alice"});
}

}  // namespace
}  // namespace mirl
