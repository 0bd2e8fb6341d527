#include "core/start/StartClockPresentation.h"

#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numbers>
#include <utility>

#include "core/base/Text.h"

namespace mirl {

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string lower(const std::string& text, const icu::Locale& locale) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    unicode.toLower(locale);
    return utf8(unicode);
}

// The locale's best pattern for `skeleton` in the zone, made once per thread: the clock draws
// every second, and making a pattern generator costs far more than formatting with it.
icu::SimpleDateFormat* dateFormat(const char* skeleton, const icu::Locale& locale,
                                  const std::string& zoneID) {
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
    const std::string key = std::string(skeleton) + '|' + locale.getName() + '|' + zoneID;
    if (auto found = formats.find(key); found != formats.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    auto pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID)));
    // A handful of skeletons, locales and zones in practice; a program that saw many starts over.
    if (formats.size() >= 64) formats.clear();
    return formats.emplace(key, std::move(format)).first->second.get();
}

// The instant formatted with the locale's best pattern for `skeleton` in the zone.
std::string formatted(Date date, const char* skeleton, const icu::Locale& locale, const std::string& zoneID) {
    auto* format = dateFormat(skeleton, locale, zoneID);
    if (!format) return "";
    icu::UnicodeString text;
    format->format(date.unixSeconds() * 1000.0, text);
    return utf8(text);
}

// The locale's am and pm symbols, read once per thread.
const std::pair<std::string, std::string>& dayPeriodSymbols(const icu::Locale& locale) {
    thread_local std::map<std::string, std::pair<std::string, std::string>> symbols;
    if (auto found = symbols.find(locale.getName()); found != symbols.end()) return found->second;
    std::pair<std::string, std::string> pair;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols read(locale, status);
    if (U_SUCCESS(status)) {
        int32_t count = 0;
        const icu::UnicodeString* strings = read.getAmPmStrings(count);
        if (count > 0) pair.first = utf8(strings[0]);
        if (count > 1) pair.second = utf8(strings[1]);
    }
    return symbols.emplace(locale.getName(), std::move(pair)).first->second;
}

}  // namespace

StartClockTime splitStartClockTime(std::string_view full, std::string_view am, std::string_view pm) {
    StartClockTime result;
    result.full = std::string(full);
    result.time = std::string(full);
    auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(full.data(), static_cast<int32_t>(full.size())));
    auto folded = text;
    folded.foldCase();
    for (auto symbol : {am, pm}) {
        if (symbol.empty()) continue;
        auto wanted = icu::UnicodeString::fromUTF8(
            icu::StringPiece(symbol.data(), static_cast<int32_t>(symbol.size())));
        wanted.foldCase();
        int32_t at = folded.indexOf(wanted);
        if (at < 0) continue;
        // Case folding keeps the lengths of these symbols, so the ranges match.
        icu::UnicodeString rest = text;
        icu::UnicodeString marker;
        text.extract(at, wanted.length(), marker);
        rest.remove(at, wanted.length());
        result.time = std::string(trimmedWhitespaceAndNewlines(utf8(rest)));
        marker.toLower();
        result.marker = utf8(marker);
        result.markerLeads = at == 0;
        return result;
    }
    return result;
}

StartClockTime startClockTime(Date date, bool clock24Hour, bool seconds, const std::string& localeName,
                              const std::string& zoneID) {
    if (clock24Hour) {
        StartClockTime time;
        time.full = formatted(date, seconds ? "HHmmss" : "HHmm", icu::Locale("en_GB"), zoneID);
        time.time = time.full;
        return time;
    }
    icu::Locale locale(localeName.c_str());
    auto full = formatted(date, seconds ? "jmmss" : "jmm", locale, zoneID);
    const auto& [am, pm] = dayPeriodSymbols(locale);
    return splitStartClockTime(full, am, pm);
}

std::string startClockDateLine(Date date, bool abbreviated, const std::string& localeName,
                               const std::string& zoneID) {
    icu::Locale locale(localeName.c_str());
    return lower(formatted(date, abbreviated ? "EEEMMMd" : "EEEEMMMMd", locale, zoneID), locale);
}

StartClockLayout startClockLayout(double width, double height) {
    StartClockLayout layout;
    layout.smallContent = width < 120 || height < 110;
    layout.monthShown = height >= 240 && width >= 126;
    layout.weekShown = !layout.monthShown && width >= 280 && height >= 115;
    layout.dateShown = height >= 70;
    layout.dateSize = width >= 260 && height >= 235 ? 15 : layout.smallContent ? 11 : 13;
    return layout;
}

double startClockTimeSize(double width, double height, const StartClockTime& time, bool monthShown) {
    auto characters = icu::UnicodeString::fromUTF8(time.time).countChar32();
    double advance = characters * 0.58 + (time.marker ? 0.9 : 0);
    double size = std::min(height * (monthShown ? 0.42 : 0.36), width / std::max(advance, 1.0));
    return std::clamp(size, 24.0, 88.0);
}

StartDialHands startDialHands(int hour, int minute) {
    constexpr double turn = 2 * std::numbers::pi;
    return {(minute / 720.0 + (hour % 12) / 12.0) * turn - std::numbers::pi / 2,
            (minute / 60.0) * turn - std::numbers::pi / 2};
}

}  // namespace mirl
