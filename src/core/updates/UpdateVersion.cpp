#include "core/updates/UpdateVersion.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace mirl {

namespace {

// A version reads as a list of numbers and letter runs; separators only split them. Letters
// order before any number, so "1.0b1" is a pre-release of "1.0".
struct Part {
    bool isNumber;
    std::string_view text;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<Part> versionParts(std::string_view text) {
    std::vector<Part> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        if (text[i] == '.') {
            ++i;
            continue;
        }
        bool number = isDigit(text[i]);
        if (number)
            while (i < text.size() && isDigit(text[i])) ++i;
        else
            while (i < text.size() && text[i] != '.' && !isDigit(text[i])) ++i;
        parts.push_back({number, text.substr(start, i - start)});
    }
    return parts;
}

// Digit runs of any length, compared without converting them.
std::strong_ordering compareNumbers(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::strong_ordering compareParts(const Part& a, const Part& b) {
    if (a.isNumber != b.isNumber) return a.isNumber <=> b.isNumber;
    if (a.isNumber) return compareNumbers(a.text, b.text);
    return a.text.compare(b.text) <=> 0;
}

}  // namespace

// Both lists are compared part by part as if the shorter went on with zeros: a total order in
// which "1" equals "1.0", and "1.0a" and "1.0.0b1" are both pre-releases of it.
std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    static constexpr Part zero{true, "0"};
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const Part& l = i < left.size() ? left[i] : zero;
        const Part& r = i < right.size() ? right[i] : zero;
        if (auto order = compareParts(l, r); order != 0) return order;
    }
    return std::strong_ordering::equal;
}

std::string systemVersionText(std::string_view versionID) {
    std::uint64_t parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t i = 0;
    while (count < 3 && i < versionID.size() && isDigit(versionID[i])) {
        std::uint64_t value = 0;
        while (i < versionID.size() && isDigit(versionID[i])) {
            if (value < 100'000'000) value = value * 10 + static_cast<std::uint64_t>(versionID[i] - '0');
            ++i;
        }
        parts[count++] = value;
        if (i < versionID.size() && versionID[i] == '.')
            ++i;
        else
            break;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string osReleaseVersionID(std::string_view osRelease) {
    while (!osRelease.empty()) {
        auto end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
        if (!line.starts_with("VERSION_ID=")) continue;
        std::string_view value = line.substr(11);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return {};
}

}  // namespace mirl
