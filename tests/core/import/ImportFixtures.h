#pragma once

#include <lz4.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/profiles/ProfileImportFailure.h"

namespace mirl::test {

// What an import that fails says; "(no failure)" when `run` goes through.
inline std::string importFailureText(const std::function<void()>& run) {
    try {
        run();
    } catch (const ProfileImport::Failure& failure) {
        return failure.what();
    }
    return "(no failure)";
}

// A SQLite database made by running `sql` on a new file, as another browser would leave it.
inline void makeDatabase(const std::filesystem::path& path, const std::string& sql) {
    std::filesystem::create_directories(path.parent_path());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open " + path.string());
    char* error = nullptr;
    int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (result != SQLITE_OK) throw std::runtime_error("sql: " + message);
}

// The number a counting statement gives on a database, read as it is; 0 when it can't be.
inline std::size_t countOf(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::size_t count = 0;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = static_cast<std::size_t>(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

inline void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void putLittle32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

inline void putBig32(std::string& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Chromium's SQL text of a blob: X'…' of its bytes.
inline std::string sqlBlob(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out + "'";
}

inline std::string mozLz4(const std::string& json, std::optional<std::uint32_t> declared = std::nullopt) {
    std::string block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(json.size()))), '\0');
    int size = LZ4_compress_default(json.data(), block.data(), static_cast<int>(json.size()),
                                    static_cast<int>(block.size()));
    block.resize(static_cast<std::size_t>(size));
    std::string file("mozLz40\0", 8);
    putLittle32(file, declared.value_or(static_cast<std::uint32_t>(json.size())));
    return file + block;
}

// One command of a Chromium session file.
inline std::string snssCommand(int id, const std::string& payload) {
    std::string command;
    auto size = static_cast<std::uint16_t>(payload.size() + 1);
    command.push_back(static_cast<char>(size & 0xFF));
    command.push_back(static_cast<char>(size >> 8));
    command.push_back(static_cast<char>(id));
    return command + payload;
}

inline std::string ints(std::initializer_list<std::int32_t> values) {
    std::string out;
    for (auto value : values) putLittle32(out, static_cast<std::uint32_t>(value));
    return out;
}

inline std::string pickled(const std::string& text, bool wide) {
    std::string out;
    putLittle32(out, static_cast<std::uint32_t>(text.size()));
    for (char c : text) {
        out.push_back(c);
        if (wide) out.push_back('\0');
    }
    while (out.size() % 4) out.push_back('\0');
    return out;
}

inline std::string navigation(std::int32_t tab, std::int32_t index, const std::string& address,
                              const std::string& title) {
    return snssCommand(6, ints({0, tab, index}) + pickled(address, false) + pickled(title, true));
}

inline std::string snss(const std::vector<std::string>& commands, std::int32_t version = 3) {
    std::string file = "SNSS" + ints({version});
    for (const auto& command : commands) file += command;
    return file;
}

inline std::string pinned(std::int32_t tab, bool on) {
    return snssCommand(12, ints({tab}) + std::string(1, on ? 1 : 0));
}

}  // namespace mirl::test
