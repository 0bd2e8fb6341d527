/*
 * Builds signed CRX3 packages in memory, with generated RSA and P-256 keys, for tests that need
 * valid or deliberately broken ones. crxPackage() derives the identity from the first key,
 * crxHeader() signs that identity together with the zip once per proof, and crxFraming() puts the
 * magic, version and header length in front. Each step is a function of its own, so a test can
 * alter one and keep the rest consistent.
 */
#include "CrxPackages.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <map>
#include <stdexcept>

namespace mirl::test {

namespace {

CrxKey makeKey(bool rsa) {
    EVP_PKEY* raw = rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    if (!raw) throw std::runtime_error("key generation failed");
    CrxKey key{std::shared_ptr<EVP_PKEY>(raw, EVP_PKEY_free), {}, rsa};
    // A null pointer makes i2d_PUBKEY allocate the buffer, which is why it is released with
    // OPENSSL_free after the copy.
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(raw, &der);
    key.publicKey.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return key;
}

// The same kind and index give the same key for the whole run. References stay valid as more keys
// are added, since a map doesn't move its entries.
const CrxKey& cachedKey(bool rsa, int index) {
    static std::map<std::pair<bool, int>, CrxKey> keys;
    auto found = keys.find({rsa, index});
    if (found == keys.end()) found = keys.emplace(std::make_pair(rsa, index), makeKey(rsa)).first;
    return found->second;
}

}  // namespace

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. Zero still yields one byte.
std::string protobufVarint(std::uint64_t value) {
    std::string out;
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (value);
    return out;
}

std::string protobufField(std::uint32_t number, std::string_view value) {
    // The 2 is the wire type of a length-delimited value. Field 1 gets the tag 0A, and field 10000
    // gets 82 F1 04.
    return protobufVarint((static_cast<std::uint64_t>(number) << 3) | 2) + protobufVarint(value.size()) +
           std::string(value);
}

const CrxKey& rsaTestKey(int index) { return cachedKey(true, index); }
const CrxKey& ecTestKey(int index) { return cachedKey(false, index); }

std::string sha256Bytes(std::string_view bytes) {
    std::string digest(32, '\0');
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
               EVP_sha256(), nullptr);
    return digest;
}

std::string crxIdentity(const CrxKey& key) { return sha256Bytes(key.publicKey).substr(0, 16); }

std::string signedHeaderData(std::string_view crxID) { return protobufField(1, crxID); }

std::string crxSignedMessage(std::string_view signedData, std::string_view zip) {
    // The explicit length keeps the zero byte at the end, which is part of the signed text.
    std::string message("CRX3 SignedData\0", 16);
    auto length = static_cast<std::uint32_t>(signedData.size());
    // The length is little-endian: a 16-byte identity makes signedData 18 bytes long, which adds
    // 12 00 00 00.
    for (int i = 0; i < 4; ++i) message.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    message += signedData;
    message += zip;
    return message;
}

std::string crxSignature(const CrxKey& key, std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.key.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        throw std::runtime_error("signing failed");
    std::string signature(length, '\0');
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // The first call gave an upper bound; an ECDSA signature can come out shorter, so the excess
    // is cut.
    signature.resize(length);
    return signature;
}

std::string crxProof(std::string_view publicKey, std::string_view signature) {
    return protobufField(1, publicKey) + protobufField(2, signature);
}

std::string crxHeader(const std::vector<CrxProofSpec>& proofs, std::string_view signedData,
                      std::string_view zip) {
    std::string message = crxSignedMessage(signedData, zip);
    std::string rsa, ec;
    for (const auto& proof : proofs) {
        // The extra byte yields a well-formed signature that doesn't match the package.
        std::string signature = crxSignature(*proof.key, proof.corrupt ? message + "x" : message);
        (proof.key->rsa ? rsa : ec) +=
            protobufField(proof.key->rsa ? 2 : 3, crxProof(proof.key->publicKey, signature));
    }
    return rsa + ec + protobufField(10000, signedData);
}

std::string crxFraming(std::string_view header, std::string_view zip, std::uint32_t version) {
    std::string out = "Cr24";
    for (std::uint32_t value : {version, static_cast<std::uint32_t>(header.size())})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    out += header;
    out += zip;
    return out;
}

std::string crxPackage(std::string_view zip, const std::vector<CrxProofSpec>& proofs) {
    // There must be at least one proof, and the first one's key decides the identity.
    std::string signedData = signedHeaderData(crxIdentity(*proofs.front().key));
    return crxFraming(crxHeader(proofs, signedData, zip), zip);
}

}  // namespace mirl::test
