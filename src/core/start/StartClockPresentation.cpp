/*
 * Prepares the texts, sizes and angles of a clock widget. A time is formatted as one string first;
 * in the 12-hour form it is then searched for the locale's am or pm symbol, which is split off so
 * that it can be drawn apart from the digits. The layout chosen from the widget's size decides
 * whether a month is shown, and that choice feeds into the size of the time. The only state kept
 * is a per-thread store of day period symbols.
 */
#include "core/start/StartClockPresentation.h"

#include <unicode/dtfmtsym.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numbers>
#include <utility>

#include "core/base/Text.h"
#include "core/start/StartDateFormats.h"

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

// The locale's am and pm symbols, read once per thread.
const std::pair<std::string, std::string>& dayPeriodSymbols(const icu::Locale& locale) {
    // Each thread has its own map, so no lock is needed, and map entries stay put when others are
    // added, so the returned reference stays valid while the thread lives.
    thread_local std::map<std::string, std::pair<std::string, std::string>> symbols;
    if (auto found = symbols.find(locale.getName()); found != symbols.end()) return found->second;
    std::pair<std::string, std::string> pair;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols read(locale, status);
    // When ICU fails, the empty pair is stored all the same; the split then skips both symbols and
    // leaves the time whole.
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
    // Stands as the answer when neither symbol is found: the whole text is the time and there is
    // no marker.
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
        // The search runs on the folded copy and the cut on the original. "9:41 PM" with "PM" is
        // found at 5 and gives the time "9:41" and the marker "pm"; a marker at 0, as in "上午9:41",
        // is flagged as leading.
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
        // The 24-hour form uses a fixed locale, so `localeName` has no effect on it.
        time.full = startFormattedDate(date, seconds ? "HHmmss" : "HHmm", icu::Locale("en_GB"), zoneID);
        time.time = time.full;
        return time;
    }
    icu::Locale locale(localeName.c_str());
    auto full = startFormattedDate(date, seconds ? "jmmss" : "jmm", locale, zoneID);
    const auto& [am, pm] = dayPeriodSymbols(locale);
    return splitStartClockTime(full, am, pm);
}

std::string startClockDateLine(Date date, bool abbreviated, const std::string& localeName,
                               const std::string& zoneID) {
    icu::Locale locale(localeName.c_str());
    return lower(startFormattedDate(date, abbreviated ? "EEEMMMd" : "EEEEMMMMd", locale, zoneID), locale);
}

StartClockLayout startClockLayout(double width, double height) {
    StartClockLayout layout;
    layout.smallContent = width < 120 || height < 110;
    // Month and week never show together. A 300 by 250 widget gets the month and a date size of
    // 15; at 300 by 150 it gets the week and 13.
    layout.monthShown = height >= 240 && width >= 126;
    layout.weekShown = !layout.monthShown && width >= 280 && height >= 115;
    layout.dateShown = height >= 70;
    layout.dateSize = width >= 260 && height >= 235 ? 15 : layout.smallContent ? 11 : 13;
    return layout;
}

double startClockTimeSize(double width, double height, const StartClockTime& time, bool monthShown) {
    auto characters = icu::UnicodeString::fromUTF8(time.time).countChar32();
    // Estimates the text's width in units of the font size: "10:30" with a marker is 5 * 0.58 +
    // 0.9 = 3.8, so a width of 190 allows 50. The smaller of this and the height's share wins, and
    // the floor of 1 below avoids dividing by zero for an empty time.
    double advance = characters * 0.58 + (time.marker ? 0.9 : 0);
    double size = std::min(height * (monthShown ? 0.42 : 0.36), width / std::max(advance, 1.0));
    return std::clamp(size, 24.0, 88.0);
}

StartDialHands startDialHands(int hour, int minute) {
    constexpr double turn = 2 * std::numbers::pi;
    // Angles are in radians with 0 at three o'clock, so a quarter turn is taken off to start at
    // twelve. The hour hand also moves with the minutes: 15:30 gives (30 / 720 + 3 / 12) of a
    // turn, 105 degrees, less 90 = 15.
    return {(minute / 720.0 + (hour % 12) / 12.0) * turn - std::numbers::pi / 2,
            (minute / 60.0) * turn - std::numbers::pi / 2};
}

}  // namespace mirl
