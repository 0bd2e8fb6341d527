#include "core/passwords/PasswordImport.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <fstream>
#include <map>
#include <optional>
#include <unordered_map>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/passwords/LoginChecks.h"

namespace mirl {

namespace {

using Kind = PasswordImportError::Kind;

const char* messageFor(Kind kind) {
    switch (kind) {
        case Kind::tooLarge:
            return "Choose a CSV smaller than 10 MB.";
        case Kind::invalidEncoding:
            return "This file isn’t a UTF-8 CSV. Export it again using UTF-8.";
        case Kind::malformedCSV:
            return "The CSV has an incomplete or incorrectly quoted row. Nothing was imported.";
        case Kind::missingColumns:
            return "The CSV needs URL, Username and Password columns.";
        case Kind::tooManyRows:
            return "Import up to 10,000 accounts at a time.";
    }
    return "";
}

// The column a header cell names: lower case, letters and numbers only, then the names other
// browsers and password managers use mapped onto ours.
std::string columnName(std::string_view cell) {
    std::string name;
    for (const auto& word : splitIntoWords(lowercased(trimmedWhitespaceAndNewlines(cell)))) name += word;
    static const std::map<std::string, std::string, std::less<>> aliases = {
        {"website", "url"},          {"websiteurl", "url"},    {"loginuri", "url"},
        {"loginurl", "url"},         {"uri", "url"},           {"loginusername", "username"},
        {"user", "username"},        {"email", "username"},    {"loginpassword", "password"},
        {"name", "title"},           {"extra", "notes"},
    };
    if (auto found = aliases.find(name); found != aliases.end()) return found->second;
    return name;
}

struct Columns {
    std::size_t count = 0;
    std::size_t url = 0, username = 0, password = 0;
    std::optional<std::size_t> title, notes, otpauth;

    // Whether the cells of column `index` reach the saved login (the one-time code never does,
    // but is counted on its own).
    bool imported(std::size_t index) const {
        return index == url || index == username || index == password || index == title || index == notes ||
               index == otpauth;
    }
};

Columns readHeader(const std::vector<std::string_view>& header) {
    std::map<std::string, std::size_t> named;
    for (std::size_t i = 0; i < header.size(); ++i)
        if (!named.emplace(columnName(header[i]), i).second) throw PasswordImportError(Kind::missingColumns);
    auto find = [&](const char* name) -> std::optional<std::size_t> {
        auto found = named.find(name);
        return found == named.end() ? std::nullopt : std::optional(found->second);
    };
    auto url = find("url"), username = find("username"), password = find("password");
    if (!url || !username || !password) throw PasswordImportError(Kind::missingColumns);
    return {header.size(), *url, *username, *password, find("title"), find("notes"), find("otpauth")};
}

// The origin of a URL cell, and whether it was the first valid one of several addresses. Some
// password managers write all of a login's addresses into one cell, separated by commas; a comma
// can't be part of a host, but the address parser would take it into one.
struct CellOrigin {
    std::optional<std::string> origin;
    bool severalAddresses = false;
};

// An origin with a comma in its host stands for no single site.
std::optional<std::string> soundOrigin(std::string_view address) {
    auto origin = normalizedLoginOrigin(address);
    if (origin && origin->find(',') != std::string::npos) return std::nullopt;
    return origin;
}

CellOrigin cellOrigin(std::string_view cell) {
    auto whole = soundOrigin(cell);
    if (cell.find(',') == std::string_view::npos) return {std::move(whole), false};
    std::vector<std::string_view> parts;
    int addresses = 0;
    for (std::size_t start = 0; start <= cell.size();) {
        std::size_t stop = std::min(cell.find(',', start), cell.size());
        std::string_view part = trimmedWhitespaceAndNewlines(cell.substr(start, stop - start));
        if (!part.empty()) parts.push_back(part);
        if (part.find("://") != std::string_view::npos) ++addresses;
        start = stop + 1;
    }
    // A comma after the host belongs to one address ("?ids=1,2") unless another address follows.
    if (whole && addresses < 2) return {std::move(whole), false};
    for (auto part : parts)
        if (auto origin = soundOrigin(part)) return {std::move(origin), parts.size() > 1};
    return {std::nullopt, false};
}

// The characters that end a run of an unquoted field's text.
bool endsUnquotedRun(char c) { return c == ',' || c == '\n' || c == '\r' || c == '"'; }

}  // namespace

PasswordImportError::PasswordImportError(Kind kind) : std::runtime_error(messageFor(kind)), kind_(kind) {}

std::string ImportedPassword::id() const { return loginAccount(origin, username); }

void forEachPasswordCSVRecord(std::string_view text,
                              const std::function<void(const std::vector<std::string_view>&)>& onRecord) {
    // Fields are views into the text; only a quoted field with a doubled quote is copied, into
    // storage that lives until its record has been handed on.
    std::vector<std::string_view> record;
    std::deque<std::string> copies;
    std::size_t begin = 0, end = 0;  // the field's text while it is one run of the file
    std::string* copy = nullptr;     // the field's text once it isn't
    bool inQuotes = false, fieldStart = true, quoteClosed = false;
    std::size_t kept = 0;

    auto malformed = [] { throw PasswordImportError(Kind::malformedCSV); };
    auto fieldSize = [&] { return copy ? copy->size() : end - begin; };
    auto endField = [&] {
        record.push_back(copy ? std::string_view(*copy) : text.substr(begin, end - begin));
        if (record.size() > mostPasswordCSVFields) malformed();
        copy = nullptr;
        begin = end = 0;
        fieldStart = true;
        quoteClosed = false;
    };
    auto endRecord = [&] {
        endField();
        if (std::any_of(record.begin(), record.end(), [](std::string_view f) { return !f.empty(); })) {
            if (++kept > mostPasswordCSVRecords) throw PasswordImportError(Kind::tooManyRows);
            onRecord(record);
        }
        record.clear();
        copies.clear();
    };
    auto take = [&](std::size_t from, std::size_t to) {
        if (!copy && begin != end && from != end) copy = &copies.emplace_back(text.substr(begin, end - begin));
        if (copy) {
            copy->append(text.substr(from, to - from));
        } else {
            if (begin == end) begin = from;
            end = to;
        }
        if (fieldSize() > largestPasswordCSVField) malformed();
    };

    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c != '"') {
                // Everything up to the next quote is the field's, line breaks and commas too.
                std::size_t stop = text.find('"', i);
                if (stop == std::string_view::npos) stop = size;
                take(i, stop);
                i = stop - 1;
            } else if (i + 1 < size && text[i + 1] == '"') {
                if (!copy) copy = &copies.emplace_back(text.substr(begin, end - begin));
                copy->push_back('"');
                if (copy->size() > largestPasswordCSVField) malformed();
                ++i;
            } else {
                inQuotes = false;
                quoteClosed = true;
            }
            continue;
        }
        if (c == ',') {
            // The comma starts another field: a record already holding the most has no room.
            if (record.size() + 1 >= mostPasswordCSVFields) malformed();
            endField();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
            endRecord();
        } else if (c == '"') {
            if (!fieldStart) malformed();
            inQuotes = true;
            fieldStart = false;
        } else {
            if (quoteClosed) malformed();
            std::size_t stop = i + 1;
            while (stop < size && !endsUnquotedRun(text[stop])) ++stop;
            take(i, stop);
            i = stop - 1;
            fieldStart = false;
        }
    }
    if (inQuotes) malformed();
    if (!record.empty() || fieldSize() > 0 || quoteClosed) endRecord();
}

std::vector<std::vector<std::string>> parsePasswordCSVRows(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    forEachPasswordCSVRecord(text, [&](const std::vector<std::string_view>& record) {
        records.emplace_back(record.begin(), record.end());
    });
    return records;
}

PasswordImportReview reviewPasswordCSV(std::string_view data) {
    if (data.size() > largestPasswordCSV) throw PasswordImportError(Kind::tooLarge);
    if (!isValidUtf8(data)) throw PasswordImportError(Kind::invalidEncoding);
    if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);

    struct Account {
        std::size_t first;  // in `kept`
        bool conflicting = false;
    };
    std::unordered_map<std::string, Account> accounts;
    std::vector<ImportedPassword> kept;
    PasswordImportReview review;
    int invalid = 0;
    std::optional<Columns> columns;
    std::vector<std::string> headerCells;
    std::vector<bool> unimportedCells;
    // A fault of the header counts only when the whole file parses: a broken row decides first.
    std::optional<PasswordImportError> headerFault;
    bool sawHeader = false;

    forEachPasswordCSVRecord(data, [&](const std::vector<std::string_view>& row) {
        if (!sawHeader) {
            sawHeader = true;
            try {
                columns = readHeader(row);
                headerCells.assign(row.begin(), row.end());
                unimportedCells.assign(row.size(), false);
            } catch (const PasswordImportError& fault) {
                headerFault = fault;
            }
            return;
        }
        if (!columns) return;
        if (row.size() != columns->count) {
            ++invalid;
            return;
        }
        auto [origin, severalAddresses] = cellOrigin(row[columns->url]);
        std::string_view username = row[columns->username];
        std::string_view password = row[columns->password];
        std::string_view notes = columns->notes ? row[*columns->notes] : std::string_view();
        if (!origin || !isValidLoginUsername(username) || !isStorablePassword(password) || !areStorableNotes(notes)) {
            ++invalid;
            return;
        }
        if (columns->otpauth && !row[*columns->otpauth].empty()) ++review.unsupportedCodes;
        for (std::size_t i = 0; i < row.size(); ++i)
            if (!row[i].empty() && !columns->imported(i)) unimportedCells[i] = true;

        // Text that reads the same is the same account, password or note, however it is encoded.
        auto [found, added] = accounts.try_emplace(composed(loginAccount(*origin, username)), Account{kept.size()});
        if (added) {
            if (severalAddresses) ++review.severalAddresses;
            kept.push_back({std::move(*origin), std::string(username), std::string(password),
                            columns->title ? characterPrefix(row[*columns->title], largestLoginTitle) : "",
                            std::string(notes)});
            return;
        }
        const auto& first = kept[found->second.first];
        if (composed(first.password) == composed(password) && composed(first.notes) == composed(notes)) {
            ++review.duplicates;
        } else {
            ++review.conflicting;
            found->second.conflicting = true;
        }
    });
    if (!sawHeader) throw PasswordImportError(Kind::missingColumns);
    if (headerFault) throw *headerFault;

    struct Sorted {
        std::string origin, username;
        std::size_t index;
    };
    std::vector<Sorted> order;
    int conflictingAccounts = 0;
    for (const auto& [key, account] : accounts) {
        if (account.conflicting) {
            ++conflictingAccounts;
            continue;
        }
        const auto& entry = kept[account.first];
        order.push_back({composed(entry.origin), composed(entry.username), account.first});
    }
    // UTF-8 in byte order is the order of the code points.
    std::sort(order.begin(), order.end(), [](const Sorted& a, const Sorted& b) {
        return a.origin != b.origin ? a.origin < b.origin : a.username < b.username;
    });
    review.entries.reserve(order.size());
    for (const auto& item : order) review.entries.push_back(std::move(kept[item.index]));
    review.skipped = invalid + conflictingAccounts;
    for (std::size_t i = 0; i < unimportedCells.size(); ++i)
        if (unimportedCells[i]) review.unimportedColumns.push_back(headerCells[i]);
    return review;
}

PasswordImportReview reviewPasswordCSVFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw PasswordFileError();
    // One byte more than accepted tells a file that is too large without asking for its size.
    std::string data(largestPasswordCSV + 1, '\0');
    file.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (file.bad()) throw PasswordFileError();
    data.resize(static_cast<std::size_t>(file.gcount()));
    return reviewPasswordCSV(data);
}

}  // namespace mirl
