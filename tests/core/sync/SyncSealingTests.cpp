/*
 * Exercises sealing at three levels: raw sealed bytes, the key file that a passphrase opens, and
 * the record file that carries a sealed document. The associated text joins record type and record
 * name, which ties sealed bytes to the place they were made for. Refusal takes two forms: the raw
 * and key file functions return an empty result, while decodeSyncRecord throws ICloudSyncFailure.
 */
#include <gtest/gtest.h>

#include "core/base/Base64.h"
#include "core/base/Json.h"
#include "core/sync/SyncSealing.h"

namespace mirl {
namespace {

// The smallest cost key files may ask for keeps these tests quick.
constexpr std::uint64_t quickCost = 16384;

const std::string key(32, 'k');

// The field value is JSON text, so the quotes belong to the bytes; the stamp pairs counter 4 with
// device "AAAA".
SyncDocument document() {
    SyncDocument d;
    d.fields["name"] = SyncField{Bytes{"\"work\""}, {4, "AAAA"}};
    return d;
}

TEST(SyncSealing, SealedDataOpensOnlyWithItsKeyAndAssociatedText) {
    auto sealed = sealSyncData(key, "secret", "MirlSyncDocumentV1/preferences");
    // The text takes 6 bytes and sealing adds 28, which makes 34.
    EXPECT_EQ(sealed.size(), 12u + 6u + 16u);
    EXPECT_EQ(sealed.find("secret"), std::string::npos);
    EXPECT_EQ(unsealSyncData(key, sealed, "MirlSyncDocumentV1/preferences"), "secret");
    EXPECT_FALSE(unsealSyncData(std::string(32, 'x'), sealed, "MirlSyncDocumentV1/preferences"));
    EXPECT_FALSE(unsealSyncData(key, sealed, "MirlSyncDocumentV1/profile.A"));
    auto flipped = sealed;
    // One changed bit must give a refusal, not a slightly wrong text.
    flipped[14] ^= 1;
    EXPECT_FALSE(unsealSyncData(key, flipped, "MirlSyncDocumentV1/preferences"));
    EXPECT_FALSE(unsealSyncData(key, sealed.substr(0, 20), "MirlSyncDocumentV1/preferences"));
    // Equal inputs seal to different bytes, so sealed data can't be compared to find out whether a
    // text changed.
    EXPECT_NE(sealSyncData(key, "secret", "a"), sealSyncData(key, "secret", "a"));
}

TEST(SyncKeys, TheRightPassphraseOpensTheKeyFileAndAWrongOneDoesNot) {
    auto made = makeSyncKeys("correct horse", quickCost);
    EXPECT_EQ(made.keys.recordKey.size(), 32u);
    EXPECT_EQ(made.keys.chatKey.size(), 32u);
    EXPECT_NE(made.keys.recordKey, made.keys.chatKey);
    auto text = encodeDocument(made.file);
    // Reading the file back from its text proves that the text alone, with the passphrase, is
    // enough to recover both keys.
    auto file = decodeSyncKeyFile(text);
    ASSERT_TRUE(file);
    auto opened = openSyncKeys(*file, "correct horse");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->recordKey, made.keys.recordKey);
    EXPECT_EQ(opened->chatKey, made.keys.chatKey);
    EXPECT_FALSE(openSyncKeys(*file, "correct horsE"));
    EXPECT_EQ(text.find("correct"), std::string::npos);
}

TEST(SyncKeys, AKeyFileAskingForAnUnboundedCostIsRefused) {
    auto made = makeSyncKeys("p", quickCost);
    auto object = parseJson(encodeDocument(made.file));
    struct Case {
        const char* key;
        JsonValue value;
    };
    // Each case spoils one member of a valid key file. For example, 1024 is a power of two like
    // quickCost but lies below it, and "8" is a string where a number belongs.
    const Case cases[] = {{"n", 1 << 30}, {"n", 1000},  {"n", 1024}, {"r", 1000}, {"p", 64},
                          {"version", 2}, {"salt", ""}, {"n", -1},   {"r", "8"}};
    for (const auto& c : cases) {
        auto changed = object;
        changed[c.key] = c.value;
        EXPECT_FALSE(decodeSyncKeyFile(writeJson(changed))) << c.key;
    }
    EXPECT_FALSE(decodeSyncKeyFile("not json"));
    // The unchanged object is still accepted, so the refusals above come from the changed member
    // and not from parsing and writing the JSON again.
    EXPECT_TRUE(decodeSyncKeyFile(writeJson(object)));
}

TEST(SyncRecord, RoundTripsAndHidesTheContent) {
    auto file = encodeSyncRecord("preferences", document(), key);
    EXPECT_EQ(file.find("work"), std::string::npos);
    auto envelope = parseJson(file);
    EXPECT_EQ(envelope["recordType"].asString(), "MirlSyncDocumentV1");
    EXPECT_EQ(envelope["recordName"].asString(), "preferences");
    auto record = decodeSyncRecord("preferences", file, key);
    EXPECT_TRUE(record.isDocument);
    EXPECT_EQ(record.document, document());
}

TEST(SyncRecord, AnythingNotAuthenticOrMalformedIsInvalidData) {
    auto good = encodeSyncRecord("preferences", document(), key);
    // Seals any text under the right key and associated text, so decoding gets past authentication
    // and has to refuse the content itself.
    auto sealedWith = [](std::string_view name, std::string_view plain) {
        auto payload = base64Encode(sealSyncData(key, plain, "MirlSyncDocumentV1/" + std::string(name)));
        return R"({"recordType":"MirlSyncDocumentV1","recordName":")" + std::string(name) +
               R"(","payloadV1":")" + payload + "\"}";
    };
    SyncDocument version2;
    version2.version = 2;
    struct Case {
        const char* what;
        std::string name;
        std::string file;
    };
    // The last case appends spaces, which JSON allows after a value, so its size is the reason
    // left to refuse it.
    const Case cases[] = {
        {"not JSON", "preferences", "{"},
        {"another key", "preferences", encodeSyncRecord("preferences", document(), std::string(32, 'x'))},
        {"moved to another name", "profile.A", good},
        {"a name of no known form", "other", encodeSyncRecord("other", document(), key)},
        {"no payload", "preferences", R"({"recordType":"MirlSyncDocumentV1","recordName":"preferences"})"},
        {"payload not Base64", "preferences",
         R"({"recordType":"MirlSyncDocumentV1","recordName":"preferences","payloadV1":"%%"})"},
        {"sealed text that is no document", "preferences", sealedWith("preferences", "[1,2]")},
        {"a document of version 2", "preferences", sealedWith("preferences", encodeDocument(version2))},
        {"a file over the cap", "preferences", good + std::string(1000000, ' ')},
    };
    for (const auto& c : cases) {
        try {
            decodeSyncRecord(c.name, c.file, key);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const ICloudSyncFailure& failure) {
            EXPECT_EQ(failure.kind(), ICloudSyncFailure::Kind::invalidData) << c.what;
        }
    }
}

TEST(SyncRecord, APayloadOfSevenHundredThousandBytesIsTheLargestAccepted) {
    // Pads with spaces just before the closing brace, which keeps the JSON valid. The size must
    // not be below the unpadded length, or the unsigned subtraction wraps around.
    auto padded = [](std::size_t size) {
        std::string text = encodeDocument(document());
        text.insert(text.size() - 1, std::string(size - text.size(), ' '));
        return text;
    };
    auto fileOf = [&](std::size_t size) {
        auto payload = base64Encode(sealSyncData(key, padded(size), "MirlSyncDocumentV1/preferences"));
        return R"({"recordType":"MirlSyncDocumentV1","recordName":"preferences","payloadV1":")" + payload +
               "\"}";
    };
    // Sealing adds 28 bytes, and padded Base64 turns both 700028 and 700029 bytes into 933372
    // characters. The two files are equally long, so the second is refused for its payload and not
    // for its file size.
    EXPECT_TRUE(decodeSyncRecord("preferences", fileOf(700000), key).isDocument);
    EXPECT_THROW(decodeSyncRecord("preferences", fileOf(700001), key), ICloudSyncFailure);
}

TEST(SyncRecord, AFileOfAnotherTypeIsLeftAlone) {
    // A foreign record type, or none, is reported through isDocument and doesn't throw, even under
    // a name that a sync record could not have.
    EXPECT_FALSE(decodeSyncRecord("notes", R"({"recordType":"Something"})", key).isDocument);
    EXPECT_FALSE(decodeSyncRecord("notes", R"({"hello":1})", key).isDocument);
}

}  // namespace
}  // namespace mirl
