#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/updates/UpdateArchive.h"

namespace mirl::test {

// One entry of a test tar archive.
struct TarEntry {
    std::string name;
    ArchiveEntryKind kind = ArchiveEntryKind::file;
    std::string contents;  // a file's bytes
    std::string linkTarget;
    unsigned mode = 0644;
    // Character devices and the like, for the refusals.
    bool characterDevice = false;
};

// Writes a gzip-compressed tar archive of `entries`, in order.
void writeTar(const std::filesystem::path& file, const std::vector<TarEntry>& entries);

// Writes a gzip-compressed tar archive of everything in `folder`, named relative to it, with the
// modes of its files (an install folder packed as a release is).
void writeTarOfFolder(const std::filesystem::path& file, const std::filesystem::path& folder);

// The entries of an install folder of `version`: the program, its version file and the marker.
std::vector<TarEntry> installEntries(const std::string& version, const std::string& program = "#!/bin/sh\n");

// A fresh Ed25519 key pair for signing test archives.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // Base64 of the raw public key.
    std::string publicKey() const;
    // Base64 of the signature of `bytes`.
    std::string sign(std::string_view bytes) const;

private:
    void* key_;
};

std::string readFile(const std::filesystem::path& file);

}  // namespace mirl::test
