// Other browsers' SQLite files as the import reads them: Chromium's history and cookies and
// Firefox's bookmarks, each a real database whose cells (text, numbers, blobs, nulls of any
// length) come from the input. A reader answers or fails with its own error; nothing else.
#include <sqlite3.h>

#include <cstring>

#include "FuzzSupport.h"
#include "core/import/BookmarkReaders.h"
#include "core/import/BrowserDatabases.h"
#include "core/profiles/ProfileImportFailure.h"

using namespace mirl;

namespace {

// Reads the input as typed cells: a kind byte, then the value.
struct Cells {
    std::string_view input;
    bool bind(sqlite3_stmt* statement, int column) {
        if (input.empty()) return false;
        unsigned char kind = static_cast<unsigned char>(input.front()) % 5;
        input.remove_prefix(1);
        auto take = [&](std::size_t wanted) {
            auto part = input.substr(0, std::min(wanted, input.size()));
            input.remove_prefix(part.size());
            return part;
        };
        auto length = [&] {
            auto part = take(1);
            return part.empty() ? std::size_t{0} : static_cast<unsigned char>(part.front());
        };
        switch (kind) {
            case 0:
                sqlite3_bind_null(statement, column);
                break;
            case 1: {
                std::int64_t value = 0;
                auto part = take(8);
                for (char c : part) value = (value << 8) | static_cast<unsigned char>(c);
                sqlite3_bind_int64(statement, column, value);
                break;
            }
            case 2: {
                auto part = take(8);
                std::uint64_t bits = 0;
                for (char c : part) bits = (bits << 8) | static_cast<unsigned char>(c);
                double value;
                std::memcpy(&value, &bits, sizeof value);
                sqlite3_bind_double(statement, column, value);
                break;
            }
            case 3: {
                auto part = take(length());
                sqlite3_bind_text(statement, column, part.data(), static_cast<int>(part.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            default: {
                auto part = take(length());
                sqlite3_bind_blob(statement, column, part.data(), static_cast<int>(part.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        return true;
    }
};

struct Table {
    const char* create;
    const char* insert;
    int columns;
};

void makeDatabase(const std::filesystem::path& file, const std::vector<Table>& tables, Cells& cells) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) abort();
    for (const auto& table : tables) {
        if (sqlite3_exec(db, table.create, nullptr, nullptr, nullptr) != SQLITE_OK) abort();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, table.insert, -1, &statement, nullptr) != SQLITE_OK) abort();
        // Each table's row count comes first.
        int rows = 0;
        if (!cells.input.empty()) {
            rows = static_cast<unsigned char>(cells.input.front()) % 32;
            cells.input.remove_prefix(1);
        }
        for (int row = 0; row < rows && !cells.input.empty(); ++row) {
            bool any = false;
            for (int column = 1; column <= table.columns; ++column)
                any = cells.bind(statement, column) || any;
            if (!any) break;
            sqlite3_step(statement);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    if (input.empty()) return 0;
    unsigned char which = static_cast<unsigned char>(input.front()) % 3;
    Cells cells{input.substr(1)};
    const auto& folder = fuzz::scratchFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto file = folder / "database";
    try {
        if (which == 0) {
            makeDatabase(
                file,
                {{"CREATE TABLE urls(id INTEGER PRIMARY KEY, url, title, visit_count, last_visit_time)",
                  "INSERT INTO urls(url, title, visit_count, last_visit_time) VALUES(?, ?, ?, ?)", 4}},
                cells);
            auto read = readHistory(file);
            for (const auto& visit : read.visits) fuzz::require(!visit.address.empty());
            fuzz::require(read.visits.size() <= importDatabaseRowLimit);
        } else if (which == 1) {
            makeDatabase(
                file,
                {{"CREATE TABLE meta(key, value)", "INSERT INTO meta VALUES('version', ?)", 1},
                 {"CREATE TABLE cookies(name, value, host_key, path, is_secure, is_httponly, "
                  "expires_utc, encrypted_value, top_frame_site_key DEFAULT '')",
                  "INSERT INTO cookies(name, value, host_key, path, is_secure, is_httponly, expires_utc, "
                  "encrypted_value) VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
                  8}},
                cells);
            auto cookies = readChromiumCookies(file, std::string("peanuts"));
            fuzz::require(cookies.cookies.size() + cookies.unreadable <= 31);
            fuzz::require(cookies.leftOut == 0);
        } else {
            makeDatabase(
                file,
                {{"CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url, title, last_visit_date, "
                  "visit_count)",
                  "INSERT INTO moz_places(url, title, last_visit_date, visit_count) VALUES(?, ?, ?, ?)", 4},
                 {"CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, parent, type, title, fk, position)",
                  "INSERT INTO moz_bookmarks(id, parent, type, title, fk, position) VALUES(?, ?, ?, ?, ?, ?)",
                  6}},
                cells);
            ProfileImportPreview preview;
            readFirefoxBookmarks(file, preview);
            fuzz::require(preview.bookmarksLeftOut == 0);
        }
    } catch (const ProfileImport::Failure&) {
    } catch (const FileError&) {
    }
    return 0;
}
