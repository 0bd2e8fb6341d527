/*
 * Writes a window frame as nested braces with four numbers and reads it back by scanning for
 * numbers, ignoring the punctuation.
 */
#include "core/model/FrameText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/base/Text.h"

namespace mirl {

namespace {

std::string number(double value) {
    // "inf" or "nan" would be skipped on reading and shift the later numbers: an infinite x before
    // y 96 would come back as x 96.
    if (!std::isfinite(value)) value = 0;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}


}  // namespace

std::string frameText(const FrameRect& frame) {
    return "{{" + number(frame.x) + ", " + number(frame.y) + "}, {" + number(frame.width) + ", " +
           number(frame.height) + "}}";
}

FrameRect frameRectFromText(std::string_view text) {
    double values[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    while (i < text.size() && count < 4) {
        std::size_t start = i;
        if (text[i] == '+') ++start;  // from_chars takes no plus sign
        // A sign or a point counts only when a digit or point follows, so a lone "-" is passed
        // over.
        bool startsNumber =
            start < text.size() &&
            (isAsciiDigit(text[start]) || ((text[start] == '-' || text[start] == '.') && start + 1 < text.size() &&
                                      (isAsciiDigit(text[start + 1]) || text[start + 1] == '.')));
        if (!startsNumber) {
            ++i;
            continue;
        }
        double value = 0;
        auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
        // Moving on by one character keeps the loop advancing when text such as "-." looks like a
        // number but does not parse.
        if (ec != std::errc() || end == text.data() + start) {
            ++i;
            continue;
        }
        values[count++] = std::isfinite(value) ? value : 0;
        // Continues behind the whole number; after "1280" the scan must not find "280" again.
        i = static_cast<std::size_t>(end - text.data());
    }
    return FrameRect{values[0], values[1], values[2], values[3]};
}

}  // namespace mirl
