#include <gtest/gtest.h>

#include "core/ai/ClaudeAccount.h"
#include "platform/SecretKeychain.h"
#include "support/FakeClaudeServer.h"
#include "support/ManualClock.h"
#include "support/MemoryUserDefaults.h"
#include "support/WaitingMainQueue.h"

using namespace mirl;

// Runs against the session's real secret service (a throw-away gnome-keyring).
TEST(ClaudeKeyring, TheKeyIsKeptInTheLoginKeyringUntilDisconnecting) {
    SecretKeychain keychain;
    keychain.remove(claudeKeychainService, claudeKeychainAccount);
    test::FakeClaudeServer fake;
    fake.queueModels(test::FakeClaudeServer::modelsPage({"claude-haiku-test"}));
    test::MemoryUserDefaults defaults;
    defaults.setString(claudeOriginKey, fake.origin());
    test::ManualClock clock;
    test::WaitingMainQueue queue;
    {
        ClaudeAccount account(true, defaults, keychain, queue, clock);
        EXPECT_FALSE(account.connected.get());
        account.connect("  sk-ant-keyring\n");
        ASSERT_TRUE(account.connected.get());
        ASSERT_TRUE(queue.runUntil([&] { return !account.checkingModels.get(); }));
        EXPECT_EQ(keychain.read(claudeKeychainService, claudeKeychainAccount), "sk-ant-keyring");
    }
    // A new account, as at the next start, reads the key back.
    ClaudeAccount again(true, defaults, keychain, queue, clock);
    EXPECT_TRUE(again.connected.get());
    EXPECT_EQ(again.error.get(), std::nullopt);
    EXPECT_EQ(again.makeRequest("messages").headers.front(), "x-api-key: sk-ant-keyring");
    again.disconnect();
    EXPECT_FALSE(again.connected.get());
    EXPECT_EQ(keychain.read(claudeKeychainService, claudeKeychainAccount), std::nullopt);
}
