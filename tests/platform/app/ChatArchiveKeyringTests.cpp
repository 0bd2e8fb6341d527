#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/ai/ChatArchive.h"
#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/sync/SyncSealing.h"
#include "platform/SecretKeychain.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

const std::string vault = "app.quorvel.mirl.chat-vault.v1";

ChatTurn answered(std::string query, std::string answer) {
    ChatTurn turn(Uuid::make(), std::move(query));
    turn.text = std::move(answer);
    turn.complete = true;
    return turn;
}

}  // namespace

// Runs against the session's real secret service (a throw-away gnome-keyring).
TEST(ChatArchiveKeyring, SavedChatsAreSealedUnderAKeyOfTheLoginKeyringAndOpenAtTheNextStart) {
    test::TempDir folder;
    SecretKeychain keychain;
    test::ManualClock clock;
    auto profile = Uuid::make(), id = Uuid::make();
    std::string account;
    {
        ChatArchive archive(folder.path(), &keychain, &clock);
        account = archive.localAccount();
        keychain.remove(vault, account);
        archive.save(id, profile, {answered("which bird hovers?", "the kestrel hovers over fields")});
    }
    auto key = keychain.read(vault, account);
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 32u);
    auto file = folder / "chats-v1.encrypted";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto bytes = readFile(file);
    EXPECT_EQ(bytes.find("kestrel"), std::string::npos);
    ASSERT_TRUE(unsealSyncData(*key, bytes, ""));

    // Another archive of the folder, as at the next start, reads the key back and never makes one.
    ChatArchive again(folder.path(), &keychain, &clock);
    EXPECT_FALSE(again.restoreFailed());
    ASSERT_EQ(again.chats->size(), 1u);
    EXPECT_EQ(again.chats.get()[0].turns[0].text, "the kestrel hovers over fields");
    EXPECT_EQ(keychain.read(vault, account), key);

    // Without its key the file stays as it is.
    keychain.remove(vault, account);
    ChatArchive locked(folder.path(), &keychain, &clock);
    EXPECT_TRUE(locked.restoreFailed());
    EXPECT_THROW(locked.save(Uuid::make(), profile, {answered("q", "a")}), ChatArchiveError);
    EXPECT_THROW(locked.deleteChat(id), ChatArchiveError);
    EXPECT_THROW(locked.deleteChats(profile), ChatArchiveError);
    // A chat synced from another computer under the sync key the keyring holds is refused too.
    keychain.save(vault, "icloud", std::string(32, '\x17'));
    SavedChat synced{Uuid::make(), profile, Date{1000}, {answered("from elsewhere", "merged?")}};
    SyncDocument document;
    document.fields[synced.id.toString()] =
        SyncField{Bytes{locked.seal(deflateRaw(encodeDocument(synced)), true)}, {}};
    EXPECT_THROW(locked.importSyncPayloads(document, profile), ChatArchiveError);
    keychain.remove(vault, "icloud");
    EXPECT_TRUE(locked.chats->empty());
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_FALSE(keychain.read(vault, account));
}

TEST(ChatArchiveKeyring, TwoArchivesMakingTheKeyTogetherShareTheStoredOne) {
    test::TempDir folder;
    SecretKeychain keychain;
    ChatArchive one(folder.path(), &keychain), two(folder.path(), &keychain);
    keychain.remove(vault, one.localAccount());
    auto first = one.key(false, true);
    auto second = two.key(false, true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(keychain.read(vault, one.localAccount()), first);
    // The sync key is another item, and a merge never makes it.
    keychain.remove(vault, "icloud");
    try {
        ChatArchive(folder.path(), &keychain).key(true, false);
        ADD_FAILURE();
    } catch (const ChatKeyError& e) {
        EXPECT_EQ(e.status(), -25300);
    }
    EXPECT_FALSE(keychain.read(vault, "icloud"));
    keychain.remove(vault, one.localAccount());
}

TEST(ChatArchiveKeyring, ASmallPayloadThatInflatesPastTheLimitIsRefusedAndChangesNothing) {
    test::TempDir folder;
    SecretKeychain keychain;
    test::ManualClock clock;
    auto profile = Uuid::make();
    keychain.save(vault, "icloud", std::string(32, '\x29'));
    ChatArchive archive(folder.path(), &keychain, &clock);
    keychain.remove(vault, archive.localAccount());
    archive.save(Uuid::make(), profile, {answered("kept", "as it was")});
    auto bytes = readFile(archive.file());
    // Nine million bytes of one letter compress to a few kilobytes.
    auto packed = deflateRaw(std::string(9000000, 'a'));
    ASSERT_LT(packed.size(), chatSyncPayloadLimit);
    SyncDocument document;
    document.fields[Uuid::make().toString()] = SyncField{Bytes{archive.seal(packed, true)}, {}};
    try {
        archive.importSyncPayloads(document, profile);
        ADD_FAILURE();
    } catch (const ICloudSyncFailure& e) {
        EXPECT_EQ(e.kind(), ICloudSyncFailure::Kind::tooLarge);
    }
    EXPECT_EQ(archive.chats->size(), 1u);
    EXPECT_EQ(readFile(archive.file()), bytes);
    keychain.remove(vault, "icloud");
    keychain.remove(vault, archive.localAccount());
}
