#include "core/import/BrowserDatabases.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <charconv>
#include <cmath>
#include <set>

#include "core/base/Text.h"
#include "core/import/ImportSanitizing.h"

namespace mirl {

namespace {

constexpr std::int64_t importVisitCountLimit = 1'000'000;
constexpr double windowsEpochSeconds = 11644473600.0;
constexpr double safariEpochSeconds = 978307200.0;
constexpr double millisecondExpiryThreshold = 1e11;
constexpr std::size_t encryptedHexLimit = 40000;
// Chromium's Linux cookie encryption without a keyring ("v10") uses this fixed password.
constexpr std::string_view fixedCookiePassword = "peanuts";
constexpr std::string_view cookieSalt = "saltysalt";
constexpr std::string_view cookieIV = "                ";

std::int64_t clampedCount(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) value = 1;
    return std::clamp<std::int64_t>(value, 1, importVisitCountLimit);
}

struct CipherContext {
    EVP_CIPHER_CTX* handle = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(handle); }
};

std::optional<std::string> derivedKey(std::string_view password) {
    unsigned char key[16];
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                               reinterpret_cast<const unsigned char*>(cookieSalt.data()),
                               static_cast<int>(cookieSalt.size()), 1, sizeof key, key) != 1)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(key), sizeof key);
}

std::optional<std::string> aes(std::string_view input, std::string_view key, bool encrypt) {
    CipherContext context;
    if (!context.handle) return std::nullopt;
    auto k = reinterpret_cast<const unsigned char*>(key.data());
    auto iv = reinterpret_cast<const unsigned char*>(cookieIV.data());
    if (EVP_CipherInit_ex(context.handle, EVP_aes_128_cbc(), nullptr, k, iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    std::string output(input.size() + 16, '\0');
    int written = 0, final = 0;
    auto out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(context.handle, out, &written, reinterpret_cast<const unsigned char*>(input.data()),
                         static_cast<int>(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.handle, out + written, &final) != 1)
        return std::nullopt;
    output.resize(static_cast<std::size_t>(written + final));
    return output;
}

std::string hostDigest(std::string_view host) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(host.data()), host.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

std::optional<double> importNumber(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

// How many rows past those read a statement stopped at `limit` rows would have given.
std::size_t rowsPastLimit(const std::filesystem::path& database, std::size_t read, std::size_t limit,
                          const std::string& countSQL) {
    if (read < limit) return 0;
    auto rows = queryDatabaseCopy(database, countSQL);
    if (rows.empty() || rows.front().empty()) return 0;
    auto total = importNumber(rows.front().front());
    if (!total || *total <= static_cast<double>(read)) return 0;
    return static_cast<std::size_t>(*total) - read;
}

}  // namespace

HistoryRead readHistory(const std::filesystem::path& database) {
    std::set<std::string> tables;
    for (const auto& row :
         queryDatabaseCopy(database,
                           "SELECT lower(name) FROM sqlite_master WHERE type='table' AND "
                           "lower(name) IN ('urls','history_items','history_visits','visits')"))
        if (!row.empty()) tables.insert(row[0]);
    enum class Variant { chromium, safari, visits };
    Variant variant;
    const char* sql;
    const char* countSQL;
    if (tables.count("urls")) {
        variant = Variant::chromium;
        sql =
            "SELECT url, title, last_visit_time, visit_count FROM urls ORDER BY last_visit_time DESC LIMIT "
            "20000";
        countSQL = "SELECT count(*) FROM urls";
    } else if (tables.count("history_items") && tables.count("history_visits")) {
        variant = Variant::safari;
        sql =
            "SELECT h.url, v.title, v.visit_time, h.visit_count FROM history_items h JOIN history_visits v "
            "ON "
            "v.history_item=h.id ORDER BY v.visit_time DESC LIMIT 20000";
        countSQL = "SELECT count(*) FROM history_items h JOIN history_visits v ON v.history_item=h.id";
    } else if (tables.count("history_items") && tables.count("visits")) {
        variant = Variant::visits;
        sql =
            "SELECT h.url, h.title, strftime('%s',v.visit_time), h.visit_count FROM history_items h JOIN "
            "visits v "
            "ON v.history_item_id=h.id ORDER BY v.visit_time DESC LIMIT 20000";
        countSQL = "SELECT count(*) FROM history_items h JOIN visits v ON v.history_item_id=h.id";
    } else {
        throw ProfileImport::Failure("This history database has an unsupported format.");
    }
    HistoryRead read;
    auto& visits = read.visits;
    auto rows = queryDatabaseCopy(database, sql);
    read.leftOut = rowsPastLimit(database, rows.size(), importDatabaseRowLimit, countSQL);
    for (const auto& row : rows) {
        if (row.size() != 4 || !isImportableAddress(row[0])) continue;
        auto time = importNumber(row[2]);
        if (!time || !std::isfinite(*time)) continue;
        double seconds = variant == Variant::chromium ? *time / 1'000'000 - windowsEpochSeconds
                         : variant == Variant::safari ? *time + safariEpochSeconds
                                                      : *time;
        Visit visit;
        visit.title = prefixCharacters(row[1], importTitleLength);
        visit.address = row[0];
        visit.date = Date::fromUnixSeconds(seconds);
        visit.count = clampedCount(row[3]);
        visits.push_back(std::move(visit));
    }
    return read;
}

HistoryRead readFirefoxHistory(const std::filesystem::path& places) {
    auto rows = queryDatabaseCopy(places, firefoxHistorySQL);
    HistoryRead read;
    read.leftOut = rowsPastLimit(places, rows.size(), importDatabaseRowLimit, firefoxHistoryCountSQL);
    read.visits = firefoxVisits(rows);
    return read;
}

std::vector<Visit> firefoxVisits(const std::vector<ImportRow>& rows) {
    std::vector<Visit> visits;
    for (const auto& row : rows) {
        if (row.size() != 4) continue;
        auto time = importNumber(row[2]);
        if (!time) continue;
        Visit visit;
        visit.title = prefixCharacters(row[1], importTitleLength);
        visit.address = row[0];
        visit.date = Date::fromUnixSeconds(*time / 1'000'000);
        std::int64_t count = 1;
        auto [end, error] = std::from_chars(row[3].data(), row[3].data() + row[3].size(), count);
        visit.count = error != std::errc() || end != row[3].data() + row[3].size() || count < 2 ? 1 : count;
        visits.push_back(std::move(visit));
    }
    return visits;
}

std::vector<CookieTransfer> firefoxCookies(const std::vector<ImportRow>& rows) {
    std::vector<CookieTransfer> cookies;
    for (const auto& row : rows) {
        if (row.size() != 7) continue;
        CookieTransfer cookie{
            row[0], row[1], row[2], row[3], row[4] == "1", row[5] == "1", importNumber(row[6])};
        if (cookie.expires && *cookie.expires > millisecondExpiryThreshold) *cookie.expires /= 1000;
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

namespace {

// " WHERE " and the filters that leave partitioned cookies out, or nothing.
std::string chromiumCookieFilters(const std::vector<std::string>& columns) {
    std::vector<std::string> filters;
    auto has = [&](const char* name) {
        return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    if (has("top_frame_site_key")) filters.push_back("top_frame_site_key=''");
    if (has("is_partitioned")) filters.push_back("is_partitioned=0");
    std::string where;
    for (std::size_t i = 0; i < filters.size(); ++i) where += (i == 0 ? " WHERE " : " AND ") + filters[i];
    return where;
}

}  // namespace

std::string chromiumCookiesSQL(const std::vector<std::string>& columns) {
    return "SELECT name, value, host_key, path, is_secure, is_httponly, expires_utc, hex(encrypted_value) "
           "FROM cookies" +
           chromiumCookieFilters(columns) + " LIMIT 10000";
}

std::size_t firefoxCookiesPastLimit(const std::filesystem::path& database, std::size_t read) {
    return rowsPastLimit(database, read, importCookieLimit, firefoxCookieCountSQL);
}

ChromiumCookies chromiumCookieRows(const std::vector<ImportRow>& rows, std::int64_t version,
                                   const std::optional<std::string>& key) {
    ChromiumCookies result;
    for (const auto& row : rows) {
        if (row.size() != 8) continue;
        std::string value = row[1];
        if (value.empty() && !row[7].empty()) {
            auto decrypted = decryptChromiumCookie(row[7], row[2], key, version >= 24);
            if (!decrypted) {
                ++result.unreadable;
                continue;
            }
            value = std::move(*decrypted);
        }
        CookieTransfer cookie{row[0],        std::move(value), row[2],      row[3],
                              row[4] == "1", row[5] == "1",    std::nullopt};
        double expires = importNumber(row[6]).value_or(0);
        if (expires > 0) cookie.expires = expires / 1'000'000 - windowsEpochSeconds;
        result.cookies.push_back(std::move(cookie));
    }
    return result;
}

ChromiumCookies readChromiumCookies(const std::filesystem::path& database,
                                    const std::optional<std::string>& key) {
    std::vector<std::string> columns;
    for (const auto& row : queryDatabaseCopy(database, "PRAGMA table_info(cookies)"))
        if (row.size() >= 2) columns.push_back(row[1]);
    auto rows = queryDatabaseCopy(database, chromiumCookiesSQL(columns));
    const auto leftOut = rowsPastLimit(database, rows.size(), importCookieLimit,
                                       "SELECT count(*) FROM cookies" + chromiumCookieFilters(columns));
    std::int64_t version = 24;
    try {
        auto meta = queryDatabaseCopy(database, "SELECT value FROM meta WHERE key='version'");
        if (!meta.empty() && !meta[0].empty()) {
            std::int64_t read = 0;
            const auto& text = meta[0][0];
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
            if (!text.empty() && error == std::errc() && end == text.data() + text.size()) version = read;
        }
    } catch (const std::exception&) {
        // A database without a readable version is taken at the current one.
    }
    auto read = chromiumCookieRows(rows, version, key);
    read.leftOut = leftOut;
    return read;
}

void importChromiumCookies(const std::filesystem::path& database, const std::optional<std::string>& key,
                           ProfileImportPreview& preview) {
    auto read = readChromiumCookies(database, key);
    for (auto& cookie : read.cookies) preview.cookies.push_back(std::move(cookie));
    preview.cookiesLeftOut += read.leftOut;
    if (read.unreadable > 0)
        preview.warnings.push_back(
            (read.unreadable == 1 ? std::string("1 protected cookie wasn’t read.")
                                  : std::to_string(read.unreadable) + " protected cookies weren’t read.") +
            " Use unlock encrypted cookies for a supported browser, or import a readable cookies.json "
            "export.");
}

std::optional<std::string> decryptChromiumCookie(std::string_view hexValue, std::string_view host,
                                                 const std::optional<std::string>& key, bool hasDomainHash) {
    if (hexValue.size() > encryptedHexLimit || hexValue.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hexValue.size() / 2);
    for (std::size_t i = 0; i < hexValue.size(); i += 2) {
        int high = hexDigitValue(hexValue[i]), low = hexDigitValue(hexValue[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    if (bytes.size() <= 3) return std::nullopt;
    std::string_view tag = std::string_view(bytes).substr(0, 3);
    std::string_view password;
    if (tag == "v10")
        password = fixedCookiePassword;
    else if (tag == "v11" && key)
        password = *key;
    else
        return std::nullopt;
    auto aesKey = derivedKey(password);
    if (!aesKey) return std::nullopt;
    auto plain = aes(std::string_view(bytes).substr(3), *aesKey, false);
    if (!plain) return std::nullopt;
    if (hasDomainHash) {
        if (plain->size() < SHA256_DIGEST_LENGTH ||
            plain->compare(0, SHA256_DIGEST_LENGTH, hostDigest(host)) != 0)
            return std::nullopt;
        plain->erase(0, SHA256_DIGEST_LENGTH);
    }
    if (!isValidUtf8(*plain)) return std::nullopt;
    return plain;
}

std::optional<std::string> encryptChromiumCookieForTesting(std::string_view value, std::string_view host,
                                                           std::string_view tag, std::string_view password,
                                                           bool hasDomainHash) {
    auto aesKey = derivedKey(password);
    if (!aesKey) return std::nullopt;
    std::string plain = hasDomainHash ? hostDigest(host) : std::string();
    plain.append(value);
    auto encrypted = aes(plain, *aesKey, true);
    if (!encrypted) return std::nullopt;
    return std::string(tag) + *encrypted;
}

}  // namespace mirl
