/*
 * Formats instants as UTF-8 text through ICU and keeps the formatters it builds in a per-thread
 * cache. A formatter that can't be made comes back from dateFormat as null, which
 * startFormattedDate turns into an empty string.
 */
#include "core/start/StartDateFormats.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace mirl {

namespace {

// The cache keeps ownership of the returned formatter. Use the pointer before the next call, which
// may clear the map and free it.
icu::SimpleDateFormat* dateFormat(const char* skeleton, const icu::Locale& locale, const std::string& zoneID,
                                  bool pattern) {
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // The first character keeps a literal pattern apart from a skeleton with the same letters:
    // "=HH:mm|en_GB|UTC" and "~HH:mm|en_GB|UTC" are two entries.
    const std::string key =
        std::string(pattern ? "=" : "~") + skeleton + '|' + locale.getName() + '|' + zoneID;
    if (auto found = formats.find(key); found != formats.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString format = icu::UnicodeString::fromUTF8(skeleton);
    if (!pattern) {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return nullptr;
        format = generator->getBestPattern(format, status);
        if (U_FAILURE(status)) return nullptr;
    }
    auto made = std::make_unique<icu::SimpleDateFormat>(format, locale, status);
    if (U_FAILURE(status)) return nullptr;
    made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID)));
    // A handful of skeletons, locales and zones in practice; a program that saw many starts over.
    if (formats.size() >= 64) formats.clear();
    return formats.emplace(key, std::move(made)).first->second.get();
}

}  // namespace

std::string startFormattedDate(Date date, const char* skeleton, const icu::Locale& locale,
                               const std::string& zoneID, bool pattern) {
    auto* format = dateFormat(skeleton, locale, zoneID, pattern);
    if (!format) return {};
    icu::UnicodeString text;
    // ICU counts in milliseconds since 1970, so 1.5 seconds is passed as 1500.0.
    format->format(date.unixSeconds() * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace mirl
