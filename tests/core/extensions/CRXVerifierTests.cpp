/*
 * Checks how CRXVerifier takes a CRX3 extension package apart and decides whether its signatures
 * and identity hold. The tests build packages from helper keys, or read one made by Chromium,
 * change one thing at a time and compare the exact text of the error, which shows which check
 * stopped the package. verify() is tested first, on whole packages. The readers beneath it, for
 * protobuf fields, DER elements and public keys, then get tables of their own, followed by the
 * file, store address and identifier functions.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <fstream>

#include "core/extensions/CRXVerifier.h"
#include "support/CrxPackages.h"
#include "support/MemoryUserDefaults.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;

// Ending as an archive does, with its end-of-directory record.
const std::string zipBytes =
    std::string("PK\x03\x04 pretend archive bytes") + std::string("PK\x05\x06", 4) + std::string(18, '\0');

// Only a PackageError is turned into text; any other exception passes through and fails the test.
// The fixed "(no error)" lets a table compare success in the same way as failure.
std::string failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const PackageError& error) {
        return error.reason();
    }
    return "(no error)";
}

// Passes no publisher hash, so verify() uses its default. Tests that need a publisher of their own
// call verify() through failureOf instead.
std::string verifyFailure(std::string_view package, std::optional<std::string> expectedID = std::nullopt,
                          bool requirePublisherProof = false) {
    return failureOf([&] { CRXVerifier::verify(package, expectedID, requirePublisherProof); });
}

// Lowest byte first, as the framing wants it: 3 gives 03 00 00 00 and 1,000,001 (0x0F4241) gives
// 41 42 0F 00.
std::string little(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

TEST(CRXVerifier, AcceptsADeveloperSignedPackageOfEitherKind) {
    for (const CrxKey* key : {&rsaTestKey(), &ecTestKey()}) {
        auto package = crxPackage(zipBytes, {{key}});
        auto verified = CRXVerifier::verify(package, std::nullopt, false);
        EXPECT_EQ(verified.id, CRXVerifier::extensionID(crxIdentity(*key)));
        EXPECT_EQ(verified.zip, zipBytes);
        EXPECT_EQ(verified.publicKey, key->publicKey);
        // The identifier found without any expectation must also be accepted when it is the one
        // asked for.
        EXPECT_EQ(CRXVerifier::verify(package, verified.id, false).id, verified.id);
    }
}

// Read in binary, byte for byte. A missing fixture gives an empty text rather than an error here,
// so it shows up as a refused package in the test.
std::string readFixture(const char* name) {
    std::ifstream in(std::string(MIRL_TESTS_DIR "/core/extensions/fixtures/") + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Made by Debian's chromium (fixtures/make-chromium-package.sh): its identity is its key's.
TEST(CRXVerifier, AcceptsChromiumsOwnPackageAndRefusesTamperedCopies) {
    const std::string package = readFixture("chromium-packed.crx");
    // The identity is the first 16 bytes of the key's SHA-256, spelled as 32 letters. The archive
    // starts after 12 bytes of framing (magic, version and header length, four each) plus the
    // header, whose length is stored at offset 8.
    auto verified = CRXVerifier::verify(package, std::nullopt, false);
    EXPECT_EQ(verified.id, CRXVerifier::extensionID(sha256Bytes(verified.publicKey).substr(0, 16)));
    EXPECT_EQ(verified.zip, package.substr(12 + CRXVerifier::readUInt32LE(package, 8)));
    EXPECT_EQ(CRXVerifier::verify(package, verified.id, false).id, verified.id);

    std::size_t zipStart = package.size() - verified.zip.size();
    // The last two members have defaults, so that only the rows about identity and publisher proof
    // need to set them.
    struct Case {
        const char* name;
        std::function<std::string()> tampered;
        const char* text;
        std::optional<std::string> expectedID = std::nullopt;
        bool requirePublisherProof = false;
    };
    // The two flipped bytes lie on either side of zipStart and leave the framing intact, so only
    // the signature can notice them. A package cut short is told apart from a forged one: once the
    // end-of-directory record is gone, the text asks for a new download instead of naming the
    // signature. With the whole archive gone, the header length is refused already, since nothing
    // follows the header. Offset 4 is the low byte of the version.
    const Case cases[] = {
        {"a byte of the archive",
         [&] {
             auto p = package;
             p[zipStart + 40] ^= 1;
             return p;
         },
         "CRX3 signature verification failed."},
        {"a byte of the header",
         [&] {
             auto p = package;
             p[zipStart - 3] ^= 1;
             return p;
         },
         "CRX3 signature verification failed."},
        {"a byte appended", [&] { return package + "x"; }, "CRX3 signature verification failed."},
        {"the archive cut off", [&] { return package.substr(0, zipStart); }, "Invalid CRX3 header length."},
        // A download that stopped part way: the archive lost its end.
        {"cut off in the archive",
         [&] { return package.substr(0, zipStart + (package.size() - zipStart) / 2); },
         "The extension package is damaged or incomplete: download it again."},
        {"cut off before the archive's last byte", [&] { return package.substr(0, package.size() - 1); },
         "The extension package is damaged or incomplete: download it again."},
        {"version 2",
         [&] {
             auto p = package;
             p[4] = 2;
             return p;
         },
         "Only bounded CRX3 packages are supported."},
        {"another extension asked for", [&] { return package; },
         "The package identity does not match the requested extension.", std::string(32, 'a')},
        {"publisher proof required", [&] { return package; },
         "Required developer or Chrome Web Store publisher proof is missing.", std::nullopt, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyFailure(c.tampered(), c.expectedID, c.requirePublisherProof), c.text) << c.name;
}

// Each byte gives two letters, high half first, counting from a for 0 to p for 15. So 0x0F gives
// "ap", 0xFF gives "pp" and 0x10 gives "ba". The explicit length is needed because the first byte
// is NUL.
TEST(CRXVerifier, SpellsIdentifiersWithTheLettersAToP) {
    EXPECT_EQ(CRXVerifier::extensionID(
                  std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16)),
              "aaabacadaeafagahaiajakalamanaoap");
    EXPECT_EQ(CRXVerifier::extensionID("\xFF\x10"), "ppba");
}

TEST(CRXVerifier, RefusesFramingSizeAndHeaderLength) {
    auto good = crxPackage(zipBytes, {{&rsaTestKey()}});
    // The framing and header alone, with the archive removed.
    std::string headerOnly = good.substr(0, good.size() - zipBytes.size());
    struct Case {
        std::string name;
        std::string package;
        const char* text;
    };
    // "Cr24", a version and three letters make 11 bytes, one short of the 12 that the framing
    // takes. The row for header length 1,000,001 supplies 1,000,002 bytes after it, so the length
    // itself is refused and not a lack of data. A header must also be followed by at least one
    // byte of archive.
    const Case cases[] = {
        {"over the size limit", std::string(CRXVerifier::maximumPackageSize + 1, 'x'),
         "This extension package exceeds mirl's 256 MB limit."},
        {"empty", "", "Only bounded CRX3 packages are supported."},
        {"11 bytes", "Cr24" + little(3) + "abc", "Only bounded CRX3 packages are supported."},
        {"version 2", "Cr24" + little(2) + good.substr(8), "Only bounded CRX3 packages are supported."},
        {"other magic", "Cr25" + good.substr(4), "Only bounded CRX3 packages are supported."},
        {"header length 0", "Cr24" + little(3) + little(0) + "zip", "Invalid CRX3 header length."},
        {"header length 1,000,001", "Cr24" + little(3) + little(1'000'001) + std::string(1'000'002, 'x'),
         "Invalid CRX3 header length."},
        {"no ZIP byte", headerOnly, "Invalid CRX3 header length."},
    };
    for (const auto& c : cases) EXPECT_EQ(verifyFailure(c.package), c.text) << c.name;
    // Exactly at the limit the package is examined, so its other faults show.
    EXPECT_EQ(verifyFailure(std::string(CRXVerifier::maximumPackageSize, 'x')),
              "Only bounded CRX3 packages are supported.");
}

TEST(CRXVerifier, RefusesZipDirectoryTokensAnywhereInTheHeader) {
    // The signatures of the ZIP end-of-directory record, the ZIP64 locator and the ZIP64 end
    // record. A ZIP reader searches for these, so one inside the header could lead it to a
    // different directory than the one in the signed archive.
    for (std::string token :
         {std::string("PK\x05\x06", 4), std::string("PK\x06\x07", 4), std::string("PK\x06\x06", 4)}) {
        auto key = &rsaTestKey();
        std::string signedData = signedHeaderData(crxIdentity(*key));
        // Field 7 is added behind an otherwise valid header, and the "x" keeps the token off the
        // start of the field, so the search has to cover the whole header and not just known
        // fields or their beginnings.
        std::string header = crxHeader({{key}}, signedData, zipBytes) + protobufField(7, "x" + token);
        EXPECT_EQ(verifyFailure(crxFraming(header, zipBytes)),
                  "Ambiguous ZIP directory token in CRX header.");
    }
}

// The identity is field 1 of the signed data, which is itself field 10000 of the header, and it
// must be exactly 16 bytes. No signed data, 15 bytes, 17 bytes and the identity under field 2 all
// give the same text.
TEST(CRXVerifier, NeedsASixteenByteSignedIdentityAndUsesTheLastCopies) {
    const auto& key = rsaTestKey();
    std::string id = crxIdentity(key);
    auto withSignedData = [&](std::string_view signedData, std::string extra = {}) {
        return crxFraming(crxHeader({{&key}}, signedData, zipBytes) + extra, zipBytes);
    };
    // The proof's signature is nonsense as well, yet the missing identity is what gets reported,
    // so it is looked for before any signature is checked.
    EXPECT_EQ(verifyFailure(crxFraming(protobufField(2, crxProof(key.publicKey, "sig")), zipBytes)),
              "Missing signed CRX identity.");
    EXPECT_EQ(verifyFailure(withSignedData(signedHeaderData(id.substr(0, 15)))),
              "Missing signed CRX identity.");
    EXPECT_EQ(verifyFailure(withSignedData(signedHeaderData(id + "x"))), "Missing signed CRX identity.");
    EXPECT_EQ(verifyFailure(withSignedData(protobufField(2, id))), "Missing signed CRX identity.");
    // An earlier copy of field 1 inside the signed data, or of field 10000 in the header, is not used.
    EXPECT_NO_THROW(
        CRXVerifier::verify(withSignedData(signedHeaderData("short") + signedHeaderData(id)), {}, false));
    std::string signedData = signedHeaderData(id);
    // The wrong copy comes first and the signed one last. The signature covers only the last copy,
    // so verification passes only if that is the one used.
    std::string header =
        protobufField(10000, signedHeaderData("wrong")) + crxHeader({{&key}}, signedData, zipBytes);
    EXPECT_NO_THROW(CRXVerifier::verify(crxFraming(header, zipBytes), {}, false));
}

TEST(CRXVerifier, ComparesTheExpectedIdentifierExactlyBeforeAnySignature) {
    const auto& key = rsaTestKey();
    std::string id = CRXVerifier::extensionID(crxIdentity(key));
    std::string upper = id;
    // Identifiers use small letters, and the comparison does not fold case: the same identifier
    // with one capital is another one.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_EQ(verifyFailure(crxPackage(zipBytes, {{&key}}), upper),
              "The package identity does not match the requested extension.");
    // A broken signature is not looked at before the identity.
    EXPECT_EQ(verifyFailure(crxPackage(zipBytes, {{&key, true}}), std::string(32, 'a')),
              "The package identity does not match the requested extension.");
}

// One good proof does not make up for a bad one beside it, even of the other kind. The flag true
// after a key makes the helper spoil that proof's signature.
TEST(CRXVerifier, EveryProofMustVerify) {
    const auto& rsa = rsaTestKey();
    const auto& ec = ecTestKey();
    EXPECT_EQ(verifyFailure(crxPackage(zipBytes, {{&rsa}, {&ec, true}})),
              "CRX3 signature verification failed.");
    EXPECT_NO_THROW(CRXVerifier::verify(crxPackage(zipBytes, {{&rsa}, {&ec}}), {}, false));

    // One changed ZIP byte breaks the signatures over it.
    auto package = crxPackage(zipBytes, {{&rsa}});
    package.back() ^= 1;
    EXPECT_EQ(verifyFailure(package), "CRX3 signature verification failed.");

    // An RSA key in an ECDSA proof is the wrong algorithm for it.
    std::string signedData = signedHeaderData(crxIdentity(rsa));
    std::string message = crxSignedMessage(signedData, zipBytes);
    // Field 2 holds RSA proofs and field 3 ECDSA ones. The signature is a real one by this key
    // over the right message, so the key being in the wrong field is the only fault.
    std::string header = protobufField(3, crxProof(rsa.publicKey, crxSignature(rsa, message))) +
                         protobufField(10000, signedData);
    EXPECT_EQ(verifyFailure(crxFraming(header, zipBytes)), "Wrong CRX key algorithm.");
}

// The limit is on the sum of both kinds: 16 + 16 = 32 passes and 17 + 16 = 33 does not. The proofs
// are copies of two, and repeats count like any others.
TEST(CRXVerifier, CountsAtMostThirtyTwoProofsOfBothKinds) {
    const auto& developer = rsaTestKey();
    std::string signedData = signedHeaderData(crxIdentity(developer));
    std::string message = crxSignedMessage(signedData, zipBytes);
    std::string rsaProof = protobufField(2, crxProof(developer.publicKey, crxSignature(developer, message)));
    std::string ecProof =
        protobufField(3, crxProof(ecTestKey().publicKey, crxSignature(ecTestKey(), message)));
    // The extra proof goes behind all the others, which makes it number 33 after 16 and 16.
    auto withProofs = [&](int rsaCount, int ecCount, std::string last = {}) {
        std::string header;
        for (int i = 0; i < rsaCount; ++i) header += rsaProof;
        for (int i = 0; i < ecCount; ++i) header += ecProof;
        return crxFraming(header + last + protobufField(10000, signedData), zipBytes);
    };
    EXPECT_NO_THROW(CRXVerifier::verify(withProofs(16, 16), {}, false));
    EXPECT_EQ(verifyFailure(withProofs(17, 16)), "Too many CRX signatures.");
    // The 33rd is refused before it is read: an unreadable one gives the same text.
    EXPECT_EQ(verifyFailure(withProofs(16, 16, protobufField(3, "\x0F"))), "Too many CRX signatures.");
}

// A proof needs both a key and a signature, and each must be shorter than 16,384 bytes. At that
// size either one is called incomplete, like one that is missing.
TEST(CRXVerifier, RefusesIncompleteProofs) {
    const auto& key = rsaTestKey();
    std::string signedData = signedHeaderData(crxIdentity(key));
    auto withProof = [&](std::string proof) {
        return crxFraming(protobufField(2, proof) + protobufField(10000, signedData), zipBytes);
    };
    std::string signature = crxSignature(key, crxSignedMessage(signedData, zipBytes));
    EXPECT_EQ(verifyFailure(withProof(protobufField(1, key.publicKey))), "Incomplete CRX signature.");
    EXPECT_EQ(verifyFailure(withProof(protobufField(2, signature))), "Incomplete CRX signature.");
    EXPECT_EQ(verifyFailure(withProof(crxProof(key.publicKey, std::string(16'384, 's')))),
              "Incomplete CRX signature.");
    EXPECT_EQ(verifyFailure(withProof(crxProof(std::string(16'384, 'k'), signature))),
              "Incomplete CRX signature.");
    // One byte below the limit the signature is taken as it is and fails only when it is checked,
    // which fixes the exact boundary.
    EXPECT_EQ(verifyFailure(withProof(crxProof(key.publicKey, std::string(16'383, 's')))),
              "CRX3 signature verification failed.");
}

// Two questions are kept apart here: whether a proof's key matches the package identity (the
// developer), and whether a proof's key has the publisher hash. The first is always needed, the
// second only when it is asked for.
TEST(CRXVerifier, DecidesOnDeveloperAndPublisherProofs) {
    const auto& developer = rsaTestKey();
    const auto& publisher = ecTestKey(1);
    // A publisher is recognised by the SHA-256 of its public key, so a test key can take that
    // part.
    std::string publisherHash = sha256Bytes(publisher.publicKey);
    std::string id = CRXVerifier::extensionID(crxIdentity(developer));
    auto developerOnly = crxPackage(zipBytes, {{&developer}});
    auto both = crxPackage(zipBytes, {{&developer}, {&publisher}});
    const char* missing = "Required developer or Chrome Web Store publisher proof is missing.";

    EXPECT_NO_THROW(CRXVerifier::verify(developerOnly, id, false, publisherHash));
    EXPECT_EQ(failureOf([&] { CRXVerifier::verify(developerOnly, id, true, publisherHash); }), missing);
    // With both proofs present, the key returned is the developer's, the one the identity comes
    // from.
    EXPECT_EQ(CRXVerifier::verify(both, id, true, publisherHash).publicKey, developer.publicKey);
    // Valid proofs of which none names the package: not even the publisher's makes it pass.
    std::string signedData = signedHeaderData(std::string(16, '\x42'));
    // The identity is sixteen bytes of 0x42, which is not the start of either key's hash, while
    // both signatures over it are genuine.
    std::string stranger =
        crxFraming(crxHeader({{&rsaTestKey(1)}, {&publisher}}, signedData, zipBytes), zipBytes);
    EXPECT_EQ(failureOf([&] { CRXVerifier::verify(stranger, std::nullopt, false, publisherHash); }), missing);
    EXPECT_EQ(failureOf([&] { CRXVerifier::verify(stranger, std::nullopt, true, publisherHash); }), missing);
}

// The setting holds the hash in hexadecimal, two digits for each of its 32 bytes. Without
// settings, or with a value that can't be read as such a hash, the built-in one applies.
TEST(CRXVerifier, PublisherKeyHashComesFromItsSetting) {
    MemoryUserDefaults defaults;
    EXPECT_EQ(CRXVerifier::publisherKeyHash(&defaults), CRXVerifier::defaultPublisherKeyHash());
    EXPECT_EQ(CRXVerifier::publisherKeyHash(nullptr).size(), 32u);
    const auto& publisher = ecTestKey(2);
    std::string hash = sha256Bytes(publisher.publicKey);
    std::string hex;
    for (unsigned char c : hash) {
        // Spells the high half of the byte first: 0xA3 becomes "a3".
        const char* digits = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    defaults.setString("mirl.extensions.publisherKeyHash", hex);
    EXPECT_EQ(CRXVerifier::publisherKeyHash(&defaults), hash);
    const auto& developer = ecTestKey();
    auto package = crxPackage(zipBytes, {{&developer}, {&publisher}});
    EXPECT_NO_THROW(
        CRXVerifier::verify(package, std::nullopt, true, CRXVerifier::publisherKeyHash(&defaults)));
    // The same package fails when no hash is passed, so it was the setting that made its publisher
    // count.
    EXPECT_EQ(failureOf([&] { CRXVerifier::verify(package, std::nullopt, true); }),
              "Required developer or Chrome Web Store publisher proof is missing.");
    defaults.setString("mirl.extensions.publisherKeyHash", "not hex");
    EXPECT_EQ(CRXVerifier::publisherKeyHash(&defaults), CRXVerifier::defaultPublisherKeyHash());
}

// Rows give raw bytes; a null text means the message is read without error. The tag before a value
// is the field number times eight plus the wire type, so 0x08 is field 1 with a varint and 0x0A is
// field 1 with a length.
TEST(CRXVerifier, ReadsProtobufFieldsWithTheirTexts) {
    struct Case {
        const char* name;
        std::string message;
        const char* text;
    };
    // Holds nine continuation bytes; the row supplies the tenth. Nine bytes carry 63 bits, which
    // leaves one bit for the tenth: 01 still fits in 64 bits and 02 overflows.
    std::string tenBytes(9, '\x80');
    // A tenth byte that announces another is invalid when more follows and truncated when the
    // message ends there. The tag 82 80 80 80 10 has the value 2^32 + 2, which is field 2^29, one
    // too many; FA FF FF FF 0F is 2^32 - 6, which is field 2^29 - 1, the largest. In the last row
    // the text is split in two because a hex escape would otherwise take in the letters after it.
    const Case cases[] = {
        {"empty", "", nullptr},
        {"empty field at the end", protobufField(4, ""), nullptr},
        {"ten-byte varint ending 01", "\x08" + tenBytes + "\x01", nullptr},
        {"ten-byte varint ending 02", "\x08" + tenBytes + "\x02", "Overflowing protobuf integer."},
        {"eleven-byte varint", "\x08" + tenBytes + std::string("\x81\x00", 2), "Invalid protobuf integer."},
        {"ten bytes going on", "\x08" + tenBytes + "\x81", "Truncated protobuf."},
        {"varint cut short", "\x08\x80", "Truncated protobuf."},
        {"tag cut short", "\x80", "Truncated protobuf."},
        {"fixed64 cut short", "\x09" + std::string(7, 'x'), "Truncated protobuf."},
        {"fixed32 cut short", "\x0D" + std::string(3, 'x'), "Truncated protobuf."},
        {"fixed64 and fixed32", "\x09" + std::string(8, 'x') + "\x0D" + std::string(4, 'x'), nullptr},
        {"field 0", std::string("\x02\x00", 2), "Invalid protobuf field."},
        {"field above 2^29 - 1", "\x82\x80\x80\x80\x10\x00", "Invalid protobuf field."},
        {"largest field", std::string("\xFA\xFF\xFF\xFF\x0F\x00", 6), nullptr},
        {"wire type 3", "\x0B", "Unsupported protobuf wire type."},
        {"wire type 4", "\x0C", "Unsupported protobuf wire type."},
        {"wire type 6", "\x0E", "Unsupported protobuf wire type."},
        {"wire type 7", "\x0F", "Unsupported protobuf wire type."},
        {"length beyond the end",
         "\x0A\x05"
         "abcd",
         "Invalid protobuf length."},
    };
    for (const auto& c : cases) {
        std::string text = failureOf([&] { CRXVerifier::protobufFields(c.message); });
        EXPECT_EQ(text, c.text ? c.text : "(no error)") << c.name;
    }
    std::string fields;
    // Each pair is a complete field, number 1 with the value 1. A message may have 1024 fields,
    // repeats included, and the next one is refused.
    for (int i = 0; i < 1024; ++i) fields += "\x08\x01";
    EXPECT_NO_THROW(CRXVerifier::protobufFields(fields));
    EXPECT_EQ(failureOf([&] { CRXVerifier::protobufFields(fields + "\x08\x01"); }), "Oversized protobuf.");

    // The message is a named string because the table holds views into it and must not outlive it.
    // Copies of a field stay in their order, and the varint is read past but not put in the table.
    std::string message =
        protobufField(2, "a") + "\x08\x05" + protobufField(2, "b") + protobufField(10000, "c");
    auto table = CRXVerifier::protobufFields(message);
    EXPECT_EQ(table[2], (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(table[10000], (std::vector<std::string_view>{"c"}));
    // Asked with count(), since indexing would add the entry it is looking for.
    EXPECT_EQ(table.count(1), 0u);
}

// Each length must have its one shortest spelling, so that the same key can't be written in
// several ways.
TEST(CRXVerifier, ReadsDERElementsWithTheirTexts) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
        std::size_t length;
    };
    // 81 7F is refused because 127 fits the short form, and 82 00 80 because of its leading zero
    // byte. 80 alone is the indefinite length, which DER does not have, and 85 announces five
    // length bytes, more than are accepted. "length bytes missing" announces two and brings one.
    const Case cases[] = {
        {"short form",
         std::string("\x30\x02"
                     "ab",
                     4),
         nullptr, 2},
        {"long form", "\x30\x81\x80" + std::string(128, 'x'), nullptr, 128},
        {"one byte", "\x30", "Malformed public-key DER.", 0},
        {"other tag", std::string("\x31\x00", 2), "Malformed public-key DER.", 0},
        {"81 7F", "\x30\x81\x7F" + std::string(127, 'x'), "Noncanonical DER length.", 0},
        {"80", std::string("\x30\x80", 2) + "xx", "Invalid DER length.", 0},
        {"85", "\x30\x85\x01\x01\x01\x01\x01", "Invalid DER length.", 0},
        {"length bytes missing", "\x30\x82\x01", "Invalid DER length.", 0},
        {"leading zero length byte", std::string("\x30\x82\x00\x80", 4) + std::string(128, 'x'),
         "Invalid DER length.", 0},
        {"contents cut short",
         "\x30\x05"
         "abc",
         "Truncated DER.", 0},
    };
    for (const auto& c : cases) {
        std::size_t position = 0;
        std::string_view contents;
        // The bytes belong to the row, so the view returned stays valid for the checks after the
        // call.
        std::string text =
            failureOf([&] { contents = CRXVerifier::readDERElement(c.bytes, position, 0x30); });
        EXPECT_EQ(text, c.text ? c.text : "(no error)") << c.name;
        if (!c.text) {
            EXPECT_EQ(contents.size(), c.length) << c.name;
            // The position moves past the whole element: for the long form 3 bytes of tag and
            // length plus 128 of contents, 131 in all.
            EXPECT_EQ(position, c.bytes.size()) << c.name;
        }
    }
}

// A SubjectPublicKeyInfo put together from its parts.
std::string der(unsigned char tag, std::string_view contents) {
    std::string out(1, static_cast<char>(tag));
    // Picks the shortest length form, as the reader demands: 100 is written 64, 200 is written 81
    // C8 and 300 is written 82 01 2C. Two length bytes reach up to 65,535, which the contents must
    // not exceed.
    if (contents.size() < 128) {
        out.push_back(static_cast<char>(contents.size()));
    } else if (contents.size() < 256) {
        out += "\x81";
        out.push_back(static_cast<char>(contents.size()));
    } else {
        out += "\x82";
        out.push_back(static_cast<char>(contents.size() >> 8));
        out.push_back(static_cast<char>(contents.size() & 0xFF));
    }
    return out + std::string(contents);
}

// The algorithm and parameters are complete elements with their tag and length, while bits is only
// the contents of its BIT STRING, beginning with the byte that counts unused bits. spki()
// therefore wraps bits again but joins the other two as they are.
struct KeyParts {
    std::string algorithm;
    std::string parameters;
    std::string bits;
};

// The parts of a real key's SubjectPublicKeyInfo.
KeyParts partsOf(const CrxKey& key) {
    std::size_t position = 0;
    auto outer = CRXVerifier::readDERElement(key.publicKey, position, 0x30);
    std::size_t inOuter = 0;
    auto identifier = CRXVerifier::readDERElement(outer, inOuter, 0x30);
    auto bits = CRXVerifier::readDERElement(outer, inOuter, 0x03);
    // The object identifier is read only to learn where it ends. That position splits the sequence
    // into the algorithm and whatever parameters follow it.
    std::size_t inIdentifier = 0;
    CRXVerifier::readDERElement(identifier, inIdentifier, 0x06);
    return {std::string(identifier.substr(0, inIdentifier)), std::string(identifier.substr(inIdentifier)),
            std::string(bits)};
}

// Trailing bytes go inside the outer sequence and are counted in its length. To get bytes after
// the key, a test appends to the result instead.
std::string spki(const KeyParts& parts, std::string trailingInOuter = {}) {
    return der(0x30, der(0x30, parts.algorithm + parts.parameters) + der(0x03, parts.bits) + trailingInOuter);
}

TEST(CRXVerifier, DecodesKeysWithTheirTexts) {
    KeyParts rsa = partsOf(rsaTestKey());
    KeyParts ec = partsOf(ecTestKey());
    // The rows below leave out, replace or extend these parameters, so they rest on the test key
    // having a NULL there, written 05 00.
    ASSERT_EQ(rsa.parameters, std::string("\x05\x00", 2));
    // The object identifier element of the P-384 curve, put in place of the one for P-256.
    const std::string p384("\x06\x05\x2B\x81\x04\x00\x22", 7);
    struct Case {
        const char* name;
        std::string key;
        // Which kind of proof the key is decoded for; the key itself may be of the other kind.
        bool rsa;
        const char* text;
    };
    // RSA parameters may be a NULL or be left out, but an EC key must name P-256, and nothing may
    // follow either. The structure is checked before the key material: the last two rows are well
    // formed and fail only when the key is decoded. "point off the curve" has the right size for
    // an uncompressed P-256 point, 04 and 64 bytes, but its coordinates don't satisfy the curve.
    const Case cases[] = {
        {"RSA", spki(rsa), true, nullptr},
        {"RSA without parameters", spki({rsa.algorithm, "", rsa.bits}), true, nullptr},
        {"P-256", spki(ec), false, nullptr},
        {"trailing bytes", spki(rsa) + "x", true, "Trailing public-key bytes."},
        {"EC key in an RSA proof", spki(ec), true, "Wrong CRX key algorithm."},
        {"RSA key in an ECDSA proof", spki(rsa), false, "Wrong CRX key algorithm."},
        {"RSA parameters not empty", spki({rsa.algorithm, std::string("\x05\x01\x00", 3), rsa.bits}), true,
         "Invalid RSA parameters."},
        {"RSA parameters not NULL", spki({rsa.algorithm, std::string("\x04\x00", 2), rsa.bits}), true,
         "Malformed public-key DER."},
        {"P-384", spki({ec.algorithm, p384, ec.bits}), false, "CRX ECDSA requires P-256."},
        {"no curve", spki({ec.algorithm, "", ec.bits}), false, "Malformed public-key DER."},
        {"RSA parameters after NULL",
         spki({rsa.algorithm, rsa.parameters + std::string("\x05\x00", 2), rsa.bits}), true,
         "Unexpected key parameters."},
        {"EC parameters after the curve",
         spki({ec.algorithm, ec.parameters + std::string("\x05\x00", 2), ec.bits}), false,
         "Unexpected key parameters."},
        {"bits followed by more", spki(rsa, std::string("\x05\x00", 2)), true, "Invalid public-key bits."},
        {"empty bits", spki({rsa.algorithm, rsa.parameters, ""}), true, "Invalid public-key bits."},
        {"unused bits", spki({rsa.algorithm, rsa.parameters, "\x01" + rsa.bits.substr(1)}), true,
         "Invalid public-key bits."},
        {"key material garbage", spki({rsa.algorithm, rsa.parameters, std::string("\x00garbage", 8)}), true,
         "Unable to decode CRX public key."},
        {"point off the curve",
         spki({ec.algorithm, ec.parameters, std::string("\x00\x04", 2) + std::string(64, '\x01')}), false,
         "Unable to decode CRX public key."},
    };
    for (const auto& c : cases) {
        // decodePublicKey hands over a key that the caller must free. When it throws, there is no
        // key and the free is not reached.
        std::string text = failureOf([&] { EVP_PKEY_free(CRXVerifier::decodePublicKey(c.key, c.rsa)); });
        EXPECT_EQ(text, c.text ? c.text : "(no error)") << c.name;
    }
}

// The identity is the hash of the key exactly as the package spells it, so leaving out the NULL
// gives another identifier for the same key. That is why it is computed from bare here and not
// taken from crxIdentity(). The signature still verifies, and the key returned keeps the package's
// spelling.
TEST(CRXVerifier, AcceptsAnRSAKeyWithoutParametersInAProof) {
    const auto& key = rsaTestKey();
    KeyParts parts = partsOf(key);
    std::string bare = spki({parts.algorithm, "", parts.bits});
    std::string id = sha256Bytes(bare).substr(0, 16);
    std::string signedData = signedHeaderData(id);
    std::string signature = crxSignature(key, crxSignedMessage(signedData, zipBytes));
    std::string header = protobufField(2, crxProof(bare, signature)) + protobufField(10000, signedData);
    EXPECT_EQ(CRXVerifier::verify(crxFraming(header, zipBytes), std::nullopt, false).publicKey, bare);
}

TEST(CRXVerifier, ReadsOnlyRegularFilesWithinTheLimit) {
    TempDir folder;
    auto file = folder / "a.crx";
    std::ofstream(file, std::ios::binary) << "Cr24 bytes";
    EXPECT_EQ(CRXVerifier::readPackage(file), "Cr24 bytes");
    EXPECT_EQ(failureOf([&] { CRXVerifier::readPackage(folder.path()); }), "Choose a CRX3 extension file.");
    // Grows the file to one byte over the limit without the test having to write its contents.
    std::filesystem::resize_file(file, CRXVerifier::maximumPackageSize + 1);
    EXPECT_EQ(failureOf([&] { CRXVerifier::readPackage(file); }),
              "This extension package exceeds mirl's 256 MB limit.");
    // A missing file must not be reported as a fault of the package. PackageError is caught ahead
    // of the general runtime_error, so the two kinds can't be mistaken for each other.
    try {
        CRXVerifier::readPackage(folder / "gone.crx");
        ADD_FAILURE() << "read a missing file";
    } catch (const PackageError&) {
        ADD_FAILURE() << "a missing file is the file system's error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The file “gone.crx” couldn’t be opened because there is no such file.");
    }
}

// The value of x is a small query of its own, so its = and & are written %3D and %26 and don't end
// the outer parameter. The third argument replaces the host; the 44 characters compared reach just
// past the start of the query.
TEST(CRXVerifier, BuildsTheStoreDownloadAddress) {
    EXPECT_EQ(CRXVerifier::storeDownloadURL(std::string(32, 'a'), "131.0.6778.85"),
              "https://clients2.google.com/service/update2/"
              "crx?response=redirect&prod=chromiumcrx&prodchannel=stable"
              "&os=linux&prodversion=131.0.6778.85&acceptformat=crx3"
              "&x=id%3Daaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa%26installsource%3Dondemand%26uc");
    EXPECT_EQ(CRXVerifier::storeDownloadURL("b", "1", "127.0.0.1:8080").substr(0, 44),
              "https://127.0.0.1:8080/service/update2/crx?r");
}

TEST(CRXVerifier, RecognisesStoreIdentifiers) {
    const std::string id = "cjpalhdlnbpafiamejdnhcphjbkeiagm";
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // An identifier is exactly 32 letters from a to p, so a capital, a q or a 33rd letter is
    // refused, while white space around it is dropped. In an address it must be the last part of
    // the path, where a final slash or a query may follow but not another part. The address must
    // also use https and one of the store's hosts.
    const Case cases[] = {
        {id, id},
        {"  " + id + "\n", id},
        {"Cjpalhdlnbpafiamejdnhcphjbkeiagm", std::nullopt},
        {"qjpalhdlnbpafiamejdnhcphjbkeiagm", std::nullopt},
        {id + "a", std::nullopt},
        {"https://chromewebstore.google.com/detail/ublock-origin/" + id, id},
        {"https://chromewebstore.google.com/detail/ublock-origin/" + id + "?hl=en", id},
        {"https://chromewebstore.google.com/detail/ublock-origin/" + id + "/", id},
        {"https://chrome.google.com/webstore/detail/" + id, id},
        {"http://chromewebstore.google.com/detail/ublock-origin/" + id, std::nullopt},
        {"https://example.com/detail/" + id, std::nullopt},
        {"https://chromewebstore.google.com/detail/" + id + "/reviews", std::nullopt},
        {"not an address", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(CRXVerifier::storeID(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace mirl
