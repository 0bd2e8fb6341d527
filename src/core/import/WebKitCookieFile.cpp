#include "core/import/WebKitCookieFile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/base/Text.h"
#include "core/import/ImportFiles.h"

namespace mirl {

namespace {

constexpr std::uint32_t webKitPageLimit = 10000;
constexpr std::size_t cookieRecordHeader = 56;
constexpr double referenceDateOffset = 978307200.0;

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    auto b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

std::uint32_t littleEndian32(std::string_view bytes, std::size_t at) {
    auto b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
}

double littleEndianDouble(std::string_view bytes, std::size_t at) {
    std::uint64_t bits = 0;
    auto b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    return std::bit_cast<double>(bits);
}

std::optional<std::string> recordText(std::string_view record, std::uint32_t offset) {
    if (offset < cookieRecordHeader || offset >= record.size()) return std::nullopt;
    auto end = record.find('\0', offset);
    if (end == std::string_view::npos) return std::nullopt;
    auto text = record.substr(offset, end - offset);
    if (!isValidUtf8(text)) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::vector<CookieTransfer> readWebKitCookies(const std::filesystem::path& file, std::size_t* leftOut) {
    return readWebKitCookieBytes(readImportFile(file), leftOut);
}

std::vector<CookieTransfer> readWebKitCookieBytes(std::string_view bytes, std::size_t* leftOut) {
    constexpr const char* invalidText = "Invalid WebKit cookie file.";
    if (bytes.size() < 8 || bytes.substr(0, 4) != "cook") throw ProfileImport::Failure(invalidText);
    std::uint32_t pages = bigEndian32(bytes, 4);
    if (pages > webKitPageLimit || bytes.size() < 8 + 4 * std::size_t(pages))
        throw ProfileImport::Failure(invalidText);
    std::vector<CookieTransfer> cookies;
    std::size_t position = 8 + 4 * std::size_t(pages);
    for (std::uint32_t p = 0; p < pages; ++p) {
        std::size_t size = bigEndian32(bytes, 8 + 4 * std::size_t(p));
        if (size < 8 || size > bytes.size() - position)
            throw ProfileImport::Failure("Truncated WebKit cookie page.");
        auto page = bytes.substr(position, size);
        position += size;
        std::uint32_t count = littleEndian32(page, 4);
        if (count == 0 || count > importCookieLimit || page.size() < 8 + 4 * std::size_t(count)) continue;
        for (std::uint32_t c = 0; c < count && (leftOut || cookies.size() < importCookieLimit); ++c) {
            std::size_t offset = littleEndian32(page, 8 + 4 * std::size_t(c));
            if (offset > page.size() || page.size() - offset < 4) continue;
            std::size_t recordSize = littleEndian32(page, offset);
            if (recordSize < cookieRecordHeader || recordSize > page.size() - offset) continue;
            auto record = page.substr(offset, recordSize);
            auto domain = recordText(record, littleEndian32(record, 16));
            auto name = recordText(record, littleEndian32(record, 20));
            auto path = recordText(record, littleEndian32(record, 24));
            auto value = recordText(record, littleEndian32(record, 28));
            if (!domain || !name || !path || !value) continue;
            // A cookie without a usable expiry is one no import keeps.
            double expires = littleEndianDouble(record, 40) + referenceDateOffset;
            if (!std::isfinite(expires)) continue;
            if (cookies.size() == importCookieLimit) {
                ++*leftOut;
                continue;
            }
            auto flags = static_cast<unsigned char>(record[8]);
            cookies.push_back(CookieTransfer{std::move(*name), std::move(*value), std::move(*domain),
                                             std::move(*path), (flags & 1) != 0, (flags & 4) != 0, expires});
        }
    }
    return cookies;
}

}  // namespace mirl
