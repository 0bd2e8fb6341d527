#pragma once

#include <filesystem>
#include <string_view>

namespace mirl {

// Whether `publicKey` is the Base64 of a raw 32-byte Ed25519 public key.
bool isValidUpdatePublicKey(std::string_view publicKey);

// Whether `signature` (Base64) is the Ed25519 signature of `bytes` made with the key whose raw
// public half `publicKey` holds in Base64. Anything malformed verifies nothing.
bool verifyUpdateSignature(std::string_view bytes, std::string_view signature, std::string_view publicKey);

// The same for a whole file, mapped rather than read; false when it can't be opened.
bool verifyUpdateFileSignature(const std::filesystem::path& file, std::string_view signature,
                               std::string_view publicKey);

}  // namespace mirl
