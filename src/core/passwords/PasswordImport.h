#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// One login accepted from an export file.
struct ImportedPassword {
    std::string origin;
    std::string username;
    std::string password;
    std::string title;
    std::string notes;

    // The account it would be saved under: origin, line feed, username.
    std::string id() const;
    bool operator==(const ImportedPassword&) const = default;
};

// What an export file would import, before anything is written.
struct PasswordImportReview {
    // Sorted by origin, then username.
    std::vector<ImportedPassword> entries;
    // Rows refused by the row checks, plus one per conflicting account.
    int skipped = 0;
    // Later rows of an account with the same password and notes as its first row.
    int duplicates = 0;
    // Later rows of an account that differ from its first row in password or notes.
    int conflicting = 0;
    // Rows kept, or dropped as duplicates or conflicts, that had a one-time code (never imported).
    int unsupportedCodes = 0;
    // Rows kept whose URL cell listed several addresses: the first valid one was taken.
    int severalAddresses = 0;
    // The header cells, as written, of the columns never imported that held text in a row that
    // passed the row checks.
    std::vector<std::string> unimportedColumns;

    bool operator==(const PasswordImportReview&) const = default;
};

// Why a file can't be reviewed at all; the message is the text the passwords pane shows.
class PasswordImportError : public std::runtime_error {
public:
    enum class Kind { tooLarge, invalidEncoding, malformedCSV, missingColumns, tooManyRows };
    explicit PasswordImportError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The file couldn't be opened or read.
class PasswordFileError : public std::runtime_error {
public:
    PasswordFileError() : std::runtime_error("couldn’t open this CSV. nothing was imported.") {}
};

inline constexpr std::size_t largestPasswordCSV = 10 * 1024 * 1024;  // bytes
inline constexpr std::size_t mostPasswordCSVRecords = 10001;          // header included
inline constexpr std::size_t mostPasswordCSVFields = 64;
inline constexpr std::size_t largestPasswordCSVField = 65536;  // bytes

// Hands each non-blank record of CSV text to `record` as it is read; the views last until the
// call returns. Same dialect and errors as parsePasswordCSVRows.
void forEachPasswordCSVRecord(std::string_view text,
                              const std::function<void(const std::vector<std::string_view>&)>& record);

// The non-blank records of CSV text: comma-separated, quoted fields in double quotes ("" for
// one), records ended by LF, CR or CR LF. Throws malformedCSV or tooManyRows at the first
// problem.
std::vector<std::vector<std::string>> parsePasswordCSVRows(std::string_view text);

// Decodes, parses and checks an export file's bytes row by row; writes nothing. Throws
// PasswordImportError. Safe on any thread.
PasswordImportReview reviewPasswordCSV(std::string_view data);

// Reads at most one byte more than the largest file accepted and reviews it. Throws
// PasswordFileError or PasswordImportError. Blocks: for a worker.
PasswordImportReview reviewPasswordCSVFile(const std::filesystem::path& path);

}  // namespace mirl
