#include <gtest/gtest.h>

#include "core/sync/SyncAccount.h"
#include "support/MemoryKeychain.h"
#include "support/MemoryUserDefaults.h"

namespace mirl {
namespace {

TEST(SyncAccountStore, ConfiguredOnlyWithAddressUserPasswordAndRecordKey) {
    test::MemoryKeychain keychain;
    test::MemoryUserDefaults defaults;
    SyncAccountStore store(defaults, keychain);
    EXPECT_FALSE(store.configured());

    WebDAVAccount account{"https://dav.example/files/me/", "me", "pw"};
    store.storeAccount(account);
    EXPECT_EQ(store.account().address, account.address);
    EXPECT_EQ(store.account().password, "pw");
    EXPECT_FALSE(store.configured());  // no key yet

    store.storeKeys({std::string(32, 'r'), std::string(32, 'c')});
    EXPECT_TRUE(store.configured());
    EXPECT_EQ(keychain.read(chatVaultKeychainService, chatVaultSyncAccount), std::string(32, 'c'));
    // The password lives only in the secret service.
    EXPECT_FALSE(defaults.value("mirl.sync.password"));
    EXPECT_EQ(defaults.string("mirl.sync.server"), account.address);
    EXPECT_EQ(defaults.string("mirl.sync.user"), "me");

    // A new password for the same account keeps the keys; another user is another account.
    account.password = "new";
    store.storeAccount(account);
    EXPECT_TRUE(store.configured());
    account.user = "someone";
    store.storeAccount(account);
    EXPECT_FALSE(store.recordKey());
    EXPECT_FALSE(store.configured());

    // A stored key of the wrong length is no key.
    keychain.save(syncKeychainService, syncRecordKeyAccount, "short");
    EXPECT_FALSE(store.recordKey());
}

TEST(SyncAccountStore, AsksTheSecretServiceForTheKeyOnceUntilTheKeysChange) {
    test::MemoryKeychain keychain;
    test::MemoryUserDefaults defaults;
    SyncAccountStore store(defaults, keychain);
    WebDAVAccount account{"https://dav.example/files/me/", "me", "pw"};
    store.storeAccount(account);

    EXPECT_FALSE(store.hasRecordKey());
    const int asked = keychain.reads;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(store.hasRecordKey());
    EXPECT_EQ(keychain.reads, asked);

    store.storeKeys({std::string(32, 'r'), std::string(32, 'c')});
    EXPECT_TRUE(store.hasRecordKey());
    EXPECT_TRUE(store.hasRecordKey());
    EXPECT_EQ(keychain.reads, asked + 1);

    // The same account with a new password keeps its key; another user drops it.
    account.password = "new";
    store.storeAccount(account);
    EXPECT_TRUE(store.hasRecordKey());
    account.user = "someone";
    store.storeAccount(account);
    EXPECT_FALSE(store.hasRecordKey());
}

}  // namespace
}  // namespace mirl
