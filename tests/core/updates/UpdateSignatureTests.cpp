/*
 * Checks that a signature holds for one key and one exact run of bytes. Fresh keys sign an archive
 * in memory, then the bytes, the key and the signature are spoiled one at a time. The last part
 * repeats the check on a file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/base/Base64.h"
#include "core/updates/UpdateSignature.h"
#include "support/TempDir.h"
#include "support/UpdateArchives.h"

using namespace mirl;

TEST(UpdateSignature, OnlyTheKeysOwnSignatureOfTheExactBytesVerifies) {
    test::SigningKey key;
    test::SigningKey other;
    const std::string archive(100'000, 'a');
    const std::string signature = key.sign(archive);
    EXPECT_TRUE(isValidUpdatePublicKey(key.publicKey()));
    EXPECT_TRUE(verifyUpdateSignature(archive, signature, key.publicKey()));

    std::string changed = archive;
    // One byte in the middle differs, which a check of only the start or the end would miss.
    changed[50'000] = 'b';
    EXPECT_FALSE(verifyUpdateSignature(changed, signature, key.publicKey()));
    EXPECT_FALSE(verifyUpdateSignature(archive.substr(1), signature, key.publicKey()));
    EXPECT_FALSE(verifyUpdateSignature(archive, signature, other.publicKey()));
    EXPECT_FALSE(verifyUpdateSignature(archive, other.sign(archive), key.publicKey()));

    // Flipping a bit after decoding keeps the text valid base64 of the right length, so the
    // signature check itself has to refuse it. Dropping a byte tests the length instead.
    auto raw = *base64Decode(signature);
    raw[0] = static_cast<char>(raw[0] ^ 1);
    EXPECT_FALSE(verifyUpdateSignature(archive, base64Encode(raw), key.publicKey()));
    EXPECT_FALSE(verifyUpdateSignature(archive, base64Encode(raw.substr(1)), key.publicKey()));
    EXPECT_FALSE(verifyUpdateSignature(archive, "not base64!", key.publicKey()));
    EXPECT_FALSE(verifyUpdateSignature(archive, signature, ""));
    EXPECT_FALSE(isValidUpdatePublicKey(""));
    // Valid base64 isn't enough for a key: 31 bytes is refused for its length.
    EXPECT_FALSE(isValidUpdatePublicKey(base64Encode(std::string(31, 'k'))));

    test::TempDir folder;
    std::ofstream(folder / "archive", std::ios::binary) << archive;
    EXPECT_TRUE(verifyUpdateFileSignature(folder / "archive", signature, key.publicKey()));
    std::ofstream(folder / "archive", std::ios::binary | std::ios::app) << "x";
    EXPECT_FALSE(verifyUpdateFileSignature(folder / "archive", signature, key.publicKey()));
    // A missing file and a folder give false and don't throw.
    EXPECT_FALSE(verifyUpdateFileSignature(folder / "missing", signature, key.publicKey()));
    EXPECT_FALSE(verifyUpdateFileSignature(folder.path(), signature, key.publicKey()));
}
