/*
 * Builds update archives for tests with libarchive, either from a list of described entries or
 * from a real folder, and signs bytes with a throwaway OpenSSL key. Both writers follow the same
 * path: open a gzip-filtered pax writer, then give each entry a header and, for a file, its bytes,
 * and close. The entry list for an install folder is meant as input for the first writer, and a
 * finished archive can be read back whole to be signed.
 */
#include "support/UpdateArchives.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/base/Base64.h"

namespace mirl::test {

void writeTar(const std::filesystem::path& file, const std::vector<TarEntry>& entries) {
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    if (archive_write_open_filename(writer, file.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("couldn’t write the test archive");
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
            case ArchiveEntryKind::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                // Tar stores the length in the header, ahead of the bytes, so it has to be set
                // before the header is written.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
                break;
            case ArchiveEntryKind::directory:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case ArchiveEntryKind::symbolicLink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.linkTarget.c_str());
                break;
            // Tar has no file type for a hard link: the entry is a regular file whose link target
            // is set, and it carries no bytes of its own.
            case ArchiveEntryKind::hardLink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.linkTarget.c_str());
                break;
            case ArchiveEntryKind::other:
                // Without the flag, this kind becomes a named pipe.
                archive_entry_set_filetype(entry, e.characterDevice ? AE_IFCHR : AE_IFIFO);
                break;
        }
        archive_write_header(writer, entry);
        // Contents given to an entry of another kind are ignored.
        if (e.kind == ArchiveEntryKind::file && !e.contents.empty())
            archive_write_data(writer, e.contents.data(), e.contents.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and of the gzip stream; until then the file is
    // incomplete.
    archive_write_close(writer);
    archive_write_free(writer);
}

void writeTarOfFolder(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder));
    // Folder iteration has no fixed order. Sorting makes it repeatable and puts a folder ahead of
    // what it holds, as "bin" before "bin/mirl".
    std::sort(names.begin(), names.end());
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    // The release's many megabytes are packed for a test, not for the smallest download.
    archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
    archive_write_set_format_pax_restricted(writer);
    if (archive_write_open_filename(writer, file.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("couldn’t write the test archive");
    for (const auto& name : names) {
        const auto path = folder / name;
        const auto status = std::filesystem::symlink_status(path);
        // Keeps only the read, write and execute bits, so 04755 is packed as 0755. The status is
        // the link's own, which lets the branches below pack a link as a link.
        const auto mode = static_cast<unsigned>(status.permissions()) & 0777;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_perm(entry, mode);
        std::string contents;
        if (std::filesystem::is_symlink(status)) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, std::filesystem::read_symlink(path).c_str());
        } else if (std::filesystem::is_directory(status)) {
            archive_entry_set_filetype(entry, AE_IFDIR);
        } else {
            // The whole file is read before its header is written, as the header needs the size.
            // Links and folders leave the string empty and so get a header alone.
            contents = readFile(path);
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(contents.size()));
        }
        archive_write_header(writer, entry);
        if (!contents.empty()) archive_write_data(writer, contents.data(), contents.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// The two entries that stop after their contents take the mode 0644 from the struct's defaults. A
// version "1.2" is stored as "1.2" and a newline, while the marker is empty and counts by its
// name.
std::vector<TarEntry> installEntries(const std::string& version, const std::string& program) {
    return {
        {"bin", ArchiveEntryKind::directory, "", "", 0755},
        {"bin/mirl", ArchiveEntryKind::file, program, "", 0755},
        {"mirl-version", ArchiveEntryKind::file, version + "\n"},
        {"mirl-install", ArchiveEntryKind::file, ""},
    };
}

// The object owns the key, which the destructor frees; copying is deleted so that it is freed
// once.
SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) throw std::runtime_error("couldn’t make a signing key");
}

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string SigningKey::publicKey() const {
    unsigned char raw[32];
    // Holds the buffer's capacity going in and the number of bytes written coming out; a raw
    // Ed25519 public key fills all 32.
    size_t size = sizeof raw;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(key_), raw, &size);
    return base64Encode(std::string_view(reinterpret_cast<const char*>(raw), size));
}

std::string SigningKey::sign(std::string_view bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t size = sizeof signature;
    // No digest is named because Ed25519 does its own hashing. It also takes the message in one
    // call, with no piecewise updates, and yields 64 bytes.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_));
    EVP_DigestSign(context, signature, &size, reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    EVP_MD_CTX_free(context);
    return base64Encode(std::string_view(reinterpret_cast<const char*>(signature), size));
}

// Binary mode keeps each byte as it is, null bytes included. A file that can't be opened gives an
// empty string, just as an empty file does.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace mirl::test
