/*
 * Exercises the encrypted chat archive from the outside: sealing format, record encoding, the key
 * in the keyring, the file on disk and the payloads exchanged by sync. One fixture owns a
 * temporary folder, an in-memory keyring and a hand-driven clock, and every archive opened from it
 * shares them, so opening a second one stands for the next run of the program. Two fixtures build
 * on it. One hands the archive a worker queue and a main queue that move only when a test runs
 * them, while the other keeps a synchronous archive open and builds sync documents for it. Without
 * queues, results and exceptions come back within the call; with them, they arrive after both
 * queues have run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/ai/ChatArchive.h"
#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/sync/SyncSealing.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryKeychain.h"
#include "support/TempDir.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace {

// Reads two digits at a time, so "cafe" becomes the bytes 0xca and 0xfe. An odd last digit is
// dropped by the i + 1 bound, and std::stoi throws on a pair that does not start with a hex digit.
std::string bytesFromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// Letters in a fixed random order: text that does not compress.
std::string incompressibleText(std::size_t size) {
    std::string noise(size, '\0');
    std::uint32_t state = 7;
    for (auto& c : noise) {
        // Unsigned 32-bit arithmetic wraps, which gives the same text on every platform. The first
        // step takes 7 to 3429651764.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the letter comes from the
        // high half. For the first state, 3429651764 >> 16 is 52332, and 52332 % 26 is 20, the
        // letter 'u'.
        c = static_cast<char>('a' + (state >> 16) % 26);
    }
    return noise;
}

// How reading the profile's payloads for sync fails; none when they are read.
std::optional<ICloudSyncFailure::Kind> payloadsFailure(ChatArchive& archive, const Uuid& profile) {
    // Only ICloudSyncFailure is turned into a value. Anything else, such as the ChatArchiveError
    // of an archive that is not ready, passes through and fails the test. Payloads that are still
    // waiting to be made also count as no failure here.
    try {
        archive.syncPayloads(profile);
    } catch (const ICloudSyncFailure& e) {
        return e.kind();
    }
    return std::nullopt;
}

// The turn must be complete: a save stamps an incomplete turn that has no error with "this answer
// was interrupted.", which would disturb tests that compare what was stored.
ChatTurn archivedTurn(std::string query, std::string answer = "an answer") {
    ChatTurn turn(Uuid::make(), std::move(query));
    turn.text = std::move(answer);
    turn.complete = true;
    turn.phase = AnswerPhase::complete;
    return turn;
}

// Fills the four parts that an export leaves out and a merge has to keep: account, images,
// documents and capture. The turn keeps its id, query and answer.
ChatTurn turnWithLocalParts(ChatTurn turn) {
    turn.accountID = "account-1";
    // A hex escape runs on for as long as hex digits follow. The 'j' after \xd8 ends it, so text
    // starting with a letter from a to f could not stand there.
    turn.images = {{Uuid::make(), "photo.jpg", Bytes{"\xff\xd8jpeg"}, 4}};
    turn.documents = std::vector<ChatDocumentAttachment>{{Uuid::make(), "notes.txt", "the notes", 9}};
    TabChatCapture capture;
    capture.id = Uuid::make();
    capture.title = "a page";
    capture.target.url = "https://a.test/";
    capture.jpeg = Bytes{"\xff\xd8shot"};
    turn.capture = capture;
    return turn;
}

// Keeps only the permission bits, without the file type. The struct starts zeroed, so a path that
// stat cannot read gives 0 and not a stray value.
mode_t archiveFileMode(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Archives hold pointers to the keyring and the clock, so none may outlive the fixture. Archives
// local to a test body satisfy this, since they go before the fixture does.
struct Archive : ::testing::Test {
    test::TempDir folder;
    test::MemoryKeychain keychain;
    test::ManualClock clock;
    Uuid profile = Uuid::make();

    // Each call builds a new archive with no cached key, so it has to read the file and the
    // keyring again.
    std::unique_ptr<ChatArchive> open() {
        return std::make_unique<ChatArchive>(folder.path(), &keychain, &clock);
    }
    std::filesystem::path file() const { return folder / "chats-v1.encrypted"; }
    // Works out the keyring account of the file's key apart from the archive: a digest of the
    // absolute, normalized folder path. If the archive derived it differently, the lookups with
    // items.at would throw.
    std::string localAccount() const {
        return hexDigest(std::filesystem::absolute(folder.path()).lexically_normal().string());
    }
};

}  // namespace

// Pins the sealed layout to a published vector: nonce, then cipher text, then tag, with nothing
// between them. A round trip through our own sealing would still pass if both directions changed
// together; this would not.
TEST(ChatSealing, OpensTheNistVectorOfA256BitKey) {
    // AES-GCM test case 15 of the published GCM test vectors (the 256-bit ones of SP 800-38D), no AAD.
    auto key = bytesFromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    auto sealed = bytesFromHex(
        "cafebabefacedbaddecaf888"
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f6"
        "1e"
        "6393ba7a0abcc9f662898015ad"
        "b094dac5d93471bdec1a502270e3cc6c");
    auto plain = unsealSyncData(key, sealed, "");
    ASSERT_TRUE(plain);
    EXPECT_EQ(
        *plain,
        bytesFromHex(
            "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6"
            "b525b16aedf5aa0de657ba637b391aafd255"));
    // The 92 bytes split into 12 + 64 + 16.
    auto box = chatSealedBox(sealed);
    EXPECT_EQ(box.nonce.size(), 12u);
    EXPECT_EQ(box.cipherText.size(), 64u);
    EXPECT_EQ(box.tag.size(), 16u);
    // Nonce and tag alone take 12 + 16 = 28 bytes. One byte less cannot be split, while exactly 28
    // is a valid box around an empty cipher text.
    EXPECT_THROW(chatSealedBox(std::string(27, 'x')), ChatSealError);
    EXPECT_NO_THROW(chatSealedBox(std::string(28, 'x')));
}

// Compares the encoded text literally, so the names and the order of the keys are part of the
// stored format.
TEST(SavedChatRecord, IsAnObjectOfFourRequiredKeysAndTakesItsTitleFromTheFirstQuestion) {
    SavedChat chat{*Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
                   *Uuid::fromString("00000000-0000-0000-0000-000000000001"),
                   Date{12.5},
                   {}};
    EXPECT_EQ(
        encodeDocument(chat),
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","profileID":"00000000-0000-0000-0000-000000000001",)"
        R"("updatedAt":12.5,"turns":[]})");
    EXPECT_EQ(chat.title(), "new chat");
    chat.turns = {archivedTurn("  " + std::string(100, 'a')), archivedTurn("second")};
    // The title is cut at 80 characters and leading spaces count: 2 spaces and 78 letters remain
    // of the 102 characters. The second question plays no part.
    EXPECT_EQ(chat.title(), "  " + std::string(78, 'a'));
    // Each string leaves out one key, in turn id, profileID, updatedAt and turns, and keeps the
    // other three.
    for (
        const char* broken :
        {R"({"profileID":"00000000-0000-0000-0000-000000000001","updatedAt":1,"turns":[]})",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","updatedAt":1,"turns":[]})",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","profileID":"00000000-0000-0000-0000-000000000001","turns":[]})",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","profileID":"00000000-0000-0000-0000-000000000001","updatedAt":1})"})
        EXPECT_THROW(decodeDocument<SavedChat>(broken), JsonError) << broken;
}

TEST_F(Archive, TheFirstSaveMakesTheKeyAndAPrivateFileThatHidesTheAnswer) {
    auto archive = open();
    EXPECT_TRUE(archive->chats->empty());
    EXPECT_FALSE(archive->error.get());
    // Opening alone leaves no trace on disk; the file appears with the first save.
    EXPECT_FALSE(std::filesystem::exists(file()));
    auto chat = Uuid::make();
    archive->save(chat, profile, {archivedTurn("what is a kestrel?", "a small falcon that hovers")});
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(archiveFileMode(file()), 0600u);
    auto bytes = readFile(file());
    EXPECT_EQ(bytes.find("falcon"), std::string::npos);
    EXPECT_EQ(bytes.find("kestrel"), std::string::npos);
    auto key = keychain.items.at({"app.quorvel.mirl.chat-vault.v1", localAccount()});
    ASSERT_EQ(key.size(), 32u);
    // Opens the file by hand with the key from the keyring, which shows that the stored key is the
    // one used and that the plain text is the encoded list, not compressed as sync payloads are.
    auto plain = unsealSyncData(key, bytes, "");
    ASSERT_TRUE(plain);
    auto stored = decodeSavedChats(*plain);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, chat);
    EXPECT_EQ(stored[0].updatedAt, clock.now());

    // The second archive shares no memory with the first, so the answer can only have come through
    // the file and the keyring.
    auto again = open();
    EXPECT_FALSE(again->restoreFailed());
    ASSERT_EQ(again->chats->size(), 1u);
    EXPECT_EQ(again->chats.get()[0].turns[0].text, "a small falcon that hovers");
}

// Runs each kind of damage through every way of writing. A failed restore leaves the list empty,
// so a write that went ahead would replace chats that might still be opened later, for instance
// once the keyring is unlocked.
TEST_F(Archive, AFileThatCannotBeOpenedIsKeptAndEveryWriteIsRefused) {
    struct Damage {
        const char* name;
        std::function<void(Archive&)> apply;
    };
    const Damage damages[] = {
        {"shorter than 28 bytes", [](Archive& t) { writeFileAtomically(t.file(), std::string(27, 'x')); }},
        {"a flipped byte",
         [](Archive& t) {
             auto bytes = readFile(t.file());
             // Byte 20 lies past the 12-byte nonce, inside the cipher text, so the length is still
             // right and only the authentication tag can reveal the change.
             bytes[20] ^= 1;
             writeFileAtomically(t.file(), bytes);
         }},
        {"another key", [](Archive& t) { t.keychain.items.begin()->second = std::string(32, 'k'); }},
        {"no key", [](Archive& t) { t.keychain.items.clear(); }},
        {"a key of 31 bytes", [](Archive& t) { t.keychain.items.begin()->second = std::string(31, 'k'); }},
        {"a locked keyring", [](Archive& t) { t.keychain.failing = true; }},
    };
    for (const auto& damage : damages) {
        // Each round starts from nothing: the file and the key of the last round go and the
        // keyring works again. Otherwise the save below would meet the previous damage and be
        // refused itself.
        std::filesystem::remove(file());
        keychain.items.clear();
        keychain.failing = false;
        open()->save(Uuid::make(), profile, {archivedTurn("kept")});
        damage.apply(*this);
        // Taken after the damage, since the damaged state is what the refused calls must leave
        // alone.
        auto before = readFile(file());
        auto keysBefore = keychain.items;

        auto archive = open();
        EXPECT_TRUE(archive->restoreFailed()) << damage.name;
        EXPECT_TRUE(archive->chats->empty()) << damage.name;
        EXPECT_EQ(archive->error.get(),
                  "saved chats couldn’t be unlocked. the encrypted file has been retained.")
            << damage.name;
        EXPECT_THROW(archive->save(Uuid::make(), profile, {archivedTurn("lost?")}), ChatArchiveError)
            << damage.name;
        ASSERT_TRUE(archive->error.get());
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. The refused save has replaced the message from the restore.
        EXPECT_EQ(archive->error.get()->rfind("chat couldn’t be saved: ", 0), 0u) << *archive->error.get();
        EXPECT_THROW(archive->deleteChat(Uuid::make()), ChatArchiveError) << damage.name;
        EXPECT_THROW(archive->deleteChats(profile), ChatArchiveError) << damage.name;
        bool erased = false;
        archive->eraseProfileData(profile, [&](std::exception_ptr failure) { erased = !failure; });
        EXPECT_FALSE(erased) << damage.name;
        if (std::string(damage.name) != "a locked keyring") {
            EXPECT_EQ(keychain.items, keysBefore) << damage.name;
        }
        // A merge that changes nothing writes nothing; one that would is refused.
        SyncDocument removal;
        // A field without a value stands for a removal, here of a chat the archive does not have.
        removal.fields[Uuid::make().toString()] = SyncField{};
        EXPECT_NO_THROW(archive->importSyncPayloads(removal, profile)) << damage.name;
        // Sealing the payload below needs the keyring to answer. In the locked case it also shows
        // that a failed restore lasts as long as the archive object: the keyring works again, yet
        // the import is still refused.
        keychain.failing = false;
        auto id = Uuid::make();
        SavedChat incoming{id, profile, clock.now(), {archivedTurn("from elsewhere")}};
        SyncDocument arriving;
        arriving.fields[id.toString()] =
            SyncField{Bytes{archive->seal(deflateRaw(encodeDocument(incoming)), true)}, {}};
        EXPECT_THROW(archive->importSyncPayloads(arriving, profile), ChatArchiveError) << damage.name;
        EXPECT_EQ(readFile(file()), before) << damage.name;
        EXPECT_TRUE(archive->chats->empty()) << damage.name;
    }
}

TEST_F(Archive, ASaveKeepsTheLastHundredTurnsMarksInterruptedAnswersAndDropsCaptureTargets) {
    auto archive = open();
    std::vector<ChatTurn> turns;
    for (int i = 0; i < 101; ++i) turns.push_back(archivedTurn("question " + std::to_string(i)));
    // One turn too many means the first is dropped and the rest move down by one: turns[99] is
    // checked as saved[98] and turns[100] as saved[99].
    turns[99].complete = false;
    turns[100].complete = false;
    // An incomplete turn that already has an error keeps it; only one without an error is marked
    // as interrupted.
    turns[100].error = "the provider stopped.";
    turns[50].captureTarget = TabChatTarget{Uuid::make(), profile, Uuid::make(), "https://a.test/"};
    auto id = Uuid::make();
    archive->save(id, profile, turns);
    const auto& saved = archive->chats.get().at(0).turns;
    ASSERT_EQ(saved.size(), 100u);
    EXPECT_EQ(saved.front().query, "question 1");
    EXPECT_EQ(saved[98].error, "this answer was interrupted.");
    EXPECT_FALSE(saved[98].complete);
    EXPECT_EQ(saved[99].error, "the provider stopped.");
    for (const auto& turn : saved) EXPECT_FALSE(turn.captureTarget);
    EXPECT_EQ(saved[0].error, std::nullopt);

    auto bytes = readFile(file());
    // Saving no turns does nothing. Comparing bytes is enough to prove it, because a write would
    // have drawn a new nonce and changed the file.
    archive->save(Uuid::make(), profile, {});
    EXPECT_EQ(readFile(file()), bytes);
    EXPECT_EQ(archive->chats->size(), 1u);
}

TEST_F(Archive, SavingAnIdAgainReplacesItAndTheListIsNewestFirstWhileTheFileKeepsWriteOrder) {
    auto archive = open();
    auto first = Uuid::make(), second = Uuid::make();
    archive->save(first, profile, {archivedTurn("first")});
    // Saves are stamped from the clock, which stands still unless moved. Without this step both
    // chats would have the same time and newest first would decide nothing.
    clock.advance(1s);
    archive->save(second, profile, {archivedTurn("second")});
    clock.advance(1s);
    archive->save(first, profile, {archivedTurn("first"), archivedTurn("again")});
    ASSERT_EQ(archive->chats->size(), 2u);
    EXPECT_EQ(archive->chats.get()[0].id, first);
    EXPECT_EQ(archive->chats.get()[0].turns.size(), 2u);
    EXPECT_EQ(archive->chats.get()[1].id, second);

    // The file holds the published order without the replaced chat, the saved one last.
    auto reopened = open();
    // Before the last save the published order was second, first. Taking first out and adding it
    // at the end gives second, first again, and opening shows that order as it stands in the file,
    // without sorting it.
    ASSERT_EQ(reopened->chats->size(), 2u);
    EXPECT_EQ(reopened->chats.get()[0].id, second);
    EXPECT_EQ(reopened->chats.get()[1].id, first);
}

TEST_F(Archive, DeletingRewritesTheFileEvenWhenNothingMatchedAndAProfileTakesOnlyItsOwnChats) {
    auto archive = open();
    auto other = Uuid::make();
    auto kept = Uuid::make(), gone = Uuid::make();
    archive->save(kept, other, {archivedTurn("other profile")});
    archive->save(gone, profile, {archivedTurn("this profile")});
    auto before = readFile(file());
    archive->deleteChat(Uuid::make());
    auto after = readFile(file());
    EXPECT_NE(after, before);  // a new nonce
    // A new nonce changes every sealed byte but not the length, as the same list encodes to the
    // same number of bytes.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(archive->chats->size(), 2u);

    bool done = false;
    // This archive has no queues, so the callback has run by the time the call returns.
    archive->eraseProfileData(profile, [&](std::exception_ptr failure) { done = !failure; });
    EXPECT_TRUE(done);
    ASSERT_EQ(archive->chats->size(), 1u);
    EXPECT_EQ(archive->chats.get()[0].id, kept);
    archive->deleteChat(kept);
    EXPECT_TRUE(archive->chats->empty());
    // Deleting the last chat leaves a sealed empty list, which opens like any other.
    EXPECT_TRUE(open()->chats->empty());
}

// With no file there is nothing to erase, and writing an empty list would make a key and a file
// merely because a profile was deleted.
TEST_F(Archive, AnArchiveNeverWrittenStaysUnwrittenWhenAProfileGoes) {
    auto archive = open();
    bool done = false;
    archive->eraseProfileData(profile, [&](std::exception_ptr failure) { done = !failure; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_TRUE(keychain.items.empty());
}

TEST_F(Archive, AFailedWriteKeepsTheListAndSaysWhy) {
    auto archive = open();
    archive->save(Uuid::make(), profile, {archivedTurn("kept")});
    // The key is cached for the run, so only the disk can fail now: a folder where the file goes
    // can't be replaced, even by the superuser.
    std::filesystem::remove(file());
    std::filesystem::create_directory(file());
    std::filesystem::create_directory(file() / "inside");
    EXPECT_THROW(archive->save(Uuid::make(), profile, {archivedTurn("not kept")}), ChatArchiveError);
    EXPECT_EQ(archive->chats->size(), 1u);
    ASSERT_TRUE(archive->error.get());
    EXPECT_EQ(archive->error.get()->rfind("chat couldn’t be saved: ", 0), 0u);
    // The failed replacement must not have cleared the folder out of its way.
    EXPECT_TRUE(std::filesystem::exists(file() / "inside"));
    std::filesystem::remove_all(file());
    // A save that works clears the earlier error. It writes the whole list from memory, so "kept"
    // returns to disk although its file was removed above.
    archive->save(Uuid::make(), profile, {archivedTurn("kept too")});
    EXPECT_FALSE(archive->error.get());
    EXPECT_EQ(open()->chats->size(), 2u);
}

// Finds the exact border. A file over the limit could be written but not loaded again, so it has
// to be refused before it reaches the disk.
TEST_F(Archive, AWriteWhoseSealedFileWouldPassTheLoadLimitIsRefused) {
    auto archive = open();
    std::vector<SavedChat> list(1);
    list[0].id = Uuid::make();
    list[0].profileID = profile;
    list[0].turns = {archivedTurn("", "")};
    auto overhead = encodeSavedChats(list).size();
    // A 'q' takes one byte in JSON, so the list encodes to limit - 27 bytes. Sealing adds 28 for
    // nonce and tag, which makes limit + 1.
    list[0].turns[0].query.assign(chatArchiveByteLimit - overhead - 27, 'q');
    ASSERT_EQ(encodeSavedChats(list).size() + 28, chatArchiveByteLimit + 1);
    EXPECT_THROW(archive->write(list), ChatArchiveError);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // One letter less brings the sealed file to exactly the limit, which is still accepted and
    // still opens.
    list[0].turns[0].query.pop_back();
    archive->write(list);
    EXPECT_EQ(std::filesystem::file_size(file()), chatArchiveByteLimit);
    EXPECT_FALSE(open()->restoreFailed());
}

// The refusal has to come before the file is replaced. Once such a list was on disk, the next run
// could not restore it, and the chats saved earlier would be locked away with it.
TEST_F(Archive, AListThatCouldNotBeReadBackIsNeverWritten) {
    auto archive = open();
    archive->save(Uuid::make(), profile, {archivedTurn("kept")});
    auto before = readFile(file());
    auto turn = archivedTurn("a source without an address");
    turn.sources = {{"", "nothing"}};
    EXPECT_THROW(archive->save(Uuid::make(), profile, {turn}), ChatArchiveError);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(archive->chats->size(), 1u);
    EXPECT_FALSE(open()->restoreFailed());
}

TEST_F(Archive, AKeyringItemThatIsNot32BytesLeavesTheKeyUnavailableAndIsNeverWrittenOver) {
    keychain.items[{"app.quorvel.mirl.chat-vault.v1", localAccount()}] = "short";
    auto archive = open();
    // No file exists yet, so there is nothing to restore and the bad item goes unnoticed until a
    // key is needed.
    EXPECT_FALSE(archive->restoreFailed());
    try {
        // The first argument picks the sync key over the file's key, the second allows a missing
        // key to be made. An item of the wrong size does not count as missing, so even with
        // permission nothing is made.
        archive->key(false, true);
        ADD_FAILURE();
    } catch (const ChatKeyError& e) {
        EXPECT_EQ(e.status(), 0);
    }
    EXPECT_THROW(archive->save(Uuid::make(), profile, {archivedTurn("q")}), ChatArchiveError);
    EXPECT_EQ(keychain.items.at({"app.quorvel.mirl.chat-vault.v1", localAccount()}), "short");
}

TEST_F(Archive, ASecondArchiveOfTheSameFolderUsesTheKeyTheFirstStored) {
    auto one = open();
    // Both archives are open before a key exists. The second may make one too, so it has to find
    // the stored one first; two different keys would leave the file readable to only one of them.
    auto two = open();
    auto a = one->key(false, true);
    auto b = two->key(false, true);
    EXPECT_EQ(a, b);
    keychain.items.clear();
    // Fetched once per run and role.
    EXPECT_EQ(one->key(false, false), a);
    try {
        // A new archive has nothing cached and may not make a key, so the emptied keyring surfaces
        // as this error status.
        open()->key(true, false);
        ADD_FAILURE();
    } catch (const ChatKeyError& e) {
        EXPECT_EQ(e.status(), -25300);
    }
}

TEST_F(Archive, ARunWithAnotherDataFolderUsesAnotherKey) {
    test::TempDir other;
    ChatArchive here(folder.path(), &keychain, &clock), there(other.path(), &keychain, &clock);
    EXPECT_NE(here.localAccount(), there.localAccount());
    EXPECT_EQ(here.localAccount().size(), 64u);
    // Appending an empty part only adds a trailing separator. It is the same folder, so the
    // account must match, or the same data would be looked up under another key.
    EXPECT_EQ(ChatArchive(folder.path() / "", &keychain, &clock).localAccount(), here.localAccount());
}

// ---- sync payloads ----

// The program's archive: file, keyring and writes on its worker, answers through the main queue.
struct QueuedArchive : Archive {
    test::ManualBackgroundQueue background;
    test::ManualMainQueue mainQueue{clock};

    std::unique_ptr<ChatArchive> queued() {
        return std::make_unique<ChatArchive>(folder.path(), &keychain, &clock, std::nullopt,
                                             ChatArchive::KeyLoader{}, &background, &mainQueue);
    }
    // Work on one queue can post to the other, so both are run until a full pass finds nothing.
    // Adding the counts, where || could skip the second call, makes sure both queues run in each
    // pass.
    void settle() {
        while (background.runAll() + mainQueue.runUntilIdle() > 0) {
        }
    }
};

TEST_F(QueuedArchive, OpensOnTheWorkerAndShowsTheChatsOnlyWhenTheAnswerArrives) {
    open()->save(Uuid::make(), profile, {archivedTurn("kept from before")});
    const int readsBefore = keychain.reads;
    auto archive = queued();
    // Reading the keyring may block, so the constructor leaves it to the worker.
    EXPECT_EQ(keychain.reads, readsBefore);  // nothing asked of the keyring in the call
    EXPECT_FALSE(archive->ready.get());
    EXPECT_TRUE(archive->chats->empty());
    // An empty list here would read as deletions to sync.
    EXPECT_THROW(archive->syncPayloads(profile), ChatArchiveError);
    background.runAll();
    EXPECT_FALSE(archive->ready.get());  // the answer waits for the main thread
    mainQueue.runUntilIdle();
    EXPECT_TRUE(archive->ready.get());
    ASSERT_EQ(archive->chats->size(), 1u);
    EXPECT_EQ(archive->chats.get()[0].turns[0].query, "kept from before");
}

// Both saves are given while the list in memory is still empty. They have to be applied on top of
// what the file turns out to hold, and the third on top of the second, or a chat would be lost.
TEST_F(QueuedArchive, SavesGivenBeforeTheFileOpensAndInARowAreAllKept) {
    open()->save(Uuid::make(), profile, {archivedTurn("first")});
    auto archive = queued();
    std::vector<std::string> outcomes;
    auto record = [&](std::exception_ptr failure) { outcomes.push_back(failure ? "failed" : "saved"); };
    archive->save(Uuid::make(), profile, {archivedTurn("second")}, record);
    archive->save(Uuid::make(), profile, {archivedTurn("third")}, record);
    EXPECT_TRUE(outcomes.empty());
    settle();
    EXPECT_EQ(outcomes, (std::vector<std::string>{"saved", "saved"}));
    ASSERT_EQ(archive->chats->size(), 3u);
    EXPECT_EQ(open()->chats->size(), 3u);
}

// With queues the refusal is known only after the call has returned, so it travels as an
// exception_ptr. The delete has no callback and reports through the error alone.
TEST_F(QueuedArchive, ARefusedWriteGoesToItsCallerAndTheErrorWithoutThrowing) {
    writeFileAtomically(file(), std::string(27, 'x'));
    auto archive = queued();
    settle();
    EXPECT_TRUE(archive->restoreFailed());
    std::exception_ptr failure;
    bool finished = false;
    EXPECT_NO_THROW(
        archive->save(Uuid::make(), profile, {archivedTurn("refused")}, [&](std::exception_ptr f) {
            finished = true;
            failure = f;
        }));
    EXPECT_NO_THROW(archive->deleteChat(Uuid::make()));
    settle();
    ASSERT_TRUE(finished);
    EXPECT_THROW(std::rethrow_exception(failure), ChatArchiveError);
    ASSERT_TRUE(archive->error.get());
    EXPECT_EQ(archive->error.get()->rfind("chat couldn’t be saved: ", 0), 0u);
    EXPECT_EQ(readFile(file()), std::string(27, 'x'));
}

TEST_F(QueuedArchive, ASaveGivenJustBeforeTheArchiveGoesStillReachesTheFile) {
    auto archive = queued();
    bool heard = false;
    archive->save(Uuid::make(), profile, {archivedTurn("last words")},
                  [&](std::exception_ptr) { heard = true; });
    // The queued work is run after its archive is destroyed, so it must own what it needs to write
    // and must not reach back into the object.
    archive.reset();
    settle();
    EXPECT_FALSE(heard);  // its owner is gone: nobody is told
    ASSERT_EQ(open()->chats->size(), 1u);
}

TEST_F(QueuedArchive, SyncPayloadsAreSealedOnTheWorkerAndAskedForAgainOnceMade) {
    auto archive = queued();
    auto id = Uuid::make();
    archive->save(id, profile, {archivedTurn("synced")});
    settle();
    int made = 0;
    archive->syncPayloadsMade.connect([&] { ++made; });
    const int reads = keychain.reads;
    // No value means not made yet, which differs from an empty map, meaning the profile has no
    // chats. The first request posts the work; the second finds it pending and adds none.
    EXPECT_FALSE(archive->syncPayloads(profile));
    EXPECT_FALSE(archive->syncPayloads(profile));  // asked twice, made once
    EXPECT_EQ(keychain.reads, reads);              // no keyring and no sealing in the call
    EXPECT_FALSE(keychain.items.contains({"app.quorvel.mirl.chat-vault.v1", "icloud"}));
    EXPECT_EQ(background.pendingCount(), 1u);
    background.runAll();
    EXPECT_EQ(made, 0);  // the answer waits for the main thread
    mainQueue.runUntilIdle();
    EXPECT_EQ(made, 1);
    auto payloads = archive->syncPayloads(profile);
    ASSERT_TRUE(payloads);
    ASSERT_EQ(payloads->count(id.toString()), 1u);
    // Undoes the steps of an export in reverse: unseal with the sync key, inflate, decode.
    auto chat = decodeDocument<SavedChat>(
        inflateRaw(*unsealSyncData(archive->key(true, false), payloads->at(id.toString()).value, ""),
                   chatSyncInflatedLimit));
    EXPECT_EQ(chat.turns[0].query, "synced");
    EXPECT_EQ(background.pendingCount(), 0u);

    // A save makes them stale: none until the worker has sealed the new list, whose payload
    // differs; an unchanged chat keeps its bytes.
    auto other = Uuid::make();
    archive->save(other, profile, {archivedTurn("another")});
    settle();
    EXPECT_FALSE(archive->syncPayloads(profile));
    settle();
    EXPECT_EQ(made, 2);
    auto again = archive->syncPayloads(profile);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 2u);
    // Sealing the chat again would have drawn a new nonce, so equal bytes prove that the earlier
    // payload was reused and sync sees no change in it.
    EXPECT_EQ(again->at(id.toString()), payloads->at(id.toString()));
}

TEST_F(QueuedArchive, APayloadTooLargeForSyncIsThrownWhenAskedAgainUntilTheListChanges) {
    // Random letters still cost about 4.7 bits each after Huffman coding, so 1,100,000 of them
    // pack to roughly 646,000 bytes, above the 600,000 a payload may have.
    const std::string noise = incompressibleText(1100000);
    auto archive = queued();
    auto id = Uuid::make();
    archive->save(id, profile, {archivedTurn(noise)});
    settle();
    EXPECT_FALSE(archive->syncPayloads(profile));
    settle();
    // The failure is kept with the list it came from, so asking again repeats it. Deleting the
    // chat changes the list, and the next request starts the work anew.
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_EQ(payloadsFailure(*archive, profile), ICloudSyncFailure::Kind::tooLarge);
    }
    archive->deleteChat(id);
    settle();
    EXPECT_FALSE(archive->syncPayloads(profile));
    settle();
    auto none = archive->syncPayloads(profile);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(ChatDeflate, IsRawAndStopsInflatingPastItsLimit) {
    std::string text(9000000, 'a');
    auto packed = deflateRaw(text);
    EXPECT_LT(packed.size(), 20000u);
    // A zlib stream with the usual 32 KB window begins with 0x78; raw deflate starts directly with
    // its first block.
    EXPECT_NE(static_cast<unsigned char>(packed[0]), 0x78);  // no zlib header
    EXPECT_EQ(inflateRaw(packed, 9000000), text);
    try {
        inflateRaw(packed, 8000000);
        ADD_FAILURE();
    } catch (const ICloudSyncFailure& e) {
        EXPECT_EQ(e.kind(), ICloudSyncFailure::Kind::tooLarge);
    }
    // The limit itself is allowed: 8,000,000 bytes out of 8,000,000.
    EXPECT_EQ(inflateRaw(deflateRaw(std::string(8000000, 'b')), 8000000).size(), 8000000u);
    // The first byte, 'n', is 0x6e. Its bits 1 and 2 are both set, which is the block type deflate
    // reserves, so decoding stops at once.
    EXPECT_THROW(inflateRaw("not deflate at all", 100), std::runtime_error);
    // Input that ends early must be an error, not a shorter text passed off as the whole.
    EXPECT_THROW(inflateRaw(packed.substr(0, packed.size() / 2), 9000000), std::runtime_error);
}

namespace {

// The archive is a member of the derived fixture, so it is opened after the folder, keyring and
// clock exist and is destroyed before them.
struct Payloads : Archive {
    std::unique_ptr<ChatArchive> archive = open();

    // A document with a single field. Passing no payload makes the field a removal.
    SyncDocument carrying(const std::string& name, std::optional<Bytes> payload) {
        SyncDocument document;
        document.fields[name] = SyncField{std::move(payload), {}};
        return document;
    }
    // A payload as another computer sharing the sync key makes it.
    Bytes payloadOf(const SavedChat& chat) {
        // Deflating has to come before sealing, since sealed bytes look random and would not
        // shrink. Sealing makes the sync key if the keyring has none, so tests can call this
        // before any export.
        return Bytes{archive->seal(deflateRaw(encodeDocument(chat)), true)};
    }
};

}  // namespace

TEST_F(Payloads, AnExportHoldsEachChatOfTheProfileWithoutWhatStaysOnThisComputer) {
    EXPECT_TRUE(archive->syncPayloads(profile)->empty());
    auto mine = Uuid::make();
    archive->save(mine, profile, {turnWithLocalParts(archivedTurn("mine"))});
    archive->save(Uuid::make(), Uuid::make(), {archivedTurn("someone else’s")});
    auto payloads = *archive->syncPayloads(profile);
    ASSERT_EQ(payloads.size(), 1u);
    ASSERT_EQ(payloads.count(mine.toString()), 1u);
    // The sync key has its own keyring account, apart from the one derived from the folder, so
    // that computers can share it without sharing the key of their files.
    EXPECT_EQ(keychain.items.at({"app.quorvel.mirl.chat-vault.v1", "icloud"}).size(), 32u);
    auto key = archive->key(true, false);
    auto chat = decodeDocument<SavedChat>(
        inflateRaw(*unsealSyncData(key, payloads.at(mine.toString()).value, ""), chatSyncInflatedLimit));
    ASSERT_EQ(chat.turns.size(), 1u);
    EXPECT_TRUE(chat.turns[0].images.empty());
    EXPECT_FALSE(chat.turns[0].documents);
    EXPECT_FALSE(chat.turns[0].capture);
    EXPECT_FALSE(chat.turns[0].accountID);
    EXPECT_EQ(chat.turns[0].query, "mine");

    // Equal bytes mean the payloads were kept, not sealed again, as a second sealing would use
    // another nonce.
    EXPECT_EQ(*archive->syncPayloads(profile), payloads);
    clock.advance(1s);
    archive->save(mine, profile, {archivedTurn("mine"), archivedTurn("more")});
    EXPECT_NE(archive->syncPayloads(profile)->at(mine.toString()), payloads.at(mine.toString()));
}

TEST_F(Payloads, AChatWhosePayloadReachesTheLimitIsNotExported) {
    // Random text does not compress: its payload passes 600,000 bytes.
    const std::string noise = incompressibleText(1100000);
    archive->save(Uuid::make(), profile, {archivedTurn(noise)});
    EXPECT_EQ(payloadsFailure(*archive, profile), ICloudSyncFailure::Kind::tooLarge);
}

TEST_F(Payloads, AStrictlyNewerChatReplacesTheLocalOneAndKeepsItsLocalParts) {
    auto id = Uuid::make();
    auto local = turnWithLocalParts(archivedTurn("q"));
    archive->save(id, profile, {local});
    archive->save(Uuid::make(), profile, {archivedTurn("other")});
    auto bytes = readFile(file());

    // The clock has not moved since the two saves, so both chats carry the same time and it does
    // not matter which comes first. An equal time is not newer, and the local chat stays.
    SavedChat same{id, profile, archive->chats.get()[0].updatedAt, {archivedTurn("same age")}};
    archive->importSyncPayloads(carrying(id.toString(), payloadOf(same)), profile);
    EXPECT_EQ(readFile(file()), bytes);  // nothing written

    // A copy of the local turn, id included, so the merge can take it for the same turn. Its local
    // parts are removed as an export would do, and the foreign account is set to show that the
    // local one wins.
    ChatTurn updated = local;
    updated.text = "a better answer";
    updated.images.clear();
    updated.documents.reset();
    updated.capture.reset();
    updated.accountID = "their account";
    ChatTurn added = archivedTurn("new on the other computer");
    // Sixty seconds ahead of the clock makes the incoming chat strictly newer than the stored one.
    SavedChat newer{id, profile, clock.now().addingSeconds(60), {updated, added}};
    archive->importSyncPayloads(carrying(id.toString(), payloadOf(newer)), profile);
    ASSERT_EQ(archive->chats->size(), 2u);
    const auto& merged = archive->chats.get()[0];
    EXPECT_EQ(merged.id, id);
    ASSERT_EQ(merged.turns.size(), 2u);
    EXPECT_EQ(merged.turns[0].text, "a better answer");
    EXPECT_EQ(merged.turns[0].images, local.images);
    EXPECT_EQ(merged.turns[0].documents, local.documents);
    EXPECT_EQ(merged.turns[0].capture, local.capture);
    EXPECT_EQ(merged.turns[0].accountID, local.accountID);
    EXPECT_FALSE(merged.turns[1].accountID);
    auto reopened = open();
    EXPECT_EQ(reopened->chats.get().back().id, id);  // last in the file
}

TEST_F(Payloads, ARemovalTakesOnlyTheChatOfThatProfile) {
    auto id = Uuid::make();
    auto other = Uuid::make();
    archive->save(id, other, {archivedTurn("other profile’s")});
    // A removal names only the chat; the profile comes from the import call. One given for another
    // profile must not reach this chat, even though the id matches.
    archive->importSyncPayloads(carrying(id.toString(), std::nullopt), profile);
    EXPECT_EQ(archive->chats->size(), 1u);
    archive->importSyncPayloads(carrying(id.toString(), std::nullopt), other);
    EXPECT_TRUE(archive->chats->empty());
}

// Each field is checked in full before anything is changed, so a failure leaves both the file and
// the list as they were.
TEST_F(Payloads, ABadFieldFailsAndChangesNothing) {
    archive->save(Uuid::make(), profile, {archivedTurn("kept")});
    auto id = Uuid::make();
    SavedChat chat{id, profile, clock.now().addingSeconds(9), {archivedTurn("incoming")}};
    SavedChat wrongID = chat;
    wrongID.id = Uuid::make();
    SavedChat wrongProfile = chat;
    wrongProfile.profileID = Uuid::make();
    SavedChat tooLong = chat;
    tooLong.turns.assign(101, archivedTurn("x"));
    struct Case {
        const char* name;
        SyncDocument document;
        ICloudSyncFailure::Kind kind;
    };
    // The two size cases fail at different stages. 600,001 bytes are refused as they arrive, while
    // 8,000,001 spaces deflate to a few kilobytes, pass that check and are stopped by the limit on
    // inflating.
    const Case cases[] = {
        {"not a UUID", carrying("chat-1", payloadOf(chat)), ICloudSyncFailure::Kind::invalidData},
        {"another chat inside", carrying(id.toString(), payloadOf(wrongID)),
         ICloudSyncFailure::Kind::invalidData},
        {"another profile", carrying(id.toString(), payloadOf(wrongProfile)),
         ICloudSyncFailure::Kind::invalidData},
        {"101 turns", carrying(id.toString(), payloadOf(tooLong)), ICloudSyncFailure::Kind::invalidData},
        {"600,001 bytes", carrying(id.toString(), Bytes{std::string(600001, 'x')}),
         ICloudSyncFailure::Kind::tooLarge},
        {"inflates past 8,000,000 bytes",
         carrying(id.toString(), Bytes{archive->seal(deflateRaw(std::string(8000001, ' ')), true)}),
         ICloudSyncFailure::Kind::tooLarge},
    };
    auto before = readFile(file());
    auto list = archive->chats.get();
    for (const auto& c : cases) {
        try {
            archive->importSyncPayloads(c.document, profile);
            ADD_FAILURE() << c.name;
        } catch (const ICloudSyncFailure& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name;
        }
        EXPECT_EQ(readFile(file()), before) << c.name;
        EXPECT_EQ(archive->chats.get(), list) << c.name;
    }
    EXPECT_THROW(archive->importSyncPayloads(carrying(id.toString(), Bytes{std::string(27, 'x')}), profile),
                 ChatSealError);
    auto altered = payloadOf(chat);
    // Byte 14 is the third byte of the cipher text, after the 12 bytes of nonce, so only the tag
    // check can notice the change.
    altered.value[14] ^= 1;
    EXPECT_THROW(archive->importSyncPayloads(carrying(id.toString(), altered), profile), ChatSealError);
    // A payload of exactly 600,000 bytes is still opened: it fails as damaged, not as too large.
    EXPECT_THROW(
        archive->importSyncPayloads(carrying(id.toString(), Bytes{std::string(600000, 'x')}), profile),
        ChatSealError);
    EXPECT_EQ(readFile(file()), before);
}

// An import may look for the sync key but not make one. A new key could not open the payload and
// would then stand in the keyring in place of the shared one.
TEST_F(Payloads, AComputerWithoutTheSyncKeyCannotMergeAndMakesNone) {
    SavedChat chat{Uuid::make(), profile, clock.now(), {archivedTurn("from elsewhere")}};
    auto payload = payloadOf(chat);
    test::TempDir elsewhere;
    test::MemoryKeychain empty;
    ChatArchive other(elsewhere.path(), &empty, &clock);
    try {
        other.importSyncPayloads(carrying(chat.id.toString(), payload), profile);
        ADD_FAILURE();
    } catch (const ChatKeyError& e) {
        EXPECT_EQ(e.status(), -25300);
    }
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(other.chats->empty());
}

// Follows a chat from one computer to another. Each side has its own folder and keyring, and only
// the item under "icloud" is the same, so the files stay sealed with different keys.
TEST_F(Payloads, AComputerHoldingTheSameSyncKeyMergesTheChat) {
    // Sync keeps the key its passphrase gives where the archive looks for it.
    const std::string shared(32, '\x11');
    keychain.items[{"app.quorvel.mirl.chat-vault.v1", "icloud"}] = shared;
    auto id = Uuid::make();
    // Opened after the shared key is in place, as an archive fetches a key once and then keeps it
    // for its run.
    auto here = open();
    here->save(id, profile, {turnWithLocalParts(archivedTurn("asked here", "answered here"))});
    auto payloads = *here->syncPayloads(profile);

    test::TempDir elsewhere;
    test::MemoryKeychain theirs;
    theirs.items[{"app.quorvel.mirl.chat-vault.v1", "icloud"}] = shared;
    ChatArchive other(elsewhere.path(), &theirs, &clock);
    SyncDocument document;
    document.fields[id.toString()] = SyncField{payloads.at(id.toString()), {}};
    other.importSyncPayloads(document, profile);
    ASSERT_EQ(other.chats->size(), 1u);
    EXPECT_EQ(other.chats.get()[0].turns[0].text, "answered here");
    EXPECT_TRUE(other.chats.get()[0].turns[0].images.empty());
    EXPECT_FALSE(other.chats.get()[0].turns[0].accountID);
    // Merging uses the key it finds and leaves the item as it was.
    EXPECT_EQ(theirs.items.at({"app.quorvel.mirl.chat-vault.v1", "icloud"}), shared);
}
