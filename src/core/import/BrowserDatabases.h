#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/ImportFiles.h"
#include "core/import/ImportPreview.h"

namespace mirl {

// A history as read: at most 20,000 visits, newest first, and how many more the database holds.
struct HistoryRead {
    std::vector<Visit> visits;
    std::size_t leftOut = 0;
};

// The history of a Chromium, Safari or similar database. Throws what queryDatabaseCopy throws,
// or ProfileImport::Failure when the tables are none it knows.
HistoryRead readHistory(const std::filesystem::path& database);
// The history of a Firefox "places.sqlite".
HistoryRead readFirefoxHistory(const std::filesystem::path& places);

inline constexpr const char* firefoxHistorySQL =
    "SELECT url, title, last_visit_date, visit_count FROM moz_places WHERE last_visit_date IS NOT NULL ORDER "
    "BY "
    "last_visit_date DESC LIMIT 20000";
inline constexpr const char* firefoxHistoryCountSQL =
    "SELECT count(*) FROM moz_places WHERE last_visit_date IS NOT NULL";
inline constexpr const char* firefoxCookiesSQL =
    "SELECT name, value, host, path, isSecure, isHttpOnly, expiry FROM moz_cookies WHERE originAttributes='' "
    "LIMIT 10000";
inline constexpr const char* firefoxCookieCountSQL =
    "SELECT count(*) FROM moz_cookies WHERE originAttributes=''";
// How many cookies past the `read` ones the cookie statement left out of "cookies.sqlite".
std::size_t firefoxCookiesPastLimit(const std::filesystem::path& database, std::size_t read);

// Rows of those two statements. Newer Firefox versions keep a cookie's expiry in milliseconds:
// a value no cookie could live to in seconds (over 10^11) is read as milliseconds.
std::vector<Visit> firefoxVisits(const std::vector<ImportRow>& rows);
std::vector<CookieTransfer> firefoxCookies(const std::vector<ImportRow>& rows);

// A decimal number as the readers take it: C locale, no leading white space; none otherwise.
std::optional<double> importNumber(std::string_view text);

// The cookies of a Chromium "Cookies" database. Values stored encrypted are decrypted: "v10"
// with the format's fixed password, "v11" with the browser's password from the secret service
// (`key`); those that stay unreadable are counted.
struct ChromiumCookies {
    std::vector<CookieTransfer> cookies;
    std::size_t unreadable = 0;
    // Rows past the statement's limit, not read.
    std::size_t leftOut = 0;
};
ChromiumCookies readChromiumCookies(const std::filesystem::path& database,
                                    const std::optional<std::string>& key);
// Appends the cookies, counts those past the limit and, when some stayed unreadable, adds one
// warning saying how many.
void importChromiumCookies(const std::filesystem::path& database, const std::optional<std::string>& key,
                           ProfileImportPreview& preview);
// The statement for the columns a cookies table has: partitioned cookies are left out.
std::string chromiumCookiesSQL(const std::vector<std::string>& columns);
// The rows of that statement, with the database's version, to cookies.
ChromiumCookies chromiumCookieRows(const std::vector<ImportRow>& rows, std::int64_t version,
                                   const std::optional<std::string>& key);
// One encrypted value (hexadecimal, as SQLite's hex() gives it); none when it can't be read.
std::optional<std::string> decryptChromiumCookie(std::string_view hexValue, std::string_view host,
                                                 const std::optional<std::string>& key, bool hasDomainHash);
// Only "v11" values need the browser's key; the tests build values the browser would.
std::optional<std::string> encryptChromiumCookieForTesting(std::string_view value, std::string_view host,
                                                           std::string_view tag, std::string_view password,
                                                           bool hasDomainHash);

}  // namespace mirl
