#include "core/updates/UpdateVersion.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace mirl {

namespace {

// The kinds of a version's parts, in the order that decides between parts of different kinds
// at the same place: letters before a separator before a number.
enum class PartKind { letters = 0, separator = 1, number = 2 };

struct Part {
    PartKind kind;
    std::string_view text;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<Part> versionParts(std::string_view text) {
    std::vector<Part> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        PartKind kind;
        if (text[i] == '.') {
            kind = PartKind::separator;
            ++i;
        } else if (isDigit(text[i])) {
            kind = PartKind::number;
            while (i < text.size() && isDigit(text[i])) ++i;
        } else {
            kind = PartKind::letters;
            while (i < text.size() && text[i] != '.' && !isDigit(text[i])) ++i;
        }
        parts.push_back({kind, text.substr(start, i - start)});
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

bool isZero(const Part& part) {
    return part.kind == PartKind::number && part.text.find_first_not_of('0') == std::string_view::npos;
}

}  // namespace

std::strong_ordering compareVersions(std::string_view a, std::string_view b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i) {
        const Part& l = left[i];
        const Part& r = right[i];
        if (l.kind != r.kind) return static_cast<int>(l.kind) <=> static_cast<int>(r.kind);
        if (l.kind == PartKind::number) {
            if (auto order = compareNumbers(l.text, r.text); order != 0) return order;
        } else if (l.kind == PartKind::letters) {
            if (auto order = l.text.compare(r.text) <=> 0; order != 0) return order;
        }
    }
    if (left.size() == right.size()) return std::strong_ordering::equal;
    const auto& longer = left.size() > right.size() ? left : right;
    bool onlyZeros = true;
    for (std::size_t i = common; i < longer.size(); ++i)
        if (longer[i].kind != PartKind::separator && !isZero(longer[i])) onlyZeros = false;
    if (onlyZeros) return std::strong_ordering::equal;
    // What the longer one adds: letters make it a pre-release of the shorter, anything else a later one.
    bool longerIsNewer = longer[common].kind != PartKind::letters;
    bool leftIsLonger = left.size() > right.size();
    return longerIsNewer == leftIsLonger ? std::strong_ordering::greater : std::strong_ordering::less;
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
