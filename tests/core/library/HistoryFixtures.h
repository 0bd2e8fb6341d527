#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/Visit.h"

namespace mirl::test {

// A moment given in UTC.
inline Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return Date::fromUnixSeconds(static_cast<double>(timegm(&tm)));
}

inline Visit visitAt(Date date, const std::string& address = "https://example.com/",
                     const std::string& title = "page") {
    Visit visit;
    visit.date = date;
    visit.address = address;
    visit.title = title;
    return visit;
}

// An id whose text is the given hexadecimal digit repeated: ids that order as written.
inline Uuid repeatedID(char digit) {
    std::string text(36, digit);
    text[8] = text[13] = text[18] = text[23] = '-';
    return *Uuid::fromString(text);
}

}  // namespace mirl::test
