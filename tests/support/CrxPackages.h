#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirl::test {

// CRX3 packages written the way the store writes them: a small protobuf writer and real keys.

std::string protobufVarint(std::uint64_t value);
// A length-delimited field.
std::string protobufField(std::uint32_t number, std::string_view value);

struct CrxKey {
    std::shared_ptr<EVP_PKEY> key;
    // DER SubjectPublicKeyInfo.
    std::string publicKey;
    bool rsa = true;
};
// Keys made once per test program: RSA-2048 and P-256, several of each.
const CrxKey& rsaTestKey(int index = 0);
const CrxKey& ecTestKey(int index = 0);

// The first 16 bytes of the key's SHA-256 digest, which name the extension.
std::string crxIdentity(const CrxKey& key);
std::string sha256Bytes(std::string_view bytes);
std::string signedHeaderData(std::string_view crxID);
// The bytes every proof signs.
std::string crxSignedMessage(std::string_view signedData, std::string_view zip);
std::string crxSignature(const CrxKey& key, std::string_view message);
std::string crxProof(std::string_view publicKey, std::string_view signature);

struct CrxProofSpec {
    const CrxKey* key;
    bool corrupt = false;  // sign other bytes
};
// The header: the proofs (RSA ones as field 2, ECDSA ones as field 3) and the signed data.
std::string crxHeader(const std::vector<CrxProofSpec>& proofs, std::string_view signedData,
                      std::string_view zip);
std::string crxFraming(std::string_view header, std::string_view zip, std::uint32_t version = 3);
// A package of `zip` signed by the keys, named after the first key.
std::string crxPackage(std::string_view zip, const std::vector<CrxProofSpec>& proofs);

}  // namespace mirl::test
